#include "TextLineFile.h"

#include "platform/os/GipError.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

namespace {

QStringConverter::Encoding converterFor(TextEncoding encoding) {
    switch (encoding) {
    case TextEncoding::Utf8:
        return QStringConverter::Utf8;
    case TextEncoding::Utf16LE:
        return QStringConverter::Utf16LE;
    case TextEncoding::Utf16BE:
        return QStringConverter::Utf16BE;
    case TextEncoding::Ansi:
        break;
    }
    return QStringConverter::System;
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
    if (result.encoding == TextEncoding::Utf16LE || result.encoding == TextEncoding::Utf16BE)
        bytes.truncate(bytes.size() & ~qsizetype(1)); // a stray last byte is no character
    // The mark, if any, is gone already: a second one is text.
    QStringDecoder decoder(converterFor(result.encoding), QStringConverter::Flag::ConvertInitialBom);
    result.lines = SplitTextLines(decoder.decode(bytes));
    return result;
}

void WriteTextLines(const QString& fileName, const QStringList& lines, TextEncoding encoding) {
    QString text;
    for (const QString& line : lines)
        text += line + QStringLiteral("\r\n");
    QStringEncoder encoder(converterFor(encoding));
    const QByteArray bytes = byteOrderMark(encoding) + QByteArray(encoder.encode(text));

    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw GipError(QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, file.errorString()));
}
