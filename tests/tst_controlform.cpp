// The control window: its controls, the volume bar over the output volume, keys and wheel on
// both bars, drops of files and folders, and its menus. The first group drives the window
// alone, with actions that record what they were asked to run; the second the whole player.
#include "app/AppForm.h"
#include "app/TrayIcon.h"
#include "platform/audio/Bass.h"
#include "platform/ini/IniFile.h"
#include "platform/os/FileNames.h"
#include "playback/BassEngine.h"
#include "support/AudioTestKit.h"
#include "support/FakeDialogs.h"
#include "support/TestEnvironment.h"
#include "support/TestFolders.h"
#include "ui/control/ControlForm.h"
#include "ui/devices/FormDevices.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QSlider>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QtTest/qtestspontaneevent.h>

namespace {

// The control window with recording stand-ins for the main window's commands.
struct Control {
    QAction Play1, Pause1, Stop1, Rewind1, FastForward1, Next1, Previous1, SelectSource1;
    QAction Stereo1, Left1, Right1;
    QMenu PopupMenu1;
    QStringList fired;    // the commands run, in order
    bool trayHost = true; // a notification area shows the tray icon
    TControlForm form{{&Play1, &Pause1, &Stop1, &Rewind1, &FastForward1, &Next1, &Previous1, &SelectSource1,
                       &Stereo1, &Left1, &Right1, &PopupMenu1, [this] { return trayHost; }}};
    QSignalSpy seeks{&form, &TControlForm::TrackBar1Change};

    // polling: the volume poll keeps running as the window starts it.
    explicit Control(bool polling = false) {
        const std::pair<QAction*, const char*> names[] = {{&Play1, "Play1"},
                                                          {&Pause1, "Pause1"},
                                                          {&Stop1, "Stop1"},
                                                          {&Rewind1, "Rewind1"},
                                                          {&FastForward1, "FastForward1"},
                                                          {&Next1, "Next1"},
                                                          {&Previous1, "Previous1"},
                                                          {&SelectSource1, "SelectSource1"}};
        for (const auto& [action, name] : names) {
            action->setObjectName(QLatin1String(name));
            QObject::connect(action, &QAction::triggered,
                             [this, action] { fired.append(action->objectName()); });
        }
        QObject::connect(&form, &TControlForm::ButtonFavClick,
                         [this] { fired.append(QStringLiteral("Fav")); });
        for (QAction* mark : {&Stereo1, &Left1, &Right1})
            mark->setCheckable(true);
        Route(QStringLiteral("Stereo"));
        // Most tests run the poll themselves, so that it moves nothing behind their backs.
        if (!polling)
            form.Timer1->stop();
        SetLevelSilently(0);
        GipAudio_SetOutputVolume(0);
    }

    void Route(const QString& word) {
        Stereo1.setChecked(word == QLatin1String("Stereo"));
        Left1.setChecked(word == QLatin1String("Left"));
        Right1.setChecked(word == QLatin1String("Right"));
    }
    void SetLevelSilently(int level) {
        const QSignalBlocker quiet(form.TrackBar2);
        form.TrackBar2->setValue(level);
    }
    bool ShowActive() {
        form.show();
        QApplication::setActiveWindow(&form);
        return QTest::qWaitForWindowActive(&form);
    }
    QSlider* Bar(const QString& name) const { return form.findChild<QSlider*>(name); }
};

// A wheel turned over a widget, as the window system hands it to the application.
void TurnWheel(QWidget* over, int angleDelta) {
    const QPoint at = over->rect().center();
    QWheelEvent wheel(at, over->mapToGlobal(at), QPoint(), QPoint(0, angleDelta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    QApplication::instance()->notify(over, &wheel);
}

// What a file manager hands over when items are dragged from it: a text/uri-list.
QByteArray UriList(const QStringList& paths) {
    QByteArray list = "# dragged from a file manager\r\n";
    for (const QString& path : paths)
        list += QUrl::fromLocalFile(path).toEncoded() + "\r\n";
    return list;
}

// Drags the data over the widget and drops it there; the result is the drop's action, or
// IgnoreAction when the widget refused the drag.
Qt::DropAction Drop(QWidget* target, const QByteArray& uriList,
                    Qt::DropActions possible = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction,
                    Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QMimeData data;
    data.setData(QStringLiteral("text/uri-list"), uriList);
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, possible, &data, Qt::LeftButton, modifiers);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted())
        return Qt::IgnoreAction;
    QDropEvent drop(at, possible, &data, Qt::LeftButton, modifiers);
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
}

// The whole player, installed in a folder of its own, with a music tree of long songs.
struct Player {
    QTemporaryDir exe;
    QTemporaryDir userData;
    QTemporaryDir music;
    FakeDialogs dialogs;
    std::unique_ptr<TAppForm> app;

    Player() { InstallProgramCopy(exe.path()); }
    QString Song(const QString& relative, double seconds = 20) const {
        const QString path = music.filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        WriteToneWav(path, seconds);
        return path;
    }
    // Started without a source folder: the folder dialog is cancelled and nothing plays. The
    // toolkit tells whether a notification area shows the tray icon unless trayHost does.
    TAppForm& Start(std::function<bool()> trayHost = {}) {
        StartupEnvironment environment = TestStartupEnvironment(exe.path(), userData.path(), dialogs);
        environment.trayHostAvailable = std::move(trayHost);
        app = std::make_unique<TAppForm>(environment);
        return *app;
    }
    bool WaitForHistory(int entries) {
        return QTest::qWaitFor([&] { return app->State.PlayHistoryList.size() >= entries; }, 15000);
    }
    // The stored setting as a fresh reader finds it on disk.
    QString Stored(const char* key) const {
        return IniFile(app->DataFolder + QStringLiteral("settings.ini"))
            .ReadString(QStringLiteral("Settings"), QLatin1String(key), QStringLiteral("<none>"));
    }
};

} // namespace

class TestControlForm : public QObject {
    Q_OBJECT

    DWORD startVolume_ = 0;

private Q_SLOTS:
    void initTestCase() {
        QApplication::setQuitOnLastWindowClosed(false); // as the program has it
        startVolume_ = GipAudio_GetOutputVolume();
    }
    void cleanup() { GipAudio_SetOutputVolume(startVolume_); }

    // ---- The window alone ----

    void buttonsCarryCaptionsAccessKeysAndIcons_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("accessKey");
        QTest::addColumn<QString>("runs");
        QTest::newRow("Play") << "Button1"
                              << "&Play" << int(Qt::Key_P) << "Play1";
        QTest::newRow("Pause") << "Button2"
                               << "Pa&use" << int(Qt::Key_U) << "Pause1";
        QTest::newRow("Stop") << "Button3"
                              << "&Stop" << int(Qt::Key_S) << "Stop1";
        QTest::newRow("Rewind") << "Button4"
                                << "&Rewind" << int(Qt::Key_R) << "Rewind1";
        QTest::newRow("Forward") << "Button5"
                                 << "F&orward" << int(Qt::Key_O) << "FastForward1";
        QTest::newRow("Next") << "Button6"
                              << "&Next >" << int(Qt::Key_N) << "Next1";
        QTest::newRow("Favorites") << "ButtonFav"
                                   << "Add to &Favorites" << int(Qt::Key_F) << "Fav";
        QTest::newRow("Select") << "ButtonSel"
                                << "S&elect Directory..." << int(Qt::Key_E) << "SelectSource1";
    }
    void buttonsCarryCaptionsAccessKeysAndIcons() {
        QFETCH(QString, button);
        QFETCH(QString, caption);
        QFETCH(int, accessKey);
        QFETCH(QString, runs);
        Control c;
        auto* b = c.form.findChild<QPushButton*>(button);
        QVERIFY(b);
        QCOMPARE(b->text(), caption);
        QVERIFY(!b->icon().isNull());
        QVERIFY(c.ShowActive());
        QTest::keyClick(&c.form, Qt::Key(accessKey), Qt::AltModifier);
        QTRY_COMPARE(c.fired, QStringList{runs}); // an access key presses the button visibly first
    }

    void tabGoesThroughTheBarsThenTheButtons() {
        Control c;
        QVERIFY(c.ShowActive());
        c.form.TrackBar2->setFocus();
        QStringList order{QApplication::focusWidget()->objectName()};
        for (int i = 0; i < 10; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            order.append(QApplication::focusWidget()->objectName());
        }
        QCOMPARE(order, (QStringList{"TrackBar2", "TrackBar1", "Button1", "Button2", "Button3", "Button4",
                                     "Button5", "Button6", "ButtonFav", "ButtonSel", "TrackBar2"}));
    }

    // Sizes at the design's 96 dots per inch, and at 144 where the platform reports it
    // without scaling the window itself (a run of its own sets that up).
    void sizedForTheScreen() {
        Control c;
        const qreal dpi = c.form.screen()->logicalDotsPerInch();
        QSize size;
        QRect sel;
        if (qFuzzyCompare(dpi, 96.0)) {
            size = QSize(336, 124);
            sel = QRect(171, 90, 156, 25);
        } else if (qFuzzyCompare(dpi, 144.0)) {
            size = QSize(505, 187);
            sel = QRect(257, 135, 234, 38);
        } else {
            QSKIP("no expectation for this screen");
        }
        QCOMPARE(c.form.size(), size);
        QCOMPARE(c.form.ButtonSel->geometry(), sel);
        QCOMPARE(c.form.TrackBar1->geometry().right(), size.width() - 1); // the rest of the strip
        QVERIFY(c.ShowActive());
        const QRect work = c.form.screen()->availableGeometry();
        c.form.PlaceAtWorkAreaCorner();
        const int gap = qFuzzyCompare(dpi, 96.0) ? 4 : 6;
        QCOMPARE(c.form.frameGeometry().bottomRight() + QPoint(1, 1),
                 QPoint(work.width() - gap, work.height() - gap));
    }

    // The output volume as the poll finds it, the level the bar then shows, and what the
    // bar's change writes back (nothing when the level did not change).
    void volumeBarFollowsTheOutput_data() {
        QTest::addColumn<QString>("routing");
        QTest::addColumn<int>("startLevel");
        QTest::addColumn<uint>("device");
        QTest::addColumn<int>("level");
        QTest::addColumn<uint>("written");
        const auto both = [](uint v) { return v << 16 | v; };
        QTest::newRow("full volume shows 8, writes 65528")
            << "Stereo" << 0 << both(65535) << 8 << both(65528);
        QTest::newRow("the same level writes nothing") << "Stereo" << 8 << both(65535) << 8 << both(65535);
        QTest::newRow("one step") << "Stereo" << 0 << both(8191) << 1 << both(8191);
        QTest::newRow("below one step is silence") << "Stereo" << 3 << both(8190) << 0 << 0u;
        QTest::newRow("snapped to the level below") << "Stereo" << 0 << both(30000) << 3 << both(24573);
        QTest::newRow("stereo reads the left side")
            << "Stereo" << 0 << (8191u << 16 | 40955u) << 5 << both(40955);
        QTest::newRow("left reads the left side") << "Left" << 0 << (65535u << 16 | 16382u) << 2 << 16382u;
        QTest::newRow("right reads the right side")
            << "Right" << 0 << (16382u << 16 | 65535u) << 2 << (16382u << 16);
    }
    void volumeBarFollowsTheOutput() {
        QFETCH(QString, routing);
        QFETCH(int, startLevel);
        QFETCH(uint, device);
        QFETCH(int, level);
        QFETCH(uint, written);
        Control c;
        c.Route(routing);
        c.SetLevelSilently(startLevel);
        GipAudio_SetOutputVolume(device);
        c.form.Timer1Timer();
        QCOMPARE(c.form.TrackBar2->value(), level);
        QCOMPARE(GipAudio_GetOutputVolume(), written);
    }

    // A level set under each channel mark, then the same level written again after the marks
    // changed, as the channel commands do.
    void volumeWriteFollowsTheChannelMarks_data() {
        QTest::addColumn<QString>("routing");
        QTest::addColumn<uint>("written");
        const uint v = 5 * 8191;
        QTest::newRow("Stereo") << "Stereo" << (v << 16 | v);
        QTest::newRow("Left") << "Left" << v;
        QTest::newRow("Right") << "Right" << (v << 16);
    }
    void volumeWriteFollowsTheChannelMarks() {
        QFETCH(QString, routing);
        QFETCH(uint, written);
        Control c;
        c.Route(routing);
        c.form.TrackBar2->setValue(5);
        QCOMPARE(GipAudio_GetOutputVolume(), written);

        Control other;
        other.SetLevelSilently(5);
        other.form.TrackBar2Change(); // under "Stereo"
        other.Route(routing);
        other.form.TrackBar2Change();
        QCOMPARE(GipAudio_GetOutputVolume(), written);
    }

    void pollRunsEvery100msWhileHidden() {
        Control c(true);
        QVERIFY(c.form.Timer1->isActive());
        QVERIFY(!c.form.isVisible());
        QCOMPARE(c.form.Timer1->interval(), 100);
        GipAudio_SetOutputVolume(0x7FFF7FFF);
        QTRY_COMPARE_WITH_TIMEOUT(c.form.TrackBar2->value(), 4, 1000);
        QCOMPARE(GipAudio_GetOutputVolume(), 32764u << 16 | 32764u);
    }

    // Arrows never move the position bar: they run Rewind and Fast-Forward. On the volume
    // bar they move one level, within 0..8.
    void arrowKeysOnTheBars_data() {
        QTest::addColumn<QString>("bar");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QStringList>("runs");
        const QStringList ff{"FastForward1"}, rew{"Rewind1"}, none;
        QTest::newRow("position Right") << "TrackBar1" << int(Qt::Key_Right) << 25 << 25 << ff;
        QTest::newRow("position Up") << "TrackBar1" << int(Qt::Key_Up) << 25 << 25 << ff;
        QTest::newRow("position Left") << "TrackBar1" << int(Qt::Key_Left) << 25 << 25 << rew;
        QTest::newRow("position Down") << "TrackBar1" << int(Qt::Key_Down) << 25 << 25 << rew;
        QTest::newRow("volume Right") << "TrackBar2" << int(Qt::Key_Right) << 4 << 5 << none;
        QTest::newRow("volume Up") << "TrackBar2" << int(Qt::Key_Up) << 4 << 5 << none;
        QTest::newRow("volume Left") << "TrackBar2" << int(Qt::Key_Left) << 4 << 3 << none;
        QTest::newRow("volume Down") << "TrackBar2" << int(Qt::Key_Down) << 4 << 3 << none;
        QTest::newRow("volume Up at the top") << "TrackBar2" << int(Qt::Key_Up) << 8 << 8 << none;
        QTest::newRow("volume Down at the bottom") << "TrackBar2" << int(Qt::Key_Down) << 0 << 0 << none;
    }
    void arrowKeysOnTheBars() {
        QFETCH(QString, bar);
        QFETCH(int, key);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QStringList, runs);
        Control c;
        c.form.SetTrackBarSilently(0, 50, 25);
        c.SetLevelSilently(bar == QLatin1String("TrackBar2") ? from : 4);
        QVERIFY(c.ShowActive());
        QSlider* slider = c.Bar(bar);
        slider->setFocus();
        QTest::keyClick(slider, Qt::Key(key));
        QCOMPARE(slider->value(), to);
        QCOMPARE(c.fired, runs);
        QCOMPARE(c.seeks.size(), 0);
        QCOMPARE(GipAudio_GetOutputVolume(), from == to ? 0u : uint(to * 8191) << 16 | uint(to * 8191));
    }

    // The other keys keep the bars' own moves, which seek and write like the user's.
    void pageAndEndKeysMoveTheBars_data() {
        QTest::addColumn<QString>("bar");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("to");
        QTest::newRow("position Page Up") << "TrackBar1" << int(Qt::Key_PageUp) << 27;
        QTest::newRow("position Page Down") << "TrackBar1" << int(Qt::Key_PageDown) << 23;
        QTest::newRow("position Home") << "TrackBar1" << int(Qt::Key_Home) << 0;
        QTest::newRow("position End") << "TrackBar1" << int(Qt::Key_End) << 50;
        QTest::newRow("volume Page Up") << "TrackBar2" << int(Qt::Key_PageUp) << 6;
        QTest::newRow("volume Page Down") << "TrackBar2" << int(Qt::Key_PageDown) << 2;
        QTest::newRow("volume Home") << "TrackBar2" << int(Qt::Key_Home) << 0;
        QTest::newRow("volume End") << "TrackBar2" << int(Qt::Key_End) << 8;
    }
    void pageAndEndKeysMoveTheBars() {
        QFETCH(QString, bar);
        QFETCH(int, key);
        QFETCH(int, to);
        Control c;
        c.form.SetTrackBarSilently(0, 50, 25);
        c.SetLevelSilently(4);
        QVERIFY(c.ShowActive());
        QSlider* slider = c.Bar(bar);
        slider->setFocus();
        QTest::keyClick(slider, Qt::Key(key));
        QCOMPARE(slider->value(), to);
        QVERIFY(c.fired.isEmpty());
        if (bar == QLatin1String("TrackBar1")) {
            QCOMPARE(c.seeks.size(), 1);
            QCOMPARE(c.seeks.first().first().toInt(), to);
        } else {
            QCOMPARE(c.seeks.size(), 0);
            QCOMPARE(GipAudio_GetOutputVolume(), uint(to * 8191) << 16 | uint(to * 8191));
        }
    }

    // The wheel acts on the bar that has the keyboard focus, wherever the cursor is; a bar
    // without the focus does not move under it.
    void wheelActsOnTheFocusedBar_data() {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<QString>("over");
        QTest::addColumn<QList<int>>("deltas");
        QTest::addColumn<int>("volume");
        QTest::addColumn<QStringList>("runs");
        const QList<int> up{120}, down{-120};
        QTest::newRow("position up") << "TrackBar1"
                                     << "TrackBar1" << up << 4 << QStringList{"FastForward1"};
        QTest::newRow("position down") << "TrackBar1"
                                       << "TrackBar1" << down << 4 << QStringList{"Rewind1"};
        QTest::newRow("position, two notches at once")
            << "TrackBar1"
            << "TrackBar1" << QList<int>{240} << 4 << QStringList{"FastForward1", "FastForward1"};
        QTest::newRow("position, a touchpad's small steps")
            << "TrackBar1"
            << "TrackBar1" << QList<int>{-40, -40, -40, -40} << 4 << QStringList{"Rewind1"};
        QTest::newRow("volume up") << "TrackBar2"
                                   << "TrackBar2" << up << 5 << QStringList{};
        QTest::newRow("volume down") << "TrackBar2"
                                     << "TrackBar2" << down << 3 << QStringList{};
        QTest::newRow("volume, cursor over a button") << "TrackBar2"
                                                      << "Button3" << up << 5 << QStringList{};
        QTest::newRow("volume, cursor over the other bar") << "TrackBar2"
                                                           << "TrackBar1" << down << 3 << QStringList{};
        QTest::newRow("position, cursor over the volume bar")
            << "TrackBar1"
            << "TrackBar2" << up << 4 << QStringList{"FastForward1"};
        QTest::newRow("a button focused, cursor over the position bar")
            << "Button1"
            << "TrackBar1" << up << 4 << QStringList{};
        QTest::newRow("a button focused, cursor over the volume bar")
            << "Button1"
            << "TrackBar2" << down << 4 << QStringList{};
    }
    void wheelActsOnTheFocusedBar() {
        QFETCH(QString, focus);
        QFETCH(QString, over);
        QFETCH(QList<int>, deltas);
        QFETCH(int, volume);
        QFETCH(QStringList, runs);
        Control c;
        c.form.SetTrackBarSilently(0, 50, 25);
        c.SetLevelSilently(4);
        QVERIFY(c.ShowActive());
        c.form.findChild<QWidget*>(focus)->setFocus();
        for (const int delta : deltas)
            TurnWheel(c.form.findChild<QWidget*>(over), delta);
        QCOMPARE(c.form.TrackBar2->value(), volume);
        QCOMPARE(c.form.TrackBar1->value(), 25);
        QCOMPARE(c.seeks.size(), 0);
        QCOMPARE(c.fired, runs);
    }

    // A right press on the window's own surface opens the tray menu; on a control, or with
    // another button, it does not. Without a notification area the window is the way into the
    // player: a right press on a control opens the tray menu too.
    void rightPressOnTheSurfaceOpensTheTrayMenu_data() {
        QTest::addColumn<bool>("trayHost");
        QTest::addColumn<QString>("on");
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("opens");
        QTest::newRow("surface, right") << true << "ControlForm" << int(Qt::RightButton) << true;
        QTest::newRow("surface, left") << true << "ControlForm" << int(Qt::LeftButton) << false;
        QTest::newRow("a button, right") << true << "Button2" << int(Qt::RightButton) << false;
        QTest::newRow("the volume bar, right") << true << "TrackBar2" << int(Qt::RightButton) << false;
        QTest::newRow("no tray: surface, right") << false << "ControlForm" << int(Qt::RightButton) << true;
        QTest::newRow("no tray: surface, left") << false << "ControlForm" << int(Qt::LeftButton) << false;
        QTest::newRow("no tray: a button, right") << false << "Button2" << int(Qt::RightButton) << true;
        QTest::newRow("no tray: the volume bar, right")
            << false << "TrackBar2" << int(Qt::RightButton) << true;
        QTest::newRow("no tray: a button, left") << false << "Button2" << int(Qt::LeftButton) << false;
    }
    void rightPressOnTheSurfaceOpensTheTrayMenu() {
        QFETCH(bool, trayHost);
        QFETCH(QString, on);
        QFETCH(int, button);
        QFETCH(bool, opens);
        Control c;
        c.trayHost = trayHost;
        QVERIFY(c.ShowActive());
        QWidget* target = on == c.form.objectName() ? &c.form : c.form.findChild<QWidget*>(on);
        // Between Play and Pause, or the middle of a control.
        const QPoint at = target == &c.form ? QPoint(c.form.Button1->geometry().right() + 3, 40)
                                            : QPoint(target->width() - 2, target->height() / 2);
        QTest::mousePress(target, Qt::MouseButton(button), {}, at);
        // The window system follows a right press with a request for a menu.
        if (button == Qt::RightButton) {
            QContextMenuEvent request(QContextMenuEvent::Mouse, at, target->mapToGlobal(at));
            QApplication::sendEvent(target, &request);
        }
        QCOMPARE(QApplication::activePopupWidget() == &c.PopupMenu1, opens);
        if (opens)
            QCOMPARE(c.PopupMenu1.pos(), target->mapToGlobal(at));
        c.PopupMenu1.close();
    }

    // The close box hides the window, which the tray icon brings back; without a notification
    // area it sends the window down to the task bar instead.
    void closeBoxFollowsTheTrayHost_data() {
        QTest::addColumn<bool>("trayHost");
        QTest::newRow("tray host") << true;
        QTest::newRow("no tray host") << false;
    }
    void closeBoxFollowsTheTrayHost() {
        QFETCH(bool, trayHost);
        Control c;
        c.trayHost = trayHost;
        QVERIFY(c.ShowActive());
        QCOMPARE(c.form.close(), trayHost);
        QCOMPARE(c.form.isVisible(), !trayHost);
        QCOMPARE(c.form.isMinimized(), !trayHost);
    }

    void nextButtonOffersPrevious() {
        Control c;
        QVERIFY(c.ShowActive());
        const QPoint at = c.form.Button6->rect().center();
        QContextMenuEvent request(QContextMenuEvent::Mouse, at, c.form.Button6->mapToGlobal(at));
        QApplication::sendEvent(c.form.Button6, &request);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu && menu != &c.PopupMenu1);
        QCOMPARE(menu->actions().size(), 1);
        QAction* previous = menu->actions().first();
        QCOMPARE(previous->text(), QStringLiteral("< Previous"));
        QVERIFY(!previous->icon().isNull());
        previous->trigger();
        menu->close();
        QCOMPARE(c.fired, QStringList{"Previous1"});
    }

    // The paint area, which covers the window while a visualizer draws, offers the tray menu.
    void paintAreaOffersTheTrayMenu() {
        Control c;
        QVERIFY(c.ShowActive());
        c.form.PaintFrame->show(); // as a visualizer shows it
        const QPoint at(20, 20);
        QContextMenuEvent request(QContextMenuEvent::Mouse, at, c.form.PaintFrame->mapToGlobal(at));
        QApplication::sendEvent(c.form.PaintFrame, &request);
        QCOMPARE(QApplication::activePopupWidget(), &c.PopupMenu1);
        c.PopupMenu1.close();
    }

    // Each local item is handed on whole, in order, once the drop has ended; the drop is
    // taken as a copy, never as a move that would make the file manager delete the files.
    void dropsHandOnLocalItemsAsCopies_data() {
        QTest::addColumn<QByteArray>("uriList");
        QTest::addColumn<int>("possible");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("action");
        QTest::addColumn<QStringList>("items");
        const QString longName = QStringLiteral("/m/") + QString(120, u'a') + QLatin1Char('/') +
                                 QString(120, u'b') + QLatin1Char('/') + QString(60, u'c') + ".mp3";
        const int all = int(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction);
        QTest::newRow("two files") << UriList({"/m/Caf\u00e9 del Mar.mp3", "/m/b.ogg"}) << all << 0
                                   << int(Qt::CopyAction)
                                   << QStringList{"/m/Caf\u00e9 del Mar.mp3", "/m/b.ogg"};
        QTest::newRow("a folder") << UriList({"/m/x"}) << all << 0 << int(Qt::CopyAction)
                                  << QStringList{"/m/x"};
        QTest::newRow("over 255 characters")
            << UriList({longName}) << all << 0 << int(Qt::CopyAction) << QStringList{longName};
        // A file manager sends a name that is not UTF-8 percent-encoded byte for byte.
        QTest::newRow("a name in Latin-1")
            << QByteArray("file:///m/caf%E9.flac\r\n") << all << 0 << int(Qt::CopyAction)
            << QStringList{FileNameFromBytes("/m/caf\xe9.flac")};
        QTest::newRow("another machine's file")
            << QByteArray("file://elsewhere/m/a.mp3\r\nfile://localhost/m/b.mp3\r\n") << all << 0
            << int(Qt::CopyAction) << QStringList{"/m/b.mp3"};
        QTest::newRow("a NUL in the name") << QByteArray("file:///m/a%00.mp3\r\nfile:///m/c.mp3\r\n") << all
                                           << 0 << int(Qt::CopyAction) << QStringList{"/m/c.mp3"};
        QTest::newRow("a move asked for") << UriList({"/m/a.mp3"}) << all << int(Qt::ShiftModifier)
                                          << int(Qt::CopyAction) << QStringList{"/m/a.mp3"};
        QTest::newRow("only a link offered") << UriList({"/m/a.mp3"}) << int(Qt::LinkAction) << 0
                                             << int(Qt::LinkAction) << QStringList{"/m/a.mp3"};
        QTest::newRow("only a move offered")
            << UriList({"/m/a.mp3"}) << int(Qt::MoveAction) << 0 << int(Qt::IgnoreAction) << QStringList{};
        QTest::newRow("web addresses") << QByteArray("https://example.org/a.mp3\r\n") << all << 0
                                       << int(Qt::IgnoreAction) << QStringList{};
        QTest::newRow("web and local") << QByteArray("https://example.org/a.mp3\r\n") + UriList({"/m/a.mp3"})
                                       << all << 0 << int(Qt::CopyAction) << QStringList{"/m/a.mp3"};
    }
    void dropsHandOnLocalItemsAsCopies() {
        QFETCH(QByteArray, uriList);
        QFETCH(int, possible);
        QFETCH(int, modifiers);
        QFETCH(int, action);
        QFETCH(QStringList, items);
        Control c;
        QSignalSpy dropped(&c.form, &TControlForm::FileDropped);
        QCOMPARE(int(Drop(&c.form, uriList, Qt::DropActions(possible), Qt::KeyboardModifiers(modifiers))),
                 action);
        QCOMPARE(dropped.size(), 0); // not while the file manager waits for the drop to end
        QCoreApplication::processEvents();
        QStringList got;
        for (const QList<QVariant>& signal : dropped)
            got.append(signal.first().toString());
        QCOMPARE(got, items);
    }

    // ---- The whole player ----

    // Each dropped item becomes the source and is stored at once; a dropped file plays first
    // when its folder's scan ends, a folder's scan ends in the automatic choice, and of
    // several items the last one wins.
    void dropsSetTheSourceAndPlayTheFileFirst_data() {
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("played");
        QTest::addColumn<bool>("automatic");
        const QString deep = QString(100, u'd') + QLatin1Char('/') + QString(100, u'e');
        QTest::newRow("a file") << QStringList{"b/Two Caf\u00e9.wav"} << "b"
                                << "b/Two Caf\u00e9.wav" << false;
        QTest::newRow("a folder") << QStringList{"a"} << "a"
                                  << "a/one.wav" << true;
        QTest::newRow("several items") << QStringList{"a/one.wav", "b/Two Caf\u00e9.wav"} << "b"
                                       << "b/Two Caf\u00e9.wav" << false;
        QTest::newRow("a path over 255 characters")
            << QStringList{deep + "/long.wav"} << deep << deep + "/long.wav" << false;
    }
    void dropsSetTheSourceAndPlayTheFileFirst() {
        QFETCH(QStringList, items);
        QFETCH(QString, source);
        QFETCH(QString, played);
        QFETCH(bool, automatic);
        Player player;
        player.Song(QStringLiteral("a/one.wav"));
        player.Song(QStringLiteral("b/Two Caf\u00e9.wav"));
        player.Song(QStringLiteral("b/three.wav"));
        player.Song(QString(100, u'd') + QLatin1Char('/') + QString(100, u'e') + QStringLiteral("/long.wav"));
        TAppForm& app = player.Start();
        QVERIFY(app.State.MusicList.isEmpty());
        const QString hint = app.ControlForm->ButtonSel->toolTip();

        QStringList paths;
        for (const QString& item : items)
            paths.append(player.music.filePath(item));
        QCOMPARE(Drop(app.ControlForm, UriList(paths)), Qt::CopyAction);
        QVERIFY(player.WaitForHistory(1));
        QCOMPARE(app.State.PlayHistoryList.first(), player.music.filePath(played));
        QCOMPARE(app.ControlForm->windowTitle(), QFileInfo(played).fileName());
        QCOMPARE(player.Stored("SourceDirectory"), player.music.filePath(source));
        QCOMPARE(app.State.BrowseFolder, player.music.filePath(source));
        QCOMPARE(player.Stored("LastPlayed"),
                 automatic ? QString::number(app.State.MusicList.indexOf(player.music.filePath(played)))
                           : QStringLiteral("<none>"));
        QCOMPARE(app.ControlForm->ButtonSel->toolTip(), hint); // a drop leaves the hint alone
        QVERIFY(player.dialogs.messages.isEmpty());
    }

    // Keys on the position bar of a playing song: Page Up seeks to the bar's new place,
    // an arrow runs Fast-Forward (ten seconds on), not a step of the bar.
    void positionBarSeeksOrRunsTheTransport() {
        Player player;
        const QString song = player.Song(QStringLiteral("song.wav"), 40);
        TAppForm& app = player.Start();
        QCOMPARE(Drop(app.ControlForm, UriList({song})), Qt::CopyAction);
        QVERIFY(player.WaitForHistory(1));
        app.Menu.Stop1->trigger(); // the song stands still at its start
        const HSTREAM stream = app.Engine->CurrentStream;
        const auto seconds = [stream] {
            return BASS_ChannelBytes2Seconds(stream, BASS_ChannelGetPosition(stream, BASS_POS_BYTE));
        };
        QSlider* bar = app.ControlForm->TrackBar1;
        QTRY_COMPARE(bar->value(), 0);
        app.ControlForm->show();
        QApplication::setActiveWindow(app.ControlForm);
        QVERIFY(QTest::qWaitForWindowActive(app.ControlForm));
        bar->setFocus();

        QTest::keyClick(bar, Qt::Key_PageUp);
        QCOMPARE(qint64(BASS_ChannelGetPosition(stream, BASS_POS_BYTE)), 2 * app.Engine->SongLength / 50);
        const double seeked = seconds();
        QCOMPARE(qRound(seeked * 10), 16); // 2/50 of 40 s
        // Within a frame: the step is taken in seconds, then turned into bytes again.
        const double frame = 1.5 / 8000;
        QTest::keyClick(bar, Qt::Key_Right);
        QVERIFY(qAbs(seconds() - (seeked + 10)) <= frame);
        QTest::keyClick(bar, Qt::Key_Down);
        QVERIFY(qAbs(seconds() - seeked) <= frame);
        QCOMPARE(app.Engine->CurrentStream, stream);
        QVERIFY(player.dialogs.messages.isEmpty());
    }

    // The button marks the song playing, in the encoding favorites.txt was found in; a path
    // that differs only in letter case is another song. Before any song there is nothing to
    // mark.
    void favoritesButtonMarksTheSongPlaying() {
        Player player;
        const QString song = player.Song(QStringLiteral("song.wav"));
        const QString otherCase = player.music.filePath(QStringLiteral("Song.wav"));
        const QByteArray mark("\xef\xbb\xbf");
        const QString favorites = player.exe.filePath(QStringLiteral("favorites.txt"));
        WriteBytes(favorites, mark + otherCase.toUtf8() + "\n");
        TAppForm& app = player.Start();
        QCOMPARE(app.DataFolder + QStringLiteral("favorites.txt"), favorites);
        QCOMPARE(app.FavoritesList, QStringList{otherCase});
        QPushButton* button = app.ControlForm->ButtonFav;

        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(button->text(), QStringLiteral("Add to &Favorites"));
        QCOMPARE(app.FavoritesList, QStringList{otherCase});
        QCOMPARE(ReadBytes(favorites), mark + otherCase.toUtf8() + "\n");

        QCOMPARE(Drop(app.ControlForm, UriList({song})), Qt::CopyAction);
        QVERIFY(player.WaitForHistory(1));
        QCOMPARE(button->text(), QStringLiteral("Add to &Favorites"));
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(button->text(), QStringLiteral("Remove from &Favorites"));
        QCOMPARE(ReadBytes(favorites), mark + otherCase.toUtf8() + "\r\n" + song.toUtf8() + "\r\n");
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(button->text(), QStringLiteral("Add to &Favorites"));
        QCOMPARE(ReadBytes(favorites), mark + otherCase.toUtf8() + "\r\n");
    }

    // The output starts at the volume bar's top step: the first poll shows it and has
    // nothing to write back, so nothing queued is mixed again as the first song starts.
    void volumeBarShowsTheStartVolume() {
        QCOMPARE(GipAudio_GetOutputVolume(), 65528u << 16 | 65528u);
        Player player;
        TAppForm& app = player.Start();
        QCOMPARE(app.ControlForm->TrackBar2->value(), 0);
        QTRY_COMPARE(app.ControlForm->TrackBar2->value(), 8);
        QCOMPARE(GipAudio_GetOutputVolume(), 65528u << 16 | 65528u);
    }

    // Each channel command marks itself alone and writes the volume anew, so no sequence of
    // them leaves two marks that silence both sides.
    void channelCommandsMarkOneRoutingAndWriteTheVolume_data() {
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<QString>("marked");
        QTest::addColumn<uint>("written");
        const uint v = 5 * 8191;
        QTest::newRow("left") << QList<int>{Qt::Key_L} << "Left" << v;
        QTest::newRow("right") << QList<int>{Qt::Key_R} << "Right" << (v << 16);
        QTest::newRow("left, right, stereo")
            << QList<int>{Qt::Key_L, Qt::Key_R, Qt::Key_S} << "Stereo" << (v << 16 | v);
        QTest::newRow("left then right") << QList<int>{Qt::Key_L, Qt::Key_R} << "Right" << (v << 16);
        QTest::newRow("stereo again") << QList<int>{Qt::Key_S, Qt::Key_S} << "Stereo" << (v << 16 | v);
    }
    void channelCommandsMarkOneRoutingAndWriteTheVolume() {
        QFETCH(QList<int>, keys);
        QFETCH(QString, marked);
        QFETCH(uint, written);
        Player player;
        TAppForm& app = player.Start();
        QTRY_COMPARE(app.ControlForm->TrackBar2->value(), 8);
        app.ControlForm->TrackBar2->setValue(5);
        app.ControlForm->show();
        QApplication::setActiveWindow(app.ControlForm);
        QVERIFY(QTest::qWaitForWindowActive(app.ControlForm));
        for (int key : keys)
            QTest::keyClick(app.ControlForm, Qt::Key(key), Qt::ControlModifier);
        QCOMPARE(app.Menu.Stereo1->isChecked(), marked == QLatin1String("Stereo"));
        QCOMPARE(app.Menu.Left1->isChecked(), marked == QLatin1String("Left"));
        QCOMPARE(app.Menu.Right1->isChecked(), marked == QLatin1String("Right"));
        QCOMPARE(GipAudio_GetOutputVolume(), written);
    }

    // The effect shortcuts toggle their marks and attach or detach the effect on the song playing.
    void effectShortcutsAttachAndDetach_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("effect");
        QTest::newRow("3D Rotation") << int(Qt::Key_1) << int(Effect::Rotate);
        QTest::newRow("Echo") << int(Qt::Key_2) << int(Effect::Echo);
        QTest::newRow("Flanger") << int(Qt::Key_3) << int(Effect::Flanger);
    }
    void effectShortcutsAttachAndDetach() {
        QFETCH(int, key);
        QFETCH(int, effect);
        Player player;
        const QString song = player.Song(QStringLiteral("song.wav"), 40);
        TAppForm& app = player.Start();
        QCOMPARE(Drop(app.ControlForm, UriList({song})), Qt::CopyAction);
        QVERIFY(player.WaitForHistory(1));
        app.ControlForm->show();
        QApplication::setActiveWindow(app.ControlForm);
        QVERIFY(QTest::qWaitForWindowActive(app.ControlForm));
        const DspEffects& effects = app.Engine->Effects;
        const HDSP DspEffects::*handle = Effect(effect) == Effect::Rotate ? &DspEffects::RotateDSP
                                         : Effect(effect) == Effect::Echo ? &DspEffects::EchoDSP
                                                                          : &DspEffects::FlangerDSP;
        QTest::keyClick(app.ControlForm, Qt::Key(key), Qt::ControlModifier);
        QVERIFY(app.EffectMarked(Effect(effect)));
        QVERIFY(effects.*handle != 0);
        QTest::keyClick(app.ControlForm, Qt::Key(key), Qt::ControlModifier);
        QVERIFY(!app.EffectMarked(Effect(effect)));
        QCOMPARE(effects.*handle, HDSP(0));
    }

    void playDevicesOpensAnotherDialogEachTime() {
        Player player;
        TAppForm& app = player.Start();
        app.Menu.PlayDevices1->trigger();
        app.Menu.PlayDevices1->trigger();
        const QList<TFormDevices*> dialogs = app.findChildren<TFormDevices*>();
        QCOMPARE(dialogs.size(), 2);
        for (TFormDevices* dialog : dialogs) {
            QVERIFY(dialog->isVisible());
            QVERIFY(dialog->isWindow());
            QCOMPARE(dialog->ComboBox1->itemText(0), QStringLiteral("System Default"));
        }
    }

    void closeHidesAndTheTrayIconShowsItAgain() {
        Player player;
        TAppForm& app = player.Start([] { return true; });
        QVERIFY(app.ControlForm->isVisible());
        QVERIFY(app.ControlForm->close());
        QVERIFY(!app.ControlForm->isVisible());
        QVERIFY(app.ControlForm->Timer1->isActive()); // the window lives on
        Q_EMIT app.TrayIcon1->Click();
        QVERIFY(app.ControlForm->isVisible());
    }

    // Where no notification area shows the tray icon, the control window is the way into the
    // player: shown at start, sent down to the task bar by its close box, brought back by what
    // brings it back from the tray, and offering the whole tray menu over its controls.
    void withoutATrayHostTheWindowStaysReachable() {
        QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable()); // offscreen has no notification area
        Player player;
        TAppForm& app = player.Start();
        QVERIFY(app.ControlForm->isVisible());
        QVERIFY(!app.ControlForm->close());
        QVERIFY(app.ControlForm->isVisible());
        QVERIFY(app.ControlForm->isMinimized());
        Q_EMIT app.TrayIcon1->Click();
        QVERIFY(!app.ControlForm->isMinimized());

        const QPoint at = app.ControlForm->Button3->rect().center();
        QContextMenuEvent request(QContextMenuEvent::Mouse, at, app.ControlForm->Button3->mapToGlobal(at));
        QApplication::sendEvent(app.ControlForm->Button3, &request);
        QCOMPARE(QApplication::activePopupWidget(), app.Menu.PopupMenu1);
        app.Menu.PopupMenu1->close();
    }
};

QTEST_MAIN(TestControlForm)
#include "tst_controlform.moc"
