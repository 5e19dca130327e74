// The MCI engine in the playing core: its load, the end of a song it tells, the transport
// and the position bar on the media-control device, and the switch between the engines.
#include "platform/os/GipError.h"
#include "support/PlayerRig.h"
#include "support/TestFolders.h"

#include <QSignalSpy>
#include <QTest>
#include <functional>

namespace {

// The core with the MCI engine selected, list order, and songs of the given lengths written
// for the test; the end of a song goes on as the main window takes it.
struct MciSongs : PlayerRig {
    explicit MciSongs(const QList<double>& lengths) {
        shell.bass = false;
        shell.mci = true;
        shell.shuffle = false;
        for (int i = 0; i < lengths.size(); ++i) {
            const QString path = data.filePath(QStringLiteral("song%1.wav").arg(i));
            WriteToneWav(path, lengths[i]);
            state.MusicList.append(path);
        }
        QObject::connect(&mci, &MciEngine::SongEnded, &mci, [this] {
            counter.IstatistikEkleSarkiBitti(state.CurrentFileName);
            sequencer.SiradakiSarkiCal(-1);
        });
    }
    QString song(int index) const { return state.MusicList[index]; }
    QString name(int index) const { return FileNameOf(song(index)); }
    // Runs the GUI thread's events, the device's notices among them.
    static void Events(int ms = 150) { QTest::qWait(ms); }
};

using TransportCommand = std::function<void(Transport&)>;

} // namespace

Q_DECLARE_METATYPE(TransportCommand)
Q_DECLARE_METATYPE(MciNotify)

class TestMciEngine : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void loadingOpensAndPlaysFromTheStart() {
        MciSongs rig({3});
        rig.state.StoppedByUser = true;
        rig.sequencer.SiradakiSarkiCal(0);
        QCOMPARE(rig.mp.FileName, rig.song(0));
        QCOMPARE(rig.mp.GetMode(), MciDevice::Mode::Playing);
        QCOMPARE(rig.mp.Position(), 0);
        QCOMPARE(rig.engine.SongLength, qint64(3000));
        QCOMPARE(rig.mp.EndPos(), 3000);
        QCOMPARE(rig.shell.positionBarMaximum, 50);
        QVERIFY(!rig.state.StoppedByUser);
    }

    void aSongThatEndsStartsTheNextOnceAndCountsOneFinish_data() {
        QTest::addColumn<bool>("pauseOnTheWay");
        QTest::newRow("played through") << false;
        QTest::newRow("paused and resumed") << true;
    }
    void aSongThatEndsStartsTheNextOnceAndCountsOneFinish() {
        QFETCH(bool, pauseOnTheWay);
        MciSongs rig({0.5, 5});
        rig.sequencer.SiradakiSarkiCal(0);
        if (pauseOnTheWay) {
            rig.audio.RenderSeconds(0.2);
            rig.transport.Pause1Click();
            rig.audio.RenderSeconds(1.0);
            MciSongs::Events();
            QCOMPARE(rig.state.PlayHistoryList.size(), 1); // a paused song does not end
            rig.transport.Pause1Click();
        }
        rig.audio.RenderSeconds(1.0);
        QVERIFY(QTest::qWaitFor([&] { return rig.state.PlayHistoryList.size() >= 2; }, 3000));
        MciSongs::Events(300);
        QCOMPARE(rig.state.PlayHistoryList, (QStringList{rig.song(0), rig.song(1)}));
        QCOMPARE(rig.Counts(rig.name(0)), qMakePair(1, 1));
        QCOMPARE(rig.Counts(rig.name(1)), qMakePair(1, 0));
        QCOMPARE(rig.mp.FileName, rig.song(1));
        QCOMPARE(rig.mp.GetMode(), MciDevice::Mode::Playing);
    }

    // Only a play that completed where the song ends is the song's end.
    void onlyACompletionAtTheEndEndsTheSong_data() {
        QTest::addColumn<MciNotify>("result");
        QTest::addColumn<bool>("atTheEnd");
        QTest::addColumn<bool>("ends");
        QTest::newRow("completed at the end") << MciNotify::Successful << true << true;
        QTest::newRow("completed short of it") << MciNotify::Successful << false << false;
        QTest::newRow("aborted at the end") << MciNotify::Aborted << true << false;
        QTest::newRow("superseded at the end") << MciNotify::Superseded << true << false;
        QTest::newRow("failed at the end") << MciNotify::Failure << true << false;
    }
    void onlyACompletionAtTheEndEndsTheSong() {
        QFETCH(MciNotify, result);
        QFETCH(bool, atTheEnd);
        QFETCH(bool, ends);
        MciSongs rig({2});
        rig.sequencer.SiradakiSarkiCal(0);
        rig.mp.SetPosition(atTheEnd ? rig.mp.Length() : 1000);
        QSignalSpy ended(&rig.mci, &MciEngine::SongEnded);
        rig.mci.NotifyProc(result); // the seek's own notice has not run yet
        QCOMPARE(ended.size(), ends ? 1 : 0);
    }

    // Pause (which resumes a paused song), a seek, then play: the notices of the interrupted
    // play start nothing, and the song plays on from its new place.
    void rewindGoesBackAndStartsNothing_data() {
        QTest::addColumn<int>("from");
        QTest::addColumn<bool>("paused");
        QTest::addColumn<int>("to");
        QTest::newRow("10000 ms") << 10000 << false << 0;
        QTest::newRow("10001 ms") << 10001 << false << 1;
        QTest::newRow("12 s") << 12000 << false << 2000;
        QTest::newRow("12 s, paused") << 12000 << true << 2000;
    }
    void rewindGoesBackAndStartsNothing() {
        QFETCH(int, from);
        QFETCH(bool, paused);
        QFETCH(int, to);
        MciSongs rig({20, 5});
        rig.sequencer.SiradakiSarkiCal(0);
        rig.mp.SetPosition(from);
        rig.mp.Play();
        if (paused)
            rig.transport.Pause1Click();
        rig.transport.Rewind1Click();
        QCOMPARE(rig.mp.Position(), to);
        QCOMPARE(rig.mp.GetMode(), MciDevice::Mode::Playing);
        QCOMPARE(rig.state.StoppedByUser, paused);
        rig.audio.RenderSeconds(0.3);
        MciSongs::Events(300);
        QCOMPARE(rig.state.PlayHistoryList.size(), 1);
        QCOMPARE(rig.Counts(rig.name(0)), qMakePair(1, 0));
    }

    void fastForwardSeeksOrMovesOn_data() {
        QTest::addColumn<int>("from");
        QTest::addColumn<bool>("paused");
        QTest::addColumn<int>("to"); // negative: the next song starts
        QTest::newRow("length = position + 10000") << 10000 << false << -1;
        QTest::newRow("1 ms more to go") << 9999 << false << 19999;
        QTest::newRow("paused, plays on") << 5000 << true << 15000;
    }
    void fastForwardSeeksOrMovesOn() {
        QFETCH(int, from);
        QFETCH(bool, paused);
        QFETCH(int, to);
        MciSongs rig({20, 5});
        rig.sequencer.SiradakiSarkiCal(0);
        rig.mp.SetPosition(from);
        rig.mp.Play();
        if (paused)
            rig.transport.Pause1Click();
        rig.transport.FastForward1Click();
        MciSongs::Events();
        if (to < 0) {
            QCOMPARE(rig.state.PlayHistoryList, (QStringList{rig.song(0), rig.song(1)}));
            QCOMPARE(rig.Counts(rig.name(0)), qMakePair(1, 0)); // skipping is no finish
        } else {
            QCOMPARE(rig.state.PlayHistoryList.size(), 1);
            QCOMPARE(rig.mp.Position(), to);
            QCOMPARE(rig.mp.GetMode(), MciDevice::Mode::Playing);
        }
    }

    void draggingTheBarSeeksAndPlays_data() {
        QTest::addColumn<int>("bar");
        QTest::addColumn<bool>("paused");
        QTest::newRow("to the middle") << 25 << false;
        QTest::newRow("to the middle, paused") << 25 << true;
        QTest::newRow("to the end") << 50 << false;
    }
    void draggingTheBarSeeksAndPlays() {
        QFETCH(int, bar);
        QFETCH(bool, paused);
        MciSongs rig({4, 5});
        rig.sequencer.SiradakiSarkiCal(0);
        if (paused)
            rig.transport.Pause1Click();
        rig.transport.TrackBar1Change(bar);
        MciSongs::Events();
        if (bar == 50) {
            // At the end the play completes at once: the song has ended.
            QCOMPARE(rig.state.PlayHistoryList, (QStringList{rig.song(0), rig.song(1)}));
            QCOMPARE(rig.Counts(rig.name(0)), qMakePair(1, 1));
        } else {
            QCOMPARE(rig.state.PlayHistoryList.size(), 1);
            QCOMPARE(rig.mp.Position(), int(rig.engine.SongLength * bar / 50));
            QCOMPARE(rig.mp.GetMode(), MciDevice::Mode::Playing);
        }
    }

    // What the desktop's media controls see and do in this engine: the device's own state,
    // its place and length in milliseconds, and a move that plays on as the bar's does.
    void theDesktopControlsSeeTheDevice() {
        MciSongs rig({20, 5});
        QCOMPARE(rig.transport.PlaybackStatus(), Transport::Status::Stopped); // nothing open yet
        rig.sequencer.SiradakiSarkiCal(0);
        QCOMPARE(rig.transport.PlaybackStatus(), Transport::Status::Playing);
        QCOMPARE(rig.transport.LengthUs(), qint64(rig.mp.Length()) * 1000);
        QVERIFY(rig.transport.LengthUs() > 19000000);
        rig.transport.Pause1Click();
        QCOMPARE(rig.transport.PlaybackStatus(), Transport::Status::Paused);
        rig.transport.SetPositionUs(12500000);
        MciSongs::Events();
        QCOMPARE(rig.mp.GetMode(), MciDevice::Mode::Playing);
        QVERIFY(rig.transport.PositionUs() >= 12500000);
        QCOMPARE(rig.transport.PositionUs(), qint64(rig.mp.Position()) * 1000);
        QCOMPARE(rig.state.PlayHistoryList.size(), 1);
        rig.transport.Stop1Click();
        QCOMPARE(rig.transport.PlaybackStatus(), Transport::Status::Stopped);
        QCOMPARE(rig.transport.PositionUs(), 0);
    }

    void theBarFollowsTheDeviceAndStandsStillWithoutOne() {
        MciSongs rig({20});
        rig.sequencer.SiradakiSarkiCal(0);
        rig.mp.SetPosition(10000);
        rig.transport.TimerTrackBarTimer();
        QCOMPARE(rig.shell.positionBar, 25);
        rig.mp.Close(); // as a load that failed leaves it
        rig.shell.positionBar = 7;
        rig.transport.TimerTrackBarTimer();
        QCOMPARE(rig.shell.positionBar, 7);
    }

    void stopThenPlayStartsOverAndStillEnds() {
        MciSongs rig({0.5, 5});
        rig.sequencer.SiradakiSarkiCal(0);
        rig.audio.RenderSeconds(0.3);
        rig.transport.Stop1Click();
        QVERIFY(rig.state.StoppedByUser);
        QVERIFY(rig.mp.IsOpen());
        QCOMPARE(rig.mp.GetMode(), MciDevice::Mode::Stopped);
        QCOMPARE(rig.mp.Position(), 0);
        rig.audio.RenderSeconds(1.0);
        MciSongs::Events();
        QCOMPARE(rig.state.PlayHistoryList.size(), 1);

        rig.transport.Play1Click();
        QVERIFY(!rig.state.StoppedByUser);
        rig.audio.RenderSeconds(0.3);
        QVERIFY(rig.mp.Position() > 0 && rig.mp.Position() < 400); // from the beginning
        rig.audio.RenderSeconds(1.0);
        QVERIFY(QTest::qWaitFor([&] { return rig.state.PlayHistoryList.size() >= 2; }, 3000));
        QCOMPARE(rig.Counts(rig.name(0)), qMakePair(1, 1));
    }

    void pausingAPausedSongResumesIt() {
        MciSongs rig({5});
        rig.sequencer.SiradakiSarkiCal(0);
        rig.transport.Pause1Click();
        QCOMPARE(rig.mp.GetMode(), MciDevice::Mode::Paused);
        rig.state.StoppedByUser = false;
        rig.transport.Pause1Click();
        QCOMPARE(rig.mp.GetMode(), MciDevice::Mode::Playing);
        QVERIFY(rig.state.StoppedByUser);
    }

    // Files the device cannot open are the failures the song choice moves past.
    void filesThatCannotBeOpenedGoToTheErrorList() {
        MciSongs rig({1, 1, 1});
        // A name the scan lists (it holds ".wav") but of a type no device plays.
        const QString odd = rig.data.filePath(QStringLiteral("song.wav.part"));
        QVERIFY(QFile::copy(rig.song(0), odd));
        QVERIFY(QFile::remove(rig.song(1)));
        rig.state.MusicList = {odd, rig.song(1), rig.song(2)};
        rig.sequencer.SiradakiSarkiCal(0);
        QCOMPARE(rig.state.ErrorList, (QStringList{odd, rig.song(1)}));
        QCOMPARE(rig.state.PlayHistoryList, (QStringList{odd, rig.song(1), rig.song(2)}));
        QCOMPARE(rig.Counts(QStringLiteral("song.wav.part")), qMakePair(1, 0));
        QCOMPARE(rig.mp.FileName, rig.song(2));
        QCOMPARE(rig.mp.GetMode(), MciDevice::Mode::Playing);
        QVERIFY(rig.dialogs.messages.isEmpty());
    }

    // The command ends with the device's error, before it could touch StoppedByUser.
    void withoutADeviceTheTransportRaises_data() {
        QTest::addColumn<TransportCommand>("command");
        QTest::addColumn<bool>("stoppedByUser");
        QTest::newRow("play") << TransportCommand([](Transport& t) { t.Play1Click(); }) << true;
        QTest::newRow("pause") << TransportCommand([](Transport& t) { t.Pause1Click(); }) << false;
        QTest::newRow("stop") << TransportCommand([](Transport& t) { t.Stop1Click(); }) << false;
        QTest::newRow("rewind") << TransportCommand([](Transport& t) { t.Rewind1Click(); }) << false;
        QTest::newRow("fast-forward")
            << TransportCommand([](Transport& t) { t.FastForward1Click(); }) << false;
        QTest::newRow("bar") << TransportCommand([](Transport& t) { t.TrackBar1Change(10); }) << false;
    }
    void withoutADeviceTheTransportRaises() {
        QFETCH(TransportCommand, command);
        QFETCH(bool, stoppedByUser);
        MciSongs rig({1});
        rig.state.StoppedByUser = stoppedByUser;
        try {
            command(rig.transport);
            QFAIL("the command ran");
        } catch (const GipError& error) {
            QCOMPARE(error.message(), QStringLiteral("No MCI device open"));
        }
        QCOMPARE(rig.state.StoppedByUser, stoppedByUser);
        QVERIFY(rig.state.PlayHistoryList.isEmpty());
    }

    void switchingToMPlayerPlaysTheSongThereFromItsStart() {
        MciSongs rig({5});
        rig.shell.MarkEngine(false);
        rig.sequencer.SiradakiSarkiCal(0);
        rig.audio.RenderSeconds(0.5);
        const HSTREAM bass = rig.engine.CurrentStream;
        rig.engine.MPlayer1Click();
        QVERIFY(rig.shell.mci && !rig.shell.bass);
        QCOMPARE(BASS_ChannelIsActive(bass), BASS_ACTIVE_PAUSED);
        QCOMPARE(rig.mp.GetMode(), MciDevice::Mode::Playing);
        QCOMPARE(rig.mp.Position(), 0);
        QCOMPARE(rig.engine.SongLength, qint64(5000));
        QCOMPARE(rig.settings.ReadString(QStringLiteral("Settings"), QStringLiteral("Engine"), {}),
                 QStringLiteral("MPlayer"));
        QCOMPARE(rig.state.PlayHistoryList.size(), 1);

        // And back: the device stops but stays open; the song starts over in BASS.
        rig.audio.RenderSeconds(0.5);
        rig.engine.Bass1Click();
        QVERIFY(rig.shell.bass && !rig.shell.mci);
        QCOMPARE(rig.mp.GetMode(), MciDevice::Mode::Stopped);
        QVERIFY(rig.mp.IsOpen());
        QCOMPARE(BASS_ChannelIsActive(rig.engine.CurrentStream), BASS_ACTIVE_PLAYING);
        QCOMPARE(BASS_ChannelGetPosition(rig.engine.CurrentStream, BASS_POS_BYTE), QWORD(0));
        QCOMPARE(rig.settings.ReadString(QStringLiteral("Settings"), QStringLiteral("Engine"), {}),
                 QStringLiteral("Bass"));
    }

    // The marks are switched already, but the choice is not stored: the next run starts with BASS.
    void aSwitchToMPlayerThatCannotOpenTheSongIsNotStored() {
        MciSongs rig({5});
        const QString odd = rig.data.filePath(QStringLiteral("song.wav.part"));
        QVERIFY(QFile::copy(rig.song(0), odd));
        rig.state.MusicList = {odd};
        rig.shell.MarkEngine(false);
        rig.engine.Bass1Click(); // stores "Bass"
        rig.sequencer.SiradakiSarkiCal(0);
        QVERIFY_THROWS_EXCEPTION(GipError, rig.engine.MPlayer1Click());
        QVERIFY(rig.shell.mci && !rig.shell.bass);
        QVERIFY(!rig.mp.IsOpen());
        QCOMPARE(rig.settings.ReadString(QStringLiteral("Settings"), QStringLiteral("Engine"), {}),
                 QStringLiteral("Bass"));
        QVERIFY(rig.state.ErrorList.isEmpty()); // only the song choice lists failures
    }

    // An empty folder: no song yet, so nothing to open, and the choice is stored.
    void aSwitchToMPlayerBeforeAnySongIsStored() {
        MciSongs rig({});
        rig.shell.MarkEngine(false);
        rig.engine.Bass1Click();
        rig.engine.MPlayer1Click();
        QVERIFY(rig.shell.mci && !rig.shell.bass);
        QVERIFY(!rig.mp.IsOpen());
        QCOMPARE(rig.settings.ReadString(QStringLiteral("Settings"), QStringLiteral("Engine"), {}),
                 QStringLiteral("MPlayer"));
    }
};

QTEST_GUILESS_MAIN(TestMciEngine)
#include "tst_mci_engine.moc"
