#include "TrayIcon.h"

#include "app/ScreenlessPlatform.h"
#include "platform/shell/DesktopNotifications.h"

#include <QMenu>
#include <QSystemTrayIcon>

namespace {

// At most max UTF-16 units, never half a character.
QString Cut(const QString& text, qsizetype max) {
    if (text.size() <= max)
        return text;
    return text.left(text.at(max - 1).isHighSurrogate() ? max - 1 : max);
}

} // namespace

TrayIcon::TrayIcon(const QIcon& icon, const QString& applicationName, QObject* parent,
                   const QDBusConnection& bus)
    : QObject(parent), icon_(new QSystemTrayIcon(icon, this)),
      notifications_(new DesktopNotifications(applicationName, bus, this)) {
    connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            Q_EMIT Click();
    });
}

void TrayIcon::SetPopupMenu(QMenu* menu) {
    icon_->setContextMenu(menu);
}

// Shown even when no notification area is there yet: the icon appears once one starts.
void TrayIcon::Show() {
    if (!ScreenlessPlatform())
        icon_->show();
}

void TrayIcon::SetHint(const QString& hint) {
    hint_ = Cut(hint, MaxHintLength);
    icon_->setToolTip(hint_);
}

void TrayIcon::SetBalloonHint(const QString& text) {
    balloonHint_ = Cut(text, MaxBalloonLength);
    if (!balloonHint_.isEmpty())
        return;
    notifications_->Close();
    // The toolkit's balloon goes when one without title and text is asked for.
    if (toolkitBalloon_ && icon_->isVisible())
        icon_->showMessage(QString(), QString(), QSystemTrayIcon::NoIcon, 0);
    toolkitBalloon_ = false;
}

void TrayIcon::ShowBalloonHint() {
    ++balloonsShown_;
    // The notices break lines at CR; the desktop and the toolkit break them at LF.
    QString text = balloonHint_;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (notifications_->Available()) {
        notifications_->Show(text, BalloonTimeoutMs);
    } else if (icon_->isVisible()) {
        icon_->showMessage(QString(), text, QSystemTrayIcon::NoIcon, BalloonTimeoutMs);
        toolkitBalloon_ = true;
    }
}
