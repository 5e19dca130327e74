#include "DesktopNotifications.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QRegularExpression>
#include <QVariantMap>

namespace {
const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");
} // namespace

DesktopNotifications::DesktopNotifications(QString applicationName, QObject* parent)
    : QObject(parent), applicationName_(std::move(applicationName)) {}

bool DesktopNotifications::Available() const {
    const QDBusConnection bus = QDBusConnection::sessionBus();
    return bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(Service).value();
}

void DesktopNotifications::Show(const QString& text, int timeoutMs) {
    // A notice has no title line of its own: the first line of the text leads, the rest follows.
    const qsizetype lineEnd = text.indexOf(QRegularExpression(QStringLiteral("[\r\n]")));
    const QString summary = lineEnd < 0 ? text : text.left(lineEnd);
    const QString body = lineEnd < 0 ? QString() : text.mid(lineEnd + 1).trimmed();

    QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Service, QStringLiteral("Notify"));
    call << applicationName_ << lastId_ << QString() << summary << body << QStringList() << QVariantMap()
         << timeoutMs;
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        const QDBusPendingReply<uint> reply = *w;
        if (reply.isValid())
            lastId_ = reply.value();
        w->deleteLater();
    });
}

void DesktopNotifications::Close() {
    if (lastId_ == 0)
        return;
    QDBusMessage call =
        QDBusMessage::createMethodCall(Service, Path, Service, QStringLiteral("CloseNotification"));
    call << lastId_;
    QDBusConnection::sessionBus().asyncCall(call);
    lastId_ = 0;
}
