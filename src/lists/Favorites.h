#pragma once

#include "platform/os/TextLineFile.h"

#include <QString>
#include <QStringList>

// The favorites: full paths kept in memory for the run and in favorites.txt. The encoding
// found at the last read (with its byte-order mark) is used again for every write; a list
// never read from a file is written in the locale's encoding. Paths compare exactly, letter
// case included.
class Favorites {
public:
    // The favorites button's two captions; the button's caption is the only record of which
    // state it is in.
    static QString AddCaption() { return QStringLiteral("Add to &Favorites"); }
    static QString RemoveCaption() { return QStringLiteral("Remove from &Favorites"); }

    QStringList FavoritesList;

    // Replaces the list with the file's lines; raises GipError and keeps the list on failure.
    void Load(const QString& fileName);
    // Writes the whole list; raises GipError on failure.
    void Save(const QString& fileName) const;

    // The favorites button, acting on currentFile: "Add" appends it unless it is listed
    // already, any other caption removes every entry equal to it. The list is then written to
    // fileName; a write that fails is passed over and the change stays in memory. Returns the
    // button's new caption. Before any song was chosen (currentFile empty) there is nothing to
    // mark, and nothing changes.
    QString Toggle(const QString& caption, const QString& currentFile, const QString& fileName);

private:
    void SaveQuietly(const QString& fileName) const;

    TextEncoding encoding_ = TextEncoding::Ansi;
};
