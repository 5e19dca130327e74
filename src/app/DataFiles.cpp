/*
 * Finds a shipped data file by checking fixed candidate places in order and returning the first
 * that exists.
 */
#include "DataFiles.h"

#include "GipBuildInfo.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QString LocateDataFile(const QString& executableFolder, const QString& name) {
    const QDir folder(executableFolder);
    // Beside the executable first, then the build's relative data folder under it; only then the
    // system's generic data folders, where locate returns an empty string if nothing matches.
    for (const QString& candidate :
         {folder.filePath(name), folder.filePath(QStringLiteral(GIP_RELATIVE_DATADIR "/") + name)}) {
        if (QFileInfo(candidate).isFile())
            return QFileInfo(candidate).absoluteFilePath();
    }
    return QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                                  QStringLiteral(GIP_DATA_SUBDIR "/") + name);
}
