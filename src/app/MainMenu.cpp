/*
 * Builds the tray icon's popup menu: each command becomes an action owned by the given window,
 * placed in the menu or one of its submenus, and reachable through the returned MainMenu.
 * MenuBuilder makes each action and gives it its icon and shortcut. Every action with a shortcut
 * also goes to a ShortcutSharer, which adds it to each window or dialog of the owner as Qt
 * polishes that window, so the shortcuts fire from whichever of them is active.
 */
#include "MainMenu.h"

#include "ui/Icons.h"

#include <QChildEvent>
#include <QWidget>

namespace {

// Hands the menu's shortcut actions to every window made with the owner as its parent. An
// action's shortcut fires only while a visible widget holds it, and the owner, the main
// window, is never shown; held by each window, the shortcuts work in whichever is active.
class ShortcutSharer : public QObject {
public:
    // Parented to the owner, the sharer is destroyed with it; the filter on the owner lets it see
    // the owner's child events, where new child windows show up.
    explicit ShortcutSharer(QWidget* owner) : QObject(owner) { owner->installEventFilter(this); }

    // Only collects the action: a window polished before an action is added never receives it.
    void Add(QAction* action) { actions_.append(action); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Qt sends ChildPolished to the parent when a child widget is polished, which happens
        // before the child is first shown, so the shortcuts are in place by the time the window
        // can be active.
        if (event->type() == QEvent::ChildPolished) {
            auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child());
            // Windows and dialogs only: a popup menu would list the actions as its entries.
            if (child && (child->windowType() == Qt::Window || child->windowType() == Qt::Dialog))
                child->addActions(actions_);
        }
        // The base returns false, so the owner still gets every event; the filter only watches.
        return QObject::eventFilter(watched, event);
    }

private:
    QList<QAction*> actions_;
};

class MenuBuilder {
public:
    // The sharer belongs to the owner, not to the builder, so it stays installed after
    // BuildMainMenu returns.
    explicit MenuBuilder(QWidget* owner) : owner_(owner), shortcuts_(new ShortcutSharer(owner)) {}

    QAction* entry(QMenu* menu, const char* objectName, const QString& caption, const char* icon = nullptr,
                   const QKeySequence& shortcut = {}) {
        // Owned by the owner window rather than the menu, so the action lives as long as the
        // window and can be held by other widgets too.
        auto* action = new QAction(caption, owner_);
        action->setObjectName(QLatin1String(objectName));
        if (icon)
            action->setIcon(NamedIcon(QLatin1String(icon)));
        if (!shortcut.isEmpty()) {
            action->setShortcut(shortcut);
            // With application context, a held action's shortcut fires from any active window of
            // the program, not only from the one that has focus.
            action->setShortcutContext(Qt::ApplicationShortcut);
            shortcuts_->Add(action);
        }
        menu->addAction(action);
        return action;
    }

    QAction* check(QMenu* menu, const char* objectName, const QString& caption, bool checked,
                   const QKeySequence& shortcut = {}) {
        QAction* action = entry(menu, objectName, caption, nullptr, shortcut);
        // Made checkable first: QAction ignores setChecked on an action that is not checkable.
        action->setCheckable(true);
        action->setChecked(checked);
        return action;
    }

    QMenu* submenu(QMenu* parent, const char* objectName, const QString& caption) {
        // The submenu is made and owned by its parent menu and appears there as an entry with this
        // caption.
        QMenu* menu = parent->addMenu(caption);
        menu->setObjectName(QLatin1String(objectName));
        return menu;
    }

private:
    QWidget* owner_;
    ShortcutSharer* shortcuts_;
};

} // namespace

MainMenu BuildMainMenu(QWidget* owner) {
    // The MainMenu returned holds only pointers; every menu and action belongs to the owner window
    // and goes with it.
    MenuBuilder b(owner);
    MainMenu m;
    m.PopupMenu1 = new QMenu(owner);
    m.PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    QMenu* top = m.PopupMenu1;

    m.SelectSource1 = b.entry(top, "SelectSource1", QStringLiteral("Select Directory..."), "folder48");
    top->addSeparator();
    m.Visualizer1 = b.check(top, "Visualizer1", QStringLiteral("Visualizer"), false,
                            QKeySequence(QStringLiteral("Ctrl+Alt+V")));

    QMenu* current = b.submenu(top, "CurrentFile1", QStringLiteral("Current File"));
    m.CopyFilenametoClipboard1 =
        b.entry(current, "CopyFilenametoClipboard1", QStringLiteral("Copy Filename to Clipboard"));
    m.GotoFileLocation1 = b.entry(current, "GotoFileLocation1", QStringLiteral("Go to File Location"));
    current->addSeparator();
    m.SearchinGoogle1 = b.entry(current, "SearchinGoogle1", QStringLiteral("Search in Google"));
    m.SearchLyrics1 = b.entry(current, "SearchLyrics1", QStringLiteral("Search Lyrics"));

    QMenu* list = b.submenu(top, "List1", QStringLiteral("List"));
    m.Playlist1 = b.entry(list, "Playlist1", QStringLiteral("Playlist"), nullptr,
                          QKeySequence(QStringLiteral("Ctrl+P")));
    m.PlayHistory1 = b.entry(list, "PlayHistory1", QStringLiteral("Play History"), nullptr,
                             QKeySequence(QStringLiteral("Ctrl+H")));
    m.Favorites1 = b.entry(list, "Favorites1", QStringLiteral("Favorites"), nullptr,
                           QKeySequence(QStringLiteral("Ctrl+F")));
    m.Statistics1 = b.entry(list, "Statistics1", QStringLiteral("Statistics"), nullptr,
                            QKeySequence(QStringLiteral("Ctrl+T")));
    list->addSeparator();
    m.ErrorList1 = b.entry(list, "ErrorList1", QStringLiteral("Error List"));

    QMenu* settings = b.submenu(top, "Settings1", QStringLiteral("Settings"));
    QMenu* engine = b.submenu(settings, "SoundEngine1", QStringLiteral("Sound Engine"));
    // Both engine marks start unchecked and are not grouped, so nothing here keeps just one of
    // them marked.
    m.MPlayer1 = b.check(engine, "MPlayer1", QStringLiteral("MPlayer"), false);
    m.Bass1 = b.check(engine, "Bass1", QStringLiteral("Bass (Recommended)"), false);
    // The separator and both manual entries are built hidden, each at its place in the submenu;
    // nothing here shows them.
    m.BassSeparator = engine->addSeparator();
    m.BassSeparator->setVisible(false);
    m.LoadBass1 = b.entry(engine, "LoadBass1", QStringLiteral("Load Bass (Manual)"));
    m.LoadBass1->setVisible(false);
    m.UnloadBass1 = b.entry(engine, "UnloadBass1", QStringLiteral("Unload Bass (Manual)"));
    m.UnloadBass1->setVisible(false);

    QMenu* notifications = b.submenu(settings, "PlayNotifications1", QStringLiteral("Play Notifications"));
    m.ON1 = b.check(notifications, "ON1", QStringLiteral("ON"), false);
    m.OFF1 = b.check(notifications, "OFF1", QStringLiteral("OFF"), false);

    QMenu* channels = b.submenu(settings, "Channels1", QStringLiteral("Channels"));
    // Stereo starts marked; no action group ties the three together, so TAppForm::Route marks the
    // chosen one.
    m.Stereo1 =
        b.check(channels, "Stereo1", QStringLiteral("Stereo"), true, QKeySequence(QStringLiteral("Ctrl+S")));
    m.Left1 =
        b.check(channels, "Left1", QStringLiteral("Left"), false, QKeySequence(QStringLiteral("Ctrl+L")));
    m.Right1 =
        b.check(channels, "Right1", QStringLiteral("Right"), false, QKeySequence(QStringLiteral("Ctrl+R")));

    QMenu* effects = b.submenu(settings, "DSPEffects1", QStringLiteral("DSP Effects"));
    // The effects are independent marks: any number of them can be checked at once.
    m.Rotate1 = b.check(effects, "Rotate1", QStringLiteral("3D Rotation"), false,
                        QKeySequence(QStringLiteral("Ctrl+1")));
    m.Echo1 =
        b.check(effects, "Echo1", QStringLiteral("Echo"), false, QKeySequence(QStringLiteral("Ctrl+2")));
    m.Flanger1 = b.check(effects, "Flanger1", QStringLiteral("Flanger"), false,
                         QKeySequence(QStringLiteral("Ctrl+3")));

    m.PlayDevices1 = b.entry(settings, "PlayDevices1", QStringLiteral("Play Devices..."));
    m.Editsettingsini1 = b.entry(settings, "Editsettingsini1", QStringLiteral("Edit settings.ini"));
    top->addSeparator();

    m.Previous1 = b.entry(top, "Previous1", QStringLiteral("Previous"), "control_start_blue");
    m.Rewind1 = b.entry(top, "Rewind1", QStringLiteral("Rewind"), "control_rewind_blue");
    m.Play1 = b.entry(top, "Play1", QStringLiteral("Play"), "control_play_blue");
    m.Pause1 = b.entry(top, "Pause1", QStringLiteral("Pause"), "control_pause_blue");
    m.Stop1 = b.entry(top, "Stop1", QStringLiteral("Stop"), "control_stop_blue");
    m.Next1 = b.entry(top, "Next1", QStringLiteral("Next"), "control_end_blue");
    m.FastForward1 = b.entry(top, "FastForward1", QStringLiteral("Fast-Forward"), "control_fastforward_blue");
    // Shuffle is the one transport entry that is a mark, and it starts checked.
    m.Shuffle1 = b.check(top, "Shuffle1", QStringLiteral("Shuffle"), true);
    top->addSeparator();

    // Built checked but disabled, with its separator hidden; nothing here enables or shows them.
    m.UpdateNotifications1 =
        b.check(top, "UpdateNotifications1", QStringLiteral("Update Notifications"), true);
    m.UpdateNotifications1->setEnabled(false);
    m.UpdateNotificationsBar = top->addSeparator();
    m.UpdateNotificationsBar->setVisible(false);
    m.Help1 = b.entry(top, "Help1", QStringLiteral("Online Help"), "help");
    m.SendFeedback1 = b.entry(top, "SendFeedback1", QStringLiteral("Send Feedback..."), "feedback");
    m.About1 = b.entry(top, "About1", QStringLiteral("About..."), "about");
    top->addSeparator();
    m.Exit1 = b.entry(top, "Exit1", QStringLiteral("Exit"), "exit");
    return m;
}
