#pragma once

#include <QProcess>
#include <QString>

// The built program run as a person runs it, headless and without a session bus: a portable
// copy in FOLDER/program, whose settings and statistics stay beside it, with a home of its own
// in FOLDER/home. It plays through the sound server the environment names, by its own choice
// of output.
class PlayerProcess {
public:
    PlayerProcess(QString program, QString folder)
        : program_(std::move(program)), folder_(std::move(folder)) {}
    ~PlayerProcess() { Stop(); }

    // Writes settings.ini with this text beside the copy and starts it. Empty when it started,
    // else why not.
    QString Start(const QByteArray& settings);
    // Ends it; true when it was still running until then (it did not end by itself).
    bool Stop();
    bool Running() const { return process_.state() == QProcess::Running; }
    qint64 ProcessId() const { return process_.processId(); }
    // What it printed.
    QString Log() const;

private:
    QString path(const QString& name) const { return folder_ + QLatin1Char('/') + name; }

    QString program_;
    QString folder_;
    QProcess process_;
};
