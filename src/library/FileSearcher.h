#pragma once

#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <thread>

// One scan of the source folder on a thread of its own: walks into a private list, sorts it
// and hands the finished list to Deliver, on the scan's thread. Deleting it stops the walk
// early if it still runs and waits for the thread, which ends right after delivering.
class TFileSearcher {
public:
    struct Result {
        quint64 generation;
        QStringList musicList;
        QString droppedFile;
    };
    using Deliver = std::function<void(Result&&)>;

    TFileSearcher(QString sourceDirectory, QString droppedFile, quint64 generation, Deliver deliver);
    ~TFileSearcher();
    TFileSearcher(const TFileSearcher&) = delete;
    TFileSearcher& operator=(const TFileSearcher&) = delete;

    quint64 Generation() const { return generation_; }

private:
    const quint64 generation_;
    std::atomic<bool> cancelled_{false};
    std::thread thread_;
};
