#pragma once

#include <QMap>
#include <QString>
#include <QVector>
#include <cstdint>

// The twelve texts of an executable's version data.
struct TEXEVersionData {
    QString CompanyName;
    QString FileDescription;
    QString FileVersion;
    QString InternalName;
    QString LegalCopyright;
    QString LegalTrademarks;
    QString OriginalFileName;
    QString ProductName;
    QString ProductVersion;
    QString Comments;
    QString PrivateBuild;
    QString SpecialBuild;
};

// A version block as a resource carries it: translations (language, code page), string
// tables keyed by their "%.4x%.4x" name, and the fixed file version as two 32-bit words.
struct VersionBlock {
    struct Translation {
        uint16_t language;
        uint16_t codePage;
    };
    QVector<Translation> translations;
    QMap<QString, QMap<QString, QString>> stringTables;
    uint32_t fileVersionMS = 0;
    uint32_t fileVersionLS = 0;
};

// The block of the given executable. Ours is compiled into the program from the build's
// project version; a file that cannot be read has no block and raises GipError.
VersionBlock ReadVersionBlock(const QString& fileName);

// Fill Data from the block: the first translation names the string table, and a field
// missing from it stays empty. No translation raises GipError.
void ReadVersionData(const VersionBlock& block, TEXEVersionData& Data);
void ReadVersionData(const QString& FileName, TEXEVersionData& Data);

// "%d.%d" of the major and minor numbers of the file version: 4.4.0.0 gives "4.4".
QString VersionTextOf(const VersionBlock& block);
