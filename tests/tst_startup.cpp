#include "app/AppForm.h"
#include "app/QtDialogs.h"
#include "app/TrayIcon.h"
#include "platform/audio/Bass.h"
#include "support/FakeDialogs.h"
#include "support/TestFolders.h"
#include "ui/control/ControlForm.h"

#include <QApplication>
#include <QFileInfo>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A folder that stands for the installed program: its executable and the empty template.
struct ProgramFolder {
    QTemporaryDir exe;
    QTemporaryDir userData;
    ProgramFolder() {
        WriteBytes(exe.filePath(QStringLiteral("gip-music-player")), "program");
        QFile::copy(QStringLiteral(GIP_TEST_EMPTY_DB), exe.filePath(QStringLiteral("empty.db")));
    }
    QString perUserFolder() const { return userData.path() + QStringLiteral("/QUENVIK/Gip Music Player/"); }
};

struct Run {
    FakeDialogs dialogs;
    bool ended = false;
    std::unique_ptr<TAppForm> form;

    explicit Run(const ProgramFolder& folder) {
        StartupEnvironment environment;
        environment.executablePath = folder.exe.filePath(QStringLiteral("gip-music-player"));
        environment.userDataBase = folder.userData.path();
        environment.dialogs = &dialogs;
        environment.endProcess = [this] { ended = true; };
        form = std::make_unique<TAppForm>(environment);
    }
};

} // namespace

class TestStartup : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void portableStartCreatesEverything() {
        ProgramFolder folder;
        Run run(folder);
        TAppForm& app = *run.form;
        QVERIFY(app.Created());
        QVERIFY(run.dialogs.messages.isEmpty());
        QVERIFY(!run.ended);

        QCOMPARE(app.CompanyName, QStringLiteral("QUENVIK"));
        QCOMPARE(app.ProductName, QStringLiteral("Gip Music Player"));
        QCOMPARE(app.AppTitle, QStringLiteral("QUENVIK - Gip Music Player"));
        QCOMPARE(app.windowTitle(), app.AppTitle);
        QCOMPARE(app.VersionText, QStringLiteral("4.4"));
        QCOMPARE(app.DataFolder, folder.exe.path() + QLatin1Char('/'));
        QVERIFY(QFileInfo(app.DataFolder + QStringLiteral("stats.db")).size() > 0);
        QVERIFY(app.SQLConnection1.IsOpen());
        QVERIFY(!QFile::exists(app.DataFolder + QStringLiteral("settings.ini")));
        QVERIFY(!QFile::exists(folder.exe.filePath(QStringLiteral("chk.tmp"))));
        QVERIFY(app.State.MusicList.isEmpty() && app.State.PlayHistoryList.isEmpty() &&
                app.State.ErrorList.isEmpty());
        QVERIFY(app.FavoritesList.isEmpty());
        QVERIFY(!app.isVisible());
        QCOMPARE(app.TrayIcon1->Hint(), QStringLiteral("Gip Music Player"));

        // Timers: interval and whether each runs from the start.
        QCOMPARE(app.TimerPlay.interval(), 1);
        QVERIFY(app.TimerPlay.isSingleShot() && !app.TimerPlay.isActive());
        QCOMPARE(app.TimerTrackBar.interval(), 100);
        QVERIFY(app.TimerTrackBar.isActive());
        QCOMPARE(app.TimerDetectAudioPlug.interval(), 1000);
        QVERIFY(app.TimerDetectAudioPlug.isActive());
        QCOMPARE(app.TimerChecker.interval(), 1000);
        QVERIFY(app.TimerChecker.isActive());
        QCOMPARE(app.TimerVisualizer.interval(), 33);
        QVERIFY(!app.TimerVisualizer.isActive());

        // Menu states after start-up with no settings.
        QVERIFY(app.Menu.Bass1->isChecked() && !app.Menu.MPlayer1->isChecked());
        QVERIFY(app.Menu.OFF1->isChecked() && !app.Menu.ON1->isChecked());
        QVERIFY(app.Menu.Shuffle1->isChecked());
        QVERIFY(app.Menu.Stereo1->isChecked());
        QVERIFY(app.Menu.UpdateNotifications1->isChecked() && !app.Menu.UpdateNotifications1->isEnabled());
        QVERIFY(!app.Menu.LoadBass1->isVisible() && !app.Menu.UnloadBass1->isVisible());

        // The control window is shown in the lower right corner of the work area, placed there
        // once it has its frame.
        TControlForm* control = app.ControlForm;
        QVERIFY(control && control->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(control));
        QCOMPARE(control->size(), QSize(336, 124));
        const QRect work = control->screen()->availableGeometry();
        QCOMPARE(control->frameGeometry().right() + 1, work.width() - 4);
        QCOMPARE(control->frameGeometry().bottom() + 1, work.height() - 4);
        QVERIFY(control->windowTitle().isEmpty());
    }

    void statsDatabaseIsCopiedOnTheFirstStartOnly() {
        ProgramFolder folder;
        const QString stats = folder.exe.filePath(QStringLiteral("stats.db"));
        { Run first(folder); }
        QVERIFY(QFile::exists(stats));
        WriteBytes(folder.exe.filePath(QStringLiteral("empty.db")), "a changed template");
        { Run second(folder); }
        QVERIFY(ReadBytes(stats).startsWith("SQLite format 3"));
    }

    void installedLayoutFindsItsTemplate() {
        // bin/gip-music-player beside share/gip-music-player/empty.db, the folder read-only in effect.
        QTemporaryDir prefix, userData;
        QDir(prefix.path()).mkpath(QStringLiteral("bin"));
        QDir(prefix.path()).mkpath(QStringLiteral("share/gip-music-player"));
        WriteBytes(prefix.filePath(QStringLiteral("bin/gip-music-player")), "program");
        WriteBytes(prefix.filePath(QStringLiteral("bin/chk.tmp")), "");
        QFile::copy(QStringLiteral(GIP_TEST_EMPTY_DB),
                    prefix.filePath(QStringLiteral("share/gip-music-player/empty.db")));
        FakeDialogs dialogs;
        StartupEnvironment environment;
        environment.executablePath = prefix.filePath(QStringLiteral("bin/gip-music-player"));
        environment.userDataBase = userData.path();
        environment.dialogs = &dialogs;
        environment.endProcess = [] {};
        TAppForm app(environment);
        QVERIFY(dialogs.messages.isEmpty());
        QVERIFY(app.SQLConnection1.IsOpen());
        QCOMPARE(app.DataFolder, userData.path() + QStringLiteral("/QUENVIK/Gip Music Player/"));
    }

    void leftoverProbeUsesThePerUserFolder() {
        ProgramFolder folder;
        WriteBytes(folder.exe.filePath(QStringLiteral("chk.tmp")), "");
        Run run(folder);
        QCOMPARE(run.form->DataFolder, folder.perUserFolder());
        QVERIFY(QFile::exists(folder.perUserFolder() + QStringLiteral("stats.db")));
        QVERIFY(!QFile::exists(folder.exe.filePath(QStringLiteral("stats.db"))));
    }

    void menuStatesFollowTheSettings_data() {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<bool>("mplayer");
        QTest::addColumn<bool>("notificationsOn");
        QTest::addColumn<bool>("shuffle");
        QTest::newRow("all missing") << QByteArray("[Settings]\r\n") << false << false << true;
        QTest::newRow("empty values")
            << QByteArray("[Settings]\r\nEngine=\r\nPlayNotifications=\r\nShuffle=\r\n") << false << true
            << true;
        QTest::newRow("exact texts")
            << QByteArray("[Settings]\r\nEngine=MPlayer\r\nPlayNotifications=OFF\r\nShuffle=OFF\r\n") << true
            << false << false;
        QTest::newRow("lower case")
            << QByteArray("[Settings]\r\nEngine=mplayer\r\nPlayNotifications=off\r\nShuffle=off\r\n") << false
            << true << true;
        QTest::newRow("Bass and ON")
            << QByteArray("[Settings]\r\nEngine=Bass\r\nPlayNotifications=ON\r\nShuffle=ON\r\n") << false
            << true << true;
        QTest::newRow("keys in other case")
            << QByteArray("[SETTINGS]\r\nengine=MPlayer\r\nshuffle=OFF\r\n") << true << false << false;
    }
    void menuStatesFollowTheSettings() {
        QFETCH(QByteArray, settings);
        QFETCH(bool, mplayer);
        QFETCH(bool, notificationsOn);
        QFETCH(bool, shuffle);
        ProgramFolder folder;
        WriteBytes(folder.exe.filePath(QStringLiteral("settings.ini")), settings);
        Run run(folder);
        const MainMenu& menu = run.form->Menu;
        QCOMPARE(menu.MPlayer1->isChecked(), mplayer);
        QCOMPARE(menu.Bass1->isChecked(), !mplayer);
        QCOMPARE(menu.ON1->isChecked(), notificationsOn);
        QCOMPARE(menu.OFF1->isChecked(), !notificationsOn);
        QCOMPARE(menu.Shuffle1->isChecked(), shuffle);
        // Reading the settings wrote nothing.
        QCOMPARE(ReadBytes(folder.exe.filePath(QStringLiteral("settings.ini"))), settings);
    }

    void brokenStatsDatabaseIsReportedAndStartUpGoesOn_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("text") << QByteArray(
            "this is not a database, just some text that is long enough to matter");
        QTest::newRow("random bytes") << QByteArray(4096, '\x5a');
    }
    void brokenStatsDatabaseIsReportedAndStartUpGoesOn() {
        QFETCH(QByteArray, content);
        ProgramFolder folder;
        WriteBytes(folder.exe.filePath(QStringLiteral("stats.db")), content);
        Run run(folder);
        QCOMPARE(run.dialogs.texts(),
                 QStringList{QStringLiteral("Exception raised with messagefile is not a database")});
        QVERIFY(run.form->Created());
        QVERIFY(run.form->ControlForm->isVisible());
        QCOMPARE(ReadBytes(folder.exe.filePath(QStringLiteral("stats.db"))), content);
    }

    void favoritesAreLoadedWhateverTheyHold_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("plain") << QByteArray("/m/a.mp3\r\n/m/b.mp3\r\n")
                               << QStringList{"/m/a.mp3", "/m/b.mp3"};
        QTest::newRow("NULs and mixed ends")
            << QByteArray("/a\r/b\n/c\0/d", 11) << QStringList{"/a", "/b", "/c"};
        QTest::newRow("odd utf-16") << QByteArray("\xff\xfe/\0a\0\n", 7) << QStringList{"/a"};
        QTest::newRow("binary") << QByteArray("\x00\x01\x02", 3) << QStringList{};
    }
    void favoritesAreLoadedWhateverTheyHold() {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, expected);
        ProgramFolder folder;
        WriteBytes(folder.exe.filePath(QStringLiteral("favorites.txt")), content);
        Run run(folder);
        QCOMPARE(run.form->FavoritesList, expected);
    }

    void shellCommandsWriteTheirSettings() {
        ProgramFolder folder;
        Run run(folder);
        TAppForm& app = *run.form;
        app.Menu.ON1->trigger();
        QVERIFY(app.Menu.ON1->isChecked() && !app.Menu.OFF1->isChecked());
        app.Menu.Shuffle1->trigger();
        QVERIFY(!app.Menu.Shuffle1->isChecked());
        const IniFile& ini = *app.SettingsFile;
        QCOMPARE(ini.ReadString(QStringLiteral("Settings"), QStringLiteral("PlayNotifications"), {}),
                 QStringLiteral("ON"));
        QCOMPARE(ini.ReadString(QStringLiteral("Settings"), QStringLiteral("Shuffle"), {}),
                 QStringLiteral("OFF"));
        app.Menu.OFF1->trigger();
        app.Menu.Shuffle1->trigger();
        QVERIFY(app.Menu.OFF1->isChecked() && !app.Menu.ON1->isChecked() && app.Menu.Shuffle1->isChecked());
        QCOMPARE(ini.ReadString(QStringLiteral("Settings"), QStringLiteral("Shuffle"), {}),
                 QStringLiteral("ON"));
    }

    void refusedSettingsWriteIsShownAndNothingElseIsLost() {
        ProgramFolder folder;
        Run run(folder);
        TAppForm& app = *run.form;
        const QString settings = app.DataFolder + QStringLiteral("settings.ini");
        QDir().mkdir(settings); // a folder where the file should be: every write is refused
        app.Menu.Shuffle1->trigger();
        QCOMPARE(run.dialogs.texts(), QStringList{QStringLiteral("Unable to write to ") + settings});
        QCOMPARE(run.dialogs.messages.first().icon, Dialogs::Icon::Error);
        QVERIFY(!app.Menu.Shuffle1->isChecked());
    }

    void headlessDialogsNeverWait() {
        QtDialogs dialogs; // offscreen: nobody could close a modal window
        dialogs.MessageBox(QStringLiteral("Can't initialize device!"), QStringLiteral("Error"),
                           Dialogs::Icon::Error);
        QCOMPARE(dialogs.ChooseFolder(QStringLiteral("Select folder:"), QDir::homePath()), std::nullopt);
    }

    // The frame is known once the window system has framed the window, not when show() returns;
    // a window manager may also put a new window where it likes then. Either way the window
    // ends in the corner, and a move after that (the user's) is left alone.
    void controlWindowIsPlacedOnceFramed() {
        QAction action;
        TControlForm control({&action, &action, &action, &action, &action, &action, &action, &action});
        control.ShowAtWorkAreaCorner();
        control.move(0, 0); // the window manager's own placement
        QVERIFY(QTest::qWaitForWindowExposed(&control));
        const QRect work = control.screen()->availableGeometry();
        const QPoint corner(work.width() - 4, work.height() - 4);
        QTRY_COMPARE(control.frameGeometry().bottomRight() + QPoint(1, 1), corner);

        control.move(10, 20);
        QTest::qWait(50);
        QCOMPARE(control.pos(), QPoint(10, 20));
    }

    void fatalWhenNoOutputOpens() {
        if (qEnvironmentVariableIsEmpty("GIP_EXPECT_NO_AUDIO"))
            QSKIP("runs on its own, with a sound driver that cannot start");
        ProgramFolder folder;
        Run run(folder);
        QVERIFY(run.ended);
        QCOMPARE(run.dialogs.texts(), QStringList{QStringLiteral("Can't initialize device!")});
        QCOMPARE(run.dialogs.messages.first().icon, Dialogs::Icon::Error);
        QVERIFY(!run.form->Created());
        QVERIFY(!run.form->ControlForm);
    }
};

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
