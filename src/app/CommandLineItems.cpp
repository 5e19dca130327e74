/*
 * Turns each command-line argument after the program name into an absolute, cleaned path, and
 * skips empty arguments.
 */
#include "CommandLineItems.h"

#include "platform/os/FileNames.h"

#include <QDir>
#include <climits>
#include <unistd.h>

QStringList CommandLineItems(int argc, const char* const* argv) {
    QStringList items;
    QByteArray workingFolder;
    for (int i = 1; i < argc; ++i) {
        QByteArray path(argv[i]);
        if (path.isEmpty())
            continue;
        if (!path.startsWith('/')) {
            // The working folder is read at the first relative item and kept; while it cannot be
            // read, each relative item is dropped.
            if (workingFolder.isEmpty()) {
                char folder[PATH_MAX];
                if (!getcwd(folder, sizeof folder))
                    continue; // a relative name means nothing without a working folder
                workingFolder = folder;
            }
            path = workingFolder + '/' + path;
        }
        // For example, "a/../b" with the working folder "/srv" becomes "/srv/a/../b" and then
        // "/srv/b".
        items.append(QDir::cleanPath(FileNameFromBytes(path)));
    }
    return items;
}
