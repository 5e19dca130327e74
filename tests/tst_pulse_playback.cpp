// What a listener hears from the real program: the built gip-music-player runs headless on a
// folder of three tones and plays through a private PulseAudio server, whose null sink is
// recorded and analysed. CTest runs this under tools/pulse-session.sh, which starts the server
// (PULSE_SERVER) and reports the test skipped when none can start.
#include "SoundAnalysis.h"
#include "support/AudioTestKit.h"
#include "support/TestFolders.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// The silence between the end of one song and the start of the next stays far below what an
// output that plays its queue out first leaves, even while the machine holds the player's GUI
// thread up. The goal for a typical change, 20 ms, is measured by bench/pulse_bench.sh.
constexpr double MaxSongGapMs = 150;
constexpr int RecordMs = 10000;
constexpr double SongSeconds = 2;
// The songs in the order of the music list, told apart by their tones.
constexpr double SongHz[] = {440, 660, 990};
constexpr const char* SongNames[] = {"1-low.wav", "2-middle.wav", "3-high.wav"};
constexpr int Songs = 3;

// Which song a frequency is, or -1.
int SongOf(double hz) {
    for (int i = 0; i < Songs; ++i)
        if (std::abs(hz - SongHz[i]) < SongHz[i] * 0.03)
            return i;
    return -1;
}

QString Lines(const Analysis& analysis) {
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&text, &size);
    PrintAnalysis(out, analysis);
    std::fclose(out);
    const QString lines = QString::fromUtf8(text, qsizetype(size));
    std::free(text);
    return lines;
}

} // namespace

class TestPulsePlayback : public QObject {
    Q_OBJECT

    QTemporaryDir scratch_;
    Analysis heard_;
    QString figures_; // every line the analysis printed, logged once
    QString summary_; // its last line, repeated in failure messages

    QString path(const QString& name) const { return scratch_.filePath(name); }

private Q_SLOTS:
    void initTestCase() {
        if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
            QSKIP("needs a sound server: run it as tools/pulse-session.sh -- tst_pulse_playback");
        QVERIFY(scratch_.isValid());

        // A portable copy of the program: its settings and statistics stay beside it.
        QDir(scratch_.path()).mkpath(QStringLiteral("program"));
        QDir(scratch_.path()).mkpath(QStringLiteral("music"));
        QDir(scratch_.path()).mkpath(QStringLiteral("home/runtime"));
        QFile::setPermissions(path(QStringLiteral("home/runtime")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString program = path(QStringLiteral("program/gip-music-player"));
        QVERIFY(QFile::copy(QStringLiteral(GIP_PLAYER), program));
        QVERIFY(QFile::copy(QStringLiteral(GIP_TEST_EMPTY_DB), path(QStringLiteral("program/empty.db"))));
        const QString music = path(QStringLiteral("music"));
        for (int i = 0; i < Songs; ++i)
            WriteStereoTone(music + QLatin1Char('/') + QLatin1String(SongNames[i]), SongHz[i], SongSeconds);
        WriteBytes(path(QStringLiteral("program/settings.ini")),
                   "[Settings]\r\nSourceDirectory=" + music.toUtf8() + "\r\nShuffle=OFF\r\nLastPlayed=0\r\n");

        // The recorder first: the server starts a new recording only with what its sink renders next.
        const QString recording = path(QStringLiteral("heard.raw"));
        QProcess recorder;
        recorder.setStandardOutputFile(recording);
        recorder.start(QStringLiteral("parec"),
                       {QStringLiteral("--raw"), QStringLiteral("--format=s16le"),
                        QStringLiteral("--rate=44100"), QStringLiteral("--channels=2"),
                        QStringLiteral("--latency-msec=20"), QStringLiteral("-d"),
                        qEnvironmentVariable("GIP_PULSE_MONITOR", QStringLiteral("gipcheck.monitor"))});
        QVERIFY2(recorder.waitForStarted(), "parec (pulseaudio-utils) did not start");
        QVERIFY2(QTest::qWaitFor([&] { return QFileInfo(recording).size() > 0; }, 5000),
                 qPrintable(QString::fromUtf8(recorder.readAllStandardError())));

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("GIP_AUDIO_OUTPUT")); // the program's own choice of output
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("pulseaudio"));
        environment.insert(QStringLiteral("HOME"), path(QStringLiteral("home")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), path(QStringLiteral("home/runtime")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("home/config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), path(QStringLiteral("home/data")));
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
        QProcess player;
        player.setProcessEnvironment(environment);
        player.setProcessChannelMode(QProcess::MergedChannels);
        player.setStandardOutputFile(path(QStringLiteral("player.log")));
        player.start(program, {});
        QVERIFY2(player.waitForStarted(), qPrintable(player.errorString()));
        QTest::qWait(RecordMs);
        const bool ranThrough = player.state() == QProcess::Running;
        player.terminate();
        if (!player.waitForFinished(5000))
            player.kill();
        player.waitForFinished();
        recorder.terminate();
        recorder.waitForFinished(5000);
        const QString log = QString::fromUtf8(ReadBytes(path(QStringLiteral("player.log"))));
        QVERIFY2(ranThrough, qPrintable(QStringLiteral("the player ended by itself:\n") + log));

        const QByteArray raw = ReadBytes(recording);
        heard_ =
            AnalyseStereo(reinterpret_cast<const int16_t*>(raw.constData()), std::size_t(raw.size() / 4), {});
        figures_ = Lines(heard_);
        summary_ = figures_.trimmed().section(QLatin1Char('\n'), -1);
        qInfo("what the null sink heard:\n%s", qPrintable(figures_));
        QVERIFY2(!heard_.segments.empty(),
                 qPrintable(QStringLiteral("no sound recorded; the player said:\n") + log));
    }

    void songsPlayInListOrder() {
        QVERIFY2(heard_.segments.size() >= Songs + 1, qPrintable(summary_)); // round the list and on
        for (std::size_t i = 0; i < heard_.segments.size(); ++i)
            QVERIFY2(SongOf(heard_.segments[i].frequencyHz) == int(i % Songs),
                     qPrintable(QStringLiteral("song %1 (%2 Hz at %3 ms) is not the list's next")
                                    .arg(i)
                                    .arg(heard_.segments[i].frequencyHz)
                                    .arg(heard_.segments[i].startMs)));
    }

    void noDropouts() { QVERIFY2(heard_.dropouts.empty(), qPrintable(summary_)); }

    void songToSongSilenceIsShort() {
#ifdef GIP_SANITIZED
        QSKIP("a sanitizer build runs the player several times slower: its silences say nothing");
#endif
        QVERIFY2(heard_.gaps.size() >= Songs, qPrintable(summary_));
        for (const Gap& gap : heard_.gaps)
            QVERIFY2(gap.lengthMs <= MaxSongGapMs,
                     qPrintable(QStringLiteral("%1 ms of silence between songs %2 and %3 (at most %4 ms)")
                                    .arg(gap.lengthMs)
                                    .arg(gap.from)
                                    .arg(gap.to)
                                    .arg(MaxSongGapMs)));
    }
};

QTEST_GUILESS_MAIN(TestPulsePlayback)
#include "tst_pulse_playback.moc"
