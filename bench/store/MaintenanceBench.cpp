// Backup and restore of the local data, each beside raw SQLite doing the same work through its C
// API in the same run, at 100,000 and 1,000,000 send records (with 100,000 cards):
//   1. BackupStore with the backup window's callbacks (the bar and a turn of the event loop), for
//      three choices of categories: all of them, the send records alone (one big category, the
//      cards left out), phrases and reminders (a few small ones, nearly everything left out).
//      Beside it, the same file made by raw SQLite each sound way: VACUUM INTO, then the left-out
//      tables dropped with their bytes overwritten, fsync; and the kept tables made in a new
//      file and their rows copied, fsync. The floor is the faster of the two. A third line, the
//      online-backup API with the same drop and fsync, is the bare page copy: faster, but it
//      carries whatever old bytes the store's pages hold outside their rows (logins and options
//      of the past included), so it is no backup of ours and only shown. Also the longest
//      stretch the backup went without a turn, and its turns;
//   2. RestoreStore of the send records beside DELETE + INSERT INTO ... SELECT from the
//      attached backup in one transaction; ours with the restore window's callbacks (the bar
//      and a turn of the event loop), and the longest stretch the restore went without one, in
//      wall time and in the thread's CPU time; every round printed. That floor keeps the live
//      indexes, so the copy takes the backup's index pages as they are (SQLite's transfer of a
//      whole table); a restore that takes no index from the file it is handed builds them from
//      the copied rows, as ours does. Beside both, that form in raw SQLite: the live indexes
//      dropped, the rows copied by the same transfer, each index made again;
//   3. the check of the picked backup file with the window's callbacks: its time and longest
//      stretch without one.
// Each figure is the best of --repeat runs, each run in a child process of its own (on a fresh
// copy of the store), so its peak memory is its own; a backup and its references run in turn,
// one run of each per round, so that a change of the machine's load meets them alike. Each
// store is built once per run.
//
//   tavo_maintenance_bench [--sends 100000,1000000] [--cards N] [--repeat N] [--dir D] [--only restore]

#include "bench/support/ChildMeasure.h"
#include "bench/support/Stretches.h"
#include "platform/store/Maintenance.h"
#include "platform/store/Sqlite.h"
#include "platform/store/Store.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

using namespace tavo;

namespace {

using bench::beginMeasure;
using bench::best;
using bench::bestAlternated;
using bench::endMeasure;
using bench::Figures;
using bench::inChild;

void report(const char* what, const char* reference, const Figures& store, const Figures& raw) {
    const double ratio = raw.secs > 0 ? store.secs / raw.secs : 0;
    std::printf("%s\n  ours %.3f s, %s %.3f s, ratio %.2f\n", what, store.secs, reference, raw.secs, ratio);
    std::printf("  peak memory: ours %.1f MiB, reference %.1f MiB\n", store.peakKiB / 1024.0, raw.peakKiB / 1024.0);
    std::fflush(stdout);
}

// What the backup and restore windows give the work: the bar's value and a turn of the event loop, each
// call noting the longest stretch since the one before (kept in stageMs[0]).
struct WindowCallbacks : bench::Stretches {
    int bar = 0;
    std::function<void()> yield() {
        return [this] {
            turn();
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        };
    }
    std::function<void(int)> progress() {
        return [this](int value) { bar = value; };
    }
};

// The machine's load (1, 5 and 15 minutes) as /proc/loadavg gives it.
QByteArray loadAverage() {
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly)) return "?";
    return f.readLine().split(' ').mid(0, 3).join(' ');
}

bool syncFile(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

bool rawExec(sqlite3* db, const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK) return true;
    std::fprintf(stderr, "%s: %s\n", sql.c_str(), message ? message : "?");
    sqlite3_free(message);
    return false;
}

sqlite3* openRaw(const QString& path) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI, nullptr);
    return db;
}

bool copyFile(const QString& from, const QString& to) {
    QFile::remove(to);
    return QFile::copy(from, to);
}

// Fills a fresh store with sends send records and cards cards (texts of a realistic length).
bool fill(const QString& path, long long sends, long long cards) {
    sqlite3* db = openRaw(path);
    const std::string s = std::to_string(sends), c = std::to_string(cards);
    const bool ok =
        rawExec(db, "BEGIN") &&
        rawExec(db, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + s +
                        ") INSERT INTO tblSendSM (SmID, RevCode, UserNames, Content, SendDate, Note, State) "
                        "SELECT printf('24%010d', i / 50), printf('13%09d', i * 7919 % 1000000000), '张伟', "
                        "'尊敬的客户您好，本店周年庆全场八折，欢迎光临选购。详情请致电客服热线。' || i, "
                        "printf('2024-%02d-%02d 10:00:00', 1 + i % 12, 1 + i % 28), '', 1 + i % 2 FROM n") &&
        rawExec(db, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + c +
                        ") INSERT INTO tblCdDat (Name, CellPhone, City, Company, Duty, State, Note) "
                        "SELECT '王芳' || i, printf('13%09d', i), '上海', '某某科技有限公司', '经理', i % 3, "
                        "'老客户，每月联系一次' FROM n") &&
        rawExec(db, "COMMIT");
    sqlite3_close(db);
    return ok;
}

// The tables a backup of keys leaves out, as BackupStore leaves them out.
std::vector<std::string> droppedFor(const QStringList& keys) {
    std::vector<std::string> out;
    for (const QString& t : BackupAlwaysDropped()) out.push_back(t.toStdString());
    for (const DataCategory& c : DataCategories()) {
        if (c.key == "4K" || keys.contains(c.key)) continue;
        for (const QString& t : c.tables) out.push_back(t.toStdString());
        if (c.key == "1K") out.push_back("tblColDef");
    }
    return out;
}

bool isDropped(const std::vector<std::string>& dropped, const char* name) {
    return std::find(dropped.begin(), dropped.end(), std::string(name)) != dropped.end();
}

// Drops the left-out tables in the file at path, overwriting their bytes.
bool dropLeftOut(const QString& path, const std::vector<std::string>& dropped) {
    sqlite3* out = openRaw(path);
    bool ok = out && rawExec(out,
                             "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; PRAGMA secure_delete = ON; "
                             "BEGIN");
    for (const std::string& t : dropped) ok = ok && rawExec(out, "DROP TABLE IF EXISTS \"" + t + "\"");
    ok = ok && rawExec(out, "COMMIT");
    sqlite3_close(out);
    return ok;
}

// The kept tables made in a new file as the store has them, their rows copied, triggers and
// counters after, in one transaction with no journal.
bool copyRows(const QString& from, const QString& to, const std::vector<std::string>& dropped) {
    sqlite3* out = nullptr;
    if (sqlite3_open_v2(to.toUtf8().constData(), &out, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        sqlite3_close(out);
        return false;
    }
    bool ok = rawExec(out, "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF") &&
              rawExec(out, "ATTACH 'file:" + from.toStdString() + "?mode=ro' AS src");
    struct Entry {
        std::string type, name, table, sql;
    };
    std::vector<Entry> entries;
    sqlite3_stmt* st = nullptr;
    ok = ok && sqlite3_prepare_v2(out,
                                  "SELECT type, name, tbl_name, sql FROM src.sqlite_schema WHERE sql IS NOT NULL AND "
                                  "name NOT LIKE 'sqlite!_%' ESCAPE '!' ORDER BY rowid",
                                  -1, &st, nullptr) == SQLITE_OK;
    while (ok && sqlite3_step(st) == SQLITE_ROW) {
        Entry e;
        for (int i = 0; i < 4; ++i) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
            (i == 0 ? e.type : i == 1 ? e.name : i == 2 ? e.table : e.sql) = text ? text : "";
        }
        if (!isDropped(dropped, e.table.c_str())) entries.push_back(e);
    }
    sqlite3_finalize(st);
    ok = ok && rawExec(out, "BEGIN");
    for (const char* type : {"table", "index"})
        for (const Entry& e : entries)
            if (e.type == type) ok = ok && rawExec(out, e.sql);
    for (const Entry& e : entries)
        if (e.type == "table")
            ok = ok && rawExec(out, "INSERT INTO main.\"" + e.name + "\" SELECT * FROM src.\"" + e.name + "\"");
    for (const Entry& e : entries)
        if (e.type == "trigger") ok = ok && rawExec(out, e.sql);
    ok = ok &&
         rawExec(out,
                 "DELETE FROM main.sqlite_sequence; INSERT INTO main.sqlite_sequence SELECT * FROM "
                 "src.sqlite_sequence WHERE name IN (SELECT name FROM main.sqlite_schema)") &&
         rawExec(out, "COMMIT") && rawExec(out, "DETACH src");
    sqlite3_close(out);
    return ok;
}

// One choice of categories backed up by ours and by each reference, in turn.
void backupShape(const char* shape, const QStringList& keys, const QString& base, const QString& work,
                 const QString& target, int repeat, long long sends) {
    const std::vector<std::string> dropped = droppedFor(keys);
    const auto fresh = [&] {
        copyFile(base, work);
        QFile::remove(target);
    };
    const std::vector<Figures> figures = bestAlternated(
        repeat, {[&] {
                     fresh();
                     SqliteDb live;
                     if (!live.open(work)) return Figures{};
                     QString e;
                     WindowCallbacks window;
                     BackupOptions options;
                     options.progress = window.progress();
                     options.yield = window.yield();
                     beginMeasure();
                     window.restart();
                     const bool ok = BackupStore(live, target, keys, &e, options);
                     window.note();
                     if (!ok) std::fprintf(stderr, "backup: %s\n", qPrintable(e));
                     Figures f = endMeasure(ok && window.bar == 100 ? sends : -1);
                     f.stageMs[0] = window.longestMs;
                     f.stageMs[1] = window.turns;
                     return f;
                 },
                 [&] {
                     fresh();
                     sqlite3* db = openRaw(work);
                     beginMeasure();
                     const bool ok = rawExec(db, "VACUUM INTO '" + target.toStdString() + "'") &&
                                     dropLeftOut(target, dropped) && syncFile(target);
                     const Figures f = endMeasure(ok ? sends : -1);
                     sqlite3_close(db);
                     return f;
                 },
                 [&] {
                     fresh();
                     beginMeasure();
                     const bool ok = copyRows(work, target, dropped) && syncFile(target);
                     return endMeasure(ok ? sends : -1);
                 },
                 [&] {
                     fresh();
                     sqlite3* db = openRaw(work);
                     beginMeasure();
                     sqlite3* out = nullptr;
                     bool ok = sqlite3_open_v2(target.toUtf8().constData(), &out,
                                               SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK;
                     ok = ok && rawExec(out, "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF");
                     sqlite3_backup* b = ok ? sqlite3_backup_init(out, "main", db, "main") : nullptr;
                     ok = b && sqlite3_backup_step(b, -1) == SQLITE_DONE;
                     if (b) sqlite3_backup_finish(b);
                     sqlite3_close(out);
                     ok = ok && dropLeftOut(target, dropped) && syncFile(target);
                     const Figures f = endMeasure(ok ? sends : -1);
                     sqlite3_close(db);
                     return f;
                 }});
    const Figures &ours = figures[0], &vacuum = figures[1], &rows = figures[2], &bare = figures[3];
    const Figures& floor = vacuum.secs <= rows.secs ? vacuum : rows;
    std::printf("Backup of %s\n", shape);
    std::printf("  ours %.3f s (peak %.1f MiB), %.0f turns, longest stretch without one %.1f ms\n", ours.secs,
                ours.peakKiB / 1024.0, ours.stageMs[1], ours.stageMs[0]);
    std::printf(
        "  VACUUM INTO + drop + fsync %.3f s (peak %.1f MiB); rows into a new file + fsync %.3f s (peak %.1f "
        "MiB)\n",
        vacuum.secs, vacuum.peakKiB / 1024.0, rows.secs, rows.peakKiB / 1024.0);
    std::printf("  floor (%s) ratio %.2f\n", &floor == &vacuum ? "VACUUM INTO" : "rows",
                floor.secs > 0 ? ours.secs / floor.secs : 0);
    std::printf("  bare page copy (online backup + drop + fsync, old bytes kept) %.3f s (peak %.1f MiB), ratio %.2f\n",
                bare.secs, bare.peakKiB / 1024.0, bare.secs > 0 ? ours.secs / bare.secs : 0);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QList<long long> sizes = {100000, 1000000};
    long long cards = 100000;
    int repeat = 3;
    QString folder;
    QString only;  // "restore": the restore alone
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == "--sends") {
            sizes.clear();
            for (const QString& n : args[i + 1].split(',')) sizes.append(n.toLongLong());
        } else if (args[i] == "--cards") {
            cards = args[i + 1].toLongLong();
        } else if (args[i] == "--repeat") {
            repeat = args[i + 1].toInt();
        } else if (args[i] == "--dir") {
            folder = args[i + 1];
        } else if (args[i] == "--only") {
            only = args[i + 1];
        }
    }
    std::printf("TavoSMS backup and restore beside raw SQLite (best of %d, each run in its own process)\n\n", repeat);
    for (const long long sends : sizes) {
        QTemporaryDir tmp(folder.isEmpty() ? QDir::tempPath() + "/tavo-bench-XXXXXX" : folder + "/tavo-bench-XXXXXX");
        const QString base = tmp.filePath("base.mdb"), work = tmp.filePath("work.mdb"),
                      target = tmp.filePath("out.bak"), backup = tmp.filePath("sends.bak");
        QString error;
        if (!CreateStore(base, &error) || !fill(base, sends, cards)) {
            std::fprintf(stderr, "cannot make the store: %s\n", qPrintable(error));
            return 1;
        }
        std::printf("---- %lld send records, %lld cards (store %.1f MiB), load %s ----\n", sends, cards,
                    QFileInfo(base).size() / 1048576.0, loadAverage().constData());
        char title[160];

        // ---- 1. Backups of three choices of categories ----
        if (only != "restore") {
            backupShape("all categories", {"1K", "2K", "3K", "5K"}, base, work, target, repeat, sends);
            backupShape("the send records alone (the cards left out)", {"3K"}, base, work, target, repeat, sends);
            backupShape("phrases and reminders (nearly everything left out)", {"2K", "5K"}, base, work, target, repeat,
                        sends);
        }

        // ---- 2. Restore of the send records ----
        inChild([&] {
            SqliteDb live;
            QString e;
            const bool ok = live.open(base) && BackupStore(live, backup, {"3K"}, &e);
            return Figures{0, 0, ok ? 1 : 0};
        });
        // Ours and the floor in turn, every round printed: the time, the peak, and the longest
        // stretch without a turn of the window's loop in wall time and in the thread's CPU time.
        const auto restoreRounds = bench::runsAlternated(
            repeat, {[&] {
                         copyFile(base, work);
                         SqliteDb live;
                         if (!live.open(work)) return Figures{};
                         QString e;
                         WindowCallbacks window;
                         RestoreOptions options;
                         options.progress = window.progress();
                         options.yield = window.yield();
                         beginMeasure();
                         const double cpu = bench::cpuMs();
                         window.restart();
                         const bool ok = RestoreStore(live, backup, {"3K"}, &e, options);
                         window.note();
                         if (!ok) std::fprintf(stderr, "restore: %s\n", qPrintable(e));
                         Figures f = endMeasure(ok ? sends : -1);
                         f.stageMs[3] = bench::cpuMs() - cpu;
                         f.stageMs[0] = window.longestMs;
                         f.stageMs[1] = window.turns;
                         f.stageMs[2] = window.longestCpuMs;
                         return f;
                     },
                     [&] {
                         copyFile(base, work);
                         sqlite3* db = openRaw(work);
                         beginMeasure();
                         const double cpu = bench::cpuMs();
                         const bool ok = rawExec(db, "ATTACH 'file:" + backup.toStdString() + "?mode=ro' AS b") &&
                                         rawExec(db, "BEGIN IMMEDIATE") && rawExec(db, "DELETE FROM main.tblSendSM") &&
                                         rawExec(db, "INSERT INTO main.tblSendSM SELECT * FROM b.tblSendSM") &&
                                         rawExec(db, "COMMIT");
                         Figures f = endMeasure(ok ? sends : -1);
                         f.stageMs[3] = bench::cpuMs() - cpu;
                         sqlite3_close(db);
                         return f;
                     },
                     [&] {
                         copyFile(base, work);
                         sqlite3* db = openRaw(work);
                         beginMeasure();
                         const double cpu = bench::cpuMs();
                         std::vector<std::pair<std::string, std::string>> indexes;  // name, definition
                         sqlite3_stmt* st = nullptr;
                         sqlite3_prepare_v2(db,
                                            "SELECT name, sql FROM main.sqlite_schema WHERE type = 'index' AND "
                                            "tbl_name = 'tblSendSM' AND sql IS NOT NULL",
                                            -1, &st, nullptr);
                         while (sqlite3_step(st) == SQLITE_ROW)
                             indexes.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)),
                                                  reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
                         sqlite3_finalize(st);
                         bool ok = rawExec(db, "ATTACH 'file:" + backup.toStdString() + "?mode=ro' AS b") &&
                                   rawExec(db, "BEGIN IMMEDIATE") && rawExec(db, "DELETE FROM main.tblSendSM");
                         for (const auto& index : indexes) ok = ok && rawExec(db, "DROP INDEX main." + index.first);
                         ok = ok && rawExec(db, "INSERT INTO main.tblSendSM SELECT * FROM b.tblSendSM");
                         for (const auto& index : indexes) ok = ok && rawExec(db, index.second);
                         ok = ok && rawExec(db, "COMMIT");
                         Figures f = endMeasure(ok ? sends : -1);
                         f.stageMs[3] = bench::cpuMs() - cpu;
                         sqlite3_close(db);
                         return f;
                     }});
        Figures storeRestore, rawRestore;
        std::printf(
            "Restore of %lld send records (with the window's callbacks) beside DELETE + INSERT ... SELECT, "
            "load %s\n",
            sends, loadAverage().constData());
        for (size_t r = 0; r < restoreRounds.size(); ++r) {
            const Figures &ours = restoreRounds[r][0], &raw = restoreRounds[r][1];
            std::printf(
                "  run %zu: ours %.3f s, floor %.3f s, ratio %.2f; cpu (every thread) ours %.0f ms, floor %.0f ms, "
                "ratio %.2f; peak ours %.1f MiB, floor %.1f MiB; longest stretch without a turn %.1f ms wall, %.1f "
                "ms cpu (%.0f turns)\n",
                r + 1, ours.secs, raw.secs, raw.secs > 0 ? ours.secs / raw.secs : 0, ours.stageMs[3], raw.stageMs[3],
                raw.stageMs[3] > 0 ? ours.stageMs[3] / raw.stageMs[3] : 0, ours.peakKiB / 1024.0, raw.peakKiB / 1024.0,
                ours.stageMs[0], ours.stageMs[2], ours.stageMs[1]);
            const Figures& rebuilt = restoreRounds[r][2];
            std::printf(
                "         indexes made from the copied rows (raw SQLite): %.3f s, ratio %.2f; cpu %.0f ms, ratio "
                "%.2f; peak %.1f MiB\n",
                rebuilt.secs, rebuilt.secs > 0 ? ours.secs / rebuilt.secs : 0, rebuilt.stageMs[3],
                rebuilt.stageMs[3] > 0 ? ours.stageMs[3] / rebuilt.stageMs[3] : 0, rebuilt.peakKiB / 1024.0);
            if (r == 0 || ours.secs < storeRestore.secs) storeRestore = ours;
            if (r == 0 || raw.secs < rawRestore.secs) rawRestore = raw;
        }
        std::fflush(stdout);
        if (only == "restore") {
            std::printf("load after: %s\n\n", loadAverage().constData());
            continue;
        }
        const Figures fileCheck = best(repeat, [&] {
            WindowCallbacks window;
            QStringList offered;
            QString e;
            beginMeasure();
            window.restart();
            const bool ok = CheckBackupFile(backup, work, &offered, &e, window.yield()) == BackupFileCheck::Ok;
            window.note();
            if (!ok) std::fprintf(stderr, "file check: %s\n", qPrintable(e));
            Figures f = endMeasure(ok ? 1 : -1);
            f.stageMs[0] = window.longestMs;
            return f;
        });
        std::snprintf(title, sizeof title, "Restore of %lld send records (with the window's callbacks)", sends);
        report(title, "DELETE + INSERT ... SELECT", storeRestore, rawRestore);
        std::printf("  longest stretch without a callback: %.1f ms\n", storeRestore.stageMs[0]);
        std::printf(
            "Check of the picked backup file (%.1f MiB, warm cache)\n  %.3f s, longest stretch without a "
            "callback: %.1f ms\n",
            QFileInfo(backup).size() / 1048576.0, fileCheck.secs, fileCheck.stageMs[0]);
        std::printf("load after: %s\n\n", loadAverage().constData());
        std::fflush(stdout);
    }
    return 0;
}
