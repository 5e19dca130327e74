/*
 * Sends notices to the desktop's notification service over D-Bus without blocking. Show and Close
 * only set the single waiting request and call SendNext, which sends it when no answer is pending.
 * Each asynchronous call goes through WhenAnswered, whose answer clears the pending flag and calls
 * SendNext again. The first notice waits until the capability query has answered.
 */
#include "DesktopNotifications.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QRegularExpression>
#include <QVariantMap>

namespace {
const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");

QDBusMessage MethodCall(const QString& method) {
    return QDBusMessage::createMethodCall(Service, Path, Service, method);
}
} // namespace

DesktopNotifications::DesktopNotifications(QString applicationName, const QDBusConnection& bus,
                                           QObject* parent)
    : QObject(parent), applicationName_(std::move(applicationName)), bus_(bus) {}

bool DesktopNotifications::Available() const {
    const QDBusConnectionInterface* bus = bus_.isConnected() ? bus_.interface() : nullptr;
    if (!bus)
        return false;
    return bus->isServiceRegistered(Service).value() ||
           bus->activatableServiceNames().value().contains(Service);
}

void DesktopNotifications::Show(const QString& text, int timeoutMs) {
    // Overwrites any request still waiting, so only the newest one is sent.
    waiting_ = Request{false, text, timeoutMs};
    SendNext();
}

void DesktopNotifications::Close() {
    waiting_ = Request{true, {}, 0};
    SendNext();
}

void DesktopNotifications::WhenAnswered(const QDBusPendingCall& call,
                                        std::function<void(const QDBusMessage&)> handle) {
    answerPending_ = true;
    auto* watcher = new QDBusPendingCallWatcher(call, this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, handle = std::move(handle)](QDBusPendingCallWatcher* answer) {
                answerPending_ = false;
                handle(answer->reply());
                answer->deleteLater();
                SendNext();
            });
}

void DesktopNotifications::SendNext() {
    // While an answer is outstanding the request stays in waiting_ and goes out when that answer
    // arrives.
    if (answerPending_ || !waiting_)
        return;
    if (waiting_->close) {
        waiting_.reset();
        // CloseNotification is sent without waiting for an answer; while no notice has an id there
        // is nothing to close.
        if (lastId_ != 0) {
            QDBusMessage call = MethodCall(QStringLiteral("CloseNotification"));
            call << lastId_;
            bus_.send(call);
            lastId_ = 0;
        }
        return;
    }
    if (!bodyMarkup_) {
        WhenAnswered(bus_.asyncCall(MethodCall(QStringLiteral("GetCapabilities"))),
                     [this](const QDBusMessage& reply) {
                         const QVariantList values = reply.arguments();
                         // An error reply has no arguments, so bodyMarkup_ becomes false and the
                         // query is not repeated.
                         bodyMarkup_ = !values.isEmpty() &&
                                       values.first().toStringList().contains(QStringLiteral("body-markup"));
                     });
        return;
    }
    const Request request = *waiting_;
    waiting_.reset();
    Notify(request);
}

void DesktopNotifications::Notify(const Request& request) {
    // A notice has no title line of its own: the first line of the text leads, the rest follows.
    const QString& text = request.text;
    const qsizetype lineEnd = text.indexOf(QRegularExpression(QStringLiteral("[\r\n]")));
    // For "A\r\nB" the summary is "A", and the body is the rest trimmed, "B".
    const QString summary = lineEnd < 0 ? text : text.left(lineEnd);
    QString body = lineEnd < 0 ? QString() : text.mid(lineEnd + 1).trimmed();
    // A file name like "Rock & Roll" is text, not markup, for a service that reads markup.
    if (*bodyMarkup_)
        body = body.toHtmlEscaped();

    QDBusMessage call = MethodCall(QStringLiteral("Notify"));
    // Passing lastId_ as the id to replace makes each notice take the place of the one before; 0
    // asks for a new one.
    call << applicationName_ << lastId_ << QString() << summary << body << QStringList() << QVariantMap()
         << request.timeoutMs;
    WhenAnswered(bus_.asyncCall(call), [this](const QDBusMessage& reply) {
        const QVariantList values = reply.arguments();
        // The service's id is kept for the next Notify and for Close; an error reply leaves the
        // old one.
        if (reply.type() == QDBusMessage::ReplyMessage && !values.isEmpty())
            lastId_ = values.first().toUInt();
    });
}
