#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

class Dialogs;
class Shell;
struct PlayerState;

// The tray menu's commands on the current song and on the program's own files, handed to the
// desktop, and the openers of the list windows. Thread: the GUI thread.
class ShellCommands : public QObject {
    Q_OBJECT
public:
    ShellCommands(const PlayerState& state, Shell& shell, Dialogs& dialogs, QObject* parent = nullptr);

    // "Current File": before any song has been chosen the clipboard gets the empty text and
    // the searches search for nothing, while "Go to File Location" only beeps.
    void CopyFilenametoClipboard1Click();
    void GotoFileLocation1Click();
    void SearchinGoogle1Click();
    void SearchLyrics1Click();

    void Help1Click(const QString& productName);
    // Opens DataFolder's settings.ini in the user's editor; the player does not read it back.
    void Editsettingsini1Click(const QString& dataFolder);

    void PlaylistExecute();
    void PlayHistoryExecute();
    void FavoritesExecute();
    void ErrorList1Click();

Q_SIGNALS:
    // A new list window is wanted, titled "Source Files", "Play History", "Favorites" or
    // "Error List". The list window connects here.
    void ListWindowWanted(const QString& title);

private:
    const PlayerState& state_;
    Shell& shell_;
    Dialogs& dialogs_;
};

// A file name as a web search asks for it: the part before its last dot, with letters,
// digits and ! $ ' ( ) * - . @ _ kept, spaces as "+" and every other character as the
// percent-escapes of its UTF-8 bytes.
QString SearchQueryOf(const QString& fileName);
// The web search for a file name, or for its lyrics.
QUrl SearchUrl(const QString& fileName, bool lyrics);
// The maker's help page for a product: /help/<name in lower case, spaces as "-">/.
QUrl HelpUrl(const QString& productName);
