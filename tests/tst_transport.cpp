/*
 * Tests the Transport's button handlers, its position bar and the sequencer on a PlayerRig, then
 * checks the results in the BASS stream's state, the rig's play history and the values the rig's
 * shell holds. Songs writes tone WAV files of the given lengths and loads the first one, so each
 * test starts with a playing song. The at and seek helpers convert between seconds and a channel's
 * byte position. RenderSeconds moves playback forward by rendering audio, which is how songs reach
 * their end. Each test row builds its own rig, so no state carries over from one row to the next.
 */
#include "support/PlayerRig.h"

#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

namespace {

// Reads the byte position and converts it to seconds. Tests compare the result exactly, as with
// 12.5 or 0.0, or within 0.001 where a seek need not land on the exact value.
double at(HSTREAM s) {
    return BASS_ChannelBytes2Seconds(s, BASS_ChannelGetPosition(s, BASS_POS_BYTE));
}
// Moves the stream through BASS directly, not through the transport's handlers, so a test can set
// where a song starts without touching the transport's flags.
void seek(HSTREAM s, double seconds) {
    BASS_ChannelSetPosition(s, BASS_ChannelSeconds2Bytes(s, seconds), BASS_POS_BYTE);
}

// A rig whose list holds songs of the given lengths, made for the test; the first one loaded.
struct Songs : PlayerRig {
    // Song i is written as song<i>.wav and appended in order, so list index i is that file. Tests
    // that count plays look the song up by this name.
    explicit Songs(const QList<double>& lengths) {
        for (int i = 0; i < lengths.size(); ++i) {
            const QString path = data.filePath(QStringLiteral("song%1.wav").arg(i));
            WriteToneWav(path, lengths[i]);
            state.MusicList.append(path);
        }
        sequencer.SiradakiSarkiCal(0);
    }
    // Reads the engine's stream on each call, so after a move-on it returns the new stream. A test
    // that needs the old stream keeps its own copy first.
    HSTREAM stream() const { return engine.CurrentStream; }
};

} // namespace

class TestTransport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // What the desktop's media controls show: a song that has just played out counts as playing,
    // as the next one follows at once, unless the user stopped it; no song is stopped.
    void statusOfTheLoadedSong_data() {
        // The test matches steps by substring. One row could name several steps, but a step name
        // contained in another would also set off both.
        QTest::addColumn<QString>("steps");
        QTest::addColumn<int>("status");
        QTest::newRow("playing") << "" << int(Transport::Status::Playing);
        QTest::newRow("paused") << "pause" << int(Transport::Status::Paused);
        QTest::newRow("stopped") << "stop" << int(Transport::Status::Stopped);
        QTest::newRow("played out") << "play out" << int(Transport::Status::Playing);
        QTest::newRow("no song loads") << "missing file" << int(Transport::Status::Stopped);
    }
    void statusOfTheLoadedSong() {
        QFETCH(QString, steps);
        QFETCH(int, status);
        Songs rig({1});
        if (steps.contains(QLatin1String("pause")))
            rig.transport.Pause1Click();
        if (steps.contains(QLatin1String("stop")))
            rig.transport.Stop1Click();
        if (steps.contains(QLatin1String("play out"))) {
            // Renders 1.5 s of a 1 s song. The check that the stream has stopped makes sure the
            // Playing result comes from a song that played out, not from one still running.
            rig.audio.RenderSeconds(1.5);
            QCOMPARE(BASS_ChannelIsActive(rig.stream()), BASS_ACTIVE_STOPPED);
        }
        if (steps.contains(QLatin1String("missing file"))) {
            // Swaps in a name that cannot load. The result must be Stopped, not the status left
            // over from the song that played before.
            rig.state.MusicList = PlayerRig::Names(1);
            rig.sequencer.SiradakiSarkiCal(0);
        }
        QCOMPARE(int(rig.transport.PlaybackStatus()), status);
    }

    // Places and lengths in microseconds; a move keeps a paused song paused.
    void positionAndLengthInMicroseconds() {
        Songs rig({40});
        // A 40 s song is 40 × 1,000,000 = 40,000,000 µs.
        QCOMPARE(rig.transport.LengthUs(), 40000000);
        rig.transport.Pause1Click();
        rig.transport.SetPositionUs(12500000);
        // 12,500,000 µs is 12.5 s. The position is read through the transport and also straight
        // from BASS, so the conversion is checked both ways.
        QCOMPARE(rig.transport.PositionUs(), 12500000);
        QCOMPARE(at(rig.stream()), 12.5);
        QCOMPARE(BASS_ChannelIsActive(rig.stream()), BASS_ACTIVE_PAUSED);
        rig.state.MusicList = PlayerRig::Names(1); // a song that cannot load
        rig.sequencer.SiradakiSarkiCal(0);
        // Once a load fails, both values read 0 instead of those of the earlier stream.
        QCOMPARE(rig.transport.PositionUs(), 0);
        QCOMPARE(rig.transport.LengthUs(), 0);
    }

    void rewindGoesTenSecondsBackOrToTheStart_data() {
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("to");
        // 9.5 − 10 = −0.5, which is held at 0. Exactly 10 s also lands on 0, and 30 s goes to 20
        // s.
        QTest::newRow("9.5 s") << 9.5 << 0.0;
        QTest::newRow("10 s") << 10.0 << 0.0;
        QTest::newRow("30 s") << 30.0 << 20.0;
    }
    void rewindGoesTenSecondsBackOrToTheStart() {
        QFETCH(double, from);
        QFETCH(double, to);
        Songs rig({40});
        seek(rig.stream(), from);
        rig.transport.Rewind1Click();
        QCOMPARE(at(rig.stream()), to);
        // Rewinding a playing song leaves it playing.
        QCOMPARE(BASS_ChannelIsActive(rig.stream()), BASS_ACTIVE_PLAYING);
    }

    void fastForwardSeeksOrMovesOn_data() {
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("to"); // negative: the next song starts
        // 190 + 10 = 200 reaches the 200 s length, so the next song starts. 189.9 + 10 = 199.9
        // stays inside, so it is a seek.
        QTest::newRow("190 of 200 s") << 190.0 << -1.0;
        QTest::newRow("189.9 of 200 s") << 189.9 << 199.9;
        QTest::newRow("0 s") << 0.0 << 10.0;
    }
    void fastForwardSeeksOrMovesOn() {
        QFETCH(double, from);
        QFETCH(double, to);
        // The 1 s second song only serves as the song to move on to.
        Songs rig({200, 1});
        rig.shell.shuffle = false;
        const HSTREAM first = rig.stream();
        seek(first, from);
        rig.transport.FastForward1Click();
        if (to < 0) {
            // Two entries: the first load and the move-on.
            QCOMPARE(rig.state.PlayHistoryList.size(), 2);
            QVERIFY(rig.stream() != first);
            QCOMPARE(rig.Counts(QStringLiteral("song0.wav")), qMakePair(1, 0)); // skipping is no finish
        } else {
            QCOMPARE(rig.state.PlayHistoryList.size(), 1);
            // A tolerance, because 199.9 s need not survive the seconds-to-bytes-to-seconds round
            // trip exactly.
            QVERIFY(std::abs(at(first) - to) < 0.001);
        }
    }

    void seeksKeepAPausedSongPaused() {
        Songs rig({60});
        rig.transport.Pause1Click();
        // Pausing sets StoppedByUser. Fast-forward still moves the paused song from 0 to 10 s
        // without starting it, and only Play clears the flag.
        QVERIFY(rig.state.StoppedByUser);
        rig.transport.FastForward1Click();
        QCOMPARE(BASS_ChannelIsActive(rig.stream()), BASS_ACTIVE_PAUSED);
        QCOMPARE(at(rig.stream()), 10.0);
        rig.transport.Play1Click();
        QVERIFY(!rig.state.StoppedByUser);
        QCOMPARE(BASS_ChannelIsActive(rig.stream()), BASS_ACTIVE_PLAYING);
    }

    void stopThenPlayStartsOver() {
        Songs rig({5});
        // Plays 1 s first, so that starting over can be told apart from resuming.
        rig.audio.RenderSeconds(1.0);
        rig.transport.Stop1Click();
        QVERIFY(rig.state.StoppedByUser);
        QCOMPARE(BASS_ChannelIsActive(rig.stream()), BASS_ACTIVE_STOPPED);
        QCOMPARE(at(rig.stream()), 0.0);
        rig.transport.Play1Click();
        QCOMPARE(BASS_ChannelIsActive(rig.stream()), BASS_ACTIVE_PLAYING);
        rig.audio.RenderSeconds(0.5);
        // Starting over and rendering 0.5 s leaves the position under 0.6. A resume from 1.0 s
        // would be past 1.5 s.
        QVERIFY(at(rig.stream()) < 0.6);
    }

    void previousGoesBackOneSong_data() {
        QTest::addColumn<QList<int>>("history");
        QTest::addColumn<QList<int>>("after"); // the history after two presses
        // From A, B, C the first press appends B and the second appends C. Previous takes the
        // entry before the last one, so repeated presses swap between the last two songs instead
        // of walking further back.
        QTest::newRow("[A, B, C]") << QList<int>{0, 1, 2} << QList<int>{0, 1, 2, 1, 2};
        // With one entry there is nothing to go back to, and the history is unchanged.
        QTest::newRow("one song") << QList<int>{0} << QList<int>{0};
    }
    void previousGoesBackOneSong() {
        QFETCH(QList<int>, history);
        QFETCH(QList<int>, after);
        PlayerRig rig;
        // Names that cannot load are enough here, since the history records each pick even without
        // a stream, as the flags test below shows.
        rig.state.MusicList = PlayerRig::Names(3);
        for (int index : history)
            rig.sequencer.SiradakiSarkiCal(index);
        rig.transport.Previous1Click();
        rig.transport.Previous1Click();
        QStringList expected;
        for (int index : after)
            expected.append(rig.state.MusicList[index]);
        QCOMPARE(rig.state.PlayHistoryList, expected);
    }

    void previousOfASongNoLongerListedDoesNothing() {
        PlayerRig rig;
        rig.state.MusicList = PlayerRig::Names(3);
        rig.sequencer.SiradakiSarkiCal(0);
        rig.sequencer.SiradakiSarkiCal(1);
        // The new list lacks the first name, so the song Previous would go back to is no longer
        // listed and no entry is added.
        rig.state.MusicList = PlayerRig::Names(3).mid(1); // a new scan
        rig.transport.Previous1Click();
        QCOMPARE(rig.state.PlayHistoryList.size(), 2);
    }

    void barPosition_data() {
        QTest::addColumn<qint64>("position");
        QTest::addColumn<qint64>("length");
        QTest::addColumn<int>("bar");
        // The bar runs from 0 to 50: position / length × 50, rounded half to even. 25/500 × 50 =
        // 2.5 gives 2, 3.5 gives 4, and 2.6 gives 3.
        QTest::newRow("2.5 goes to 2") << qint64(25) << qint64(500) << 2;
        QTest::newRow("3.5 goes to 4") << qint64(35) << qint64(500) << 4;
        QTest::newRow("2.6 goes to 3") << qint64(26) << qint64(500) << 3;
        QTest::newRow("the end") << qint64(500) << qint64(500) << 50;
        // A negative position, as when none can be read, gives 0.
        QTest::newRow("no position") << qint64(-1) << qint64(500) << 0;
        // Both values are beyond the 32-bit int range. 3e9 / 6e9 × 50 = 25 must still come out.
        QTest::newRow("long song, no overflow") << qint64(3) * 1000000000 << qint64(6) * 1000000000 << 25;
    }
    void barPosition() {
        QFETCH(qint64, position);
        QFETCH(qint64, length);
        QFETCH(int, bar);
        QCOMPARE(Transport::BarPosition(position, length), bar);
    }

    void barFollowsTheSongAndSeeksWhenMoved() {
        Songs rig({20});
        // After the load the bar's maximum is set to 50.
        QCOMPARE(rig.shell.positionBarMaximum, 50);
        seek(rig.stream(), 10.0);
        // The bar moves only when the timer handler runs: 10 s of 20 s is 25 of 50.
        rig.transport.TimerTrackBarTimer();
        QCOMPARE(rig.shell.positionBar, 25);
        // Moving the bar to 40 seeks to SongLength × 40 / 50 in integer bytes, which is why
        // SongLength is compared with the position in bytes.
        rig.transport.TrackBar1Change(40);
        QCOMPARE(qint64(BASS_ChannelGetPosition(rig.stream(), BASS_POS_BYTE)),
                 rig.engine.SongLength * 40 / 50);
    }

    void barStandsStillWithoutALength() {
        PlayerRig rig;
        rig.state.MusicList = {QStringLiteral("/no/such.mp3")};
        rig.sequencer.SiradakiSarkiCal(0);
        // The bar is preset to 7, so the check shows the handler leaves it alone when there is no
        // length, rather than writing 0.
        rig.shell.positionBar = 7;
        rig.transport.TimerTrackBarTimer();
        QCOMPARE(rig.shell.positionBar, 7);
    }

    void withoutAStreamOnlyTheFlagsChange() {
        PlayerRig rig;
        rig.state.MusicList = {QStringLiteral("/no/such.mp3"), QStringLiteral("/no/other.mp3")};
        rig.sequencer.SiradakiSarkiCal(0);
        rig.transport.Pause1Click();
        QVERIFY(rig.state.StoppedByUser);
        rig.transport.Play1Click();
        QVERIFY(!rig.state.StoppedByUser);
        rig.transport.Stop1Click();
        QVERIFY(rig.state.StoppedByUser);
        rig.transport.Rewind1Click();
        // Rewind without a stream neither seeks nor adds an entry.
        QCOMPARE(rig.state.PlayHistoryList.size(), 1);
        rig.transport.FastForward1Click(); // finds no room and moves on
        QCOMPARE(rig.state.PlayHistoryList.size(), 2);
    }

    void playingTwiceGivesOneEnd() {
        Songs rig({0.5});
        QSignalSpy ended(&rig.engine, &BassEngine::SongEnded);
        // A second Play on a song that is already playing must not lead to a second SongEnded.
        rig.transport.Play1Click();
        rig.transport.Play1Click();
        rig.audio.RenderSeconds(1.0);
        // Waits up to 2 s for the end, then 100 ms more so that a late duplicate would still be
        // counted.
        QVERIFY(ended.wait(2000));
        QTest::qWait(100);
        QCOMPARE(ended.size(), 1);
    }

    // The case the filter exists for: the first song's END is already queued to the GUI thread
    // when the user moves on. Without moving on, the same END must come through.
    void anEndOfAReplacedSongIsIgnored_data() {
        QTest::addColumn<bool>("moveOn");
        QTest::addColumn<int>("ends");
        QTest::newRow("the user moved on") << true << 0;
        QTest::newRow("the song stayed") << false << 1;
    }
    void anEndOfAReplacedSongIsIgnored() {
        QFETCH(bool, moveOn);
        QFETCH(int, ends);
        // The first song is 0.5 s, so it ends within the 1 s render. The 5 s song is what a
        // move-on switches to.
        Songs rig({0.5, 5});
        QSignalSpy ended(&rig.engine, &BassEngine::SongEnded);
        // Syncs run in the order they were set, so once this one has run the engine's own END
        // procedure has posted its end.
        EndCounter posted;
        QVERIFY(posted.Attach(rig.stream()));
        rig.audio.RenderSeconds(1.0);
        // Wait without running the GUI thread's events, so the end stays queued.
        QDeadlineTimer deadline(5000);
        // Polls the atomic count with short sleeps and no event loop, for at most 5 s.
        while (posted.calls.load() == 0 && !deadline.hasExpired())
            QThread::msleep(5);
        QCOMPARE(posted.calls.load(), 1);
        // The move-on happens while the end of song 0 is still queued.
        if (moveOn)
            rig.sequencer.SiradakiSarkiCal(1);
        // Delivers the queued end. The engine emits it only if that song is still the current one.
        QCoreApplication::processEvents();
        QCOMPARE(ended.size(), ends);
    }

    void extensionsPickTheEntryPoint_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("extension");
        // The extension keeps its dot and is lower-cased. Only the last dot counts, and a dot in a
        // folder name, as in "/m.d/", is not taken.
        QTest::newRow("upper case") << "/m/Song.FLAC"
                                    << ".flac";
        QTest::newRow("two dots") << "/m/tune.flac.mp3"
                                  << ".mp3";
        QTest::newRow("none") << "/m.d/noext"
                              << "";
        // Only ASCII letters are lower-cased, so a non-ASCII capital stays as it is.
        QTest::newRow("non-ASCII capitals stay")
            << QStringLiteral("/m/x.\u00c7") << QStringLiteral(".\u00c7");
    }
    void extensionsPickTheEntryPoint() {
        QFETCH(QString, path);
        QFETCH(QString, extension);
        QCOMPARE(LowerCaseExtension(path), extension);
    }

    void codecProblemIsShown() {
        PlayerRig rig;
        const QString path = rig.data.filePath(QStringLiteral("odd.wav"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // A WAV whose codec the engine cannot play. The load must show exactly one "Codec
        // Problem!" message captioned ERROR and leave no stream.
        file.write(UnknownCodecWav());
        file.close();
        rig.state.MusicList = {path};
        rig.sequencer.SiradakiSarkiCal(0);
        QCOMPARE(rig.dialogs.texts(), QStringList{QStringLiteral("Codec Problem!")});
        QCOMPARE(rig.dialogs.messages.first().caption, QStringLiteral("ERROR"));
        QCOMPARE(rig.engine.CurrentStream, HSTREAM(0));
    }
};

// Runs without a QApplication, so no widgets exist. Queued ends reach SongEnded only through
// processEvents or a spy's wait.
QTEST_GUILESS_MAIN(TestTransport)
#include "tst_transport.moc"
