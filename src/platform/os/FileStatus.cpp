/*
 * Asks stat for a file's write time and kind, using the name's exact bytes.
 */
#include "FileStatus.h"

#include "platform/os/FileNames.h"

#include <sys/stat.h>

std::optional<qint64> LastWriteTime(const QString& path) {
    struct stat info {};
    if (path.isEmpty() || stat(FileNameToBytes(path).constData(), &info) != 0)
        return std::nullopt;
    // Seconds and nanoseconds become milliseconds: 5 s and 250000000 ns give 5250.
    return qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
}

bool FileExistsAt(const QString& path) {
    struct stat info {};
    return !path.isEmpty() && stat(FileNameToBytes(path).constData(), &info) == 0 && !S_ISDIR(info.st_mode);
}
