#pragma once

#include <QProcess>
#include <QString>
#include <utility>

// Records a sink of the private sound server through its monitor with parec (s16le, 44100 Hz,
// stereo) into a file, as a person at that output would hear it. The recording ends by itself
// when the server goes away.
class MonitorRecorder {
public:
    static constexpr int Rate = 44100;

    explicit MonitorRecorder(QString file) : file_(std::move(file)) {}
    ~MonitorRecorder() { Stop(); }

    // Returns once sound arrives, since the server starts a recording only with what its sink
    // renders next: whatever plays afterwards is in the file. Empty when it started, else why not.
    // The monitor defaults to the session's one sink.
    QString Start(const QString& monitor = DefaultMonitor());
    void Stop();

    const QString& File() const { return file_; }
    // How much is recorded so far, in milliseconds of the recording.
    double RecordedMs() const;

    static QString DefaultMonitor();

private:
    QString file_;
    QProcess parec_;
};
