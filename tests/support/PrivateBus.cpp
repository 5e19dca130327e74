/*
 * Starts a private dbus-daemon that listens in a temporary folder. Its configuration lets any
 * client own any name and send anywhere, and each activatable name gets a service file. The daemon
 * prints its address as its first output line, which the constructor reads into address_, or else
 * it records why into error_. Connect opens connections with unique names, and the destructor
 * closes them before it stops the daemon.
 */
#include "PrivateBus.h"

#include "TestFolders.h"

#include <QDir>
#include <csignal>
#include <sys/prctl.h>

namespace {
// Shared by all buses in the process, so connection names stay unique even when several buses
// exist at once; Qt keeps connections by name.
int connectionsMade = 0;
}

PrivateBus::PrivateBus(const QStringList& activatable) {
    const QString services = folder_.filePath(QStringLiteral("services"));
    QDir().mkpath(services);
    // Exec is /bin/false, so the name is listed as activatable but any attempt to start it fails.
    for (const QString& name : activatable)
        WriteBytes(services + QLatin1Char('/') + name + QStringLiteral(".service"),
                   "[D-BUS Service]\nName=" + name.toUtf8() + "\nExec=/bin/false\n");
    const QString config = folder_.filePath(QStringLiteral("bus.conf"));
    WriteBytes(config, "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                       " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                       "<busconfig>\n"
                       "  <type>session</type>\n"
                       "  <listen>unix:dir=" +
                           folder_.path().toUtf8() +
                           "</listen>\n"
                           "  <servicedir>" +
                           services.toUtf8() +
                           "</servicedir>\n"
                           "  <policy context=\"default\">\n"
                           "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                           "    <allow eavesdrop=\"true\"/>\n"
                           "    <allow own=\"*\"/>\n"
                           "  </policy>\n"
                           "</busconfig>\n");
    // The bus goes with the test, also when the test crashes.
    daemon_.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
    daemon_.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                   QStringLiteral("--print-address=1")});
    if (!daemon_.waitForStarted()) {
        error_ = QStringLiteral("dbus-daemon did not start (install dbus-daemon, see tools/deps.sh test): ") +
                 daemon_.errorString();
        return;
    }
    // Waits in steps of five seconds until a whole line, the address, can be read, or until no
    // more output comes.
    while (!daemon_.canReadLine() && daemon_.waitForReadyRead(5000)) {
    }
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    if (address_.isEmpty())
        error_ = QStringLiteral("dbus-daemon gave no address: ") +
                 QString::fromUtf8(daemon_.readAllStandardError());
}

PrivateBus::~PrivateBus() {
    // Named connections stay registered with Qt until they are disconnected by the same name.
    for (const QString& name : connections_)
        QDBusConnection::disconnectFromBus(name);
    if (daemon_.state() != QProcess::NotRunning) {
        daemon_.terminate();
        daemon_.waitForFinished();
    }
}

QDBusConnection PrivateBus::Connect() {
    const QString name = QStringLiteral("private bus %1").arg(++connectionsMade);
    connections_.append(name);
    return QDBusConnection::connectToBus(address_, name);
}
