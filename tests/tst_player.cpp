// The whole player, headless, on a small music tree: songs end on their own and follow one
// another, and what the run leaves behind is as it should be.
#include "app/AppForm.h"
#include "app/TrayIcon.h"
#include "library/MusicLibrary.h"
#include "platform/mci/MciDevice.h"
#include "platform/os/FileNames.h"
#include "playback/BassEngine.h"
#include "support/AudioTestKit.h"
#include "support/FakeDialogs.h"
#include "support/RecordingShell.h"
#include "support/StatsCounts.h"
#include "support/TestEnvironment.h"
#include "support/TestFolders.h"
#include "ui/control/ControlForm.h"

#include <QDir>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <sys/stat.h>

namespace {

// Each test builds one of these on its own temporary folders, which are removed with it. Members
// are destroyed in reverse order, so app goes first, while the shell, dialogs and folders it was
// given still exist. The music tree sorts as a/one.wav, b/two.flac, three.ogg, which is the
// MusicList order the tests expect.
struct Installation {
    QTemporaryDir exe;
    QTemporaryDir userData;
    QTemporaryDir music;
    FakeDialogs dialogs;
    RecordingShell shell;
    // Null until start(); waitForHistory and counts dereference it, so they may only be called
    // after start().
    std::unique_ptr<TAppForm> app;

    Installation() {
        // The program's files go into exe, which is also where settings.ini and favorites.txt are
        // written, beside the program.
        InstallProgramCopy(exe.path());
        QDir(music.path()).mkpath(QStringLiteral("a"));
        QDir(music.path()).mkpath(QStringLiteral("b"));
        // One fixture per format, so a run through the tree goes through wav, flac and ogg in
        // turn.
        QFile::copy(Fixture("tone.wav"), music.filePath(QStringLiteral("a/one.wav")));
        QFile::copy(Fixture("tone.flac"), music.filePath(QStringLiteral("b/two.flac")));
        QFile::copy(Fixture("tone.ogg"), music.filePath(QStringLiteral("three.ogg")));
    }
    // Takes a path relative to the music folder, subfolder included, and gives the absolute name
    // the app reports in its lists.
    QString song(const char* name) const { return music.filePath(QLatin1String(name)); }

    void settings(const QByteArray& lines) {
        // Replaces the whole file. The tests pass CRLF-ended key=value lines, which go under a
        // single section header, and write them before start() so the file is there when TAppForm
        // is built.
        WriteBytes(exe.filePath(QStringLiteral("settings.ini")), "[Settings]\r\n" + lines);
    }

    TAppForm& start() {
        // The environment carries the program, user-data and dialog objects, and the shell's
        // address; all of them live in this struct and so outlive app.
        StartupEnvironment environment = TestStartupEnvironment(exe.path(), userData.path(), dialogs, &shell);
        // Any app from an earlier start() is destroyed when this one replaces it.
        app = std::make_unique<TAppForm>(environment);
        return *app;
    }

    bool waitForHistory(int entries, int timeoutMs = 15000) {
        // qWaitFor keeps processing events while it polls, so the app's playback and end-of-song
        // handling run meanwhile. It returns false after timeoutMs; callers wrap it in QVERIFY.
        return QTest::qWaitFor([&] { return app->State.PlayHistoryList.size() >= entries; }, timeoutMs);
    }

    QPair<int, int> counts(const QString& name) const {
        // A pair of (starts, finishes) for a bare file name, read through the app's own database
        // connection.
        return StatsCounts(app->SQLConnection1.Handle(), name);
    }
};

} // namespace

class TestPlayer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // With shuffle off and no LastPlayed, the run starts at index 1 (two.flac), goes on to
    // three.ogg, wraps to a/one.wav and comes back to two.flac.
    void songsFollowEachOtherInListOrder() {
        Installation player;
        player.settings("SourceDirectory=" + player.music.path().toUtf8() + "\r\nShuffle=OFF\r\n");
        TAppForm& app = player.start();
        // The select button's tooltip shows the source folder.
        QCOMPARE(app.ControlForm->ButtonSel->toolTip(), player.music.path());
        QVERIFY(player.waitForHistory(4));
        const QStringList expected{player.song("b/two.flac"), player.song("three.ogg"),
                                   player.song("a/one.wav"), player.song("b/two.flac")};
        QCOMPARE(app.State.PlayHistoryList.mid(0, 4), expected);
        QCOMPARE(app.State.MusicList, (QStringList{player.song("a/one.wav"), player.song("b/two.flac"),
                                                   player.song("three.ogg")}));
        QVERIFY(app.State.ErrorList.isEmpty());
        QVERIFY(player.dialogs.messages.isEmpty());
        // LastPlayed is stored as the index of the song now playing.
        QCOMPARE(app.SettingsFile->ReadInteger(QStringLiteral("Settings"), QStringLiteral("LastPlayed"), -1),
                 int(app.State.SongIndex));
        // three.ogg and one.wav were started once and played to their end once.
        QCOMPARE(player.counts(QStringLiteral("three.ogg")), qMakePair(1, 1));
        QCOMPARE(player.counts(QStringLiteral("one.wav")), qMakePair(1, 1));
        // two.flac is in the history twice, so it has two starts. Its finishes are not checked,
        // because its second play may still be running when the wait ends.
        QCOMPARE(player.counts(QStringLiteral("two.flac")).first, 2);
        QCOMPARE(app.ControlForm->windowTitle(), QStringLiteral("two.flac"));
        // The tray hint is the full path followed by the program's name.
        QCOMPARE(app.TrayIcon1->Hint(), player.song("b/two.flac") + QStringLiteral(" - Gip Music Player"));
        QCOMPARE(app.ControlForm->TrackBar1->maximum(), 50);
    }

    // A folder copied from an older system, its own name and its songs' names in Latin-1:
    // every song plays and ends like any other, settings.ini, favorites.txt and stats.db keep
    // the names' bytes, and the windows show them readably.
    void namesThatAreNotUtf8PlayLikeAnyOther() {
        Installation player;
        // A single path component made of bytes that are not valid UTF-8, appended to the
        // temporary folder's own bytes.
        const QByteArray folder = FileNameToBytes(player.music.path()) + "/\xe9t\xe9";
        // The folder is made with POSIX mkdir on the raw bytes, which returns 0 on success.
        QCOMPARE(::mkdir(folder.constData(), 0700), 0);
        // Qt's removal of the temporary folder cannot name what is inside this one.
        struct RemovedAtEnd {
            std::string path;
            // Declared after player, so this runs first and empties the odd folder before player's
            // QTemporaryDir removes the tree. The error_code overload reports failures instead of
            // throwing.
            ~RemovedAtEnd() {
                std::error_code ignored;
                std::filesystem::remove_all(path, ignored);
            }
        } removed{folder.toStdString()};
        const auto copy = [&](const char* fixture, const QByteArray& name) {
            QVERIFY(std::filesystem::copy_file(FileNameToBytes(Fixture(fixture)).toStdString(),
                                               (folder + '/' + name).toStdString()));
        };
        copy("tone.wav", "01 un.wav");
        copy("tone.flac", "02 caf\xe9.flac");
        copy("tone.ogg", "03 f\xeate.ogg");
        // The raw bytes of the second song's path. Written to favorites.txt, they make it a
        // favorite, which is why the button reads Remove from Favorites below.
        const QByteArray cafe = folder + "/02 caf\xe9.flac";
        WriteBytes(player.exe.filePath(QStringLiteral("favorites.txt")), cafe + "\r\n");
        player.settings("SourceDirectory=" + folder + "\r\nShuffle=OFF\r\nPlayNotifications=ON\r\n");

        TAppForm& app = player.start();
        QVERIFY(player.waitForHistory(1));
        // The songs sort by their leading digits, so index 1 is the 02 song.
        QCOMPARE(FileNameToBytes(app.State.CurrentFile), cafe); // index 1 comes first
        QVERIFY(app.Engine->CurrentStream != 0);
        // On screen, the Latin-1 bytes appear as the accented characters, not as escapes.
        const QString shownFolder = player.music.path() + QStringLiteral("/\u00e9t\u00e9");
        QCOMPARE(app.ControlForm->windowTitle(), QStringLiteral("02 caf\u00e9.flac"));
        // The balloon puts a carriage return between its heading and the file name.
        QCOMPARE(app.TrayIcon1->BalloonHint(), QStringLiteral("Playing file:\r02 caf\u00e9.flac"));
        QCOMPARE(app.TrayIcon1->Hint(),
                 shownFolder + QStringLiteral("/02 caf\u00e9.flac - Gip Music Player"));
        QCOMPARE(app.ControlForm->ButtonSel->toolTip(), shownFolder);
        QCOMPARE(app.ControlForm->ButtonFav->text(), QStringLiteral("Remove from &Favorites"));

        QVERIFY(player.waitForHistory(4)); // each one ended and the next followed
        QStringList expected;
        // The expected paths go through FileNameFromBytes, the same conversion the app's QString
        // lists carry.
        for (const char* name : {"02 caf\xe9.flac", "03 f\xeate.ogg", "01 un.wav", "02 caf\xe9.flac"})
            expected.append(FileNameFromBytes(folder + '/' + name));
        QCOMPARE(app.State.PlayHistoryList.mid(0, 4), expected);
        QVERIFY(app.State.ErrorList.isEmpty());
        QVERIFY(player.dialogs.messages.isEmpty());
        QCOMPARE(player.counts(FileNameFromBytes("03 f\xeate.ogg")), qMakePair(1, 1));
        // This song is in the history twice. Its first play finished, and only that finish is
        // checked.
        QCOMPARE(player.counts(FileNameFromBytes("02 caf\xe9.flac")).second, 1);
        // Converted back to bytes, the stored folder equals the original byte name exactly.
        QCOMPARE(FileNameToBytes(app.SettingsFile->ReadString(QStringLiteral("Settings"),
                                                              QStringLiteral("SourceDirectory"), {})),
                 folder);
    }

    // With LastPlayed=2 the run starts at index 2, three.ogg, instead of index 1.
    void resumesAtLastPlayedAndPausedSongsEndOnce() {
        Installation player;
        player.settings("SourceDirectory=" + player.music.path().toUtf8() +
                        "\r\nShuffle=OFF\r\nLastPlayed=2\r\n");
        TAppForm& app = player.start();
        QVERIFY(player.waitForHistory(1));
        QCOMPARE(app.State.CurrentFile, player.song("three.ogg"));
        // Gives the song time to get going before it is paused.
        QTest::qWait(300);
        app.Menu.Pause1->trigger();
        QVERIFY(app.State.StoppedByUser);
        // While paused, the history must stay at one entry.
        QTest::qWait(1200);
        QCOMPARE(app.State.PlayHistoryList.size(), 1); // paused songs do not end
        app.Menu.Play1->trigger();
        // From index 2 the list wraps to index 0, a/one.wav.
        QVERIFY(player.waitForHistory(2));
        // The extra wait checks that the resumed song ends only once: there is no third entry, and
        // three.ogg has one start and one finish.
        QTest::qWait(200);
        QCOMPARE(app.State.PlayHistoryList.size(), 2);
        QCOMPARE(app.State.CurrentFile, player.song("a/one.wav"));
        QCOMPARE(player.counts(QStringLiteral("three.ogg")), qMakePair(1, 1));
    }

    void aDroppedFilePlaysFirstEvenShuffled() {
        Installation player;
        player.settings("SourceDirectory=/no/such/folder\r\n");
        TAppForm& app = player.start();
        // The folder does not exist, so the first balloon reports that there is nothing to play.
        // This test waits for it before dropping a file.
        QVERIFY(QTest::qWaitFor([&] { return app.TrayIcon1->BalloonsShown() > 0; }, 5000)); // nothing to play
        app.Library->DropItem(player.song("b/two.flac"));
        QVERIFY(player.waitForHistory(1));
        QCOMPARE(app.State.CurrentFile, player.song("b/two.flac"));
        // The dropped file's folder becomes the stored source.
        QCOMPARE(
            app.SettingsFile->ReadString(QStringLiteral("Settings"), QStringLiteral("SourceDirectory"), {}),
            player.music.filePath(QStringLiteral("b")));
        // -1 is the fallback, so LastPlayed was never written by a drop.
        QCOMPARE(app.SettingsFile->ReadInteger(QStringLiteral("Settings"), QStringLiteral("LastPlayed"), -1),
                 -1);
    }

    void withoutAFolderTheDialogAsksAndCancelLeavesItIdle() {
        Installation player;
        TAppForm& app = player.start();
        // Without a SourceDirectory, the folder dialog is asked for exactly once, with this title.
        QCOMPARE(player.dialogs.folderTitles, QStringList{QStringLiteral("Select folder:")});
        // No folder answer is queued, so the short wait checks that nothing is listed or played.
        QTest::qWait(200);
        QVERIFY(app.State.MusicList.isEmpty() && app.State.PlayHistoryList.isEmpty());
        QVERIFY(app.ControlForm->isVisible());
        app.Menu.Next1->trigger(); // nothing to play: told in a balloon
        QCOMPARE(app.TrayIcon1->BalloonHint(), QStringLiteral("No files to play!\rPlease select source."));
    }

    void choosingAFolderAtStartPlaysIt() {
        Installation player;
        // The answer ends with a slash. The stored folder is checked below without it.
        player.dialogs.folderAnswers = {player.music.path() + QLatin1Char('/')};
        TAppForm& app = player.start();
        QVERIFY(player.waitForHistory(1));
        QCOMPARE(
            app.SettingsFile->ReadString(QStringLiteral("Settings"), QStringLiteral("SourceDirectory"), {}),
            player.music.path());
        QVERIFY(app.State.MusicList.contains(app.State.CurrentFile));
    }

    void songsFollowEachOtherInTheOtherEngine() {
        Installation player;
        player.settings("SourceDirectory=" + player.music.path().toUtf8() +
                        "\r\nShuffle=OFF\r\nEngine=MPlayer\r\n");
        TAppForm& app = player.start();
        // The menu marks follow the Engine setting read at start.
        QVERIFY(app.Menu.MPlayer1->isChecked() && !app.Menu.Bass1->isChecked());
        QVERIFY(player.waitForHistory(4));
        const QStringList expected{player.song("b/two.flac"), player.song("three.ogg"),
                                   player.song("a/one.wav"), player.song("b/two.flac")};
        QCOMPARE(app.State.PlayHistoryList.mid(0, 4), expected);
        QVERIFY(app.State.ErrorList.isEmpty());
        QVERIFY(player.dialogs.messages.isEmpty());
        QCOMPARE(player.counts(QStringLiteral("three.ogg")), qMakePair(1, 1));
        QCOMPARE(player.counts(QStringLiteral("one.wav")), qMakePair(1, 1));
        // A zero Bass stream handle shows that all four songs went through the MCI device.
        QCOMPARE(app.Engine->CurrentStream, HSTREAM(0)); // nothing went through the other engine
        QVERIFY(app.mp->IsOpen());
    }

    // The switch and the transport end with the device's error in a box; the engine marks
    // are switched, but the choice is not stored.
    void mplayerErrorsAreShownAndTheSwitchIsNotStored() {
        Installation player;
        // Copied under a suffix that no device accepts. It still sorts into the list: a/one.wav,
        // b/two.flac, four.wav.part, three.ogg.
        QFile::copy(Fixture("tone.wav"), player.song("four.wav.part")); // listed, of no device's type
        player.settings("SourceDirectory=" + player.music.path().toUtf8() +
                        "\r\nShuffle=OFF\r\nLastPlayed=2\r\n");
        TAppForm& app = player.start();
        QVERIFY(player.waitForHistory(1));
        QCOMPARE(app.State.CurrentFile, player.song("four.wav.part"));
        // Switching engines on this file gives one message box naming it.
        app.Menu.MPlayer1->trigger();
        QCOMPARE(player.dialogs.messages.size(), 1);
        QVERIFY2(player.dialogs.messages[0].text.contains(player.song("four.wav.part")),
                 qPrintable(player.dialogs.messages[0].text));
        QVERIFY(app.Menu.MPlayer1->isChecked() && !app.Menu.Bass1->isChecked());
        // The "none" fallback is returned, so the switch wrote no Engine key.
        QCOMPARE(app.SettingsFile->ReadString(QStringLiteral("Settings"), QStringLiteral("Engine"),
                                              QStringLiteral("none")),
                 QStringLiteral("none"));
        QVERIFY(app.State.ErrorList.isEmpty());

        app.Menu.Pause1->trigger();
        // With no device open, Pause only reports this text and does not mark the song as stopped
        // by the user.
        QCOMPARE(player.dialogs.texts().last(), QStringLiteral("No MCI device open"));
        QVERIFY(!app.State.StoppedByUser);
    }

    void switchingToBassRestartsTheSong() {
        Installation player;
        player.settings("SourceDirectory=" + player.music.path().toUtf8() + "\r\nShuffle=OFF\r\n");
        TAppForm& app = player.start();
        QVERIFY(player.waitForHistory(1));
        // Kept so the switch can be shown to open a new stream.
        const HSTREAM before = app.Engine->CurrentStream;
        app.Menu.Bass1->trigger();
        QVERIFY(app.Menu.Bass1->isChecked() && !app.Menu.MPlayer1->isChecked());
        QVERIFY(app.Engine->CurrentStream != before);
        QCOMPARE(BASS_ChannelIsActive(app.Engine->CurrentStream), BASS_ACTIVE_PLAYING);
        // A new stream with one history entry means the same song restarted rather than moving on.
        QCOMPARE(app.State.PlayHistoryList.size(), 1); // the same song, not another one
        QCOMPARE(app.SettingsFile->ReadString(QStringLiteral("Settings"), QStringLiteral("Engine"), {}),
                 QStringLiteral("Bass"));
    }
};

// QTEST_MAIN builds a full application object, which the widgets these tests create need.
QTEST_MAIN(TestPlayer)
#include "tst_player.moc"
