#include "MakerHost.h"

#include "GipBuildInfo.h"

#include <QRegularExpression>

QString MakerHost() {
    const QString configured = qEnvironmentVariable("GIP_SERVER_HOST").trimmed();
    // Only a host name or address with an optional port: nothing that changes the URL's shape.
    static const QRegularExpression hostAndPort(QStringLiteral("^[A-Za-z0-9.-]+(:[0-9]{1,5})?$"));
    if (!configured.isEmpty() && hostAndPort.match(configured).hasMatch())
        return configured;
    return QStringLiteral(GIP_SERVER_HOST);
}

QUrl MakerPage(const QString& path) {
    return QUrl(QStringLiteral("http://") + MakerHost() + path);
}
