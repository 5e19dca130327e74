/*
 * Fills a StartupEnvironment for tests: the program path inside the given folder, the test's
 * dialogs and optional shell, and an end-process hook that fails the running test.
 */
#include "TestEnvironment.h"

#include <QDir>
#include <QTest>

StartupEnvironment TestStartupEnvironment(const QString& programFolder, const QString& userDataBase,
                                          Dialogs& dialogs, Shell* shell) {
    StartupEnvironment environment;
    environment.executablePath = QDir(programFolder).filePath(QStringLiteral("gip-music-player"));
    environment.userDataBase = userDataBase;
    environment.dialogs = &dialogs;
    environment.shell = shell;
    environment.endProcess = [] { QFAIL("the player ended itself"); };
    return environment;
}
