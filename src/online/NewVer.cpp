/*
 * Shows a borderless update notice that grows out of its centre, counts down, then shrinks away
 * and deletes itself. The constructor builds the panel, works out full_ in the top right corner
 * and starts three timers at once: TimerStart shows and grows the window, TimerClose ticks once a
 * second until Countdown runs out, and TimerLink recolours the link under the pointer. Clicking
 * the link opens the download and closes, the close button just closes. One event filter on the
 * window and its inner widgets drags the whole window and turns presses on the link into clicks,
 * sharing dragging, dx and dy across events.
 */
#include "NewVer.h"

#include "MakerHost.h"
#include "platform/shell/Shell.h"
#include "ui/Icons.h"

#include <QCursor>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QScreen>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

TNewVer::TNewVer(const NewVersionInfo& info, Shell& shell, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), info_(info),
      shell_(shell) {
    setObjectName(QStringLiteral("NewVer"));
    // Borderless, so never seen, but the window system and screen readers name it by it.
    setWindowTitle(QStringLiteral("UPDATE AVAILABLE"));
    // Every close, whether from the link, the button or the end of the shrink, also deletes the
    // widget.
    setAttribute(Qt::WA_DeleteOnClose);
    // A notice, not a window to type into: showing it leaves the active window active.
    setAttribute(Qt::WA_ShowWithoutActivating);
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen)
        scale_ = screen->logicalDotsPerInch() / 96.0;
    QFont tahoma(QStringLiteral("Tahoma"));
    tahoma.setPixelSize(Scaled(11));
    setFont(tahoma);

    // The panel keeps its size and stays centred while the window grows or shrinks around
    // it, so the animation reveals the content rather than squeezing it.
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setAutoFillBackground(true);
    Panel1->setFixedSize(Scaled(DesignWidth), Scaled(DesignHeight));
    auto* row = new QHBoxLayout(Panel1);
    // Margins equal to the frame width keep the row's widgets off the raised frame.
    row->setContentsMargins(Panel1->frameWidth(), Panel1->frameWidth(), Panel1->frameWidth(),
                            Panel1->frameWidth());
    row->setSpacing(0);

    Image1 = new QLabel(Panel1);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setFixedSize(Scaled(60), Scaled(60));
    Image1->setAlignment(Qt::AlignCenter);
    Image1->setPixmap(NamedIcon(QStringLiteral("app")).pixmap(Scaled(32), Scaled(32)));
    row->addWidget(Image1, 0, Qt::AlignLeft | Qt::AlignVCenter);

    auto* middle = new QVBoxLayout;
    middle->setSpacing(0);
    Label1 = new QLabel(QStringLiteral("UPDATE AVAILABLE"), Panel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont bold = tahoma;
    bold.setPixelSize(Scaled(13));
    bold.setBold(true);
    Label1->setFont(bold);
    Label1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    middle->addWidget(Label1);
    // The product name and version are shown as given, e.g. "Click to download Gip 4.6".
    Label2 = new QLabel(QStringLiteral("Click to download ") + info_.productName + QLatin1Char(' ') +
                            info_.latestVersion,
                        Panel1);
    Label2->setObjectName(QStringLiteral("Label2"));
    QFont link = tahoma;
    link.setPixelSize(Scaled(13));
    link.setUnderline(true);
    Label2->setFont(link);
    Label2->setAlignment(Qt::AlignCenter);
    Label2->setWordWrap(true);
    Label2->setCursor(Qt::PointingHandCursor);
    middle->addWidget(Label2, 1);
    row->addLayout(middle, 1);

    Panel3 = new QWidget(Panel1);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    Panel3->setFixedWidth(Scaled(22));
    auto* side = new QVBoxLayout(Panel3);
    side->setContentsMargins(0, 0, 0, 0);
    Button1 = new QToolButton(Panel3);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setFixedSize(Scaled(22), Scaled(22));
    Button1->setCursor(Qt::PointingHandCursor);
    Button1->setAutoRaise(true);
    Button1->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    Button1->setToolTip(QStringLiteral("Close"));
    side->addWidget(Button1);
    side->addStretch(1);
    row->addWidget(Panel3);
    connect(Button1, &QToolButton::clicked, this, &TNewVer::Button1Click);

    // Label2 gets the filter's link branch; presses on it never reach the drag code.
    Label2->installEventFilter(this);
    // Button1 is left out, so its presses reach it and start no drag.
    for (QWidget* handle : {static_cast<QWidget*>(this), static_cast<QWidget*>(Panel1),
                            static_cast<QWidget*>(Image1), static_cast<QWidget*>(Label1), Panel3})
        handle->installEventFilter(this);

    // The top right corner of the primary screen, whole screen rather than work area.
    const QRect area = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    // E.g. a 1920x1080 screen at (0,0) with scale 1 gives x = 1920 - 320 - 5 = 1595 and y = 5.
    full_ = QRect(area.x() + area.width() - Panel1->width() - Scaled(Margin), area.y() + Scaled(Margin),
                  Panel1->width(), Panel1->height());
    setGeometry(full_);

    animation_ = new QPropertyAnimation(this, "geometry", this);
    animation_->setDuration(AnimationMs);

    const auto setUp = [this](QTimer& timer, const char* name, int interval, void (TNewVer::*handler)()) {
        timer.setParent(this);
        timer.setObjectName(QLatin1String(name));
        timer.setInterval(interval);
        connect(&timer, &QTimer::timeout, this, handler);
        timer.start();
    };
    // One millisecond: the window is shown from the event loop, after construction has finished.
    setUp(TimerStart, "TimerStart", 1, &TNewVer::TimerStartTimer);
    // With Countdown at 11, the shrink starts on the eleventh tick, about eleven seconds after
    // construction.
    setUp(TimerClose, "TimerClose", 1000, &TNewVer::TimerCloseTimer);
    setUp(TimerLink, "TimerLink", 100, &TNewVer::TimerLinkTimer);
}

int TNewVer::Scaled(int designPixels) const {
    return qRound(designPixels * scale_);
}

// A 1x1 rectangle at the centre; e.g. (1595,5,320,68) has right 1914 and bottom 72, so its centre
// is (1754,38).
QRect TNewVer::CentreOf(const QRect& window) {
    return QRect(window.center(), QSize(1, 1));
}

void TNewVer::Animate(bool growing) {
    // Stopping and dropping the old finished connection means no earlier shrink can close the
    // window in the middle of a new animation.
    animation_->stop();
    disconnect(animation_, &QPropertyAnimation::finished, this, nullptr);
    // Shrinking goes to the centre of wherever the window has been dragged.
    animation_->setStartValue(growing ? CentreOf(full_) : geometry());
    animation_->setEndValue(growing ? full_ : CentreOf(geometry()));
    // Only a shrink closes the window, once it has reached the centre point.
    if (!growing)
        connect(animation_, &QPropertyAnimation::finished, this, &QWidget::close);
    animation_->start();
}

void TNewVer::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // While the window is smaller than the panel the offsets are negative and the panel is clipped
    // equally on each side; e.g. width 160 gives x = (160 - 320) / 2 = -80.
    Panel1->move((width() - Panel1->width()) / 2, (height() - Panel1->height()) / 2);
}

void TNewVer::TimerStartTimer() {
    TimerStart.stop();
    // Starting from the centre point before show() keeps the full-size window from flashing up
    // before it grows.
    setGeometry(CentreOf(full_));
    show();
    Animate(true);
}

void TNewVer::TimerCloseTimer() {
    // Ticks one to ten only count down; the eleventh reaches zero.
    if (--Countdown > 0)
        return;
    // Stopped so the shrink is started once and not restarted on every later tick.
    TimerClose.stop();
    Animate(false);
}

void TNewVer::TimerLinkTimer() {
    QPalette colours = Label2->palette();
    // The pointer is polled every 100 ms and compared in Label2's own coordinates, so the link
    // lights up as it is hovered and goes back to the normal colour when the pointer leaves.
    const bool over = Label2->rect().contains(Label2->mapFromGlobal(QCursor::pos()));
    colours.setColor(QPalette::WindowText,
                     palette().color(over ? QPalette::Highlight : QPalette::WindowText));
    Label2->setPalette(colours);
}

void TNewVer::Label2Click() {
    // An address from the network must not choose what program opens it.
    const QUrl download(info_.downloadUrl, QUrl::StrictMode);
    const bool web =
        download.isValid() && !download.host().isEmpty() &&
        (download.scheme() == QLatin1String("http") || download.scheme() == QLatin1String("https"));
    // Anything else, such as a file path, an empty address or another scheme, opens the home page
    // instead.
    shell_.OpenUrl(web ? download : MakerPage(QStringLiteral("/")));
    close();
}

void TNewVer::Button1Click() {
    close();
}

bool TNewVer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Label2) {
        // The link takes its own presses, so pressing on it starts no drag.
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)
            return true;
        if (event->type() == QEvent::MouseButtonRelease) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            // A press on the link followed by a release outside it, or by any button but the left
            // one, does nothing.
            if (mouse->button() == Qt::LeftButton && Label2->rect().contains(mouse->position().toPoint()))
                Label2Click();
            return true;
        }
        return false;
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // A right press is swallowed too, but starts no drag.
        if (mouse->button() != Qt::RightButton) {
            const QPoint at = mouse->globalPosition().toPoint();
            dx = at.x();
            dy = at.y();
            dragging = true;
        }
        // Presses are consumed, so the labels and panels never act on them themselves.
        return true;
    }
    case QEvent::MouseMove:
        if (dragging) {
            const QPoint at = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
            // Moves by the pointer's travel since the last event, then remembers where the pointer
            // is now for the next move.
            move(pos() + QPoint(at.x() - dx, at.y() - dy));
            dx = at.x();
            dy = at.y();
        }
        return true;
    // Any button's release ends the drag.
    case QEvent::MouseButtonRelease:
        dragging = false;
        return true;
    default:
        return QWidget::eventFilter(watched, event);
    }
}
