#include "TrayIcon.h"

#include "app/ScreenlessPlatform.h"
#include "platform/shell/DesktopNotifications.h"

#include <QMenu>

TrayIcon::TrayIcon(const QIcon& icon, const QString& applicationName, QObject* parent)
    : QObject(parent), icon_(icon), notifications_(new DesktopNotifications(applicationName, this)) {
    connect(&icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            Q_EMIT Click();
    });
}

void TrayIcon::SetPopupMenu(QMenu* menu) {
    icon_.setContextMenu(menu);
}

// Shown even when no notification area is there yet: the icon appears once one starts.
void TrayIcon::Show() {
    if (!ScreenlessPlatform())
        icon_.show();
}

void TrayIcon::SetHint(const QString& hint) {
    hint_ = hint.left(MaxHintLength);
    icon_.setToolTip(hint_);
}

void TrayIcon::SetBalloonHint(const QString& text) {
    balloonHint_ = text.left(MaxBalloonLength);
    if (balloonHint_.isEmpty())
        notifications_->Close();
}

void TrayIcon::ShowBalloonHint() {
    ++balloonsShown_;
    if (notifications_->Available())
        notifications_->Show(balloonHint_, BalloonTimeoutMs);
    else if (icon_.isVisible())
        icon_.showMessage(QString(), balloonHint_, QSystemTrayIcon::NoIcon, BalloonTimeoutMs);
}
