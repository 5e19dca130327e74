#include "FileSearcher.h"

#include "MusicScan.h"

TFileSearcher::TFileSearcher(QString sourceDirectory, QString droppedFile, quint64 generation)
    : sourceDirectory_(std::move(sourceDirectory)), droppedFile_(std::move(droppedFile)), generation_(generation) {
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

void TFileSearcher::run() { Q_EMIT Found(generation_, WalkMusicFolder(sourceDirectory_), droppedFile_); }
