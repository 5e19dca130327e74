/*
 * Builds the version data from build-time macros rather than from the file's contents. It first
 * checks with POSIX calls that the file can be opened and read, so that a failure throws GipError
 * with the system's message. ReadVersionData takes the first translation, formats its table key
 * and copies the named strings into TEXEVersionData; a name that is absent comes out empty.
 * VersionTextOf gives major.minor from fileVersionMS.
 */
#include "VersionData.h"

#include "GipBuildInfo.h"
#include "platform/os/GipError.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace {

VersionBlock compiledBlock() {
    const QString version = QStringLiteral(GIP_VERSION_STRING);
    const QString product = QStringLiteral(GIP_PRODUCT_NAME);
    VersionBlock block;
    block.translations = {{0x0409, 0x04E4}};
    // This key must match what ReadVersionData formats from the translation above: "%.4x%.4x" of
    // 0x0409 and 0x04E4 gives "0409" and "04e4", in lower case.
    block.stringTables[QStringLiteral("040904e4")] = {
        {QStringLiteral("CompanyName"), QStringLiteral(GIP_COMPANY_NAME)},
        {QStringLiteral("FileDescription"), product},
        {QStringLiteral("FileVersion"), version},
        {QStringLiteral("InternalName"), product},
        {QStringLiteral("ProductName"), product},
        {QStringLiteral("ProductVersion"), version},
    };
    // Major sits in the high 16 bits and minor in the low 16, so version 2.5 packs to 0x00020005.
    block.fileVersionMS = (uint32_t(GIP_VERSION_MAJOR) << 16) | uint32_t(GIP_VERSION_MINOR);
    block.fileVersionLS = (uint32_t(GIP_VERSION_PATCH) << 16) | uint32_t(GIP_VERSION_TWEAK);
    return block;
}

// errno of opening the file and reading from it, or 0. A folder opens but cannot be read, so
// opening alone does not tell.
int readFailure(const QString& fileName) {
    // O_CLOEXEC keeps the descriptor from passing into child processes.
    const int fd = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    char byte;
    ssize_t got;
    // A read interrupted by a signal is retried, so EINTR is never reported as the failure.
    do
        got = ::read(fd, &byte, 1);
    while (got < 0 && errno == EINTR);
    // An empty file reads 0 bytes and counts as readable; only a negative result, such as EISDIR
    // for a folder, reports a failure.
    const int error = got < 0 ? errno : 0;
    ::close(fd);
    return error;
}

} // namespace

VersionBlock ReadVersionBlock(const QString& fileName) {
    // The block itself is compiled in, yet the file is read as the system's reader would, so an
    // unreadable program fails here with the system's own reason.
    if (const int error = readFailure(fileName))
        throw GipError(QStringLiteral("The version data of %1 cannot be read: %2.")
                           .arg(fileName, QString::fromLocal8Bit(std::generic_category().message(error))));
    return compiledBlock();
}

void ReadVersionData(const VersionBlock& block, TEXEVersionData& Data) {
    // A block without translations has no table to look up, so it throws.
    if (block.translations.isEmpty())
        throw GipError(QStringLiteral("The specified resource type cannot be found in the image file."));
    const VersionBlock::Translation first = block.translations.first();
    const QString table = QString::asprintf("%.4x%.4x", first.language, first.codePage);
    // A missing table gives an empty map, and every field then comes out empty.
    const QMap<QString, QString> strings = block.stringTables.value(table);
    const auto field = [&strings](const char* name) { return strings.value(QLatin1String(name)); };
    Data.CompanyName = field("CompanyName");
    Data.FileDescription = field("FileDescription");
    Data.FileVersion = field("FileVersion");
    Data.InternalName = field("InternalName");
    // The compiled block sets none of LegalCopyright, LegalTrademarks, OriginalFileName, Comments,
    // PrivateBuild or SpecialBuild, so these come out empty for it.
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
    // 0x00020005 gives "2.5"; patch and tweak, kept in fileVersionLS, are not shown.
    return QString::asprintf("%d.%d", int(block.fileVersionMS >> 16), int(block.fileVersionMS & 0xFFFF));
}
