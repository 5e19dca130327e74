// Counting a start in a stats.db that already holds 100,000 rows.
//
//   stats_bench EMPTY_DB SCRATCH_FOLDER
#include "stats/StatsStore.h"

#include <QElapsedTimer>
#include <QFile>
#include <cstdio>
#include <sqlite3.h>

// Exit codes: 2 for wrong arguments, 1 when the store does not open or the run misses its goal or
// has failures, 0 otherwise.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s EMPTY_DB SCRATCH_FOLDER\n", argv[0]);
        return 2;
    }
    constexpr int Rows = 100000;
    constexpr int Starts = 2000;
    const QString db = QFile::decodeName(argv[2]) + QStringLiteral("/stats.db");
    // QFile::copy does not overwrite an existing file, so a stats.db left by an earlier run is
    // removed first.
    QFile::remove(db);
    QFile::copy(QFile::decodeName(argv[1]), db);
    // The copy can keep a read-only mode from the template, and the store must write to it.
    QFile::setPermissions(db, QFile::ReadOwner | QFile::WriteOwner);

    StatsStore store;
    // Open yields a value only when it fails, as start-up in the application also reads it.
    if (store.Open(db))
        return 1;
    sqlite3* handle = store.Handle();
    // One transaction around the 100,000 inserts, so they are committed once rather than row by
    // row.
    sqlite3_exec(handle, "begin;", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(handle, "insert into FILES (FILENAME, START, FINISH) values (?1, 3, 1);", -1, &insert,
                       nullptr);
    for (int i = 0; i < Rows; ++i) {
        const QByteArray name = QStringLiteral("Artist %1 - Song %2.mp3").arg(i % 997).arg(i).toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the text, since name is destroyed at the end of each
        // pass.
        sqlite3_bind_text(insert, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(handle, "commit;", nullptr, nullptr, nullptr);

    int failures = 0;
    // Counts each failure CountStart reports and drops its text.
    const auto report = [&failures](const QString&) { ++failures; };
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < Starts; ++i) {
        // For example i = 13 gives 102947, at or above Rows, so that name was never inserted.
        const int row = (i * 7919) % (Rows + Rows / 10); // one in eleven is a name without a row
        store.CountStart(QStringLiteral("Artist %1 - Song %2.mp3").arg(row % 997).arg(row), report);
    }
    // Nanoseconds over 1e6 give milliseconds, spread over the Starts calls.
    const double perStart = clock.nsecsElapsed() / 1e6 / Starts;
    std::printf("counting a start in a stats.db of %d rows: %.3f ms each over %d starts (goal < 1 ms)%s\n",
                Rows, perStart, Starts, failures ? " - with failures" : "");
    return perStart < 1.0 && failures == 0 ? 0 : 1;
}
