/*
 * Runs the walk on a thread started in the constructor and delivers its result from that thread;
 * the destructor cancels the walk and joins the thread.
 */
#include "FileSearcher.h"

// thread_ must stay declared after generation_ and cancelled_, because members start in
// declaration order and the new thread reads both at once.
TFileSearcher::TFileSearcher(QString sourceDirectory, QString droppedFile, quint64 generation, Walk walk,
                             Deliver deliver)
    : generation_(generation),
      thread_([this, source = std::move(sourceDirectory), dropped = std::move(droppedFile),
               walk = std::move(walk), deliver = std::move(deliver)]() mutable {
          QStringList list = walk(source, &cancelled_);
          deliver(Result{generation_, std::move(list), std::move(dropped), !cancelled_.load()});
      }) {}

TFileSearcher::~TFileSearcher() {
    Cancel();
    thread_.join();
}
