#pragma once

#include <QString>
#include <optional>

// What the system says of a file named by the player's text (FileNames.h), asked with the
// name's own bytes so that a name that is not UTF-8 is found too. Links are followed.

// The last-write time in milliseconds since the epoch, or nothing when no file or folder is
// there.
std::optional<qint64> LastWriteTime(const QString& path);

// Whether a file (not a folder) is there.
bool FileExistsAt(const QString& path);
