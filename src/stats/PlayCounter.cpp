/*
 * Hands each song's start or finish to the statistics store with a callback, so any failure the
 * store reports appears as a message box instead of reaching the caller.
 */
#include "PlayCounter.h"

#include "StatsStore.h"
#include "platform/shell/Dialogs.h"

void PlayCounter::Report(const QString& message) {
    dialogs_.MessageBox(QStringLiteral("Exception raised with message: ") + message, QString(),
                        Dialogs::Icon::None);
}

void PlayCounter::IstatistikEkleSarkiBasladi(const QString& SarkiAdi) {
    store_.CountStart(SarkiAdi, [this](const QString& message) { Report(message); });
}

void PlayCounter::IstatistikEkleSarkiBitti(const QString& SarkiAdi) {
    store_.CountFinish(SarkiAdi, [this](const QString& message) { Report(message); });
}
