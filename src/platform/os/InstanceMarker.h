#pragma once

#include <QString>

// A marker that says "an instance of this program runs", held for the life of the process.
// Nobody waits on it and a second instance does not look at it; on a desktop with a session
// bus it is a bus name, so other tools can see the player.
void CreateInstanceMarker(const QString& name);
