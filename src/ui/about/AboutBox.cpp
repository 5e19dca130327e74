/*
 * Shows a fixed-size modal tool dialog whose whole surface is Rain's image, stepped and repainted
 * every 50 ms by a timer. A black panel on top holds a banner, the program's icon, its name and
 * version, an OK button, an Info button that drops a small menu, and a link label. Every size is a
 * design pixel count scaled by the primary screen's logical DPI over 96. The window deletes itself
 * when closed and can be dragged by any of its surfaces. The link and the menu items open web
 * pages or the license file through the shell.
 */
#include "AboutBox.h"

#include "app/DataFiles.h"
#include "online/MakerHost.h"
#include "platform/shell/Dialogs.h"
#include "platform/shell/Shell.h"
#include "ui/Icons.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

namespace {

// Design sizes at 96 DPI; Scaled turns them into screen pixels.
constexpr int DesignWidth = 446;
constexpr int DesignHeight = 374;
constexpr int FrameInterval = 50; // ms

// The banner across the top of the panel: the product word on a deep green.
QPixmap Banner(QSize size, const QString& word) {
    QPixmap banner(size);
    QPainter painter(&banner);
    // The gradient runs top to bottom, from dark green to black.
    QLinearGradient shade(0, 0, 0, size.height());
    shade.setColorAt(0, QColor(0, 40, 20));
    shade.setColorAt(1, Qt::black);
    painter.fillRect(banner.rect(), shade);
    QFont font(QStringLiteral("Tahoma"));
    // The text height is three fifths of the banner's height, for example 63 pixels for a
    // 105-pixel banner at a scale of 1.
    font.setPixelSize(size.height() * 3 / 5);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(QColor(0, 255, 100));
    painter.drawText(banner.rect(), Qt::AlignCenter, word);
    return banner;
}

} // namespace

// Opens the menu under the button's lower-left corner and blocks until the menu closes. If the
// call repeats for the same button and menu within 100 ms of that close, it returns without
// opening anything and forgets the pair. This stops the click that dismissed the menu on its own
// button from reopening it, and the next click opens it again.
void PopupMenuUnderButton(QPushButton* button, QMenu* menu) {
    // A QPointer turns null when its widget is destroyed, so a new widget created at the same
    // address never matches the old one.
    static QPointer<QPushButton> lastButton;
    static QPointer<QMenu> lastMenu;
    static QElapsedTimer sinceClosed;
    if (lastButton == button && lastMenu == menu && sinceClosed.isValid() && sinceClosed.elapsed() < 100) {
        lastButton = nullptr;
        lastMenu = nullptr;
        return;
    }
    menu->exec(button->mapToGlobal(button->rect().bottomLeft()));
    sinceClosed.start();
    lastButton = button;
    lastMenu = menu;
}

TAboutBox::TAboutBox(const AboutBoxInfo& info, Shell& shell, Dialogs& dialogs, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      info_(info), shell_(shell), dialogs_(dialogs) {
    setObjectName(QStringLiteral("AboutBox"));
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(true);
    // With no primary screen, scale_ keeps its initial value.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        scale_ = screen->logicalDotsPerInch() / 96.0;
    setFixedSize(Scaled(DesignWidth), Scaled(DesignHeight));
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setAutoFillBackground(false); // the rain's image covers the whole window

    const auto place = [this](QWidget* widget, int x, int y, int w, int h) {
        widget->setGeometry(Scaled(x), Scaled(y), Scaled(w), Scaled(h));
    };
    QFont tahoma(QStringLiteral("Tahoma"));
    tahoma.setPixelSize(Scaled(16));

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setAutoFillBackground(true);
    Panel1->setPalette(black);
    place(Panel1, 48, 42, 350, 291);

    Image2 = new QLabel(Panel1);
    Image2->setObjectName(QStringLiteral("Image2"));
    place(Image2, 3, 3, 344, 105);
    Image2->setPixmap(Banner(Image2->size(), QStringLiteral("gip")));
    Image2->setScaledContents(true);

    auto* bevel = new QFrame(Panel1);
    bevel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    place(bevel, 9, 122, 34, 34);
    Image1 = new QLabel(Panel1);
    Image1->setObjectName(QStringLiteral("Image1"));
    place(Image1, 10, 123, 32, 32);
    Image1->setAlignment(Qt::AlignCenter);
    Image1->setPixmap(NamedIcon(QStringLiteral("app")).pixmap(Scaled(32), Scaled(32)));

    Label2 = new QLabel(Panel1);
    Label2->setObjectName(QStringLiteral("Label2"));
    place(Label2, 49, 122, 290, 40);
    Label2->setWordWrap(true);
    Label2->setFont(tahoma);
    Label2->setStyleSheet(QStringLiteral("color: white;"));
    Label2->setText(info_.productName + QLatin1Char(' ') + info_.versionText);

    BitBtn1 = new QPushButton(QStringLiteral("OK"), Panel1);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    place(BitBtn1, 49, 224, 122, 33);
    BitBtn1->setFont(tahoma);
    BitBtn1->setDefault(true);
    // Closing the dialog also deletes it, because WA_DeleteOnClose is set.
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::close);

    BitBtn2 = new QPushButton(QStringLiteral("Info"), Panel1);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    place(BitBtn2, 177, 224, 122, 33);
    BitBtn2->setFont(tahoma);
    BitBtn2->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
    BitBtn2->setLayoutDirection(Qt::RightToLeft); // the arrow at its right
    BitBtn2->setStyleSheet(QStringLiteral("QPushButton { color: white; background-color: #202020; "
                                          "border: 1px solid #606060; padding: 4px; }"));
    connect(BitBtn2, &QPushButton::clicked, this, &TAboutBox::BitBtn2Click);

    const QUrl home = MakerPage(QStringLiteral("/"));
    Label5 = new QLabel(Panel1);
    Label5->setObjectName(QStringLiteral("Label5"));
    QFont link(QStringLiteral("MS Sans Serif"));
    link.setPixelSize(Scaled(11));
    link.setUnderline(true);
    Label5->setFont(link);
    Label5->setStyleSheet(QStringLiteral("color: lime;"));
    Label5->setText(home.host());
    Label5->setToolTip(home.toString());
    Label5->setCursor(Qt::PointingHandCursor);
    Label5->adjustSize();
    // adjustSize fits the label to its text first. The label is then centred across the panel, 4
    // scaled pixels above its bottom edge.
    Label5->move((Panel1->width() - Label5->width()) / 2, Panel1->height() - Label5->height() - Scaled(4));
    // eventFilter turns a release on this label into opening the home page, and the label never
    // starts a drag.
    Label5->installEventFilter(this);

    PopupMenu1 = new QMenu(this);
    Credits1 = PopupMenu1->addAction(QStringLiteral("Credits..."), this, &TAboutBox::Credits1Click);
    Howtouninstall1 =
        PopupMenu1->addAction(QStringLiteral("How to uninstall..."), this, &TAboutBox::Howtouninstall1Click);
    LicensePrivacyPolicy1 =
        PopupMenu1->addAction(QStringLiteral("License..."), this, &TAboutBox::LicensePrivacyPolicy1Click);

    // All of these route their mouse events through eventFilter, so the window can be dragged from
    // any of them.
    for (QWidget* handle :
         {static_cast<QWidget*>(this), static_cast<QWidget*>(Panel1), static_cast<QWidget*>(Image1),
          static_cast<QWidget*>(Image2), static_cast<QWidget*>(Label2)})
        handle->installEventFilter(this);

    setWindowTitle(QStringLiteral("About ") + info_.productName);
    // Centres the window on the primary screen's available area.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    // Each tick advances Rain by one step and schedules a repaint, and paintEvent then draws
    // Rain's image.
    connect(&tmTimer, &QTimer::timeout, this, [this] {
        Rain.StepMatrix();
        update();
    });
    StartMatrix();
}

// Design pixels times scale_, rounded. For example, at 120 DPI the scale is 1.25 and 446 becomes
// 558, since 557.5 rounds up.
int TAboutBox::Scaled(int designPixels) const {
    return qRound(designPixels * scale_);
}

// Resets the frame count and sizes Rain to the window before the timer starts ticking.
void TAboutBox::StartMatrix() {
    Rain.FrameCount = 0;
    Rain.SetupMatrix(width(), height());
    tmTimer.start(FrameInterval);
}

// Only Rain's image is drawn, from the top-left corner; the dialog fills no background of its own
// beneath it.
void TAboutBox::paintEvent(QPaintEvent*) {
    QPainter(this).drawImage(0, 0, Rain.Image());
}

void TAboutBox::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // Rebuilds Rain for the new size, so its image keeps matching the window.
    Rain.SetupMatrix(width(), height());
}

bool TAboutBox::eventFilter(QObject* watched, QEvent* event) {
    // Label5 never drags. Its release opens the link and is consumed, and every other event on it
    // passes on untouched.
    if (watched == Label5) {
        if (event->type() == QEvent::MouseButtonRelease) {
            Label5Click();
            return true;
        }
        return false;
    }
    // Any of the surfaces drags the window, with any button but the right one.
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::RightButton) {
            // Global positions keep the drag correct whichever child received the press.
            dragFrom_ = mouse->globalPosition().toPoint();
            dragging = true;
        }
        break;
    }
    case QEvent::MouseMove:
        if (dragging) {
            const QPoint now = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
            // Moves the window by the mouse's travel since the last event, then takes the new
            // position as the next reference.
            move(pos() + now - dragFrom_);
            dragFrom_ = now;
        }
        break;
    case QEvent::MouseButtonRelease:
        dragging = false;
        break;
    default:
        break;
    }
    // The event then goes on to QDialog's own filter rather than being consumed here.
    return QDialog::eventFilter(watched, event);
}

void TAboutBox::BitBtn2Click() {
    // Shows the menu under the Info button; pressing the button again while the menu is open
    // closes it, as PopupMenuUnderButton handles.
    PopupMenuUnderButton(BitBtn2, PopupMenu1);
}

void TAboutBox::Label5Click() {
    shell_.OpenUrl(MakerPage(QStringLiteral("/")));
}

void TAboutBox::Credits1Click() {
    shell_.OpenUrl(MakerPage(QStringLiteral("/blog/credits/")));
}

void TAboutBox::Howtouninstall1Click() {
    shell_.OpenUrl(MakerPage(QStringLiteral("/blog/how-to-uninstall-quenvik-software/")));
}

void TAboutBox::LicensePrivacyPolicy1Click() {
    // An empty path brings up an error box saying the file was not found; any other path is opened
    // by the shell.
    const QString license = LocateDataFile(info_.executableFolder, QStringLiteral("license.txt"));
    if (license.isEmpty())
        dialogs_.MessageBox(QStringLiteral("File not found!"), QStringLiteral("License"),
                            Dialogs::Icon::Error);
    else
        shell_.OpenDocument(license);
}
