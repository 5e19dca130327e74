#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class QDBusPendingCall;

// Notices on the desktop through org.freedesktop.Notifications. Each new notice replaces the
// one before, and Close takes the last one down. Calls never block: they go out one at a time,
// the newest waiting request replacing an older one while the service has not answered yet.
// Without a notification service they do nothing and Available() tells so.
// Thread: the thread that owns the object.
class DesktopNotifications : public QObject {
    Q_OBJECT
public:
    explicit DesktopNotifications(QString applicationName,
                                  const QDBusConnection& bus = QDBusConnection::sessionBus(),
                                  QObject* parent = nullptr);

    // A service runs, or the bus can start one.
    bool Available() const;
    // The text's first line leads the notice as its summary, the rest is its body.
    void Show(const QString& text, int timeoutMs);
    void Close();

private:
    struct Request {
        bool close = false;
        QString text;
        int timeoutMs = 0;
    };

    void SendNext();
    void Notify(const Request& request);
    void WhenAnswered(const QDBusPendingCall& call, std::function<void(const QDBusMessage&)> handle);

    QString applicationName_;
    QDBusConnection bus_;
    std::optional<Request> waiting_;
    bool answerPending_ = false;
    std::optional<bool> bodyMarkup_; // whether the service reads the body as markup; asked once
    uint lastId_ = 0;
};
