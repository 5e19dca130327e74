#include "InstanceMarker.h"

#include <QDBusConnection>

void CreateInstanceMarker(const QString& name) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected())
        bus.registerService(name); // a second copy gets no name and runs all the same
}
