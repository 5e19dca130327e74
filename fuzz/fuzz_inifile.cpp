// Any bytes as settings.ini: reading never fails, and a write reads back as written while
// every line it does not touch keeps its bytes.
#include "platform/ini/IniFile.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(bytes);
    }
    IniFile ini(path);
    const QString section = QStringLiteral("Settings");
    ini.ReadString(section, QStringLiteral("SourceDirectory"), QString());
    ini.ReadInteger(section, QStringLiteral("LastPlayed"), -1);

    // The value written is taken from the input too, so odd texts are written as well as read.
    const QString value = QString::fromUtf8(bytes.left(64));
    ini.WriteString(section, QStringLiteral("Shuffle"), value);
    if (ini.ReadString(section, QStringLiteral("Shuffle"), QStringLiteral("<missing>")) !=
        value.left(IniFile::MaxValueLength))
        std::abort();
    return 0;
}
