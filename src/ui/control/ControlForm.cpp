#include "ControlForm.h"

#include "ui/Icons.h"

#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
#include <QWindow>

namespace {

// The sizing-frame metric the corner placement leaves between window and work-area edge.
constexpr int SizeFrameMetric = 4;

QPushButton* makeButton(QWidget* parent, const char* name, const QString& text, const char* icon,
                        QRect geometry) {
    auto* button = new QPushButton(NamedIcon(QLatin1String(icon)), text, parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(geometry);
    button->setIconSize(QSize(16, 16));
    return button;
}

QSlider* makeBar(QWidget* parent, const char* name) {
    auto* bar = new QSlider(Qt::Horizontal, parent);
    bar->setObjectName(QLatin1String(name));
    bar->setTickPosition(QSlider::NoTicks);
    return bar;
}

} // namespace

TControlForm::TControlForm(const Commands& commands, QWidget* parent)
    : QWidget(parent,
              Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("ControlForm"));
    setWindowTitle(QString());
    setAcceptDrops(true);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(0, 0, DesignWidth + 1, 25);
    TrackBar2 = makeBar(Panel1, "TrackBar2");
    TrackBar2->setGeometry(0, 0, 89, 25);
    TrackBar2->setRange(0, VolumeLevels);
    TrackBar2->setPageStep(2);
    TrackBar2->setSingleStep(1);
    TrackBar1 = makeBar(Panel1, "TrackBar1");
    TrackBar1->setGeometry(89, 0, DesignWidth + 1 - 89, 25);
    TrackBar1->setRange(0, 10);
    connect(TrackBar1, &QSlider::valueChanged, this, &TControlForm::TrackBar1Change);

    Button1 = makeButton(this, "Button1", QStringLiteral("&Play"), "control_play_blue", {9, 27, 101, 25});
    Button2 = makeButton(this, "Button2", QStringLiteral("Pa&use"), "control_pause_blue", {118, 27, 101, 25});
    Button3 = makeButton(this, "Button3", QStringLiteral("&Stop"), "control_stop_blue", {226, 27, 101, 25});
    Button4 = makeButton(this, "Button4", QStringLiteral("&Rewind"), "control_rewind_blue", {9, 58, 101, 25});
    Button5 = makeButton(this, "Button5", QStringLiteral("F&orward"), "control_fastforward_blue",
                         {118, 58, 101, 25});
    Button6 = makeButton(this, "Button6", QStringLiteral("&Next >"), "control_end_blue", {226, 58, 101, 25});
    ButtonFav = makeButton(this, "ButtonFav", QStringLiteral("Add to &Favorites"), "star", {9, 90, 156, 25});
    ButtonSel =
        makeButton(this, "ButtonSel", QStringLiteral("S&elect Directory..."), "folder48", {171, 90, 156, 25});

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
    QAction* previous =
        nextMenu->addAction(NamedIcon(QStringLiteral("control_start_blue")), QStringLiteral("< Previous"));
    connect(previous, &QAction::triggered, commands.Previous1,
            [action = commands.Previous1] { action->trigger(); });
    Button6->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Button6, &QWidget::customContextMenuRequested, nextMenu,
            [this, nextMenu](const QPoint& at) { nextMenu->popup(Button6->mapToGlobal(at)); });

    PaintFrame = new QWidget(this);
    PaintFrame->setObjectName(QStringLiteral("PaintFrame"));
    PaintFrame->setGeometry(0, 25, DesignWidth + 1, DesignHeight + 1 - 25);
    PaintFrame->hide();

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(100);

    setTabOrder(Panel1, Button1);
    setTabOrder(Button1, Button2);
    setTabOrder(Button2, Button3);
    setTabOrder(Button3, Button4);
    setTabOrder(Button4, Button5);
    setTabOrder(Button5, Button6);
    setTabOrder(Button6, ButtonFav);
    setTabOrder(ButtonFav, ButtonSel);
    FitToButtons();
}

void TControlForm::FitToButtons() {
    const int margin = ButtonFav->x();
    setFixedSize(ButtonSel->x() + ButtonSel->width() + margin, ButtonSel->y() + ButtonSel->height() + margin);
}

void TControlForm::PlaceAtWorkAreaCorner() {
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect work = screen->availableGeometry();
    const QRect frame = frameGeometry();
    move(work.width() - frame.width() - SizeFrameMetric, work.height() - frame.height() - SizeFrameMetric);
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
    return QWidget::eventFilter(watched, event);
}

void TControlForm::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    PlaceOnceFramed();
}

void TControlForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    PlaceOnceFramed();
}

void TControlForm::SetTrackBarSilently(int minimum, int maximum, int position) {
    const QSignalBlocker detached(TrackBar1);
    TrackBar1->setRange(minimum, maximum);
    TrackBar1->setValue(position);
}
