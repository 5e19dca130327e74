/*
 * Records a sound server monitor into file_ by running parec as a child process whose standard
 * output is that file. Start stops any earlier recording, starts parec and waits until the file
 * grows, so sound is known to be arriving. Stop ends the child politely, then by force. RecordedMs
 * turns the file size into milliseconds of audio.
 */
#include "MonitorRecorder.h"

#include <QFileInfo>
#include <QTest>

QString MonitorRecorder::DefaultMonitor() {
    return qEnvironmentVariable("GIP_PULSE_MONITOR", QStringLiteral("gipcheck.monitor"));
}

QString MonitorRecorder::Start(const QString& monitor) {
    // Stopping first means one parec at most writes the file, and setStandardOutputFile truncates
    // it by default, so each Start begins an empty recording.
    Stop();
    parec_.setStandardOutputFile(file_);
    parec_.start(QStringLiteral("parec"),
                 {QStringLiteral("--raw"), QStringLiteral("--format=s16le"), QStringLiteral("--rate=44100"),
                  QStringLiteral("--channels=2"), QStringLiteral("--latency-msec=20"), QStringLiteral("-d"),
                  monitor});
    if (!parec_.waitForStarted())
        return QStringLiteral("parec (pulseaudio-utils) did not start");
    // Polls the file size for up to five seconds; parec's error output explains an empty file.
    if (!QTest::qWaitFor([&] { return QFileInfo(file_).size() > 0; }, 5000))
        return QStringLiteral("parec recorded nothing of %1: %2")
            .arg(monitor, QString::fromUtf8(parec_.readAllStandardError()));
    return {};
}

void MonitorRecorder::Stop() {
    if (parec_.state() == QProcess::NotRunning)
        return;
    parec_.terminate();
    if (!parec_.waitForFinished(5000)) {
        parec_.kill();
        parec_.waitForFinished();
    }
}

double MonitorRecorder::RecordedMs() const {
    // A frame is four bytes (two 16-bit channels); for example 176400 bytes are 44100 frames,
    // which is 1000 ms.
    return double(QFileInfo(file_).size() / 4) * 1000.0 / Rate;
}
