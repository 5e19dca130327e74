// What a listener hears from the real program: the built gip-music-player runs headless on a
// folder of three tones and plays through a private PulseAudio server, whose null sink is
// recorded and analysed. CTest runs this under tools/pulse-session.sh, which starts the server
// (PULSE_SERVER) and reports the test skipped when none can start.
#include "SoundAnalysis.h"
#include "support/AudioTestKit.h"
#include "support/MonitorRecorder.h"
#include "support/PlayerProcess.h"
#include "support/TestFolders.h"

#include <QDir>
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

        QDir(scratch_.path()).mkpath(QStringLiteral("music"));
        const QString music = path(QStringLiteral("music"));
        for (int i = 0; i < Songs; ++i)
            WriteStereoTone(music + QLatin1Char('/') + QLatin1String(SongNames[i]), SongHz[i], SongSeconds);

        MonitorRecorder recorder(path(QStringLiteral("heard.raw")));
        const QString notRecording = recorder.Start();
        QVERIFY2(notRecording.isEmpty(), qPrintable(notRecording));
        PlayerProcess player(QStringLiteral(GIP_PLAYER), scratch_.path());
        const QString notStarted = player.Start("[Settings]\r\nSourceDirectory=" + music.toUtf8() +
                                                "\r\nShuffle=OFF\r\nLastPlayed=0\r\n");
        QVERIFY2(notStarted.isEmpty(), qPrintable(notStarted));
        QTest::qWait(RecordMs);
        const bool ranThrough = player.Stop();
        recorder.Stop();
        const QString log = player.Log();
        QVERIFY2(ranThrough, qPrintable(QStringLiteral("the player ended by itself:\n") + log));

        const QByteArray raw = ReadBytes(recorder.File());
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
