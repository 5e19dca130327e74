#include "VersionData.h"

#include "GipBuildInfo.h"
#include "platform/os/GipError.h"

#include <QFileInfo>

namespace {

VersionBlock compiledBlock() {
    const QString version = QStringLiteral(GIP_VERSION_STRING);
    const QString product = QStringLiteral(GIP_PRODUCT_NAME);
    VersionBlock block;
    block.translations = {{0x0409, 0x04E4}};
    block.stringTables[QStringLiteral("040904e4")] = {
        {QStringLiteral("CompanyName"), QStringLiteral(GIP_COMPANY_NAME)},
        {QStringLiteral("FileDescription"), product},
        {QStringLiteral("FileVersion"), version},
        {QStringLiteral("InternalName"), product},
        {QStringLiteral("ProductName"), product},
        {QStringLiteral("ProductVersion"), version},
    };
    block.fileVersionMS = (uint32_t(GIP_VERSION_MAJOR) << 16) | uint32_t(GIP_VERSION_MINOR);
    block.fileVersionLS = (uint32_t(GIP_VERSION_PATCH) << 16) | uint32_t(GIP_VERSION_TWEAK);
    return block;
}

} // namespace

VersionBlock ReadVersionBlock(const QString& fileName) {
    const QFileInfo info(fileName);
    if (!info.isFile() || !info.isReadable())
        throw GipError(QStringLiteral("The system cannot find the file specified (%1).").arg(fileName));
    return compiledBlock();
}

void ReadVersionData(const VersionBlock& block, TEXEVersionData& Data) {
    if (block.translations.isEmpty())
        throw GipError(QStringLiteral("The specified resource type cannot be found in the image file."));
    const VersionBlock::Translation first = block.translations.first();
    const QString table = QString::asprintf("%.4x%.4x", first.language, first.codePage);
    const QMap<QString, QString> strings = block.stringTables.value(table);
    const auto field = [&strings](const char* name) { return strings.value(QLatin1String(name)); };
    Data.CompanyName = field("CompanyName");
    Data.FileDescription = field("FileDescription");
    Data.FileVersion = field("FileVersion");
    Data.InternalName = field("InternalName");
    Data.LegalCopyright = field("LegalCopyright");
    Data.LegalTrademarks = field("LegalTrademarks");
    Data.OriginalFileName = field("OriginalFileName");
    Data.ProductName = field("ProductName");
    Data.ProductVersion = field("ProductVersion");
    Data.Comments = field("Comments");
    Data.PrivateBuild = field("PrivateBuild");
    Data.SpecialBuild = field("SpecialBuild");
}

void ReadVersionData(const QString& FileName, TEXEVersionData& Data) {
    ReadVersionData(ReadVersionBlock(FileName), Data);
}

QString VersionTextOf(const VersionBlock& block) {
    return QString::asprintf("%d.%d", int(block.fileVersionMS >> 16), int(block.fileVersionMS & 0xFFFF));
}
