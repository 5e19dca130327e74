#pragma once

#include <QPair>
#include <QString>

struct sqlite3;

// START and FINISH of a file name's row in stats.db, or (-1, -1) when it has none.
QPair<int, int> StatsCounts(sqlite3* db, const QString& fileName);
