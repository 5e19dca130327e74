#include "Favorites.h"

void Favorites::Load(const QString& fileName) {
    TextLines read = ReadTextLines(fileName);
    FavoritesList = std::move(read.lines);
    encoding_ = read.encoding;
}

void Favorites::Save(const QString& fileName) const {
    WriteTextLines(fileName, FavoritesList, encoding_);
}
