#pragma once

#include "app/StartupEnvironment.h"

// What start-up needs to run the whole player in a test: the program installed in programFolder
// (see InstallProgramCopy), the per-user data under userDataBase, the test's dialogs and shell
// (none: the desktop's). A fatal end fails the test instead of ending the process.
StartupEnvironment TestStartupEnvironment(const QString& programFolder, const QString& userDataBase,
                                          Dialogs& dialogs, Shell* shell = nullptr);
