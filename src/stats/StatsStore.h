#pragma once

#include <QString>
#include <optional>

struct sqlite3;

// The connection to stats.db. The file is never created here: start-up copies it from the
// empty template first.
class StatsStore {
public:
    StatsStore() = default;
    ~StatsStore();
    StatsStore(const StatsStore&) = delete;
    StatsStore& operator=(const StatsStore&) = delete;

    // Opens the database file; on failure returns the database's own message and stays closed.
    std::optional<QString> Open(const QString& fileName);
    bool IsOpen() const { return db_ != nullptr; }
    sqlite3* Handle() const { return db_; }

private:
    void Close();
    sqlite3* db_ = nullptr;
};
