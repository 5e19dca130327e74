#pragma once

#include <QString>

class Dialogs;
class StatsStore;

// Counts starts and natural ends of songs by file name. A failing statement is shown to the
// user as "Exception raised with message: " and the database's message; nothing is raised,
// so playback goes on whatever happened to the statistics.
class PlayCounter {
public:
    PlayCounter(StatsStore& store, Dialogs& dialogs) : store_(store), dialogs_(dialogs) {}

    void IstatistikEkleSarkiBasladi(const QString& SarkiAdi);
    void IstatistikEkleSarkiBitti(const QString& SarkiAdi);

private:
    void Report(const QString& message);

    StatsStore& store_;
    Dialogs& dialogs_;
};
