/*
 * Reads one file's START and FINISH counters with a single prepared query, binding the name in the
 * byte form FileNameToBytes gives it.
 */
#include "StatsCounts.h"

#include "platform/os/FileNames.h"

#include <sqlite3.h>

QPair<int, int> StatsCounts(sqlite3* db, const QString& fileName) {
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "select START, FINISH from FILES where FILENAME=?1;", -1, &statement, nullptr);
    const QByteArray name = FileNameToBytes(fileName);
    sqlite3_bind_text(statement, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
    // Stays (-1, -1) unless the step returns a row.
    QPair<int, int> counts{-1, -1};
    if (sqlite3_step(statement) == SQLITE_ROW)
        counts = {sqlite3_column_int(statement, 0), sqlite3_column_int(statement, 1)};
    sqlite3_finalize(statement);
    return counts;
}
