#pragma once

#include "platform/os/TextLineFile.h"

#include <QString>
#include <QStringList>

// The favorites: full paths kept in memory for the run and in favorites.txt. The encoding
// found at the last read (with its byte-order mark) is used again for every write; a list
// never read from a file is written in the locale's encoding.
class Favorites {
public:
    QStringList FavoritesList;

    // Replaces the list with the file's lines; raises GipError and keeps the list on failure.
    void Load(const QString& fileName);
    // Writes the whole list; raises GipError on failure.
    void Save(const QString& fileName) const;

private:
    TextEncoding encoding_ = TextEncoding::Ansi;
};
