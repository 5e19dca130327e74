/*
 * Proc queues each end under the mutex and posts a queued TakeEnds, which swaps the queue out
 * under the lock and emits Ended for every entry outside it.
 */
#include "SyncRelay.h"

#include <QMetaObject>

void SyncRelay::Proc(HSYNC sync, DWORD channel, DWORD, void* relay) {
    auto* self = static_cast<SyncRelay*>(relay);
    {
        std::lock_guard lock(self->mutex_);
        self->ends_.push_back({sync, channel});
    }
    QMetaObject::invokeMethod(self, "TakeEnds", Qt::QueuedConnection);
}

void SyncRelay::TakeEnds() {
    std::vector<End> ended;
    {
        std::lock_guard lock(mutex_);
        ended.swap(ends_);
    }
    for (const End& end : ended)
        Q_EMIT Ended(end.sync, end.channel);
}
