#pragma once

#include <QString>
#include <QStringList>

// What the player knows of the run: the lists and the song chosen last.
// Thread: the GUI thread only.
struct PlayerState {
    QStringList MusicList;       // the last scan's paths, sorted; a song's number is its index here
    QStringList PlayHistoryList; // every path chosen in this run, oldest first
    QStringList ErrorList;       // every path whose load failed in this run
    QString CurrentFile;         // full path of the song chosen last
    QString CurrentFileName;     // the same without its folder
    qint64 SongIndex = 0;        // index of the song chosen last
    bool StoppedByUser = false;  // set by Pause and Stop, cleared by Play and every started song

    QString SourceDirectory; // root of the scan, without a trailing "/" (except the root itself)
    QString BrowseFolder;    // start folder of the next folder dialog
    QString DroppedFile;     // item dropped on the control window, played first after its scan
};

// The part of a path after its last "/": the file name.
inline QString FileNameOf(const QString& path) {
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}
