#pragma once

#include "Bass.h"

#include <QObject>
#include <mutex>
#include <vector>

// Carries the audio library's END syncs over to the thread this object lives on: give Proc
// as the SYNCPROC and the relay as its user value, and Ended follows there, once per call,
// carrying which sync fired for which stream so the receiver can drop an end it has moved past.
// Thread: Proc on the library's sync thread; everything else on the owner's thread. The relay
// must outlive every sync set with it (free the stream, remove the sync or free the library).
class SyncRelay : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    static void Proc(HSYNC sync, DWORD channel, DWORD data, void* relay);

Q_SIGNALS:
    void Ended(HSYNC sync, DWORD channel);

private Q_SLOTS:
    void TakeEnds();

private:
    struct End {
        HSYNC sync;
        DWORD channel;
    };
    std::mutex mutex_;
    std::vector<End> ends_; // guarded by mutex_: ends on their way to the owner's thread
};
