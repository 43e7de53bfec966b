#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

namespace tavo {

class SqliteDb;

// Whole-table upkeep of the local store: backup to a file, clearing, restore from a backup.
// Each runs on the store's own connection, so while its transaction is open every other
// save of the process is refused ("数据库正在维护，请稍后再试") rather than joining it.

// A kind of local data the user backs up and restores as a whole.
struct DataCategory {
    QString key;         // "1K".."5K"
    QString caption;     // tree caption
    QStringList tables;  // emptied and copied in this order
};
// 1K cards (with the card column definitions), 2K phrases, 3K send records, 4K received
// records (restore only), 5K reminders.
const QVector<DataCategory>& DataCategories();
const DataCategory* FindCategory(const QString& key);

// Tables a backup never carries: options, logins, counters, received records.
QStringList BackupAlwaysDropped();

struct BackupOptions {
    // Called after each step of the writer ("copy", "drop", "vacuum": the unused space cleared,
    // "rename"); false fails the backup there (tests inject failures through it).
    std::function<bool(const QString& step)> checkpoint;
    // The bar's value, 0 to 100, each call greater than the one before.
    std::function<void(int value)> progress;
    // The window's event loop: turned at least every yieldEveryMs while the long steps (the
    // tables' copy, the commit, the sync of the finished file) run on a thread of their own.
    std::function<void()> yield;
    int yieldEveryMs = 50;
    // Syncs the folder the finished backup was renamed into, so that a power cut after the
    // backup reports done keeps the file under its name; false fails the backup (the file stays
    // in place). Empty: fsync of the folder.
    std::function<bool(const QString& folder)> syncFolder;
    // How the copy of the store's pages writes size bytes at offset at of its file, as pwrite
    // does (tests inject short writes and a full disk through it). Empty: pwrite.
    std::function<qint64(int fd, const void* data, size_t size, qint64 at)> writeAt;
};

// Writes a backup of live to target holding the tables of the categories in keys and every
// table outside the categories, never the always-dropped ones, with no byte of dropped data
// (nor of deleted rows, nor anything else the store's file holds outside its rows) anywhere in
// the file; mode 0600. When nearly all of the store is carried, the file is a copy of the
// store's pages with the dropped tables dropped and all unused space zeroed; else the kept
// tables' rows are copied into a new file. Written beside target and renamed over it: on failure no
// temporary file stays and target is as it was. A target that is the live store or one of its
// side files (also through a link) is refused and nothing is touched. error: a description.
// The copy reads the store's file through a connection of its own; live is lent meanwhile,
// so every call on it is refused (no save can wait on the copy's read), and a store that is
// lent or in a transaction already is refused ("数据库正在维护，请稍后再试").
bool BackupStore(SqliteDb& live, const QString& target, const QStringList& keys, QString* error,
                 const BackupOptions& options = {});

// Deletes cards, card links, send and received records and reminders, and every card
// directory but those named "客户", "同事", "朋友", in one transaction. A kept directory whose
// parent goes becomes top-level; top-level directories are renumbered 01.. in their old order
// (a kept directory's own children follow it). Phrases, options and logins stay.
bool ClearStore(SqliteDb& live, QString* error);

enum class BackupFileCheck { Ok, BadFormat, IsLiveStore };
// Looks at a chosen backup file: a regular file (a pipe or a device is never opened), our
// SQLite store (header, application id, quick check) and not the live store itself, under its
// own name, through a link or as a hard link (told by device and inode). offered:
// keys of the complete categories, ordered by where the file holds the last table of each.
// The quick check reads the whole file: with yield, it runs on a thread of its own while
// yield is called here at least every yieldEveryMs.
BackupFileCheck CheckBackupFile(const QString& path, const QString& livePath, QStringList* offered, QString* error,
                                const std::function<void()>& yield = {}, int yieldEveryMs = 50);

// The bar's value while row position (1-based) of rows of a table is copied, ticked categories
// chosen and done already finished. Rounds halves to the even number.
int RestoreProgress(int ticked, int done, qint64 position, qint64 rows);

struct RestoreOptions {
    int chunkRows = 2000;                     // rows copied per statement
    std::function<void(int value)> progress;  // a greater value than before
    // The window's event loop: turned after each chunk, and at least every yieldEveryMs while
    // a long step (emptying a table, building an index, the commit) runs on a thread of its
    // own with the store lent to it (every other call on the store is refused meanwhile).
    std::function<void()> yield;
    int yieldEveryMs = 50;
};

// Replaces the tables of the categories in keys (in that order) with the backup's rows,
// identifiers included, in one transaction over the backup attached read only. For the card
// category the backup's card column definitions replace the live ones of the same field, and a
// live field the backup has no definition for keeps its own. Any failure rolls everything
// back; error: a description. The bar moves through each table's share while its rows are
// copied and then once more for each of its indexes built.
bool RestoreStore(SqliteDb& live, const QString& backupPath, const QStringList& keys, QString* error,
                  const RestoreOptions& options = {});

// What a restore's error tells the user: SQLite's own English (a constraint the backup's rows
// break, a full disk, a damaged file) becomes a Chinese description of what is wrong; our own
// descriptions pass unchanged. The error itself belongs in the error log.
QString RestoreErrorText(const QString& error);

}  // namespace tavo
