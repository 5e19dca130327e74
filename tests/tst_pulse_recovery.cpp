// The real program keeps the music where a person hears it when the sound output changes under
// it, through a private PulseAudio server: a new default sink plays the song again from its
// beginning within two seconds, and a server killed and started again, however quickly, brings
// the song back by itself. The song is a ladder of tones, one step every 0.6 s, so a recording
// tells which part of the song was heard where. CTest runs this under tools/pulse-session.sh,
// which starts the server and reports the test skipped when none can start.
#include "SoundAnalysis.h"
#include "support/AudioTestKit.h"
#include "support/MonitorRecorder.h"
#include "support/Pactl.h"
#include "support/PlayerProcess.h"
#include "support/TestFolders.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <csignal>
#include <optional>
#include <sys/types.h>
#include <vector>

namespace {

constexpr int Steps = 10;
constexpr double StepSeconds = 0.6;
// What a listener waits for at most: the device watch looks once a second.
constexpr double FollowWithinMs = 2000;
// A server that is back is found again at the watch's next look or the one after.
constexpr double ComeBackWithinMs = 5000;
const QString OtherSink = QStringLiteral("gipother");

double StepHz(int step) {
    return 400 + 100 * step;
}

// Which step of the song a frequency is, or -1.
int StepOf(double hz) {
    for (int step = 0; step < Steps; ++step)
        if (std::abs(hz - StepHz(step)) < StepHz(step) * 0.03)
            return step;
    return -1;
}

void WriteLadder(const QString& path) {
    const int stepFrames = int(StepSeconds * MonitorRecorder::Rate);
    std::vector<float> samples;
    samples.reserve(std::size_t(2 * Steps * stepFrames));
    double phase = 0; // running on, so the steps join without a click
    for (int step = 0; step < Steps; ++step) {
        for (int i = 0; i < stepFrames; ++i) {
            const auto value = float(0.5 * std::sin(phase));
            samples.push_back(value);
            samples.push_back(value);
            phase += 2 * M_PI * StepHz(step) / MonitorRecorder::Rate;
        }
    }
    WriteFloatWav(path, samples, 2, MonitorRecorder::Rate);
}

Analysis Hear(const MonitorRecorder& recorder) {
    const QByteArray raw = ReadBytes(recorder.File());
    return AnalyseStereo(reinterpret_cast<const int16_t*>(raw.constData()), std::size_t(raw.size() / 4), {});
}

// "step 2 from 1234 to 1834 ms, ..." for failure messages.
QString Told(const Analysis& heard) {
    QStringList parts;
    for (const Segment& segment : heard.segments)
        parts.append(QStringLiteral("step %1 from %2 to %3 ms")
                         .arg(StepOf(segment.frequencyHz))
                         .arg(std::lround(segment.startMs))
                         .arg(std::lround(segment.endMs)));
    return parts.isEmpty() ? QStringLiteral("silence") : parts.join(QStringLiteral(", "));
}

// The first time the song was heard starting from its beginning and playing on, as an index of
// the recording's segments, or -1.
int FromTheBeginning(const Analysis& heard) {
    for (std::size_t i = 0; i < heard.segments.size(); ++i) {
        if (StepOf(heard.segments[i].frequencyHz) != 0)
            continue;
        const bool playsOn = i + 1 < heard.segments.size() && StepOf(heard.segments[i + 1].frequencyHz) == 1;
        return playsOn ? int(i) : -1;
    }
    return -1;
}

bool HeardStep(const Analysis& heard, int step) {
    for (const Segment& segment : heard.segments)
        if (StepOf(segment.frequencyHz) == step)
            return true;
    return false;
}

// Waits until what the recorder heard so far satisfies `done`.
template <class Done> bool WaitToHear(const MonitorRecorder& recorder, int milliseconds, Done done) {
    return QTest::qWaitFor([&] { return done(Hear(recorder)); }, milliseconds);
}

// Kills the session's sound server, or starts it again, through the session script.
bool Session(const char* what) {
    return QProcess::execute(QStringLiteral(GIP_PULSE_SESSION), {QString::fromLatin1(what)}) == 0;
}

bool IsStopped(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const qsizetype after = line.lastIndexOf(") ");
    return after >= 0 && line.mid(after + 2, 1) == "T";
}

// Holds the player still while the test arranges what it finds when it runs again.
class Frozen {
public:
    explicit Frozen(qint64 pid) : pid_(pid) {
        ::kill(pid_t(pid_), SIGSTOP);
        stopped_ = QTest::qWaitFor([&] { return IsStopped(pid_); }, 2000);
    }
    ~Frozen() { ::kill(pid_t(pid_), SIGCONT); }
    bool Stopped() const { return stopped_; }

private:
    qint64 pid_;
    bool stopped_ = false;
};

// A second null sink beside the session's one, gone again with the default given back. The
// session sink's monitor is made the default source: a recording there would otherwise be
// moved along to the new default sink's monitor, since the server moves the streams that
// follow the defaults.
class OtherNullSink {
public:
    OtherNullSink() {
        QByteArray module;
        if (Pactl({QStringLiteral("set-default-source"), MonitorRecorder::DefaultMonitor()}) &&
            Pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                   QStringLiteral("sink_name=") + OtherSink, QStringLiteral("rate=44100"),
                   QStringLiteral("channels=2"),
                   QStringLiteral("sink_properties=device.description=") + OtherSink},
                  &module))
            module_ = QString::fromUtf8(module.trimmed());
    }
    ~OtherNullSink() {
        Pactl({QStringLiteral("set-default-sink"),
               qEnvironmentVariable("GIP_PULSE_SINK", QStringLiteral("gipcheck"))});
        if (!module_.isEmpty())
            Pactl({QStringLiteral("unload-module"), module_});
    }
    bool Loaded() const { return !module_.isEmpty(); }

private:
    QString module_;
};

} // namespace

class TestPulseRecovery : public QObject {
    Q_OBJECT

    QTemporaryDir scratch_;

    QString path(const QString& name) const { return scratch_.filePath(name); }
    QByteArray settings(const QByteArray& engine = "Bass") const {
        return "[Settings]\r\nSourceDirectory=" + path(QStringLiteral("music")).toUtf8() +
               "\r\nShuffle=OFF\r\nLastPlayed=0\r\nEngine=" + engine + "\r\n";
    }

private Q_SLOTS:
    void initTestCase() {
        if (qEnvironmentVariableIsEmpty("PULSE_SERVER") || qEnvironmentVariableIsEmpty("GIP_PULSE_DIR"))
            QSKIP("needs a sound server: run it as tools/pulse-session.sh -- tst_pulse_recovery");
        QVERIFY(scratch_.isValid());
        QVERIFY(QDir(scratch_.path()).mkpath(QStringLiteral("music")));
        WriteLadder(path(QStringLiteral("music/ladder.wav")));
    }

    // The system's default output changes while the song plays (a headset plugged in).
    void followsANewDefaultSinkFromTheSongsBeginning() {
        OtherNullSink other;
        QVERIFY(other.Loaded());
        MonitorRecorder oldSink(path(QStringLiteral("old.raw")));
        MonitorRecorder newSink(path(QStringLiteral("new.raw")));
        QString failed = oldSink.Start();
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        failed = newSink.Start(OtherSink + QStringLiteral(".monitor"));
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        PlayerProcess player(QStringLiteral(GIP_PLAYER), path(QStringLiteral("follow")));
        failed = player.Start(settings());
        QVERIFY2(failed.isEmpty(), qPrintable(failed));

        // Well into the song, so that where it is heard from again tells.
        QVERIFY2(WaitToHear(oldSink, 20000, [](const Analysis& heard) { return HeardStep(heard, 3); }),
                 qPrintable(Told(Hear(oldSink)) + QStringLiteral("\n") + player.Log()));
        QVERIFY(Pactl({QStringLiteral("set-default-sink"), OtherSink}));
        const double switchedOld = oldSink.RecordedMs();
        const double switchedNew = newSink.RecordedMs();
        WaitToHear(newSink, 10000, [](const Analysis& heard) { return FromTheBeginning(heard) >= 0; });
        // Long enough after the change for the old sink to show that it stays silent.
        QVERIFY(QTest::qWaitFor([&] { return oldSink.RecordedMs() > switchedOld + FollowWithinMs + 1000; },
                                5000));
        const bool ranThrough = player.Stop();
        oldSink.Stop();
        newSink.Stop();
        QVERIFY2(ranThrough, qPrintable(QStringLiteral("the player ended by itself:\n") + player.Log()));

        const Analysis before = Hear(oldSink);
        const Analysis after = Hear(newSink);
        const QString heard =
            QStringLiteral("default changed at %1 ms of the old sink's recording, %2 ms of the "
                           "new one's\nold sink: %3\nnew sink: %4")
                .arg(std::lround(switchedOld))
                .arg(std::lround(switchedNew))
                .arg(Told(before), Told(after));
        qInfo("%s", qPrintable(heard));
        QVERIFY2(before.segments.size() >= 4, qPrintable(heard));
        for (int step = 0; step < 4; ++step)
            QVERIFY2(StepOf(before.segments[step].frequencyHz) == step, qPrintable(heard));
        QVERIFY2(before.segments.back().endMs <= switchedOld + FollowWithinMs,
                 qPrintable(QStringLiteral("still heard on the old sink:\n") + heard));
        // The server itself takes the playing stream along to the new sink, where it plays on:
        // only the player's reload starts the song again.
        const int again = FromTheBeginning(after);
        QVERIFY2(again >= 0,
                 qPrintable(QStringLiteral("the song did not start again on the new sink:\n") + heard));
        QVERIFY2(after.segments[again].startMs <= switchedNew + FollowWithinMs,
                 qPrintable(QStringLiteral("the song started again on the new sink too late:\n") + heard));
    }

    // The sound server is killed and started again on the same socket with the same sink, as a
    // crash and its restart by the desktop do. Back at once, the server is away between two
    // looks of the device watch, which then sees the same names as before: the player is held
    // still through the outage so that no look falls inside it. Back after a while, the watch
    // sees the outputs gone and then there again. The other engine plays through the same
    // output and comes back the same way.
    void comesBackAfterTheServerRestarts_data() {
        QTest::addColumn<QByteArray>("engine");
        QTest::addColumn<int>("awayMs");
        QTest::addColumn<bool>("stillWhileAway");
        QTest::newRow("back at once") << QByteArray("Bass") << 150 << true;
        QTest::newRow("back after a while") << QByteArray("Bass") << 2500 << false;
        QTest::newRow("MPlayer, back at once") << QByteArray("MPlayer") << 150 << true;
    }
    void comesBackAfterTheServerRestarts() {
        QFETCH(QByteArray, engine);
        QFETCH(int, awayMs);
        QFETCH(bool, stillWhileAway);
        MonitorRecorder beforeRestart(path(QStringLiteral("before.raw")));
        QString failed = beforeRestart.Start();
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        PlayerProcess player(QStringLiteral(GIP_PLAYER), path(QStringLiteral("restart")));
        failed = player.Start(settings(engine));
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        QVERIFY2(WaitToHear(beforeRestart, 20000, [](const Analysis& heard) { return HeardStep(heard, 2); }),
                 qPrintable(Told(Hear(beforeRestart)) + QStringLiteral("\n") + player.Log()));

        MonitorRecorder afterRestart(path(QStringLiteral("after.raw")));
        double resumedAt = 0;
        {
            std::optional<Frozen> still;
            const auto holdStill = [&] {
                still.emplace(player.ProcessId());
                return still->Stopped();
            };
            if (stillWhileAway)
                QVERIFY(holdStill());
            QVERIFY(Session("--kill-server"));
            QTest::qWait(awayMs);
            // Held until the recorder listens, so that nothing the player sends is missed.
            if (!still)
                QVERIFY(holdStill());
            QVERIFY(Session("--start-server"));
            failed = afterRestart.Start();
            QVERIFY2(failed.isEmpty(), qPrintable(failed));
            resumedAt = afterRestart.RecordedMs();
        }
        WaitToHear(afterRestart, int(ComeBackWithinMs) + 3000,
                   [](const Analysis& heard) { return FromTheBeginning(heard) >= 0; });
        const bool ranThrough = player.Stop();
        afterRestart.Stop();
        QVERIFY2(ranThrough, qPrintable(QStringLiteral("the player ended by itself:\n") + player.Log()));

        const Analysis after = Hear(afterRestart);
        const QString heard = QStringLiteral("player running again at %1 ms of the recording: %2\n%3")
                                  .arg(std::lround(resumedAt))
                                  .arg(Told(after), player.Log());
        qInfo("%s", qPrintable(heard));
        // The reload plays the song from its beginning, and nothing came before it.
        QVERIFY2(FromTheBeginning(after) == 0, qPrintable(heard));
        QVERIFY2(after.segments[0].startMs <= resumedAt + ComeBackWithinMs, qPrintable(heard));
    }
};

QTEST_GUILESS_MAIN(TestPulseRecovery)
#include "tst_pulse_recovery.moc"
