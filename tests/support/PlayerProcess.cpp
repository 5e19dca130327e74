/*
 * Stages a portable copy of the program in a test folder: the binary, an empty database from the
 * template and the given settings.ini, then runs it as a child process. Its environment points
 * home, runtime, config and data folders inside that test folder, forces offscreen Qt and
 * PulseAudio for SDL, and cuts it off from the session bus. Standard output and errors both go to
 * player.log, which Log reads back. Stop ends the child with terminate and, after five seconds,
 * with kill.
 */
#include "PlayerProcess.h"

#include "TestFolders.h"

#include <QDir>
#include <QFile>

QString PlayerProcess::Start(const QByteArray& settings) {
    QDir folder(folder_);
    folder.mkpath(QStringLiteral("program"));
    folder.mkpath(QStringLiteral("home/runtime"));
    // The runtime folder is made private to its owner, as XDG runtime folders are expected to be.
    QFile::setPermissions(path(QStringLiteral("home/runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString copy = path(QStringLiteral("program/gip-music-player"));
    // QFile::copy does not overwrite an existing file, so removing first lets a second Start in
    // the same folder succeed.
    QFile::remove(copy);
    if (!QFile::copy(program_, copy))
        return QStringLiteral("cannot copy ") + program_;
    const QString database = path(QStringLiteral("program/empty.db"));
    QFile::remove(database);
    if (!QFile::copy(QStringLiteral(GIP_TEST_EMPTY_DB), database))
        return QStringLiteral("cannot copy the database template");
    WriteBytes(path(QStringLiteral("program/settings.ini")), settings);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("GIP_AUDIO_OUTPUT")); // the program's own choice of output
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("pulseaudio"));
    environment.insert(QStringLiteral("HOME"), path(QStringLiteral("home")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), path(QStringLiteral("home/runtime")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("home/config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), path(QStringLiteral("home/data")));
    // An unusable bus address keeps the program off the host's session bus.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
    process_.setProcessEnvironment(environment);
    // Merged channels put error output into the same log file as normal output, in the order it
    // was written.
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.setStandardOutputFile(path(QStringLiteral("player.log")));
    process_.start(copy, {});
    if (!process_.waitForStarted())
        return process_.errorString();
    return {};
}

bool PlayerProcess::Stop() {
    if (process_.state() == QProcess::NotRunning)
        return false;
    process_.terminate();
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished();
    }
    return true;
}

QString PlayerProcess::Log() const {
    return QString::fromUtf8(ReadBytes(path(QStringLiteral("player.log"))));
}
