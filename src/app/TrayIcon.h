#pragma once

#include <QIcon>
#include <QObject>
#include <QString>
#include <QSystemTrayIcon>

class DesktopNotifications;
class QMenu;

// The notification-area icon. Its tooltip (Hint) keeps at most 127 characters and its balloon
// text at most 255; a balloon has no title and no icon and asks for 10 seconds. Setting an
// empty balloon text takes down a balloon that is showing.
class TrayIcon : public QObject {
    Q_OBJECT
public:
    static constexpr int MaxHintLength = 127;
    static constexpr int MaxBalloonLength = 255;
    static constexpr int BalloonTimeoutMs = 10000;

    TrayIcon(const QIcon& icon, const QString& applicationName, QObject* parent = nullptr);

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
    void Click();

private:
    QSystemTrayIcon icon_;
    DesktopNotifications* notifications_;
    QString hint_;
    QString balloonHint_;
    int balloonsShown_ = 0;
};
