#pragma once

#include <QString>

#include <functional>

namespace tavo {

// The name of the local store in the program folder (messages and the updater use it).
inline constexpr char kStoreFileName[] = "StanDard.mdb";

// Marks an SQLite file as our store (PRAGMA application_id); "TVSM".
inline constexpr int kStoreApplicationId = 0x5456534D;
// Layout version of the schema (PRAGMA user_version).
inline constexpr int kStoreSchemaVersion = 2;

// The schema and first rows that db/ holds, embedded at build time.
QString StoreSchemaSql();
QString StoreSeedSql();

// Creates a fresh store at path: schema, first rows (option defaults, the Server row from
// the default web host, column definitions, tips, default card directories, counters),
// application_id and user_version; file mode 0600. Fails, leaving it untouched, when
// something exists at path. The file appears only when complete (written beside it, then
// renamed).
bool CreateStore(const QString& path, QString* error = nullptr);

enum class StoreCheck {
    Ok,
    Missing,     // no file at path
    NotSqlite,   // no "SQLite format 3" header (an old Windows file, anything else)
    Foreign,     // an SQLite file of another application (application_id differs)
    Unreadable,  // cannot be opened or read
};

// A regular file once links are followed: a pipe or a device would block or stream when opened,
// so neither is taken as a store or a backup.
bool IsRegularFile(const QString& path);

// Looks at a file without changing it: only our store gives Ok. error: a clear message
// naming the file and the reason.
StoreCheck CheckStoreFile(const QString& path, QString* error = nullptr);

// True when the store at path is ours and of an earlier layout than this version's, so that its
// first opening brings it up to date (a read of the file's header; false when it cannot be read).
bool StoreNeedsUpgrade(const QString& path);

class SqliteDb;

struct StoreUpgradeOptions {
    std::function<void(int percent)> progress;  // 0..100, a greater value than before
    // The caller's event loop: with it, the index builds run beside it and it is turned at least
    // every yieldEveryMs.
    std::function<void()> yield;
    int yieldEveryMs = 50;
};

// Brings db (an open store of ours) up to this version's layout, in one transaction (inside the
// caller's when one is open). Layout 2 adds the indexes the record page walks for its newest
// batches. Nothing to do for a store already up to date. error: a description.
bool UpgradeStoreLayout(SqliteDb& db, QString* error = nullptr, const StoreUpgradeOptions& options = {});

}  // namespace tavo
