#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <optional>

struct sqlite3;

// stats.db: for every file name, how often a file of that name was started and how often it
// played to its end. The file is never created here: start-up copies it from the empty
// template first. Every statement binds its values and runs on its own. FILENAME holds a
// name's bytes as the file system gave them (UTF-8 unless the name was not).
// Thread: the GUI thread.
class StatsStore {
public:
    // Told the database's own message when a statement fails.
    using ErrorReporter = std::function<void(const QString& message)>;

    StatsStore() = default;
    ~StatsStore();
    StatsStore(const StatsStore&) = delete;
    StatsStore& operator=(const StatsStore&) = delete;

    // Opens the database file; on failure returns the database's own message and stays closed.
    std::optional<QString> Open(const QString& fileName);
    bool IsOpen() const { return db_ != nullptr; }
    sqlite3* Handle() const { return db_; }

    // One more start of the name: a new row (1, 0) or START + 1.
    void CountStart(const QString& fileName, const ErrorReporter& report);
    // One more finish of the name, only where it has a row.
    void CountFinish(const QString& fileName, const ErrorReporter& report);

    // A row as the statistics window lists it: the counters as the database gives them in
    // text (a NULL counter as empty text).
    struct FileRow {
        QString FileName;
        QString Start;
        QString Finish;
    };
    // The rows, most started first: all of them for empty text, else those whose name contains
    // the text as LIKE sees it: its "%" and "_" stay wildcards, and letters compare without
    // case for A to Z only. Nothing when the query fails, after the report.
    std::optional<QList<FileRow>> Files(const QString& contains, const ErrorReporter& report);
    // Empties FILES, then compacts the file. Each statement reports its own failure, and the
    // compaction runs after a failed delete too.
    void Reset(const ErrorReporter& report);

private:
    void Close();
    void Count(const QString& fileName, bool start, const ErrorReporter& report);
    void Run(const char* sql, const ErrorReporter& report);

    sqlite3* db_ = nullptr;
    QString openError_;
};
