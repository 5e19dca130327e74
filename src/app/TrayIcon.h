#pragma once

#include <QDBusConnection>
#include <QIcon>
#include <QObject>
#include <QString>

class DesktopNotifications;
class QMenu;
class QSystemTrayIcon;

// The notification-area icon. Its tooltip (Hint) keeps at most 127 characters and its balloon
// text at most 255; a balloon has no title and no icon and asks for 10 seconds. Balloons are
// desktop notifications, each replacing the one before; where no notification service runs,
// the toolkit shows them at the icon. Setting an empty balloon text takes down a balloon that
// is showing.
class TrayIcon : public QObject {
    Q_OBJECT
public:
    static constexpr int MaxHintLength = 127;
    static constexpr int MaxBalloonLength = 255;
    static constexpr int BalloonTimeoutMs = 10000;

    TrayIcon(const QIcon& icon, const QString& applicationName, QObject* parent = nullptr,
             const QDBusConnection& bus = QDBusConnection::sessionBus());

    void SetPopupMenu(QMenu* menu);
    void Show();

    QString Hint() const { return hint_; }
    void SetHint(const QString& hint);

    QString BalloonHint() const { return balloonHint_; }
    void SetBalloonHint(const QString& text);
    void ShowBalloonHint();

    // How many balloons were shown in this run, for tests and diagnostics.
    int BalloonsShown() const { return balloonsShown_; }

Q_SIGNALS:
    // A left click on the icon.
    void Click();

private:
    QSystemTrayIcon* icon_;
    DesktopNotifications* notifications_;
    QString hint_;
    QString balloonHint_;
    int balloonsShown_ = 0;
    bool toolkitBalloon_ = false; // the last balloon was the toolkit's, not a notification
};
