#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A D-Bus session bus of the test's own (dbus-daemon), so stand-ins of the desktop's services
// can answer on it. Services named at the start are activatable: listed, never started.
class PrivateBus {
public:
    explicit PrivateBus(const QStringList& activatable = {});
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // Empty when the bus runs, else why it does not.
    QString Error() const { return error_; }
    // A new connection to the bus; each is a client of its own.
    QDBusConnection Connect();
    // Where another program finds the bus (its DBUS_SESSION_BUS_ADDRESS).
    QString Address() const { return address_; }

private:
    QTemporaryDir folder_;
    QProcess daemon_;
    QString address_;
    QString error_;
    QStringList connections_;
};
