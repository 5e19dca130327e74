#include "FileSearcher.h"

#include "MusicScan.h"

TFileSearcher::TFileSearcher(QString sourceDirectory, QString droppedFile, quint64 generation,
                             Deliver deliver)
    : generation_(generation),
      thread_([this, source = std::move(sourceDirectory), dropped = std::move(droppedFile),
               deliver = std::move(deliver)]() mutable {
          Result result{generation_, WalkMusicFolder(source, &cancelled_), std::move(dropped)};
          if (!cancelled_.load())
              deliver(std::move(result));
      }) {}

TFileSearcher::~TFileSearcher() {
    cancelled_.store(true);
    thread_.join();
}
