/*
 * Small file helpers that hide errors: a failed read gives empty bytes, and a failed open writes
 * nothing.
 */
#include "TestFolders.h"

#include <QFile>
#include <unistd.h>

QByteArray ReadBytes(const QString& fileName) {
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteBytes(const QString& fileName, const QByteArray& bytes) {
    QFile file(fileName);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

void InstallProgramCopy(const QString& folder) {
    WriteBytes(folder + QStringLiteral("/gip-music-player"), "program");
    QFile::copy(QStringLiteral(GIP_TEST_EMPTY_DB), folder + QStringLiteral("/empty.db"));
}

bool PermissionsAreIgnored() {
    // An effective user id of 0 is root, for whom permission bits are not enforced.
    return geteuid() == 0;
}
