#pragma once

#include <QString>
#include <QStringList>

// Plain text files that hold one entry per line (favorites, list exports).
//
// Reading takes a UTF-8, UTF-16 LE or UTF-16 BE byte-order mark (tested in that order), or
// else the locale's encoding; CR LF, a lone CR or a lone LF ends a line; the text ends at
// its first NUL. Writing puts CR LF after every line and the byte-order mark of the
// encoding, if it has one, through a temporary file and a rename. A line that is a file name
// keeps its bytes, UTF-8 or not (FileNames.h).
enum class TextEncoding { Ansi, Utf8, Utf16LE, Utf16BE };

struct TextLines {
    QStringList lines;
    TextEncoding encoding = TextEncoding::Ansi;
};

// Raise GipError when the file cannot be read or written.
TextLines ReadTextLines(const QString& fileName);
void WriteTextLines(const QString& fileName, const QStringList& lines, TextEncoding encoding);

// The line rules alone, for text already decoded.
QStringList SplitTextLines(const QString& text);
