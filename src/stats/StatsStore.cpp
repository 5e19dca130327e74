#include "StatsStore.h"

#include <sqlite3.h>

StatsStore::~StatsStore() { Close(); }

void StatsStore::Close() {
    sqlite3_close_v2(db_);
    db_ = nullptr;
}

std::optional<QString> StatsStore::Open(const QString& fileName) {
    Close();
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(fileName.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        const QString message = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
        sqlite3_close_v2(db);
        return message;
    }
    // SQLite opens any file lazily; reading the schema tells now whether it is a database.
    char* error = nullptr;
    if (sqlite3_exec(db, "select count(*) from sqlite_master;", nullptr, nullptr, &error) != SQLITE_OK) {
        const QString message = QString::fromUtf8(error ? error : sqlite3_errmsg(db));
        sqlite3_free(error);
        sqlite3_close_v2(db);
        return message;
    }
    db_ = db;
    return std::nullopt;
}
