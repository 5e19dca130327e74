#include "TextLineFile.h"

#include "platform/os/FileNames.h"
#include "platform/os/GipError.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

namespace {

bool isUtf16(TextEncoding encoding) {
    return encoding == TextEncoding::Utf16LE || encoding == TextEncoding::Utf16BE;
}

// The lines are file names. UTF-16 holds every name as the player does, lone surrogates
// included. The locale's encoding is UTF-8 (Qt 6 takes it so on every Unix), and in it, as in
// UTF-8 with a mark, a name's bytes that are not UTF-8 are kept as FileNames.h keeps them.
QString decode(const QByteArray& bytes, TextEncoding encoding) {
    if (!isUtf16(encoding))
        return FileNameFromBytes(bytes);
    QStringDecoder decoder(encoding == TextEncoding::Utf16LE ? QStringConverter::Utf16LE
                                                             : QStringConverter::Utf16BE,
                           QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

QByteArray encode(const QString& text, TextEncoding encoding) {
    if (!isUtf16(encoding))
        return FileNameToBytes(text);
    QStringEncoder encoder(encoding == TextEncoding::Utf16LE ? QStringConverter::Utf16LE
                                                             : QStringConverter::Utf16BE);
    return encoder.encode(text);
}

QByteArray byteOrderMark(TextEncoding encoding) {
    switch (encoding) {
    case TextEncoding::Utf8:
        return QByteArrayLiteral("\xEF\xBB\xBF");
    case TextEncoding::Utf16LE:
        return QByteArrayLiteral("\xFF\xFE");
    case TextEncoding::Utf16BE:
        return QByteArrayLiteral("\xFE\xFF");
    case TextEncoding::Ansi:
        break;
    }
    return {};
}

} // namespace

QStringList SplitTextLines(const QString& text) {
    QStringList lines;
    const qsizetype end = text.indexOf(QChar(u'\0'));
    const qsizetype size = end < 0 ? text.size() : end;
    qsizetype start = 0;
    while (start < size) {
        qsizetype i = start;
        while (i < size && text[i] != u'\r' && text[i] != u'\n')
            ++i;
        lines.append(text.mid(start, i - start));
        if (i < size && text[i] == u'\r') {
            ++i;
            if (i < size && text[i] == u'\n')
                ++i;
        } else if (i < size) {
            ++i; // a lone LF
        }
        start = i;
    }
    return lines;
}

TextLines ReadTextLines(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw GipError(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()));
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw GipError(QStringLiteral("Cannot read file \"%1\". %2").arg(fileName, file.errorString()));

    TextLines result;
    for (const TextEncoding candidate : {TextEncoding::Utf8, TextEncoding::Utf16LE, TextEncoding::Utf16BE}) {
        if (bytes.startsWith(byteOrderMark(candidate))) {
            result.encoding = candidate;
            bytes.remove(0, byteOrderMark(candidate).size());
            break;
        }
    }
    if (isUtf16(result.encoding))
        bytes.truncate(bytes.size() & ~qsizetype(1)); // a stray last byte is no character
    // The mark, if any, is gone already: a second one is text.
    result.lines = SplitTextLines(decode(bytes, result.encoding));
    return result;
}

void WriteTextLines(const QString& fileName, const QStringList& lines, TextEncoding encoding) {
    QString text;
    for (const QString& line : lines)
        text += line + QStringLiteral("\r\n");
    const QByteArray bytes = byteOrderMark(encoding) + encode(text, encoding);

    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw GipError(QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, file.errorString()));
}
