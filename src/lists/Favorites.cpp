/*
 * Keeps the favorites list in step with its file through the text-line helpers, remembering the
 * encoding found at load for every later write. Toggle changes the list and writes it without
 * letting a failed write escape.
 */
#include "Favorites.h"

#include "platform/os/GipError.h"

void Favorites::Load(const QString& fileName) {
    TextLines read = ReadTextLines(fileName);
    FavoritesList = std::move(read.lines);
    // Reached only after a successful read, so a failed Load keeps both the old list and the old
    // encoding.
    encoding_ = read.encoding;
}

void Favorites::Save(const QString& fileName) const {
    WriteTextLines(fileName, FavoritesList, encoding_);
}

void Favorites::SaveQuietly(const QString& fileName) const {
    try {
        Save(fileName);
    } catch (const GipError&) {
        // Memory and file differ until the next write that succeeds.
    }
}

QString Favorites::Toggle(const QString& caption, const QString& currentFile, const QString& fileName) {
    if (currentFile.isEmpty())
        return caption;
    // Example: with the Add caption and the file already listed, nothing is written, yet the
    // Remove caption is still returned.
    if (caption == AddCaption()) {
        if (!FavoritesList.contains(currentFile)) {
            FavoritesList.append(currentFile);
            SaveQuietly(fileName);
        }
        return RemoveCaption();
    }
    FavoritesList.removeAll(currentFile);
    SaveQuietly(fileName);
    return AddCaption();
}
