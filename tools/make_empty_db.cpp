// Makes a new SQLite database file from a schema script: make_empty_db SCHEMA.sql OUT.db
#include <sqlite3.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s SCHEMA.sql OUT.db\n", argv[0]);
        return 2;
    }
    std::ifstream schemaFile(argv[1]);
    std::stringstream schema;
    schema << schemaFile.rdbuf();
    if (!schemaFile) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    // Deletes any existing output first, because sqlite3_open would otherwise open the old
    // database and the schema would run against its tables.
    std::remove(argv[2]);
    sqlite3* db = nullptr;
    char* error = nullptr;
    if (sqlite3_open(argv[2], &db) != SQLITE_OK ||
        sqlite3_exec(db, schema.str().c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        // Only sqlite3_exec sets error; when sqlite3_open fails, the handle's own message is
        // printed instead.
        std::fprintf(stderr, "%s\n", error ? error : sqlite3_errmsg(db));
        sqlite3_free(error);
        sqlite3_close(db);
        // Removes the half-built file, so a failed run leaves no database behind.
        std::remove(argv[2]);
        return 1;
    }
    return sqlite3_close(db) == SQLITE_OK ? 0 : 1;
}
