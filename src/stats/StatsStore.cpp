#include "StatsStore.h"

#include "platform/os/FileNames.h"

#include <sqlite3.h>

namespace {

// A prepared statement that is finalised however the scope is left.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) {
        ok_ = sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr) == SQLITE_OK;
    }
    ~Statement() { sqlite3_finalize(statement_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool Ok() const { return ok_; }
    sqlite3_stmt* operator*() const { return statement_; }

private:
    sqlite3_stmt* statement_ = nullptr;
    bool ok_ = false;
};

QString lastError(sqlite3* db) {
    return QString::fromUtf8(sqlite3_errmsg(db));
}

QByteArray columnBytes(sqlite3_stmt* statement, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    return QByteArray(text, text ? sqlite3_column_bytes(statement, column) : 0);
}

} // namespace

StatsStore::~StatsStore() {
    Close();
}

void StatsStore::Close() {
    sqlite3_close_v2(db_);
    db_ = nullptr;
}

std::optional<QString> StatsStore::Open(const QString& fileName) {
    Close();
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(fileName.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        openError_ = db ? lastError(db) : QStringLiteral("out of memory");
        sqlite3_close_v2(db);
        return openError_;
    }
    // SQLite opens any file lazily; reading the schema tells now whether it is a database.
    char* error = nullptr;
    if (sqlite3_exec(db, "select count(*) from sqlite_master;", nullptr, nullptr, &error) != SQLITE_OK) {
        openError_ = QString::fromUtf8(error ? error : sqlite3_errmsg(db));
        sqlite3_free(error);
        sqlite3_close_v2(db);
        return openError_;
    }
    // A write-ahead log without a sync at every count: a start costs well under a millisecond,
    // and a crash can lose only the last counts, never the file.
    sqlite3_exec(db, "pragma journal_mode=WAL; pragma synchronous=NORMAL;", nullptr, nullptr, nullptr);
    db_ = db;
    openError_.clear();
    return std::nullopt;
}

void StatsStore::CountStart(const QString& fileName, const ErrorReporter& report) {
    Count(fileName, true, report);
}

void StatsStore::CountFinish(const QString& fileName, const ErrorReporter& report) {
    Count(fileName, false, report);
}

void StatsStore::Count(const QString& fileName, bool start, const ErrorReporter& report) {
    if (!db_) {
        report(openError_);
        return;
    }
    // The name's own bytes: names that differ only in bytes that are not UTF-8 keep rows of
    // their own, and a reader decoding with FileNameFromBytes gets the name back.
    const QByteArray name = FileNameToBytes(fileName);

    sqlite3_int64 id = 0;
    bool found = false;
    qint64 count = 0;
    {
        Statement lookup(db_, start ? "select ID, START from FILES where FILENAME=?1 LIMIT 1;"
                                    : "select ID, FINISH from FILES where FILENAME=?1 LIMIT 1;");
        if (!lookup.Ok()) {
            report(lastError(db_));
            return;
        }
        sqlite3_bind_text(*lookup, 1, name.constData(), int(name.size()), SQLITE_STATIC);
        int step = SQLITE_ROW;
        while ((step = sqlite3_step(*lookup)) == SQLITE_ROW) {
            found = true;
            id = sqlite3_column_int64(*lookup, 0);
            count = sqlite3_column_int(*lookup, 1); // a NULL counter reads as 0
        }
        if (step != SQLITE_DONE) {
            report(lastError(db_));
            return;
        }
    }
    ++count;
    if (!found && !start)
        return; // a finish never makes a row

    Statement write(db_, found ? (start ? "update FILES SET START=?1 where ID=?2;"
                                        : "update FILES SET FINISH=?1 where ID=?2;")
                               : "insert into FILES (FILENAME,START,FINISH) values (?2,?1,0);");
    if (!write.Ok()) {
        report(lastError(db_));
        return;
    }
    sqlite3_bind_int64(*write, 1, count);
    if (found)
        sqlite3_bind_int64(*write, 2, id);
    else
        sqlite3_bind_text(*write, 2, name.constData(), int(name.size()), SQLITE_STATIC);
    if (sqlite3_step(*write) != SQLITE_DONE)
        report(lastError(db_));
}

std::optional<QList<StatsStore::FileRow>> StatsStore::Files(const QString& contains,
                                                            const ErrorReporter& report) {
    if (!db_) {
        report(openError_);
        return std::nullopt;
    }
    Statement query(db_, contains.isEmpty()
                             ? "select FILENAME, START, FINISH from FILES order by START DESC;"
                             : "select FILENAME, START, FINISH from FILES where FILENAME LIKE ?1 "
                               "order by START DESC;");
    if (!query.Ok()) {
        report(lastError(db_));
        return std::nullopt;
    }
    const QByteArray pattern = '%' + contains.toUtf8() + '%';
    if (!contains.isEmpty())
        sqlite3_bind_text(*query, 1, pattern.constData(), int(pattern.size()), SQLITE_STATIC);
    QList<FileRow> rows;
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(*query)) == SQLITE_ROW) {
        // Names are kept as the file system's bytes; decoding them so keeps the ones that are
        // not UTF-8 equal to the names of the files they count.
        rows.append({FileNameFromBytes(columnBytes(*query, 0)), QString::fromUtf8(columnBytes(*query, 1)),
                     QString::fromUtf8(columnBytes(*query, 2))});
    }
    if (step != SQLITE_DONE) {
        report(lastError(db_));
        return std::nullopt;
    }
    return rows;
}

void StatsStore::Reset(const ErrorReporter& report) {
    Run("DELETE FROM FILES;", report);
    Run("VACUUM;", report);
}

void StatsStore::Run(const char* sql, const ErrorReporter& report) {
    if (!db_) {
        report(openError_);
        return;
    }
    Statement statement(db_, sql);
    if (!statement.Ok() || sqlite3_step(*statement) != SQLITE_DONE)
        report(lastError(db_));
}
