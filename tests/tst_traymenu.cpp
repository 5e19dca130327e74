// The tray icon and its menu on the real main window: the menu tree as a person sees it, the
// shortcuts pressed in the player's windows, and the menu's own commands handed to a
// recording desktop.
#include "GipBuildInfo.h"
#include "app/AppForm.h"
#include "app/ShellCommands.h"
#include "app/TrayIcon.h"
#include "platform/os/FileNames.h"
#include "support/FakeDialogs.h"
#include "support/RecordingShell.h"
#include "support/TestEnvironment.h"
#include "support/TestFolders.h"
#include "ui/Icons.h"
#include "ui/control/ControlForm.h"
#include "ui/lists/ListForm.h"

#include <QApplication>
#include <QMenu>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A fresh copy of the program, started with the settings given; no folder is chosen at start.
struct Player {
    // The program copy lives here. A settings.ini given to the constructor is written next to it.
    QTemporaryDir exe;
    QTemporaryDir userData;
    FakeDialogs dialogs;
    RecordingShell shell;
    // Declared last, so it is destroyed first, before the dialogs, shell and folders it was
    // handed.
    std::unique_ptr<TAppForm> app;

    // The settings bytes go under a [Settings] header with CRLF line ends. Empty settings write no
    // file at all, which gives the program's defaults.
    explicit Player(const QByteArray& settings = {}) {
        InstallProgramCopy(exe.path());
        if (!settings.isEmpty())
            WriteBytes(exe.filePath(QStringLiteral("settings.ini")), "[Settings]\r\n" + settings + "\r\n");
        // The environment hands over the fake dialogs and the recording shell. Messages then land
        // in dialogs.messages and desktop work in shell.calls, where tests read them.
        StartupEnvironment environment = TestStartupEnvironment(exe.path(), userData.path(), dialogs, &shell);
        app = std::make_unique<TAppForm>(environment);
    }

    // Looks the entry up by object name among all of the app's children. It returns null when no
    // entry has that name, which the shortcut test checks.
    QAction* entry(const QString& name) const { return app->findChild<QAction*>(name); }
    QString setting(const QString& key) const {
        // The "(none)" default tells a missing key apart from an empty value.
        return app->SettingsFile->ReadString(QStringLiteral("Settings"), key, QStringLiteral("(none)"));
    }
};

// The titles of the list windows open, shown ones only.
QStringList ListWindowTitles(const TAppForm& app) {
    QStringList titles;
    // findChildren also returns hidden windows, hence the visibility check. Two windows with the
    // same title are listed twice.
    for (const TListForm* form : app.findChildren<TListForm*>())
        if (form->isVisible())
            titles.append(form->windowTitle());
    return titles;
}

// PictureName returns the first name that matches. everyPictureIsItsOwn checks that no two names
// draw the same picture, so the order cannot change the result.
const QStringList PictureNames{QStringLiteral("folder48"),
                               QStringLiteral("control_start_blue"),
                               QStringLiteral("control_rewind_blue"),
                               QStringLiteral("control_play_blue"),
                               QStringLiteral("control_pause_blue"),
                               QStringLiteral("control_stop_blue"),
                               QStringLiteral("control_end_blue"),
                               QStringLiteral("control_fastforward_blue"),
                               QStringLiteral("help"),
                               QStringLiteral("feedback"),
                               QStringLiteral("about"),
                               QStringLiteral("exit")};

QImage Picture(const QIcon& icon) {
    // Icons are compared by their 16×16 rendering, since two QIcon objects cannot be compared by
    // what they show.
    return icon.pixmap(16, 16).toImage();
}

// Which named picture an icon shows: "" for none, "?" for one of no name.
QString PictureName(const QIcon& icon) {
    // A null icon gives "", so Outline adds no picture mark at all.
    if (icon.isNull())
        return {};
    for (const QString& name : PictureNames)
        if (Picture(icon) == Picture(NamedIcon(name)))
            return name;
    return QStringLiteral("?");
}

// The menu as text, one line per entry, submenus indented: caption, shortcut, picture and
// every state that differs from a plain entry. Menus are polished first, as showing does.
void Outline(QMenu* menu, const QString& indent, QStringList& lines) {
    menu->ensurePolished();
    for (QAction* action : menu->actions()) {
        // A separator prints as "----" whatever text it holds. Its shortcut, picture and states
        // are still added.
        QString line = indent + (action->isSeparator() ? QStringLiteral("----") : action->text());
        if (!action->shortcut().isEmpty())
            line += QStringLiteral(" [") + action->shortcut().toString() + QLatin1Char(']');
        if (const QString picture = PictureName(action->icon()); !picture.isEmpty())
            line += QStringLiteral(" <") + picture + QLatin1Char('>');
        if (action->isCheckable())
            line += action->isChecked() ? QStringLiteral(" checked") : QStringLiteral(" unchecked");
        // A hidden entry is disabled too, whatever it was set to.
        if (!action->isVisible())
            line += QStringLiteral(" hidden");
        else if (!action->isEnabled())
            line += QStringLiteral(" disabled");
        lines.append(line);
        // Recurses depth first with four more spaces, so each submenu's lines follow its own
        // entry.
        if (action->menu())
            Outline(action->menu(), indent + QStringLiteral("    "), lines);
    }
}

// Makes a window the active one, as a click on it would; there is no window manager.
void Activate(QWidget* window) {
    // The window must be active for window-scoped shortcuts to reach it.
    window->show();
    QApplication::setActiveWindow(window);
    QVERIFY(QTest::qWaitForWindowActive(window));
}

} // namespace

class TestTrayMenu : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void menuTreeAfterAFreshStart() {
        // No settings file, so every mark shows the program's defaults.
        Player player;
        QStringList lines;
        Outline(player.app->Menu.PopupMenu1, {}, lines);
        // By default the engine is Bass, its manual load and unload entries and the separator
        // above them are hidden, Shuffle is checked, and Update Notifications is checked but
        // disabled.
        const QStringList expected{
            "Select Directory... <folder48>",
            "----",
            "Visualizer [Ctrl+Alt+V] unchecked",
            "Current File",
            "    Copy Filename to Clipboard",
            "    Go to File Location",
            "    ----",
            "    Search in Google",
            "    Search Lyrics",
            "List",
            "    Playlist [Ctrl+P]",
            "    Play History [Ctrl+H]",
            "    Favorites [Ctrl+F]",
            "    Statistics [Ctrl+T]",
            "    ----",
            "    Error List",
            "Settings",
            "    Sound Engine",
            "        MPlayer unchecked",
            "        Bass (Recommended) checked",
            "        ---- hidden",
            "        Load Bass (Manual) hidden",
            "        Unload Bass (Manual) hidden",
            "    Play Notifications",
            "        ON unchecked",
            "        OFF checked",
            "    Channels",
            "        Stereo [Ctrl+S] checked",
            "        Left [Ctrl+L] unchecked",
            "        Right [Ctrl+R] unchecked",
            "    DSP Effects",
            "        3D Rotation [Ctrl+1] unchecked",
            "        Echo [Ctrl+2] unchecked",
            "        Flanger [Ctrl+3] unchecked",
            "    Play Devices...",
            "    Edit settings.ini",
            "----",
            "Previous <control_start_blue>",
            "Rewind <control_rewind_blue>",
            "Play <control_play_blue>",
            "Pause <control_pause_blue>",
            "Stop <control_stop_blue>",
            "Next <control_end_blue>",
            "Fast-Forward <control_fastforward_blue>",
            "Shuffle checked",
            "----",
            "Update Notifications checked disabled",
            "---- hidden",
            "Online Help <help>",
            "Send Feedback... <feedback>",
            "About... <about>",
            "----",
            "Exit <exit>",
        };
        QCOMPARE(lines, expected);
    }

    // One set of pictures: each name draws something, and no two names draw the same.
    void everyPictureIsItsOwn() {
        QList<QImage> seen;
        for (const QString& name : PictureNames) {
            // A null image means the name drew nothing. Each name's picture is compared against
            // all earlier ones.
            const QImage picture = Picture(NamedIcon(name));
            QVERIFY2(!picture.isNull(), qPrintable(name));
            QVERIFY2(!seen.contains(picture), qPrintable(name));
            seen.append(picture);
        }
    }

    // Each shortcut runs its entry once, in the control window and in any other window of the
    // player (a list window, say) while the control window is hidden.
    void shortcutsWorkInEveryWindow_data() {
        QTest::addColumn<QKeySequence>("keys");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("listWindow"); // the list window it opens, if any
        QTest::addColumn<bool>("inControlWindow");
        struct Row {
            const char* keys;
            const char* entry;
            const char* listWindow;
        };
        // The entry names are object names found through Player::entry. An empty listWindow means
        // the key must open no list window.
        const Row rows[] = {
            {"Ctrl+P", "Playlist1", "Source Files"},
            {"Ctrl+H", "PlayHistory1", "Play History"},
            {"Ctrl+F", "Favorites1", "Favorites"},
            {"Ctrl+T", "Statistics1", ""},
            {"Ctrl+Alt+V", "Visualizer1", ""},
            {"Ctrl+S", "Stereo1", ""},
            {"Ctrl+L", "Left1", ""},
            {"Ctrl+R", "Right1", ""},
            {"Ctrl+1", "Rotate1", ""},
            {"Ctrl+2", "Echo1", ""},
            {"Ctrl+3", "Flanger1", ""},
        };
        // Each of the 11 rows runs twice, once per window, for 22 rows in all.
        for (const Row& row : rows)
            for (const bool inControl : {true, false})
                QTest::addRow("%s in the %s", row.keys, inControl ? "control window" : "other window")
                    << QKeySequence(QString::fromLatin1(row.keys)) << QString::fromLatin1(row.entry)
                    << QString::fromLatin1(row.listWindow) << inControl;
    }
    void shortcutsWorkInEveryWindow() {
        QFETCH(QKeySequence, keys);
        QFETCH(QString, entry);
        QFETCH(QString, listWindow);
        QFETCH(bool, inControlWindow);
        Player player;
        TAppForm& app = *player.app;
        QWidget* window = app.ControlForm;
        if (!inControlWindow) {
            app.ControlForm->hide();
            // A new top-level window parented to the app counts as one of the player's windows and
            // is deleted with it.
            window = new QWidget(&app, Qt::Window);
        }
        Activate(window);
        QAction* action = player.entry(entry);
        QVERIFY(action);
        QSignalSpy triggered(action, &QAction::triggered);
        QSignalSpy opened(app.Commands, &ShellCommands::ListWindowWanted);

        // Sends only the first chord of the sequence, which is enough since every sequence here
        // has one.
        QTest::keyClick(window, keys[0].key(), keys[0].keyboardModifiers());
        // Exactly once, which rules out both a key that does nothing and one that runs its entry
        // twice.
        QCOMPARE(triggered.size(), 1);
        if (listWindow.isEmpty()) {
            QVERIFY(opened.isEmpty());
        } else {
            QCOMPARE(opened.size(), 1);
            // The first argument of the first emission is the title of the window asked for.
            QCOMPARE(opened.first().first().toString(), listWindow);
            // Only the window asked for is shown, and no other list window.
            QCOMPARE(ListWindowTitles(app), QStringList{listWindow});
        }
    }

    void errorListOpensItsWindow() {
        Player player;
        QSignalSpy opened(player.app->Commands, &ShellCommands::ListWindowWanted);
        // Triggered directly, as a menu click would be, with no shortcut involved.
        player.app->Menu.ErrorList1->trigger();
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.first().first().toString(), QStringLiteral("Error List"));
        // Each command opens a window of its own.
        player.app->Menu.ErrorList1->trigger();
        QCOMPARE(ListWindowTitles(*player.app), (QStringList{"Error List", "Error List"}));
    }

    // Only a left click on the icon brings the hidden control window back.
    void leftClickOnTheIconShowsTheControlWindow_data() {
        QTest::addColumn<QSystemTrayIcon::ActivationReason>("reason");
        QTest::addColumn<bool>("shown");
        QTest::newRow("left click") << QSystemTrayIcon::Trigger << true;
        QTest::newRow("double click") << QSystemTrayIcon::DoubleClick << false;
        QTest::newRow("middle click") << QSystemTrayIcon::MiddleClick << false;
        QTest::newRow("menu") << QSystemTrayIcon::Context << false;
    }
    void leftClickOnTheIconShowsTheControlWindow() {
        QFETCH(QSystemTrayIcon::ActivationReason, reason);
        QFETCH(bool, shown);
        Player player;
        TAppForm& app = *player.app;
        app.ControlForm->hide();
        // The QSystemTrayIcon sits inside TrayIcon1. Emitting activated stands for a click, since
        // tests have no tray to click.
        auto* icon = app.TrayIcon1->findChild<QSystemTrayIcon*>();
        QVERIFY(icon);
        Q_EMIT icon->activated(reason);
        QCOMPARE(app.ControlForm->isVisible(), shown);
    }

    void searchQueryEncoding_data() {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("query");
        // The query is the file name without its last extension, UTF-8 percent-encoded, with
        // spaces written as '+'.
        QTest::newRow("accent and spaces")
            << QStringLiteral("Café del Mar - Track.mp3") << QStringLiteral("Caf%C3%A9+del+Mar+-+Track");
        QTest::newRow("two dots") << QStringLiteral("a.b.mp3") << QStringLiteral("a.b");
        QTest::newRow("no dot") << QStringLiteral("Track 1") << QStringLiteral("Track+1");
        // A name that is only an extension leaves an empty query.
        QTest::newRow("only an extension") << QStringLiteral(".mp3") << QString();
        // These marks pass unescaped, and a dot inside the name is kept.
        QTest::newRow("kept marks") << QStringLiteral("!$'()*-.@_.ogg") << QStringLiteral("!$'()*-.@_");
        // '+' is escaped as %2B, so it cannot be read as a space, and '%' as %25.
        QTest::newRow("escaped marks")
            << QStringLiteral("~#&+=%,;:?[]\"<>`{}^|\\.wav")
            << QStringLiteral("%7E%23%26%2B%3D%25%2C%3B%3A%3F%5B%5D%22%3C%3E%60%7B%7D%5E%7C%5C");
        QTest::newRow("tab") << QStringLiteral("a\tb.mp3") << QStringLiteral("a%09b");
        QTest::newRow("three-byte letters")
            << QStringLiteral("日本.flac") << QStringLiteral("%E6%97%A5%E6%9C%AC");
        // Built from Latin-1 bytes, the name gives the same query as the UTF-8 "café" above: the
        // decoded character is encoded, not the raw byte.
        QTest::newRow("a name in Latin-1")
            << FileNameFromBytes("caf\xe9 x.mp3") << QStringLiteral("caf%C3%A9+x");
        // A character outside the basic plane is two UTF-16 units in a QString but becomes one
        // four-byte UTF-8 escape.
        QTest::newRow("beyond the basic plane")
            << QStringLiteral("\U0001F3B5 x.mp3") << QStringLiteral("%F0%9F%8E%B5+x");
    }
    void searchQueryEncoding() {
        QFETCH(QString, fileName);
        QFETCH(QString, query);
        QCOMPARE(SearchQueryOf(fileName), query);
    }

    // The "Current File" commands and "Online Help", run from their menu entries.
    void commandsHandTheirWorkToTheDesktop_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("currentFile");
        QTest::addColumn<QStringList>("calls");
        const QString cafe = QStringLiteral("/music/Café del Mar - Track.mp3");
        QTest::newRow("copy") << "CopyFilenametoClipboard1" << cafe
                              << QStringList{"clipboard " + cafe, "beep"};
        QTest::newRow("copy, a name in Latin-1")
            << "CopyFilenametoClipboard1" << FileNameFromBytes("/m/caf\xe9.mp3")
            << QStringList{QStringLiteral("clipboard /m/caf\u00e9.mp3"), "beep"};
        QTest::newRow("copy before any song")
            << "CopyFilenametoClipboard1" << QString() << QStringList{"clipboard ", "beep"};
        QTest::newRow("go to file") << "GotoFileLocation1" << cafe << QStringList{"show " + cafe};
        // Going to a file with no current file only beeps and opens nothing.
        QTest::newRow("go to before any song") << "GotoFileLocation1" << QString() << QStringList{"beep"};
        QTest::newRow("search") << "SearchinGoogle1" << cafe
                                << QStringList{
                                       "open https://www.google.com/search?q=Caf%C3%A9+del+Mar+-+Track"};
        QTest::newRow("search lyrics")
            << "SearchLyrics1" << cafe
            << QStringList{"open https://www.google.com/search?q=Caf%C3%A9+del+Mar+-+Track+lyrics"};
        QTest::newRow("search, two dots") << "SearchinGoogle1" << QStringLiteral("/m/a.b.mp3")
                                          << QStringList{"open https://www.google.com/search?q=a.b"};
        QTest::newRow("search, kept marks")
            << "SearchLyrics1" << QStringLiteral("/m/(It's) *Me*! @Home $_.mp3")
            << QStringList{"open https://www.google.com/search?q=(It's)+*Me*!+@Home+$_+lyrics"};
        QTest::newRow("online help") << "Help1" << cafe
                                     << QStringList{QStringLiteral("open http://" GIP_SERVER_HOST
                                                                   "/help/gip-music-player/")};
    }
    void commandsHandTheirWorkToTheDesktop() {
        QFETCH(QString, entry);
        QFETCH(QString, currentFile);
        QFETCH(QStringList, calls);
        Player player;
        // Sets the current file directly, without playing a song. The name is derived just as the
        // program would store it.
        player.app->State.CurrentFile = currentFile;
        player.app->State.CurrentFileName = FileNameOf(currentFile);
        player.entry(entry)->trigger();
        QCOMPARE(player.shell.calls, calls);
        // None of these commands shows a message, even with no current file.
        QVERIFY(player.dialogs.messages.isEmpty());
    }

    void editSettingsOpensTheFileOrSaysItIsMissing_data() {
        QTest::addColumn<QString>("settings"); // what stands at the settings file's place
        QTest::addColumn<bool>("opened");
        QTest::newRow("a file") << "file" << true;
        QTest::newRow("nothing") << "" << false;
        QTest::newRow("a folder") << "folder" << false;
    }
    void editSettingsOpensTheFileOrSaysItIsMissing() {
        QFETCH(QString, settings);
        QFETCH(bool, opened);
        Player player;
        const QString path = player.app->DataFolder + QStringLiteral("settings.ini");
        if (settings == QLatin1String("file"))
            WriteBytes(path, "[Settings]\r\n");
        // A folder at the file's place counts as missing, just as no file does.
        if (settings == QLatin1String("folder"))
            QDir().mkdir(path);
        player.app->Menu.Editsettingsini1->trigger();
        if (opened) {
            // Exactly one desktop call, carrying the full path.
            QCOMPARE(player.shell.calls, QStringList{"document " + path});
            QVERIFY(player.dialogs.messages.isEmpty());
        } else {
            QVERIFY(player.shell.calls.isEmpty());
            QCOMPARE(player.dialogs.messages.size(), 1);
            QCOMPARE(player.dialogs.messages.first().text, QStringLiteral("File not found!"));
            QCOMPARE(player.dialogs.messages.first().caption, QStringLiteral("Warning"));
            QCOMPARE(player.dialogs.messages.first().icon, Dialogs::Icon::Warning);
        }
    }

    // "ON", "OFF" and "Shuffle" set their marks and write them, also when picked while
    // already checked: the entries are no radio group, their handlers decide.
    void switchesMarkAndWrite_data() {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("on");
        QTest::addColumn<bool>("shuffle");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("written");
        // on and shuffle are the marks expected afterwards, and written is what the key must then
        // read. With no settings, Shuffle starts on and notifications start off.
        QTest::newRow("ON") << QByteArray() << "ON1" << true << true << "PlayNotifications"
                            << "ON";
        // Picking ON while already on still writes ON.
        QTest::newRow("ON again") << QByteArray("PlayNotifications=ON") << "ON1" << true << true
                                  << "PlayNotifications"
                                  << "ON";
        QTest::newRow("OFF") << QByteArray("PlayNotifications=ON") << "OFF1" << false << true
                             << "PlayNotifications"
                             << "OFF";
        QTest::newRow("OFF again") << QByteArray() << "OFF1" << false << true << "PlayNotifications"
                                   << "OFF";
        // Shuffle toggles: from the default on it writes OFF, and from Shuffle=OFF it writes ON.
        QTest::newRow("shuffle off") << QByteArray() << "Shuffle1" << false << false << "Shuffle"
                                     << "OFF";
        QTest::newRow("shuffle on") << QByteArray("Shuffle=OFF") << "Shuffle1" << false << true << "Shuffle"
                                    << "ON";
    }
    void switchesMarkAndWrite() {
        QFETCH(QByteArray, settings);
        QFETCH(QString, entry);
        QFETCH(bool, on);
        QFETCH(bool, shuffle);
        QFETCH(QString, key);
        QFETCH(QString, written);
        Player player(settings);
        const MainMenu& menu = player.app->Menu;
        player.entry(entry)->trigger();
        // ON1 and OFF1 always show opposite marks.
        QCOMPARE(menu.ON1->isChecked(), on);
        QCOMPARE(menu.OFF1->isChecked(), !on);
        QCOMPARE(menu.Shuffle1->isChecked(), shuffle);
        // Read back from the settings file, so the change must have been written and not only
        // marked.
        QCOMPARE(player.setting(key), written);
    }
};

// Needs a full QApplication, since the tests build and show widgets.
QTEST_MAIN(TestTrayMenu)
#include "tst_traymenu.moc"
