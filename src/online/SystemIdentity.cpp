#include "SystemIdentity.h"

#include <QFile>
#include <QLocale>
#include <QMessageAuthenticationCode>
#include <QRegularExpression>
#include <QSysInfo>

namespace {

// The key that makes the hash this program's own: another program hashing the same machine
// id gets a different identity.
constexpr char ApplicationKey[] = "\x6c\x2e\x91\x0b\xd4\x57\x4a\x3f\x8e\x19\xb2\x60\xc7\x3d\x05\xa8";

} // namespace

QString MachineGuid(const QString& machineIdFile) {
    QFile file(machineIdFile);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray id = file.read(64).trimmed();
    static const QRegularExpression hex32(QStringLiteral("^[0-9a-fA-F]{32}$"));
    if (!hex32.match(QString::fromLatin1(id)).hasMatch())
        return {};
    QByteArray hash = QMessageAuthenticationCode::hash(QByteArray(ApplicationKey, sizeof ApplicationKey - 1),
                                                       QByteArray::fromHex(id), QCryptographicHash::Sha256)
                          .left(16);
    // A random-kind (version 4) GUID, as machine ids are.
    hash[6] = char((hash[6] & 0x0f) | 0x40);
    hash[8] = char((hash[8] & 0x3f) | 0x80);
    const QString hex = QString::fromLatin1(hash.toHex());
    return hex.left(8) + QLatin1Char('-') + hex.mid(8, 4) + QLatin1Char('-') + hex.mid(12, 4) +
           QLatin1Char('-') + hex.mid(16, 4) + QLatin1Char('-') + hex.mid(20);
}

QString OsDescription() {
    const QStringList kernel = QSysInfo::kernelVersion().split(QLatin1Char('.'));
    const auto number = [&kernel](qsizetype i) {
        if (i >= kernel.size())
            return 0;
        // "0-18-amd64": the leading digits.
        static const QRegularExpression digits(QStringLiteral("^[0-9]+"));
        return digits.match(kernel[i]).captured().toInt();
    };
    const QString architecture = QSysInfo::currentCpuArchitecture();
    const bool wide = architecture.contains(QLatin1String("64")) || architecture == QLatin1String("s390x");
    // One pass, so a "%1" inside the system's name stays as it is.
    return QStringLiteral("%1 (Version %2.%3, Build 0, %4)")
        .arg(QSysInfo::prettyProductName(), QString::number(number(0)), QString::number(number(1)),
             wide ? QStringLiteral("64-bit Edition") : QStringLiteral("32-bit Edition"));
}

QString LocaleName() {
    return QLocale::system().name().replace(QLatin1Char('_'), QLatin1Char('-'));
}
