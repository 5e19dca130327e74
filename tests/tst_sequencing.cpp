/*
 * Checks how SiradakiSarkiCal and TimerPlayTimer choose, load and announce songs, using a
 * PlayerRig whose state, shell flags, favorites and settings file each test sets up first and
 * reads back afterwards. A call with -1 asks for the next song by the shuffle or list-order rule,
 * and a non-negative argument names a list index directly. Results are read from PlayHistoryList,
 * ErrorList, the balloons and captions the shell records, per-name counts and the LastPlayed value
 * kept in the settings file. Failing loads are produced by switching the shell to the mci engine,
 * which can be told per file whether to raise.
 */
#include "platform/os/GipError.h"
#include "support/PlayerRig.h"
#include "support/TestFolders.h"

#include <QDir>
#include <QSet>

#include <QTest>

namespace {
// Section name passed to the settings writer; raw writes elsewhere spell out the same "[Settings]"
// header themselves.
const QString S = QStringLiteral("Settings");
// Carriage return that joins the two lines of every balloon text the tests expect.
const QChar CR(13);
} // namespace

class TestSequencing : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // With one file, every -1 call must settle on that file, even though the shuffle rule
    // elsewhere never picks the same file twice in a row.
    void oneFileShuffledIsChosenEveryTime() {
        PlayerRig rig;
        rig.state.MusicList = PlayerRig::Names(1);
        for (int i = 0; i < 5; ++i)
            rig.sequencer.SiradakiSarkiCal(-1);
        // QStringList(5, x) builds five copies of x, so all five calls must have logged the only
        // file, and LastPlayed must be stored as its index 0.
        QCOMPARE(rig.state.PlayHistoryList, QStringList(5, rig.state.MusicList.first()));
        QCOMPARE(rig.LastPlayed(), 0);
    }

    // Twenty draws over two files where no draw may repeat the previous one, so the history must
    // alternate strictly between the two.
    void twoFilesShuffledAlternate() {
        PlayerRig rig;
        rig.state.MusicList = PlayerRig::Names(2);
        for (int i = 0; i < 20; ++i)
            rig.sequencer.SiradakiSarkiCal(-1);
        for (int i = 1; i < 20; ++i)
            QVERIFY(rig.state.PlayHistoryList[i] != rig.state.PlayHistoryList[i - 1]);
    }

    // Two hundred draws over five files must never repeat a file at once, and must reach every
    // file at least once.
    void shuffleNeverRepeatsAtOnceButCoversTheList() {
        PlayerRig rig;
        rig.state.MusicList = PlayerRig::Names(5);
        for (int i = 0; i < 200; ++i)
            rig.sequencer.SiradakiSarkiCal(-1);
        for (int i = 1; i < 200; ++i)
            QVERIFY(rig.state.PlayHistoryList[i] != rig.state.PlayHistoryList[i - 1]);
        for (const QString& song : rig.state.MusicList)
            QVERIFY(rig.state.PlayHistoryList.contains(song));
    }

    // Each row gives a list size, bytes to store raw as LastPlayed (empty means none stored) and
    // the expected history as indices. With ten files and nothing stored, the timer starts at
    // index 1 and ten more calls run to 9, wrap to 0 and reach 1 again. A stored index inside 0..9
    // resumes at that index itself. Out-of-range, negative or non-numeric values all start at 1,
    // as if nothing were stored.
    void listOrderFromAFreshRun_data() {
        QTest::addColumn<int>("files");
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QList<int>>("order");
        QTest::newRow("ten files, nothing stored")
            << 10 << QByteArray() << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1};
        QTest::newRow("one file") << 1 << QByteArray() << QList<int>{0, 0};
        QTest::newRow("LastPlayed 5 resumes there") << 10 << QByteArray("5") << QList<int>{5, 6, 7};
        QTest::newRow("LastPlayed 12 is out of range") << 10 << QByteArray("12") << QList<int>{1, 2};
        QTest::newRow("LastPlayed 10 is out of range") << 10 << QByteArray("10") << QList<int>{1, 2};
        QTest::newRow("LastPlayed not a number") << 10 << QByteArray("abc") << QList<int>{1, 2};
        QTest::newRow("LastPlayed negative") << 10 << QByteArray("-3") << QList<int>{1, 2};
    }
    // The timer gives the first entry and the loop adds order.size() - 1 more, so the history must
    // match the expected indices entry for entry.
    void listOrderFromAFreshRun() {
        QFETCH(int, files);
        QFETCH(QByteArray, stored);
        QFETCH(QList<int>, order);
        PlayerRig rig;
        rig.shell.shuffle = false;
        rig.state.MusicList = PlayerRig::Names(files);
        // Written as raw bytes with CRLF line ends instead of through the settings writer, so that
        // malformed values such as "abc" can reach the file.
        if (!stored.isEmpty())
            WriteBytes(rig.settings.fileName(), "[Settings]\r\nLastPlayed=" + stored + "\r\n");
        rig.sequencer.TimerPlayTimer();
        for (int i = 1; i < order.size(); ++i)
            rig.sequencer.SiradakiSarkiCal(-1);
        QStringList expected;
        for (int index : order)
            expected.append(rig.state.MusicList[index]);
        QCOMPARE(rig.state.PlayHistoryList, expected);
        QCOMPARE(rig.LastPlayed(), order.last());
    }

    // The file is compared byte for byte before and after, so any rewrite at all fails the test,
    // even one that writes the same value 5 again.
    void resumingAtLastPlayedDoesNotRewriteIt() {
        PlayerRig rig;
        rig.shell.shuffle = false;
        rig.state.MusicList = PlayerRig::Names(10);
        rig.settings.WriteInteger(S, QStringLiteral("LastPlayed"), 5);
        const QByteArray before = ReadBytes(rig.settings.fileName());
        rig.sequencer.TimerPlayTimer();
        QCOMPARE(rig.state.SongIndex, 5);
        QCOMPARE(ReadBytes(rig.settings.fileName()), before);
    }

    // A call with an explicit index leaves LastPlayed as it was, yet the next -1 call continues
    // from that index: after 7 comes 8, and only then is 8 stored.
    void explicitChoiceKeepsLastPlayed() {
        PlayerRig rig;
        rig.shell.shuffle = false;
        rig.state.MusicList = PlayerRig::Names(10);
        rig.sequencer.SiradakiSarkiCal(-1); // index 1, stored
        rig.sequencer.SiradakiSarkiCal(7);  // a double click in a list
        QCOMPARE(rig.LastPlayed(), 1);
        rig.sequencer.SiradakiSarkiCal(-1);
        QCOMPARE(rig.state.SongIndex, 8);
        QCOMPARE(rig.LastPlayed(), 8);
    }

    // With a source directory the text names it and asks to change it; without one it asks to
    // select a source.
    void emptyListShowsWhyWhateverTheNotices_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("text");
        QTest::newRow("with a source") << "/home/me/Music"
                                       << QStringLiteral("No files to play on /home/me/Music!") + CR +
                                              QStringLiteral("Please change source.");
        QTest::newRow("without one") << ""
                                     << QStringLiteral("No files to play!") + CR +
                                            QStringLiteral("Please select source.");
    }
    // Notifications are turned off, yet the empty-list balloon must still appear. Nothing may be
    // logged, the bar is never reset and LastPlayed is never written, so the rig reports -1.
    void emptyListShowsWhyWhateverTheNotices() {
        QFETCH(QString, source);
        QFETCH(QString, text);
        PlayerRig rig;
        rig.shell.notifications = false;
        rig.state.SourceDirectory = source;
        rig.sequencer.SiradakiSarkiCal(-1);
        QCOMPARE(rig.shell.balloonsShown, QStringList{text});
        QVERIFY(rig.state.PlayHistoryList.isEmpty());
        QCOMPARE(rig.shell.barResets, 0);
        QCOMPARE(rig.LastPlayed(), -1);
    }

    // A path holding "&" checks that the tray hint swaps it for the full-width ampersand U+FF06.
    // The favorites hold "/m/fav.mp3" and "/m/Fav.mp3", so only the second song matches one of
    // them exactly.
    void songStartIsAnnounced() {
        PlayerRig rig;
        rig.state.MusicList = {QStringLiteral("/m/Rock & Roll/x.mp3"), QStringLiteral("/m/Fav.mp3")};
        rig.favorites = {QStringLiteral("/m/fav.mp3"), QStringLiteral("/m/Fav.mp3")};
        rig.shell.notifications = true;
        rig.sequencer.SiradakiSarkiCal(0);
        QCOMPARE(rig.state.CurrentFile, QStringLiteral("/m/Rock & Roll/x.mp3"));
        QCOMPARE(rig.state.CurrentFileName, QStringLiteral("x.mp3"));
        QCOMPARE(rig.shell.balloonsShown,
                 QStringList{QStringLiteral("Playing file:") + CR + QStringLiteral("x.mp3")});
        QCOMPARE(rig.shell.trayHint, QStringLiteral("/m/Rock \uff06 Roll/x.mp3 - Gip Music Player"));
        QCOMPARE(rig.shell.favoritesCaption, QStringLiteral("Add to &Favorites"));
        QCOMPARE(rig.shell.controlCaption, QStringLiteral("x.mp3"));
        // Counts are looked up by file name, not by full path; the first member of the pair counts
        // starts, as the failure test below sums them.
        QCOMPARE(rig.Counts(QStringLiteral("x.mp3")), qMakePair(1, 0));

        // With notifications off, starting the next song must clear the balloon text without
        // adding a new balloon, so the list still holds only the first one.
        rig.shell.notifications = false;
        rig.sequencer.SiradakiSarkiCal(1);
        QCOMPARE(rig.shell.balloonText, QString()); // takes down a balloon still showing
        QCOMPARE(rig.shell.balloonsShown.size(), 1);
        QCOMPARE(rig.shell.favoritesCaption, QStringLiteral("Remove from &Favorites"));
        QVERIFY(!rig.state.StoppedByUser);
    }

    // An explicit choice must clear a StoppedByUser flag that was set before the call.
    void startedSongClearsStoppedByUser() {
        PlayerRig rig;
        rig.state.MusicList = PlayerRig::Names(3);
        rig.state.StoppedByUser = true;
        rig.sequencer.SiradakiSarkiCal(2);
        QVERIFY(!rig.state.StoppedByUser);
    }

    // Shuffled draws repeat files, so how many loads failed says nothing: the choice gives up
    // exactly when the last file not yet tried has failed too, and each choice starts afresh.
    void whenEveryFileFailsEachIsTriedOnceBeforeGivingUp_data() {
        // Rows cover shuffled and list order, a single file, and a list whose fifth entry repeats
        // a path, so the checks work on the distinct set.
        QTest::addColumn<bool>("shuffle");
        QTest::addColumn<QStringList>("list");
        QTest::newRow("shuffled, four files") << true << PlayerRig::Names(4);
        QTest::newRow("shuffled, twelve files") << true << PlayerRig::Names(12);
        QTest::newRow("list order") << false << PlayerRig::Names(4);
        QTest::newRow("one file") << true << PlayerRig::Names(1);
        QTest::newRow("a path listed twice") << true << PlayerRig::Names(3) + PlayerRig::Names(1);
    }
    // Three rounds each make one -1 call. In each round every distinct path must fail exactly
    // once, after which one given-up balloon is added. The variable before marks where the
    // ErrorList ended after the previous round, so each round's failures are sliced out alone.
    void whenEveryFileFailsEachIsTriedOnceBeforeGivingUp() {
        QFETCH(bool, shuffle);
        QFETCH(QStringList, list);
        PlayerRig rig;
        rig.shell.shuffle = shuffle;
        rig.shell.bass = false;
        rig.shell.mci = true; // this engine raises for every file here
        rig.state.SourceDirectory = QStringLiteral("/music");
        rig.state.MusicList = list;
        const QSet<QString> distinct(list.cbegin(), list.cend());
        const QString givenUp = QStringLiteral("None of the files on /music could be played!") + CR +
                                QStringLiteral("Please change source.");
        qsizetype before = 0;
        for (int round = 1; round <= 3; ++round) {
            rig.sequencer.SiradakiSarkiCal(-1);
            const QStringList failed = rig.state.ErrorList.mid(before);
            before = rig.state.ErrorList.size();
            QCOMPARE(QSet<QString>(failed.cbegin(), failed.cend()), distinct);
            QCOMPARE(failed.size(), distinct.size()); // none loaded twice, none after the last
            QCOMPARE(rig.shell.balloonsShown.size(), round);
            QCOMPARE(rig.shell.balloonsShown.last(), givenUp);
        }
        // Failed loads are logged in the history too, so across all rounds the two lists must be
        // equal.
        QCOMPARE(rig.state.PlayHistoryList, rig.state.ErrorList);
        // Each failed attempt must still count as one start under its file name; negative counts
        // are taken as zero before summing.
        int starts = 0;
        for (const QString& path : distinct)
            starts += std::max(0, rig.Counts(FileNameOf(path)).first);
        QCOMPARE(starts, rig.state.ErrorList.size());
        // In list order the first round runs from index 1 to the end and then wraps to index 0;
        // with four files that is 1, 2, 3, 0.
        if (!shuffle)
            QCOMPARE(rig.state.ErrorList.first(list.size()),
                     list.mid(1) + list.first(1)); // from index 1 onwards, once round
    }

    // Four files, one of which plays. Between two plays the three others fail four times in a
    // row (a file may come up twice) after about three song ends in ten: that must not read as
    // "every file failed". Over 100 ends a choice that gives up on it cannot go unseen.
    void aListWithOnePlayableFileNeverGivesUp() {
        // The lambda raises for any file other than the playable one. It reads rig by reference,
        // so it sees CurrentFile as each load is attempted.
        PlayerRig rig;
        rig.state.SourceDirectory = QStringLiteral("/music");
        rig.state.MusicList = PlayerRig::Names(4);
        const QString playable = rig.state.MusicList[2];
        rig.shell.mciWhen = [&rig, playable] { return rig.state.CurrentFile != playable; };
        // Starts on the playable file, so every later -1 call has to skip over the failing files
        // to land on it again.
        rig.sequencer.SiradakiSarkiCal(2);
        for (int end = 0; end < 100; ++end) {
            rig.sequencer.SiradakiSarkiCal(-1);
            QCOMPARE(rig.state.CurrentFile, playable);
        }
        QVERIFY(rig.shell.balloonsShown.isEmpty());
        QVERIFY(!rig.state.ErrorList.contains(playable));
        // One entry for the explicit start, one for each of the 100 ends, and one for every failed
        // attempt in between.
        QCOMPARE(rig.state.PlayHistoryList.size(), 101 + rig.state.ErrorList.size());
    }

    // With the default shell settings, a missing file leaves the stream handle at 0 and the length
    // at -1. It is still logged once in the history, but it is neither added to ErrorList nor
    // reported in a dialog.
    void silentBassFailureIsNotAnError() {
        PlayerRig rig;
        rig.state.MusicList = {QStringLiteral("/no/such/file.mp3")};
        rig.sequencer.SiradakiSarkiCal(0);
        QCOMPARE(rig.engine.CurrentStream, HSTREAM(0));
        QCOMPARE(rig.engine.SongLength, qint64(-1));
        QVERIFY(rig.state.ErrorList.isEmpty());
        QCOMPARE(rig.state.PlayHistoryList.size(), 1);
        QVERIFY(rig.dialogs.messages.isEmpty());
    }

    // A directory created at the settings file's path makes the LastPlayed write fail. GipError
    // must then escape the call before the next file is loaded or logged, so CurrentFile and the
    // one-entry history still show the first song.
    void refusedLastPlayedWriteStopsTheChoice() {
        PlayerRig rig;
        rig.state.MusicList = PlayerRig::Names(3);
        rig.sequencer.SiradakiSarkiCal(0);
        QDir().mkdir(rig.settings.fileName());
        QVERIFY_THROWS_EXCEPTION(GipError, rig.sequencer.SiradakiSarkiCal(-1));
        QCOMPARE(rig.state.CurrentFile, rig.state.MusicList.first());
        QCOMPARE(rig.state.PlayHistoryList.size(), 1);
    }
};

// Runs the test object under a QCoreApplication; the moc include below provides the Q_OBJECT code
// for the class defined in this source file.
QTEST_GUILESS_MAIN(TestSequencing)
#include "tst_sequencing.moc"
