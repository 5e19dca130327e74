/*
 * Reads and writes a key=value settings file, reading the whole file again on every call. parse
 * picks the encoding from a byte order mark and splits the file into lines, keeping both the
 * decoded text and the original bytes of each. locate finds the first section with a matching name
 * and the first matching key inside it. A write replaces or inserts one line, encoded like the
 * rest of the file with a CRLF end, and then writes the BOM and every line's bytes back through
 * QSaveFile. Values that would not survive a read as written are quoted and escaped on the way in
 * and unquoted on the way out.
 */
#include "IniFile.h"

#include "platform/os/FileNames.h"
#include "platform/os/GipError.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <optional>
#include <vector>

namespace {

// Utf8Bom differs from EightBit only in keeping its BOM: both are split and decoded by the
// eight-bit path below.
enum class Encoding { EightBit, Utf8Bom, Utf16LE, Utf16BE };

struct Line {
    QString text;      // decoded, without its line end
    QByteArray raw;    // the bytes as they stand in the file, line end included
    bool ended = true; // whether raw has its line end (only the last line may lack one)
};

struct Document {
    Encoding encoding = Encoding::EightBit;
    QByteArray bom;
    std::vector<Line> lines;
};

// UTF-8, the locale's encoding here; a value that is a path keeps the bytes of its names that
// are not (FileNames.h), so it is read back as it was written.
QString decodeEightBit(const QByteArray& bytes) {
    return FileNameFromBytes(bytes);
}

Document parse(const QByteArray& bytes) {
    Document doc;
    QByteArray body = bytes;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        doc.encoding = Encoding::Utf8Bom;
        doc.bom = bytes.left(3);
    } else if (bytes.startsWith("\xFF\xFE")) {
        doc.encoding = Encoding::Utf16LE;
        doc.bom = bytes.left(2);
    } else if (bytes.startsWith("\xFE\xFF")) {
        doc.encoding = Encoding::Utf16BE;
        doc.bom = bytes.left(2);
    }
    body = bytes.mid(doc.bom.size());

    if (doc.encoding == Encoding::Utf16LE || doc.encoding == Encoding::Utf16BE) {
        const auto conv =
            doc.encoding == Encoding::Utf16LE ? QStringConverter::Utf16LE : QStringConverter::Utf16BE;
        QStringDecoder decoder(conv, QStringConverter::Flag::ConvertInitialBom);
        // A trailing odd byte is dropped: 7 bytes decode as 6. The BOM is already cut from body,
        // and the flag keeps a further leading mark as text instead of dropping it.
        const QString all = decoder.decode(body.left(body.size() & ~qsizetype(1)));
        QStringEncoder encoder(conv);
        qsizetype start = 0;
        while (start < all.size()) {
            qsizetype end = all.indexOf(QLatin1Char('\n'), start);
            // A line runs to one past its '\n', or to the end of the data for a last line without
            // one.
            end = end < 0 ? all.size() : end + 1;
            const QString piece = all.mid(start, end - start);
            QString text = piece;
            while (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r')))
                text.chop(1);
            // UTF-16 raw bytes are the decoded line encoded again. The text drops any run of
            // trailing CR and LF.
            doc.lines.push_back({text, encoder.encode(piece), piece.endsWith(QLatin1Char('\n'))});
            start = end;
        }
        return doc;
    }

    qsizetype start = 0;
    while (start < body.size()) {
        qsizetype end = body.indexOf('\n', start);
        end = end < 0 ? body.size() : end + 1;
        const QByteArray piece = body.mid(start, end - start);
        QByteArray content = piece;
        while (content.endsWith('\n') || content.endsWith('\r'))
            content.chop(1);
        // Here raw is exactly the file's bytes: "a=1\r\n" gives the text "a=1", the raw bytes
        // "a=1\r\n" and ended true.
        doc.lines.push_back({decodeEightBit(content), piece, piece.endsWith('\n')});
        start = end;
    }
    return doc;
}

QByteArray encodeLine(const Document& doc, const QString& text) {
    // Every line written ends in CRLF, whatever the rest of the file uses. Empty text yields only
    // the line end.
    const QString withEnd = text + QStringLiteral("\r\n");
    switch (doc.encoding) {
    case Encoding::Utf16LE:
        return QStringEncoder(QStringConverter::Utf16LE).encode(withEnd);
    case Encoding::Utf16BE:
        return QStringEncoder(QStringConverter::Utf16BE).encode(withEnd);
    default:
        return FileNameToBytes(withEnd);
    }
}

std::optional<QString> sectionName(const QString& text) {
    const QString t = text.trimmed();
    if (!t.startsWith(QLatin1Char('[')))
        return std::nullopt;
    const qsizetype close = t.indexOf(QLatin1Char(']'));
    // The name runs to the first ']', or to the end when there is none, and is trimmed: " [ Main ]
    // ; x" gives "Main".
    return (close < 0 ? t.mid(1) : t.mid(1, close - 1)).trimmed();
}

bool sameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

struct Location {
    qsizetype sectionLine = -1; // header of the first matching section
    qsizetype sectionEnd = -1;  // one past its last line
    qsizetype keyLine = -1;     // first line of the key inside it
};

Location locate(const Document& doc, const QString& section, const QString& ident) {
    Location at;
    const qsizetype count = qsizetype(doc.lines.size());
    for (qsizetype i = 0; i < count; ++i) {
        const auto name = sectionName(doc.lines[size_t(i)].text);
        if (!name)
            continue;
        // The section ends at the first header after the matching one, so a later section with the
        // same name is never searched.
        if (at.sectionLine >= 0) {
            at.sectionEnd = i;
            break;
        }
        if (sameName(*name, section))
            at.sectionLine = i;
    }
    if (at.sectionLine < 0)
        return at;
    at.sectionEnd = at.sectionEnd < 0 ? count : at.sectionEnd;
    for (qsizetype i = at.sectionLine + 1; i < at.sectionEnd; ++i) {
        const QString& text = doc.lines[size_t(i)].text;
        const qsizetype eq = text.indexOf(QLatin1Char('='));
        // A key is the trimmed text before the first '=' on its line. Lines without '=' are
        // skipped, and only the first match counts.
        if (eq >= 0 && sameName(text.left(eq).trimmed(), ident)) {
            at.keyLine = i;
            break;
        }
    }
    return at;
}

// Values whose surrounding blanks or quotes a reader would strip, or whose line ends would
// split the line, are stored in double quotes with \\, \r and \n escaped, so every text
// comes back as written.
bool needsQuoting(const QString& value) {
    if (value.isEmpty())
        return false;
    if (value.contains(QLatin1Char('\r')) || value.contains(QLatin1Char('\n')))
        return true;
    if (value.front().isSpace() || value.back().isSpace())
        return true;
    const QChar first = value.front();
    // A value already wrapped in matching quotes, such as 'a', is quoted again so that unquote
    // does not strip it.
    return value.size() >= 2 && (first == QLatin1Char('"') || first == QLatin1Char('\'')) &&
           value.back() == first;
}

QString quote(const QString& value) {
    QString out;
    out.reserve(value.size() + 2);
    out += QLatin1Char('"');
    for (const QChar c : value) {
        // Backslash, CR and LF become two-character escapes, so a value holding a line break stays
        // on one line.
        if (c == QLatin1Char('\\'))
            out += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\r'))
            out += QStringLiteral("\\r");
        else if (c == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else
            out += c;
    }
    out += QLatin1Char('"');
    return out;
}

QString unquote(const QString& stored) {
    if (stored.size() < 2)
        return stored;
    const QChar first = stored.front();
    if ((first != QLatin1Char('"') && first != QLatin1Char('\'')) || stored.back() != first)
        return stored;
    const QString inner = stored.mid(1, stored.size() - 2);
    // Single quotes are only stripped, with no escapes read.
    if (first == QLatin1Char('\''))
        return inner;
    QString out;
    out.reserve(inner.size());
    for (qsizetype i = 0; i < inner.size(); ++i) {
        const QChar c = inner[i];
        if (c == QLatin1Char('\\') && i + 1 < inner.size()) {
            const QChar n = inner[i + 1];
            // Only \\, \r and \n are read as escapes. Any other backslash, including a trailing
            // one, is kept as it stands.
            if (n == QLatin1Char('\\') || n == QLatin1Char('r') || n == QLatin1Char('n')) {
                out += n == QLatin1Char('\\')  ? QChar(u'\\')
                       : n == QLatin1Char('r') ? QChar(u'\r')
                                               : QChar(u'\n');
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

std::optional<QByteArray> readAll(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

std::optional<QString> readValue(const QString& fileName, const QString& section, const QString& ident) {
    const auto bytes = readAll(fileName);
    if (!bytes)
        return std::nullopt;
    const Document doc = parse(*bytes);
    const Location at = locate(doc, section, ident);
    if (at.keyLine < 0)
        return std::nullopt;
    const QString& text = doc.lines[size_t(at.keyLine)].text;
    // The value is everything after the first '=', trimmed and unquoted, and is cut to
    // MaxValueLength characters.
    return unquote(text.mid(text.indexOf(QLatin1Char('=')) + 1).trimmed()).left(IniFile::MaxValueLength);
}

std::optional<int> toInteger(const QString& text) {
    bool ok = false;
    qlonglong value = 0;
    const QString t = text.trimmed();
    // Hex may be written with 0x or $: "0x1F" gives 31 and "$FF" gives 255. Text that does not
    // parse, or a value outside int such as 3000000000, gives nullopt, so the caller's default is
    // used.
    if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        value = t.mid(2).toLongLong(&ok, 16);
    else if (t.startsWith(QLatin1Char('$')))
        value = t.mid(1).toLongLong(&ok, 16);
    else
        value = t.toLongLong(&ok, 10);
    if (!ok || value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(value);
}

} // namespace

IniFile::IniFile(QString fileName) : fileName_(std::move(fileName)) {}

QString IniFile::ReadString(const QString& section, const QString& ident, const QString& defaultValue) const {
    return readValue(fileName_, section, ident).value_or(defaultValue);
}

int IniFile::ReadInteger(const QString& section, const QString& ident, int defaultValue) const {
    const auto text = readValue(fileName_, section, ident);
    if (!text)
        return defaultValue;
    return toInteger(*text).value_or(defaultValue);
}

void IniFile::WriteInteger(const QString& section, const QString& ident, int value) {
    WriteString(section, ident, QString::number(value));
}

void IniFile::WriteString(const QString& section, const QString& ident, const QString& value) {
    const QString failure = QStringLiteral("Unable to write to %1").arg(fileName_);
    Document doc;
    const QFileInfo info(fileName_);
    // A missing file starts as an empty document. A file that exists but cannot be read or is not
    // writable fails before anything is written.
    if (info.exists()) {
        const auto bytes = readAll(fileName_);
        if (!bytes || !info.isWritable())
            throw GipError(failure);
        doc = parse(*bytes);
    }

    const QString line = ident + QLatin1Char('=') + (needsQuoting(value) ? quote(value) : value);
    const Location at = locate(doc, section, ident);
    if (at.keyLine >= 0) {
        // Only the first matching key line is replaced. Its original line end becomes CRLF.
        doc.lines[size_t(at.keyLine)] = {line, encodeLine(doc, line)};
    } else {
        // A last line without its line end must get one before anything follows it.
        if (!doc.lines.empty() && !doc.lines.back().ended) {
            doc.lines.back().raw += encodeLine(doc, QString());
            doc.lines.back().ended = true;
        }
        if (at.sectionLine < 0) {
            // A missing section is added at the end of the file as a header followed by the key.
            const QString header = QLatin1Char('[') + section + QLatin1Char(']');
            doc.lines.push_back({header, encodeLine(doc, header)});
            doc.lines.push_back({line, encodeLine(doc, line)});
        } else {
            qsizetype insertAt = at.sectionEnd;
            while (insertAt > at.sectionLine + 1 && doc.lines[size_t(insertAt - 1)].text.trimmed().isEmpty())
                --insertAt;
            doc.lines.insert(doc.lines.begin() + insertAt, Line{line, encodeLine(doc, line)});
        }
    }

    // The BOM is written back first, so the file keeps its encoding.
    QByteArray out = doc.bom;
    for (const Line& l : doc.lines)
        out += l.raw;
    QSaveFile file(fileName_);
    // Until commit succeeds, the file on disk is left as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(out) != out.size() || !file.commit())
        throw GipError(failure);
}
