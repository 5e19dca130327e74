// Any bytes as favorites.txt: reading never fails, and the lines read come back unchanged
// from a write in an encoding that can hold every character.
#include "platform/os/TextLineFile.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("favorites.txt"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char*>(data), qsizetype(size));
    }
    const TextLines read = ReadTextLines(path);
    // A lone surrogate from a UTF-16 file has no UTF-8 form.
    const bool validUtf16 =
        std::all_of(read.lines.begin(), read.lines.end(), [](const QString& l) { return l.isValidUtf16(); });
    for (const TextEncoding encoding : {TextEncoding::Utf8, TextEncoding::Utf16LE, TextEncoding::Utf16BE}) {
        if (encoding == TextEncoding::Utf8 && !validUtf16)
            continue;
        WriteTextLines(path, read.lines, encoding);
        const TextLines again = ReadTextLines(path);
        if (again.lines != read.lines || again.encoding != encoding)
            std::abort();
    }
    return 0;
}
