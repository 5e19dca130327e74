/*
 * Tests how the main form TAppForm starts up against temporary program and per-user folders. Each
 * test builds a ProgramFolder and starts a Run, which hands the form a StartupEnvironment holding
 * fake dialogs, a recording shell and an end-process hook. The test then checks the form's state,
 * the files left behind, the menu states and the dialog texts. Failures are provoked by editing
 * files before start, by environment variables that steer audio output, or by using FileModesBind
 * to drop root's override of file permissions. Tests that pick Exit inside a start-up dialog reset
 * the event loop afterwards through letLoopsRunAgain.
 */
#include "app/AppForm.h"
#include "app/QtDialogs.h"
#include "app/TrayIcon.h"
#include "library/MusicLibrary.h"
#include "platform/audio/Bass.h"
#include "support/FakeDialogs.h"
#include "support/RecordingShell.h"
#include "support/TestFolders.h"
#include "ui/control/ControlForm.h"

#include <QApplication>
#include <QFileInfo>
#include <QMenu>
#include <QScopeGuard>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <system_error>
#include <unistd.h>

namespace {

// A folder that stands for the installed program: its executable and the empty template.
struct ProgramFolder {
    // Holds the program copy made by InstallProgramCopy; QTemporaryDir removes it with its
    // contents when the ProgramFolder goes out of scope.
    QTemporaryDir exe;
    // A fresh base for per-user data in each test, so no test sees settings or databases left by
    // another.
    QTemporaryDir userData;
    ProgramFolder() { InstallProgramCopy(exe.path()); }
    // Ends with a slash, in the same form as DataFolder, so the two can be compared directly as
    // strings.
    QString perUserFolder() const { return userData.path() + QStringLiteral("/QUENVIK/Gip Music Player/"); }
};

// Members are destroyed in reverse order, so form goes first while the dialogs and shell it points
// to still exist.
struct Run {
    FakeDialogs dialogs;
    RecordingShell shell;
    bool ended = false;
    std::unique_ptr<TAppForm> form;

    // Leaves form null, so a test can set dialog answers, files or environment variables before
    // calling start.
    Run() = default;
    explicit Run(const ProgramFolder& folder) { start(folder); }

    // An empty userDataBase means the folder's own userData; only the NoDataFolder case passes
    // another base. The end-process hook captures this, so the Run must stay where it is while the
    // form lives.
    void start(const ProgramFolder& folder, const QString& userDataBase = {}) {
        StartupEnvironment environment;
        environment.executablePath = folder.exe.filePath(QStringLiteral("gip-music-player"));
        environment.userDataBase = userDataBase.isEmpty() ? folder.userData.path() : userDataBase;
        environment.dialogs = &dialogs;
        environment.shell = &shell;
        environment.endProcess = [this] { ended = true; };
        // Constructing the form runs the whole start-up. A second call replaces the form, which
        // destroys the first one.
        form = std::make_unique<TAppForm>(environment);
    }
};

// Makes file modes bind this thread while it lives, root included: root's override of them is
// taken out of this thread's effective capabilities and put back at the end.
class FileModesBind {
public:
    // A non-root process is already bound by file modes, so it reports binds without touching any
    // capability.
    FileModesBind() {
        if (geteuid() != 0) {
            binds_ = true;
            return;
        }
        // With version 3 the kernel fills two 32-bit data words. If the call fails, binds_ stays
        // false and the caller skips its test.
        if (syscall(SYS_capget, &header_, saved_) != 0)
            return;
        __user_cap_data_struct lowered[2];
        // Works on a copy, so saved_ keeps the original set for the destructor.
        std::memcpy(lowered, saved_, sizeof lowered);
        for (const int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})
            lowered[cap / 32].effective &= ~(1u << (cap % 32));
        // lowered_ tells the destructor there is something to put back; binds is true only when
        // capset succeeded.
        binds_ = lowered_ = syscall(SYS_capset, &header_, lowered) == 0;
    }
    // Restores the full saved set, but only if the constructor actually lowered it.
    ~FileModesBind() {
        if (lowered_)
            syscall(SYS_capset, &header_, saved_);
    }
    // A copy would restore the capabilities a second time from its own destructor.
    FileModesBind(const FileModesBind&) = delete;
    FileModesBind& operator=(const FileModesBind&) = delete;
    bool binds() const { return binds_; }

private:
    // A pid of 0 makes capget and capset act on the calling thread.
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2]{};
    bool lowered_ = false;
    bool binds_ = false;
};

// Sets an environment variable for one scope. had_ tells a variable that was unset from one that
// was set but empty, so the destructor either restores the old value or removes the variable.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QByteArray& value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
        qputenv(name, value);
    }
    ~ScopedEnv() {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }
    // A copy would restore or unset the variable twice.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    // Kept as a pointer, not a copy, so the name must outlive the object; every use passes a
    // string literal.
    const char* name_;
    bool had_;
    QByteArray old_;
};

// Builds the system's message for an errno value, so the expected dialog text is composed the same
// way as the form's.
QString systemText(int error) {
    return QString::fromLocal8Bit(std::generic_category().message(error));
}

// Each step of start-up that can fail.
enum class Failure {
    ProgramUnreadable,   // the version data cannot be read
    NoAudioOutput,       // the audio library cannot open the default device
    NoDeviceListed,      // the system lists no output device
    BrokenStatsDb,       // stats.db is not a database
    NoTemplate,          // empty.db is missing
    NoDataFolder,        // the per-user data folder cannot be created
    UnreadableFavorites, // favorites.txt cannot be read
};

// Every entry of the tray menu and its submenus, separators and submenu titles left out.
QList<QAction*> commandsOf(const QMenu* menu) {
    // Walks submenus depth-first, keeping the order in which the entries appear.
    QList<QAction*> out;
    for (QAction* action : menu->actions()) {
        // A submenu's title action carries the submenu, so it is replaced by that submenu's own
        // entries and never listed itself.
        if (action->menu())
            out += commandsOf(action->menu());
        else if (!action->isSeparator())
            out.append(action);
    }
    return out;
}

// The tray menu's "Exit" of the one main window there is, as a person reaches it while start-up
// still runs.
QAction* exitEntryOfTheTrayMenu() {
    // Returns the Exit action of the first top-level widget named AppForm, or nullptr when no such
    // window exists.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QLatin1String("AppForm"))
            return widget->findChild<QAction*>(QStringLiteral("Exit1"));
    return nullptr;
}

// Exit ends every event loop of the thread, and loops started later end at once until the
// application's own loop has run; the program ends there, a test goes on and needs loops.
void letLoopsRunAgain() {
    // The zero-delay timer is queued, so it fires inside the exec started on the next line, and
    // that loop returns once it has run.
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

} // namespace

// Lets Failure serve as a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(Failure)

class TestStartup : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // In a writable program folder with no settings, everything is expected to live beside the
    // executable, and no message box may appear.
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
        // A writable program folder becomes the data folder; DataFolder keeps its trailing slash.
        QCOMPARE(app.DataFolder, folder.exe.path() + QLatin1Char('/'));
        QVERIFY(QFileInfo(app.DataFolder + QStringLiteral("stats.db")).size() > 0);
        QVERIFY(app.SQLConnection1.IsOpen());
        // Start-up reads settings but writes none, so no settings file exists until a command
        // changes one.
        QVERIFY(!QFile::exists(app.DataFolder + QStringLiteral("settings.ini")));
        // Nothing may be left behind in the program folder under the chk.tmp name; its presence
        // changes the data folder choice, as later tests show.
        QVERIFY(!QFile::exists(folder.exe.filePath(QStringLiteral("chk.tmp"))));
        QVERIFY(app.State.MusicList.isEmpty() && app.State.PlayHistoryList.isEmpty() &&
                app.State.ErrorList.isEmpty());
        QVERIFY(app.FavoritesList.isEmpty());
        QVERIFY(!app.isVisible());
        QCOMPARE(app.TrayIcon1->Hint(), QStringLiteral("Gip Music Player"));

        // Timers: interval and whether each runs from the start.
        QCOMPARE(app.TimerPlay.interval(), 1);
        // The play timer is single-shot and idle until something starts it; the other timers are
        // checked for whether they run from the start.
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
        // The update notification entry shows a check mark but cannot be changed.
        QVERIFY(app.Menu.UpdateNotifications1->isChecked() && !app.Menu.UpdateNotifications1->isEnabled());
        // The Bass loading entries are hidden; everyEveryCommand later counts a hidden entry as
        // disabled.
        QVERIFY(!app.Menu.LoadBass1->isVisible() && !app.Menu.UnloadBass1->isVisible());

        // The control window is shown in the lower right corner of the work area, placed there
        // once it has its frame.
        TControlForm* control = app.ControlForm;
        QVERIFY(control && control->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(control));
        QCOMPARE(control->size(), QSize(336, 124));
        const QRect work = control->screen()->availableGeometry();
        // For a work area 1920 wide, right()+1 must be 1916, so the frame's last pixel column is
        // 1915 and 4 pixels stay free at the edge.
        QCOMPARE(control->frameGeometry().right() + 1, work.width() - 4);
        QCOMPARE(control->frameGeometry().bottom() + 1, work.height() - 4);
        QVERIFY(control->windowTitle().isEmpty());
    }

    // A second start with a changed template must not overwrite the existing stats.db.
    void statsDatabaseIsCopiedOnTheFirstStartOnly() {
        ProgramFolder folder;
        const QString stats = folder.exe.filePath(QStringLiteral("stats.db"));
        { Run first(folder); }
        QVERIFY(QFile::exists(stats));
        // The template is replaced with plain text; if it were copied again, stats.db would lose
        // its database header.
        WriteBytes(folder.exe.filePath(QStringLiteral("empty.db")), "a changed template");
        { Run second(folder); }
        // The database header is still there, so the first copy was kept.
        QVERIFY(ReadBytes(stats).startsWith("SQLite format 3"));
    }

    // The executable sits under bin, the template under share, and the data folder is expected in
    // the per-user base.
    void installedLayoutFindsItsTemplate() {
        // bin/gip-music-player beside share/gip-music-player/empty.db, the folder read-only in effect.
        QTemporaryDir prefix, userData;
        QDir(prefix.path()).mkpath(QStringLiteral("bin"));
        QDir(prefix.path()).mkpath(QStringLiteral("share/gip-music-player"));
        WriteBytes(prefix.filePath(QStringLiteral("bin/gip-music-player")), "program");
        // A leftover probe file beside the executable makes the program folder count as taken, as
        // with a read-only install.
        WriteBytes(prefix.filePath(QStringLiteral("bin/chk.tmp")), "");
        QFile::copy(QStringLiteral(GIP_TEST_EMPTY_DB),
                    prefix.filePath(QStringLiteral("share/gip-music-player/empty.db")));
        FakeDialogs dialogs;
        StartupEnvironment environment;
        environment.executablePath = prefix.filePath(QStringLiteral("bin/gip-music-player"));
        environment.userDataBase = userData.path();
        environment.dialogs = &dialogs;
        // The end hook does nothing and no shell is set, because this test only checks the folder
        // and the database.
        environment.endProcess = [] {};
        TAppForm app(environment);
        QVERIFY(dialogs.messages.isEmpty());
        QVERIFY(app.SQLConnection1.IsOpen());
        QCOMPARE(app.DataFolder, userData.path() + QStringLiteral("/QUENVIK/Gip Music Player/"));
    }

    // A chk.tmp left in the program folder sends all data to the per-user folder, and stats.db is
    // created there only.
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
        // With the keys missing, the defaults are Bass, notifications off and shuffle on.
        QTest::newRow("all missing") << QByteArray("[Settings]\r\n") << false << false << true;
        // Empty values turn notifications on while shuffle stays on, so a missing key and an empty
        // value are read differently.
        QTest::newRow("empty values")
            << QByteArray("[Settings]\r\nEngine=\r\nPlayNotifications=\r\nShuffle=\r\n") << false << true
            << true;
        QTest::newRow("exact texts")
            << QByteArray("[Settings]\r\nEngine=MPlayer\r\nPlayNotifications=OFF\r\nShuffle=OFF\r\n") << true
            << false << false;
        // Values match case-sensitively: mplayer is not MPlayer, so Bass stays; off is not OFF, so
        // notifications and shuffle stay on.
        QTest::newRow("lower case")
            << QByteArray("[Settings]\r\nEngine=mplayer\r\nPlayNotifications=off\r\nShuffle=off\r\n") << false
            << true << true;
        QTest::newRow("Bass and ON")
            << QByteArray("[Settings]\r\nEngine=Bass\r\nPlayNotifications=ON\r\nShuffle=ON\r\n") << false
            << true << true;
        // Section and key names match regardless of case, so MPlayer and shuffle OFF take effect
        // here.
        QTest::newRow("keys in other case")
            << QByteArray("[SETTINGS]\r\nengine=MPlayer\r\nshuffle=OFF\r\n") << true << false << false;
    }
    void menuStatesFollowTheSettings() {
        QFETCH(QByteArray, settings);
        QFETCH(bool, mplayer);
        QFETCH(bool, notificationsOn);
        QFETCH(bool, shuffle);
        ProgramFolder folder;
        // The settings go beside the executable because that folder is writable and becomes the
        // data folder.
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
        // 4096 copies of one byte, long enough to fill a database page header with something that
        // is not one.
        QTest::newRow("random bytes") << QByteArray(4096, '\x5a');
    }
    void brokenStatsDatabaseIsReportedAndStartUpGoesOn() {
        QFETCH(QByteArray, content);
        ProgramFolder folder;
        WriteBytes(folder.exe.filePath(QStringLiteral("stats.db")), content);
        Run run(folder);
        // A single error box whose fixed prefix runs straight into the database error text, with
        // no space between them.
        QCOMPARE(run.dialogs.texts(),
                 QStringList{QStringLiteral("Exception raised with messagefile is not a database")});
        QVERIFY(run.form->Created());
        QVERIFY(run.form->ControlForm->isVisible());
        // The broken file is left exactly as it was; start-up does not replace it with the
        // template.
        QCOMPARE(ReadBytes(folder.exe.filePath(QStringLiteral("stats.db"))), content);
    }

    void favoritesAreLoadedWhateverTheyHold_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("plain") << QByteArray("/m/a.mp3\r\n/m/b.mp3\r\n")
                               << QStringList{"/m/a.mp3", "/m/b.mp3"};
        QTest::newRow("NULs and mixed ends")
            << QByteArray("/a\r/b\n/c\0/d", 11) << QStringList{"/a", "/b", "/c"};
        // The explicit length of 7 keeps the NUL bytes inside this text.
        QTest::newRow("odd utf-16") << QByteArray("\xff\xfe/\0a\0\n", 7) << QStringList{"/a"};
        // Content that yields no usable line gives an empty list rather than a failed start.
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
        // ON and OFF act as a pair: checking one unchecks the other. Shuffle toggles from its
        // default of checked.
        app.Menu.ON1->trigger();
        QVERIFY(app.Menu.ON1->isChecked() && !app.Menu.OFF1->isChecked());
        app.Menu.Shuffle1->trigger();
        QVERIFY(!app.Menu.Shuffle1->isChecked());
        // Reads back through the form's own IniFile, so the values checked are the ones the
        // commands stored.
        const IniFile& ini = *app.SettingsFile;
        // Settings are stored as the exact upper-case texts that the reading tests expect.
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
        // A directory at the settings path makes every write to that file fail.
        QDir().mkdir(settings); // a folder where the file should be: every write is refused
        app.Menu.Shuffle1->trigger();
        // One error box names the full path of the file that could not be written.
        QCOMPARE(run.dialogs.texts(), QStringList{QStringLiteral("Unable to write to ") + settings});
        QCOMPARE(run.dialogs.messages.first().icon, Dialogs::Icon::Error);
        // Shuffle started checked and is now unchecked: the menu change survives even though the
        // write failed.
        QVERIFY(!app.Menu.Shuffle1->isChecked());
    }

    void headlessDialogsNeverWait() {
        QtDialogs dialogs; // offscreen: nobody could close a modal window
        dialogs.MessageBox(QStringLiteral("Can't initialize device!"), QStringLiteral("Error"),
                           Dialogs::Icon::Error);
        // No folder is chosen and the call returns at once instead of waiting for a window nobody
        // can close.
        QCOMPARE(dialogs.ChooseFolder(QStringLiteral("Select folder:"), QDir::homePath()), std::nullopt);
    }

    // The frame is known once the window system has framed the window, not when show() returns;
    // a window manager may also put a new window where it likes then. Either way the window
    // ends in the corner, and a move after that (the user's) is left alone.
    void controlWindowIsPlacedOnceFramed() {
        // A single action fills all eleven action slots of the control window, and one menu fills
        // the last slot.
        QAction action;
        QMenu menu;
        TControlForm control({&action, &action, &action, &action, &action, &action, &action, &action, &action,
                              &action, &action, &menu});
        control.ShowAtWorkAreaCorner();
        // Moves the window before it is exposed, as a window manager's own placement would.
        control.move(0, 0); // the window manager's own placement
        QVERIFY(QTest::qWaitForWindowExposed(&control));
        const QRect work = control.screen()->availableGeometry();
        const QPoint corner(work.width() - 4, work.height() - 4);
        // QTRY_COMPARE polls until the frame's bottom-right pixel sits 4 pixels inside the work
        // area, or the default timeout ends.
        QTRY_COMPARE(control.frameGeometry().bottomRight() + QPoint(1, 1), corner);

        control.move(10, 20);
        // Leaves time for any late placement to run; the user's move must still stand afterwards.
        QTest::qWait(50);
        QCOMPARE(control.pos(), QPoint(10, 20));
    }

    void unreadableVersionDataSaysWhy_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<int>("error");
        // A missing program file gives ENOENT.
        QTest::newRow("missing") << QStringLiteral("gip-music-player-gone") << ENOENT;
        // The file's mode is set to execute-only below, so reading it gives EACCES.
        QTest::newRow("execute-only") << QStringLiteral("gip-music-player") << EACCES;
        // The folder is created below, and reading it as a file gives EISDIR.
        QTest::newRow("a folder") << QStringLiteral("folder") << EISDIR;
    }
    void unreadableVersionDataSaysWhy() {
        QFETCH(QString, program);
        QFETCH(int, error);
        ProgramFolder folder;
        QFile::setPermissions(folder.exe.filePath(QStringLiteral("gip-music-player")),
                              QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
        QDir(folder.exe.path()).mkdir(QStringLiteral("folder"));
        FakeDialogs dialogs;
        StartupEnvironment environment;
        environment.executablePath = folder.exe.filePath(program);
        environment.userDataBase = folder.userData.path();
        environment.dialogs = &dialogs;
        environment.endProcess = [] {};
        std::unique_ptr<TAppForm> app;
        {
            const FileModesBind modes;
            if (!modes.binds())
                QSKIP("file modes cannot be made to bind this process");
            app = std::make_unique<TAppForm>(environment);
        }
        // The expected text is built with the same arguments: the full program path and the
        // system's message for the errno.
        QCOMPARE(dialogs.texts(), QStringList{QStringLiteral("The version data of %1 cannot be read: %2.")
                                                  .arg(environment.executablePath, systemText(error))});
        QCOMPARE(dialogs.messages.first().icon, Dialogs::Icon::Error);
        // Start-up stops at this step: the player is not created, and neither the settings file
        // nor the control window is made.
        QVERIFY(!app->Created());
        QVERIFY(!app->SettingsFile && !app->ControlForm);
    }

    // Start-up stopped or hurt at each step that can fail, then every command of the tray menu,
    // Exit last, and clicks on the tray icon: none may crash, and commands that cannot act are
    // shown disabled and leave their check marks alone.
    void everyCommandIsSafeAfterAFailedStep_data() {
        QTest::addColumn<Failure>("failure");
        // The columns give how far start-up got; commands that need a later step must show
        // disabled.
        QTest::addColumn<bool>("settings"); // start-up got as far as the settings file
        QTest::addColumn<bool>("player");   // and as far as the player
        // Version data is read before the settings, so nothing after it is made.
        QTest::newRow("version data unreadable") << Failure::ProgramUnreadable << false << false;
        // Without audio output the end hook runs, yet the settings file already exists.
        QTest::newRow("no audio output") << Failure::NoAudioOutput << true << false;
        QTest::newRow("no device listed") << Failure::NoDeviceListed << true << true;
        QTest::newRow("stats.db broken") << Failure::BrokenStatsDb << true << true;
        QTest::newRow("empty.db missing") << Failure::NoTemplate << true << true;
        QTest::newRow("no data folder") << Failure::NoDataFolder << true << true;
        QTest::newRow("favorites unreadable") << Failure::UnreadableFavorites << true << true;
    }
    void everyCommandIsSafeAfterAFailedStep() {
        QFETCH(Failure, failure);
        QFETCH(bool, settings);
        QFETCH(bool, player);
        ProgramFolder folder;
        const QString program = folder.exe.filePath(QStringLiteral("gip-music-player"));
        QString userDataBase;
        // Starts empty, so cases that need a scoped environment or mode change can start inside
        // their own block.
        Run run;
        switch (failure) {
        case Failure::ProgramUnreadable: {
            QFile::setPermissions(program, QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
            // Lowered only for this block; start runs inside it, and the capabilities return at
            // break.
            const FileModesBind modes;
            if (!modes.binds())
                QSKIP("file modes cannot be made to bind this process");
            run.start(folder);
            break;
        }
        case Failure::NoAudioOutput: {
            // Both variables are in force only during start and are restored or unset when the
            // block ends.
            const ScopedEnv output("GIP_AUDIO_OUTPUT", "sdl");
            const ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
            run.start(folder);
            QVERIFY(run.ended);
            break;
        }
        case Failure::NoDeviceListed: {
            // With output set to none, the system lists no device and the default device name
            // stays empty.
            const ScopedEnv output("GIP_AUDIO_OUTPUT", "none");
            run.start(folder);
            QVERIFY(run.form->DefaultDeviceName.isEmpty());
            break;
        }
        // The file-based cases only prepare the folders; they are started after the switch.
        case Failure::BrokenStatsDb:
            WriteBytes(folder.exe.filePath(QStringLiteral("stats.db")), "not a database");
            break;
        case Failure::NoTemplate:
            QFile::remove(folder.exe.filePath(QStringLiteral("empty.db")));
            break;
        case Failure::NoDataFolder:
            // The program's folder is taken, and the per-user base is a file.
            WriteBytes(folder.exe.filePath(QStringLiteral("chk.tmp")), "");
            // A file used as the per-user base means no folder can be created beneath it.
            userDataBase = folder.userData.filePath(QStringLiteral("a file"));
            WriteBytes(userDataBase, "");
            break;
        case Failure::UnreadableFavorites:
            // A folder named favorites.txt exists but cannot be read as a file.
            QDir(folder.exe.path()).mkdir(QStringLiteral("favorites.txt"));
            break;
        }
        // Starts the cases the switch left unstarted, passing the file base only for NoDataFolder.
        if (!run.form)
            run.start(folder, userDataBase);
        TAppForm& app = *run.form;
        QCOMPARE(app.Created(), player);
        QCOMPARE(bool(app.SettingsFile), settings);

        const MainMenu& menu = app.Menu;
        const QList<QAction*> needSettings{menu.ON1, menu.OFF1, menu.Shuffle1, menu.Editsettingsini1,
                                           menu.Help1};
        const QList<QAction*> needPlayer{menu.SelectSource1, menu.Play1,        menu.Pause1,
                                         menu.Stop1,         menu.Next1,        menu.Previous1,
                                         menu.Rewind1,       menu.FastForward1, menu.Bass1,
                                         menu.MPlayer1,      menu.LoadBass1,    menu.UnloadBass1};
        for (const QAction* action : needSettings)
            QVERIFY2(action->isEnabled() == settings, qPrintable(action->objectName()));
        // LoadBass1 and UnloadBass1 are hidden after start-up, so they are expected disabled even
        // when the player exists.
        for (const QAction* action : needPlayer) // a hidden entry counts as disabled
            QVERIFY2(action->isEnabled() == (player && action->isVisible()),
                     qPrintable(action->objectName()));
        // A statistics window plays through the player.
        QCOMPARE(menu.Statistics1->isEnabled(), player);
        QVERIFY(menu.Exit1->isEnabled());

        // Check marks of commands that cannot act are recorded here and compared after every
        // command has been triggered.
        QList<QAction*> unable;
        if (!settings)
            unable += needSettings;
        if (!player)
            unable += needPlayer;
        QList<bool> marks;
        for (const QAction* action : unable)
            marks.append(action->isChecked());

        // Disabled entries ignore triggers; the commands must hold even where an entry is
        // enabled again by other code, so all of them are.
        Q_EMIT app.TrayIcon1->Click();
        const QList<QAction*> commands = commandsOf(menu.PopupMenu1);
        QVERIFY(commands.contains(menu.Exit1) && commands.contains(menu.ON1) &&
                commands.contains(menu.Play1));
        for (QAction* action : commands) {
            // Re-enabling each entry makes trigger reach its handler, so even a disabled command's
            // code is exercised.
            action->setEnabled(true);
            // Exit is left out of the loop so every other command still runs; it is triggered
            // last, below.
            if (action != menu.Exit1)
                action->trigger();
        }
        Q_EMIT app.TrayIcon1->Click();
        menu.Exit1->trigger();
        // Exit only records the request; the test goes on inspecting the form.
        QVERIFY(app.ExitRequested());

        for (qsizetype i = 0; i < unable.size(); ++i)
            QVERIFY2(unable[i]->isChecked() == marks[i], qPrintable(unable[i]->objectName()));
        // With no settings file, no command may create settings.ini in either of the candidate
        // folders.
        if (!settings) {
            QVERIFY(!QFile::exists(folder.exe.filePath(QStringLiteral("settings.ini"))));
            QVERIFY(!QFile::exists(folder.perUserFolder() + QStringLiteral("settings.ini")));
        }
    }

    // "Exit" picked while a dialog of start-up is open, before the event loop runs: the dialog
    // closes, start-up goes no further, and the caller is told not to start the loop.
    void exitInAStartUpDialogEndsTheProgram_data() {
        QTest::addColumn<QString>("dialog");
        QTest::newRow("folder dialog") << QStringLiteral("Select folder:");
        QTest::newRow("database error") << QStringLiteral("Exception raised with message");
        QTest::newRow("version data error") << QStringLiteral("The version data of");
    }
    void exitInAStartUpDialogEndsTheProgram() {
        QFETCH(QString, dialog);
        // The guard resets the event loop however the test ends, including on a failed check.
        const auto restore = qScopeGuard(letLoopsRunAgain);
        ProgramFolder folder;
        // A broken stats.db leads start-up to the database error box.
        if (dialog.startsWith(QLatin1String("Exception")))
            WriteBytes(folder.exe.filePath(QStringLiteral("stats.db")), "not a database");
        // A removed executable leads start-up to the version data error box.
        if (dialog.startsWith(QLatin1String("The version")))
            QFile::remove(folder.exe.filePath(QStringLiteral("gip-music-player")));
        QTemporaryDir music;
        Run run;
        // Left alone, the folder dialog would answer with a folder and so start a scan.
        run.dialogs.folderAnswers = {music.path()};
        // Called with each dialog's text while it is open; a prefix match picks Exit through the
        // tray menu, found by object name.
        run.dialogs.whileOpen = [&dialog](const QString& what) {
            if (what.startsWith(dialog))
                exitEntryOfTheTrayMenu()->trigger();
        };
        run.start(folder);
        TAppForm& app = *run.form;
        QVERIFY(app.ExitRequested());
        // Exactly one dialog is closed by the Exit from outside.
        QCOMPARE(run.dialogs.endedFromOutside, 1);
        // The end hook is not called; the caller learns of the exit through ExitRequested instead.
        QVERIFY(!run.ended);
        QVERIFY(app.State.SourceDirectory.isEmpty());
        // Library may not exist yet; if it does, it must not be scanning.
        QVERIFY(!app.Library || !app.Library->Scanning());
        QVERIFY(!QFile::exists(app.DataFolder + QStringLiteral("settings.ini")));
        if (!dialog.startsWith(QLatin1String("Select"))) {
            // Nothing after the box was started.
            QVERIFY(!app.ControlForm && !app.Engine);
            QVERIFY(run.dialogs.folderTitles.isEmpty());
        }
    }

    void fatalWhenNoOutputOpens() {
        // Needs a sound setup whose output cannot open, so it runs only when the environment says
        // so.
        if (qEnvironmentVariableIsEmpty("GIP_EXPECT_NO_AUDIO"))
            QSKIP("runs on its own, with a sound driver that cannot start");
        ProgramFolder folder;
        Run run(folder);
        // Failing to open output ends the process through the hook, after a single error box.
        QVERIFY(run.ended);
        QCOMPARE(run.dialogs.texts(), QStringList{QStringLiteral("Can't initialize device!")});
        QCOMPARE(run.dialogs.messages.first().icon, Dialogs::Icon::Error);
        QVERIFY(!run.form->Created());
        QVERIFY(!run.form->ControlForm);
    }
};

// Runs every private slot in declaration order under a QApplication. Because the Q_OBJECT class is
// defined in this source file, the moc output has to be included here.
QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
