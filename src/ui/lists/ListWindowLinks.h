#pragma once

#include <QString>
#include <functional>

class Dialogs;
class Favorites;
class Shell;
struct PlayerState;

// What a list window works on: the player's lists, the favorites and their file, the dialogs
// and the desktop, and the song choice. All of it outlives the window.
struct ListWindowLinks {
    const PlayerState* state = nullptr;
    Favorites* favorites = nullptr;
    QString favoritesFile; // DataFolder's favorites.txt
    Dialogs* dialogs = nullptr;
    Shell* shell = nullptr;
    // Plays MusicList's entry at the index (the song choice); may raise GipError.
    std::function<void(qint64)> play;
};
