#pragma once

// The raw-SQLite references of the benchmarks run their statements through this: a failed
// statement ends the run, as a reference that silently did less would flatter our figure.

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace tavo::bench {

inline void exec(sqlite3* db, const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::fprintf(stderr, "sqlite: %s\n", err ? err : "?");
        sqlite3_free(err);
        std::exit(1);
    }
}

// Binds a text the statement may read until it is reset.
inline void bindText(sqlite3_stmt* st, int pos, const std::string& s) {
    sqlite3_bind_text(st, pos, s.data(), int(s.size()), SQLITE_STATIC);
}

}  // namespace tavo::bench
