#include "MakerHost.h"

#include "GipBuildInfo.h"

#include <QRegularExpression>
#include <cstdio>

QString MakerHost() {
    const QString configured = qEnvironmentVariable("GIP_SERVER_HOST").trimmed();
    // Only a host name or address with an optional port: nothing that changes the URL's shape.
    static const QRegularExpression hostAndPort(QStringLiteral("^[A-Za-z0-9.-]+(:[0-9]{1,5})?$"));
    if (configured.isEmpty())
        return QStringLiteral(GIP_SERVER_HOST);
    if (hostAndPort.match(configured).hasMatch())
        return configured;
    // Said once, so a typo is not silently replaced by the built-in host.
    static const bool told = [&configured] {
        std::fprintf(stderr, "GIP_SERVER_HOST=%s is not a host or host:port; using %s\n",
                     qPrintable(configured), GIP_SERVER_HOST);
        return true;
    }();
    Q_UNUSED(told);
    return QStringLiteral(GIP_SERVER_HOST);
}

QUrl MakerPage(const QString& path) {
    return QUrl(QStringLiteral("http://") + MakerHost() + path);
}
