#pragma once

#include <QObject>
#include <QString>

// Notices on the desktop through org.freedesktop.Notifications. Each new notice replaces the
// one before, and Close takes the last one down. Calls never block: without a notification
// service they do nothing and Available() tells so.
class DesktopNotifications : public QObject {
    Q_OBJECT
public:
    explicit DesktopNotifications(QString applicationName, QObject* parent = nullptr);

    bool Available() const;
    void Show(const QString& text, int timeoutMs);
    void Close();

private:
    QString applicationName_;
    uint lastId_ = 0;
};
