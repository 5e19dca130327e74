#pragma once

#include <QString>

// Whether files can be created in a folder: creates "chk.tmp" there exclusively and removes
// it again. A leftover chk.tmp therefore makes the folder count as not writable.
bool IsFolderWritable(const QString& folder);

// The folder of settings.ini, stats.db and favorites.txt, ending with "/": the executable's
// folder when it is writable (a portable installation), else <userDataBase>/<company>/<product>/,
// created here when missing, the base included (failures are left to the later writes).
QString ChooseDataFolder(const QString& executableFolder, const QString& userDataBase,
                         const QString& companyName, const QString& productName);

// The folder with one trailing "/" added when it has none.
QString WithTrailingSlash(const QString& folder);
