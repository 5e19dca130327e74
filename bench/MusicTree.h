#pragma once

// A tree of empty music files, for the benchmarks that walk or list one.

#include <QDir>
#include <QFile>
#include <QString>

#include <initializer_list>
#include <vector>

// Folders "Artist a/Album b" under root, albumsPerArtist to an artist, each with filesPerFolder
// empty files "NN Track Number K" whose extensions are taken from kinds in turn.
inline void MakeMusicTree(const QString& root, int folders, int albumsPerArtist, int filesPerFolder,
                          std::initializer_list<const char*> kinds) {
    const std::vector<const char*> extensions(kinds);
    for (int f = 0; f < folders; ++f) {
        const QString folder = QStringLiteral("%1/Artist %2/Album %3")
                                   .arg(root)
                                   .arg(f / albumsPerArtist)
                                   .arg(f % albumsPerArtist);
        QDir().mkpath(folder);
        for (int i = 0; i < filesPerFolder; ++i) {
            QFile file(QStringLiteral("%1/%2 Track Number %3%4")
                           .arg(folder)
                           .arg(i, 2, 10, QLatin1Char('0'))
                           .arg(f * 7 + i)
                           .arg(QLatin1String(extensions[size_t(i) % extensions.size()])));
            file.open(QIODevice::WriteOnly);
        }
    }
}
