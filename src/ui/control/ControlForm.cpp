#include "ControlForm.h"

#include "platform/os/FileNames.h"
#include "ui/Icons.h"

#include <QAction>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>
#include <QWindow>

namespace {

// The sizing-frame metric the corner placement leaves between window and work-area edge.
constexpr int SizeFrameMetric = 4;
constexpr int IconSize = 16;
constexpr int IconMargin = 3;
constexpr int PanelHeight = 25;
constexpr int VolumeBarWidth = 89;
// One notch of an ordinary mouse wheel.
constexpr int WheelNotch = 120;

// A button that shows its picture at its left edge, a small margin in, and its caption
// centred in the rest, as the window's design has it (a plain one centres both together).
class ImageButton : public QPushButton {
public:
    ImageButton(const QIcon& icon, const QString& text, int margin, QWidget* parent)
        : QPushButton(icon, text, parent), margin_(margin) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QStylePainter painter(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        painter.drawControl(QStyle::CE_PushButtonBevel, option);

        const QSize size = iconSize();
        const QRect picture(margin_, (height() - size.height()) / 2, size.width(), size.height());
        icon().paint(&painter, picture, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);

        QStyleOptionButton label = option;
        label.icon = QIcon();
        label.rect = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
        label.rect.setLeft(std::max(label.rect.left(), picture.right() + 1));
        painter.drawControl(QStyle::CE_PushButtonLabel, label);

        if (option.state & QStyle::State_HasFocus) {
            QStyleOptionFocusRect focus;
            focus.initFrom(this);
            focus.rect = style()->subElementRect(QStyle::SE_PushButtonFocusRect, &option, this);
            painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
        }
    }

private:
    int margin_;
};

QSlider* makeBar(QWidget* parent, const char* name) {
    auto* bar = new QSlider(Qt::Horizontal, parent);
    bar->setObjectName(QLatin1String(name));
    bar->setTickPosition(QSlider::NoTicks);
    bar->setPageStep(2);
    bar->setSingleStep(1);
    return bar;
}

// The local files and folders a drop carries. File managers offer them as text/uri-list;
// anything that is not a local file (a web address dragged from a browser) is passed over.
// Paths are kept whole: the 255-character cut of the original drop handler came from a
// fixed Windows buffer, not from a rule of the player.
QStringList droppedPaths(const QMimeData* data) {
    QStringList paths;
    if (!data || !data->hasUrls())
        return paths;
    for (const QUrl& url : data->urls()) {
        // Another machine's file is not one of ours, whatever path it names.
        if (!url.isLocalFile() || url.path().isEmpty() ||
            !(url.host().isEmpty() || url.host() == QLatin1String("localhost")))
            continue;
        // toLocalFile() turns a name's bytes that are not UTF-8 into U+FFFD; the encoded path
        // still carries them. A NUL would cut the name short where the system reads it.
        const QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
        if (!bytes.contains('\0'))
            paths.append(FileNameFromBytes(bytes));
    }
    return paths;
}

// The action a drop is taken with. Never a move: the file manager would delete what it
// believes it has handed over.
Qt::DropAction harmlessAction(const QDropEvent* event) {
    if (event->possibleActions() & Qt::CopyAction)
        return Qt::CopyAction;
    if (event->possibleActions() & Qt::LinkAction)
        return Qt::LinkAction;
    return Qt::IgnoreAction;
}

} // namespace

TControlForm::TControlForm(const Commands& commands, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      commands_(commands) {
    setObjectName(QStringLiteral("ControlForm"));
    setWindowTitle(QString());
    setAcceptDrops(true);
    // The design is laid out for 96 dots per inch; Qt's own high-DPI scaling usually leaves
    // that figure at 96, and where it does not, the layout grows with the text.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        scale_ = screen->logicalDotsPerInch() / DesignDpi;

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    TrackBar2 = makeBar(Panel1, "TrackBar2");
    TrackBar2->setGeometry(0, 0, Scaled(VolumeBarWidth), Scaled(PanelHeight));
    TrackBar2->setRange(0, VolumeLevels);
    TrackBar1 = makeBar(Panel1, "TrackBar1");
    TrackBar1->setRange(0, 10);
    for (QSlider* bar : {TrackBar2, TrackBar1})
        bar->installEventFilter(this);
    connect(TrackBar1, &QSlider::valueChanged, this, &TControlForm::TrackBar1Change);
    connect(TrackBar2, &QSlider::valueChanged, this, [this] { TrackBar2Change(); });

    const auto makeButton = [this](const char* name, const QString& text, const char* icon, QRect design) {
        auto* button = new ImageButton(NamedIcon(QLatin1String(icon)), text, Scaled(IconMargin), this);
        button->setObjectName(QLatin1String(name));
        button->setGeometry(Scaled(design.x()), Scaled(design.y()), Scaled(design.width()),
                            Scaled(design.height()));
        button->setIconSize(QSize(Scaled(IconSize), Scaled(IconSize)));
        return button;
    };
    Button1 = makeButton("Button1", QStringLiteral("&Play"), "control_play_blue", {9, 27, 101, 25});
    Button2 = makeButton("Button2", QStringLiteral("Pa&use"), "control_pause_blue", {118, 27, 101, 25});
    Button3 = makeButton("Button3", QStringLiteral("&Stop"), "control_stop_blue", {226, 27, 101, 25});
    Button4 = makeButton("Button4", QStringLiteral("&Rewind"), "control_rewind_blue", {9, 58, 101, 25});
    Button5 =
        makeButton("Button5", QStringLiteral("F&orward"), "control_fastforward_blue", {118, 58, 101, 25});
    Button6 = makeButton("Button6", QStringLiteral("&Next >"), "control_end_blue", {226, 58, 101, 25});
    ButtonFav = makeButton("ButtonFav", QStringLiteral("Add to &Favorites"), "star", {9, 90, 156, 25});
    ButtonSel =
        makeButton("ButtonSel", QStringLiteral("S&elect Directory..."), "folder48", {171, 90, 156, 25});

    const auto runs = [](QPushButton* button, QAction* action) {
        connect(button, &QPushButton::clicked, action, [action] { action->trigger(); });
    };
    runs(Button1, commands.Play1);
    runs(Button2, commands.Pause1);
    runs(Button3, commands.Stop1);
    runs(Button4, commands.Rewind1);
    runs(Button5, commands.FastForward1);
    runs(Button6, commands.Next1);
    runs(ButtonSel, commands.SelectSource1);
    connect(ButtonFav, &QPushButton::clicked, this, &TControlForm::ButtonFavClick);

    auto* nextMenu = new QMenu(Button6);
    nextMenu->setObjectName(QStringLiteral("PopupMenuNext"));
    QAction* previous =
        nextMenu->addAction(NamedIcon(QStringLiteral("control_start_blue")), QStringLiteral("< Previous"));
    connect(previous, &QAction::triggered, commands.Previous1,
            [action = commands.Previous1] { action->trigger(); });
    Button6->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Button6, &QWidget::customContextMenuRequested, nextMenu,
            [this, nextMenu](const QPoint& at) { nextMenu->popup(Button6->mapToGlobal(at)); });

    PaintFrame = new QWidget(this);
    PaintFrame->setObjectName(QStringLiteral("PaintFrame"));
    PaintFrame->hide();
    PaintFrame->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(PaintFrame, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { commands_.PopupMenu1->popup(PaintFrame->mapToGlobal(at)); });

    // Runs while the window is hidden too: the bar follows volume changes made elsewhere.
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(100);
    connect(Timer1, &QTimer::timeout, this, &TControlForm::Timer1Timer);
    Timer1->start();

    // Panel1 holds no focus of its own: tabbing into it reaches its two bars.
    setTabOrder(TrackBar2, TrackBar1);
    setTabOrder(TrackBar1, Button1);
    setTabOrder(Button1, Button2);
    setTabOrder(Button2, Button3);
    setTabOrder(Button3, Button4);
    setTabOrder(Button4, Button5);
    setTabOrder(Button5, Button6);
    setTabOrder(Button6, ButtonFav);
    setTabOrder(ButtonFav, ButtonSel);
    FitToButtons();
}

int TControlForm::Scaled(int designPixels) const {
    return qRound(designPixels * scale_);
}

void TControlForm::FitToButtons() {
    const int margin = ButtonFav->x();
    setFixedSize(ButtonSel->x() + ButtonSel->width() + margin, ButtonSel->y() + ButtonSel->height() + margin);
    FollowClientSize(); // a hidden window hears of its new size only when shown
}

void TControlForm::PlaceAtWorkAreaCorner() {
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect work = screen->availableGeometry();
    const QRect frame = frameGeometry();
    const int gap = Scaled(SizeFrameMetric);
    move(work.width() - frame.width() - gap, work.height() - frame.height() - gap);
}

void TControlForm::ShowAtWorkAreaCorner() {
    PlaceAtWorkAreaCorner();
    show();
    // Armed only now: show() itself delivers the moves and resizes it had pending, before any
    // frame exists. Expose reaches the native window, not the widget.
    placeWhenFramed_ = true;
    if (QWindow* window = windowHandle())
        window->installEventFilter(this);
}

void TControlForm::PlaceOnceFramed() {
    if (!placeWhenFramed_)
        return;
    placeWhenFramed_ = false;
    if (QWindow* window = windowHandle())
        window->removeEventFilter(this);
    PlaceAtWorkAreaCorner();
}

bool TControlForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Expose && watched == windowHandle())
        PlaceOnceFramed();
    if (watched == TrackBar1 || watched == TrackBar2) {
        switch (event->type()) {
        case QEvent::KeyPress:
            if (TrackBarKeyDown(static_cast<QSlider*>(watched), static_cast<QKeyEvent*>(event)->key())) {
                event->accept();
                return true;
            }
            break;
        case QEvent::KeyRelease:
            event->accept();
            return true;
        case QEvent::Wheel:
            // Whether or not the focused bar took it, the bar under the cursor does not move:
            // the wheel belongs to the control with the focus.
            FormMouseWheel(static_cast<QWheelEvent*>(event));
            event->accept();
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TControlForm::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    PlaceOnceFramed();
}

void TControlForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    FollowClientSize();
    PlaceOnceFramed();
    Q_EMIT FormResize();
}

void TControlForm::SetVisualizerLayout(bool on) {
    const bool shown = isVisible();
    if (!on && (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
        setWindowState(Qt::WindowNoState);
    // Changing the frame's buttons takes the window down; it comes back where it was.
    setWindowFlag(Qt::WindowMaximizeButtonHint, on);
    PaintFrame->setVisible(on);
    for (QWidget* control :
         {Panel1, static_cast<QWidget*>(Button1), static_cast<QWidget*>(Button2),
          static_cast<QWidget*>(Button3), static_cast<QWidget*>(Button4), static_cast<QWidget*>(Button5),
          static_cast<QWidget*>(Button6), static_cast<QWidget*>(ButtonFav), static_cast<QWidget*>(ButtonSel)})
        control->setVisible(!on);
    if (on) {
        setMinimumSize(1, 1);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        FollowClientSize();
    } else {
        FitToButtons();
    }
    if (shown)
        show();
    if (!on)
        PlaceAtWorkAreaCorner();
}

void TControlForm::FollowClientSize() {
    Panel1->setGeometry(0, 0, width(), Scaled(PanelHeight));
    TrackBar1->setGeometry(TrackBar2->width(), 0, width() - TrackBar2->width(), Scaled(PanelHeight));
    const int top = Panel1->isHidden() ? 0 : Panel1->height();
    PaintFrame->setGeometry(0, top, width(), height() - top);
}

void TControlForm::SetTrackBarSilently(int minimum, int maximum, int position) {
    const QSignalBlocker detached(TrackBar1);
    TrackBar1->setRange(minimum, maximum);
    TrackBar1->setValue(position);
}

void TControlForm::GetWaveVolume(WORD& left, WORD& right) {
    const DWORD volume = GipAudio_GetOutputVolume();
    left = WORD(volume & 0xFFFF);
    right = WORD(volume >> 16);
}

void TControlForm::SetWaveVolume(DWORD value) {
    GipAudio_SetOutputVolume(value);
}

void TControlForm::Timer1Timer() {
    WORD left = 0;
    WORD right = 0;
    GetWaveVolume(left, right);
    const bool leftSide = commands_.Stereo1->isChecked() || commands_.Left1->isChecked();
    // An equal level changes nothing; another one writes itself back, snapped to its step.
    TrackBar2->setValue((leftSide ? left : right) / LevelStep);
}

void TControlForm::TrackBar2Change() {
    const WORD volume = WORD(TrackBar2->value() * LevelStep);
    const DWORD right = commands_.Left1->isChecked() ? 0 : volume;
    const DWORD left = commands_.Right1->isChecked() ? 0 : volume;
    SetWaveVolume(right << 16 | left);
}

void TControlForm::StepVolume(int levels) {
    TrackBar2->setValue(TrackBar2->value() + levels); // the bar keeps it to 0..8
}

bool TControlForm::TrackBarKeyDown(const QSlider* bar, int key) {
    const bool up = key == Qt::Key_Right || key == Qt::Key_Up;
    const bool down = key == Qt::Key_Left || key == Qt::Key_Down;
    if (!up && !down)
        return false; // Page Up/Down, Home and End keep the bar's own behaviour
    if (bar == TrackBar1)
        (up ? commands_.FastForward1 : commands_.Rewind1)->trigger();
    else
        StepVolume(up ? 1 : -1);
    return true;
}

bool TControlForm::FormMouseWheel(QWheelEvent* event) {
    const QWidget* focus = focusWidget();
    if (focus != TrackBar1 && focus != TrackBar2)
        return false;
    // A wheel that turns in finer steps than notches (a touchpad) acts once per whole notch.
    wheelDelta_ += event->angleDelta().y();
    while (wheelDelta_ >= WheelNotch || wheelDelta_ <= -WheelNotch) {
        const bool up = wheelDelta_ > 0;
        wheelDelta_ -= up ? WheelNotch : -WheelNotch;
        if (focus == TrackBar1)
            (up ? commands_.FastForward1 : commands_.Rewind1)->trigger();
        else
            StepVolume(up ? 1 : -1);
    }
    return true;
}

void TControlForm::wheelEvent(QWheelEvent* event) {
    if (FormMouseWheel(event))
        event->accept();
    else
        event->ignore();
}

void TControlForm::mousePressEvent(QMouseEvent* event) {
    // Only the window's own surface: a right press that a button passed on is not one.
    if (event->button() == Qt::RightButton && !childAt(event->position().toPoint())) {
        commands_.PopupMenu1->popup(event->globalPosition().toPoint());
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

bool TControlForm::TrayHostAvailable() const {
    return commands_.TrayHostAvailable ? commands_.TrayHostAvailable()
                                       : QSystemTrayIcon::isSystemTrayAvailable();
}

// Without a notification area this window is the only way into the player: the tray menu is
// offered wherever the user asks for a menu, except where a control has a menu of its own.
void TControlForm::contextMenuEvent(QContextMenuEvent* event) {
    if (TrayHostAvailable()) {
        event->ignore();
        return;
    }
    // A right press on the surface has opened it already.
    if (!commands_.PopupMenu1->isVisible())
        commands_.PopupMenu1->popup(event->globalPos());
    event->accept();
}

// Hidden, the window would come back only through the tray icon: without a notification area
// it goes down to the task bar instead.
void TControlForm::closeEvent(QCloseEvent* event) {
    if (TrayHostAvailable()) {
        QWidget::closeEvent(event);
        return;
    }
    event->ignore();
    setWindowState(windowState() | Qt::WindowMinimized);
}

void TControlForm::dragEnterEvent(QDragEnterEvent* event) {
    if (droppedPaths(event->mimeData()).isEmpty() || harmlessAction(event) == Qt::IgnoreAction)
        return;
    event->setDropAction(harmlessAction(event));
    event->accept();
}

void TControlForm::dropEvent(QDropEvent* event) {
    const QStringList paths = droppedPaths(event->mimeData());
    const Qt::DropAction action = harmlessAction(event);
    if (paths.isEmpty() || action == Qt::IgnoreAction)
        return;
    event->setDropAction(action);
    event->accept();
    DropItems(paths);
}

// Taken up once the drop has ended, so the file manager is not kept waiting by a scan's start
// or by a message box about a settings file that cannot be written.
void TControlForm::DropItems(const QStringList& paths) {
    QMetaObject::invokeMethod(
        this,
        [this, paths] {
            for (const QString& path : paths)
                Q_EMIT FileDropped(path);
        },
        Qt::QueuedConnection);
}
