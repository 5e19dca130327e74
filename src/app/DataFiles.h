#pragma once

#include <QString>

// Where a file shipped with the program (empty.db, license.txt) stands: beside the executable
// for a portable copy, else in the installed data folder. Empty when it is nowhere.
QString LocateDataFile(const QString& executableFolder, const QString& name);
