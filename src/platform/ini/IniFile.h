#pragma once

#include <QByteArray>
#include <QString>

// A settings file with the semantics of the classic profile-string functions: one or more
// [sections] of key=value lines, keys and section names matched without regard to letter
// case, the first of duplicate keys winning, and nothing cached between calls.
//
// Every write rewrites the whole file through a temporary file and a rename, so a crash
// never leaves half a file; lines the write does not touch keep their bytes. A refused
// write raises GipError("Unable to write to <path>").
class IniFile {
public:
    static constexpr int MaxValueLength = 2047;

    explicit IniFile(QString fileName);

    const QString& fileName() const { return fileName_; }

    QString ReadString(const QString& section, const QString& ident, const QString& defaultValue) const;
    void WriteString(const QString& section, const QString& ident, const QString& value);
    int ReadInteger(const QString& section, const QString& ident, int defaultValue) const;
    void WriteInteger(const QString& section, const QString& ident, int value);

private:
    QString fileName_;
};
