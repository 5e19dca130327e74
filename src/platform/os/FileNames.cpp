/*
 * Turns a file name's bytes into the player's text and back through FileNameBytes, sizing each
 * buffer for the worst case and then truncating it. ReadableFileName and FileUrlOf use the same
 * escapes, one to show a name and one to address a file.
 */
#include "FileNames.h"

#include "FileNameBytes.h"

#include <array>

namespace {

// Windows-1252 from 0x80 to 0x9F; the five bytes it leaves undefined show as U+FFFD.
constexpr std::array<char16_t, 32> Windows1252High = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

} // namespace

QString FileNameFromBytes(QByteArrayView bytes) {
    // Each byte yields at most one unit, since a four-byte sequence yields only two.
    QString name(bytes.size(), Qt::Uninitialized);
    const size_t units = FileNameBytes::Decode(std::string_view(bytes.data(), size_t(bytes.size())),
                                               reinterpret_cast<char16_t*>(name.data()));
    name.truncate(qsizetype(units));
    return name;
}

QByteArray FileNameToBytes(QStringView name) {
    // Three bytes per unit covers the worst case: a surrogate pair yields four bytes from two
    // units.
    QByteArray bytes(name.size() * 3, Qt::Uninitialized);
    const size_t size =
        FileNameBytes::Encode(std::u16string_view(name.utf16(), size_t(name.size())), bytes.data());
    bytes.truncate(qsizetype(size));
    return bytes;
}

QString ReadableFileName(QStringView text) {
    QString readable = text.toString();
    bool afterHigh = false;
    for (QChar& c : readable) {
        const char16_t unit = c.unicode();
        if (!afterHigh && FileNameBytes::IsEscape(unit)) {
            const unsigned byte = unit - FileNameBytes::EscapeBase;
            // Byte 0xE9 shows as U+00E9; a byte from 0x80 to 0x9F indexes the table at byte -
            // 0x80, so 0x93 reads entry 0x13.
            c = QChar(byte >= 0xA0 ? char16_t(byte) : Windows1252High[byte - 0x80]);
        }
        // An escape-range unit right after a high surrogate is the second half of a pair and is
        // left as it is.
        afterHigh = FileNameBytes::IsHighSurrogate(unit);
    }
    return readable;
}

QUrl FileUrlOf(const QString& path) {
    // The name's bytes, not the UTF-8 of its escapes, are percent-encoded, with "/" and the listed
    // signs left literal.
    return QUrl::fromEncoded("file://" + FileNameToBytes(path).toPercentEncoding("/!$&'()*+,;=:@"),
                             QUrl::StrictMode);
}
