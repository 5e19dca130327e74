/*
 * Builds a small fixed-size dialog window with a non-editable combo box and OK and Cancel buttons.
 * The combo box lists "System Default" followed by the device names given to the constructor. OK
 * emits DeviceChosen with the current index and that item's text and leaves the window open.
 * Cancel closes the window, and closing deletes it. All geometry is given at 96 dots per inch and
 * scaled to the primary screen.
 */
#include "FormDevices.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>

TFormDevices::TFormDevices(const QStringList& deviceNames, QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("FormDevices"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Play Devices"));
    // The factor is the primary screen's logical DPI over 96: at 144 it is 1.5, so scaled(8, 6,
    // 345, 21) becomes (12, 9, 518, 32); with no screen it stays 1.
    qreal scale = 1;
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        scale = screen->logicalDotsPerInch() / 96.0;
    const auto scaled = [scale](int x, int y, int w, int h) {
        return QRect(qRound(x * scale), qRound(y * scale), qRound(w * scale), qRound(h * scale));
    };

    ComboBox1 = new QComboBox(this); // pick-only: not editable
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setGeometry(scaled(8, 6, 345, 21));
    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(scaled(197, 32, 75, 23));
    Button1->setDefault(true);
    Button2 = new QPushButton(QStringLiteral("Cancel"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setGeometry(scaled(278, 32, 75, 23));
    connect(Button1, &QPushButton::clicked, this, &TFormDevices::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TFormDevices::Button2Click);
    setFixedSize(scaled(0, 0, 361, 60).size());

    // Added first, so the default sits at index 0 and the names follow from index 1; index 0 is
    // selected even when the name list is empty.
    ComboBox1->addItem(QStringLiteral("System Default"));
    ListWaveOutDeviceList(deviceNames);
    ComboBox1->setCurrentIndex(0);

    // Centring comes after setFixedSize so that rect() already has the final size.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
}

void TFormDevices::ListWaveOutDeviceList(const QStringList& deviceNames) {
    ComboBox1->addItems(deviceNames);
}

void TFormDevices::Button1Click() {
    const int entry = ComboBox1->currentIndex();
    Q_EMIT DeviceChosen(entry, ComboBox1->itemText(entry));
}

void TFormDevices::Button2Click() {
    close();
}
