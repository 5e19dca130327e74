#include "SleepSignal.h"

SleepSignal::SleepSignal(QDBusConnection bus, QObject* parent) : QObject(parent) {
    // Naming the service makes the bus match the sender: another program cannot fake it.
    bus.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
                SLOT(Received(bool)));
}

void SleepSignal::Received(bool sleeping) {
    Q_EMIT PrepareForSleep(sleeping);
}
