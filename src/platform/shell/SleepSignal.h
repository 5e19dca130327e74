#pragma once

#include <QDBusConnection>
#include <QObject>

// logind's PrepareForSleep on the system bus: true as the system goes to sleep, false once it
// has woken up. Only logind's own signal counts. Without a bus there are no events.
class SleepSignal : public QObject {
    Q_OBJECT
public:
    explicit SleepSignal(QDBusConnection bus = QDBusConnection::systemBus(), QObject* parent = nullptr);

Q_SIGNALS:
    void PrepareForSleep(bool sleeping);

private Q_SLOTS:
    void Received(bool sleeping);
};
