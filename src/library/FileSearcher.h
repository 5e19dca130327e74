#pragma once

#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <thread>

// One scan of the source folder on a thread of its own: walks into a private list, sorts it
// and hands the result to Deliver, on the scan's thread, whether the walk was cancelled or
// not, so the owner learns of every scan's end. Deleting it cancels the walk if it still runs
// and waits for the thread, which ends right after delivering.
class TFileSearcher {
public:
    struct Result {
        quint64 generation;
        QStringList musicList;
        QString droppedFile;
        bool complete; // false when cancelled: the list then holds only part of the tree
    };
    using Deliver = std::function<void(Result&&)>;
    // WalkMusicFolder, or a stand-in in tests.
    using Walk = std::function<QStringList(const QString& root, const std::atomic<bool>* cancelled)>;

    TFileSearcher(QString sourceDirectory, QString droppedFile, quint64 generation, Walk walk,
                  Deliver deliver);
    ~TFileSearcher();
    TFileSearcher(const TFileSearcher&) = delete;
    TFileSearcher& operator=(const TFileSearcher&) = delete;

    quint64 Generation() const { return generation_; }
    // Ends the walk early without waiting for it. Thread: any.
    void Cancel() { cancelled_.store(true); }

private:
    const quint64 generation_;
    std::atomic<bool> cancelled_{false};
    std::thread thread_;
};
