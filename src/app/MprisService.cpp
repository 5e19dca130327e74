/*
 * Puts the object with both adaptors on the bus, claims a bus name for it, and then polls the
 * player adaptor's properties on a timer, sending PropertiesChanged with only those whose value
 * differs from the last snapshot. player_ must exist before PlayerProperties reads it. If
 * registering the object or both names fails, the object is taken off the bus and serviceName_
 * stays empty. An empty serviceName_ turns Refresh and the destructor into no-ops.
 */
#include "MprisService.h"

#include "app/MprisPlayerAdaptor.h"
#include "app/MprisRootAdaptor.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QMetaProperty>

const QString MprisService::ObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString MprisService::BaseServiceName = QStringLiteral("org.mpris.MediaPlayer2.gipmusicplayer");

MprisService::MprisService(const Links& links, const Identity& identity, QDBusConnection bus, QObject* parent)
    : QObject(parent), links_(links), bus_(std::move(bus)) {
    new MprisRootAdaptor(this, links_, identity);
    player_ = new MprisPlayerAdaptor(this, links_);
    if (!bus_.isConnected() || !bus_.registerObject(ObjectPath, this, QDBusConnection::ExportAdaptors))
        return;
    // A second copy of the player runs on its own, under a name of its own.
    for (const QString& name :
         {BaseServiceName,
          BaseServiceName + QStringLiteral(".instance%1").arg(QCoreApplication::applicationPid())}) {
        // The base name is tried first; the name with the process id, such as ".instance4242", is
        // tried only when that one is taken.
        if (bus_.registerService(name)) {
            serviceName_ = name;
            break;
        }
    }
    if (serviceName_.isEmpty()) {
        bus_.unregisterObject(ObjectPath);
        return;
    }
    // Seeding the snapshot keeps the first tick from announcing every property as changed.
    shown_ = PlayerProperties();
    refresh_.setInterval(RefreshMs);
    connect(&refresh_, &QTimer::timeout, this, &MprisService::Refresh);
    refresh_.start();
}

MprisService::~MprisService() {
    if (serviceName_.isEmpty())
        return;
    bus_.unregisterService(serviceName_);
    bus_.unregisterObject(ObjectPath);
}

// The position moves on its own all the time: clients ask for it, and hear of jumps by Seeked.
QVariantMap MprisService::PlayerProperties() const {
    QVariantMap properties;
    const QMetaObject* meta = player_->metaObject();
    // Starting at propertyOffset skips the properties inherited from QObject, such as objectName,
    // so only the adaptor's own properties are read.
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        if (qstrcmp(property.name(), "Position") != 0)
            properties.insert(QLatin1String(property.name()), property.read(player_));
    }
    return properties;
}

void MprisService::Refresh() {
    if (serviceName_.isEmpty())
        return;
    const QVariantMap now = PlayerProperties();
    QVariantMap changed;
    // A key missing from shown_ yields an invalid QVariant, which differs from any real value, so
    // a new property counts as changed.
    for (auto it = now.cbegin(); it != now.cend(); ++it)
        if (shown_.value(it.key()) != it.value())
            changed.insert(it.key(), it.value());
    shown_ = now;
    if (changed.isEmpty())
        return;
    QDBusMessage signal = QDBusMessage::createSignal(
        ObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"));
    // The arguments are the interface name, the map of changed values and an empty list of
    // invalidated properties.
    signal << QStringLiteral("org.mpris.MediaPlayer2.Player") << changed << QStringList();
    bus_.send(signal);
}

void MprisService::Refuse(const QString& errorName, const QString& text) {
    // Outside a call dispatched from the bus, calledFromDBus is false and nothing is sent.
    if (calledFromDBus())
        sendErrorReply(errorName, text);
}
