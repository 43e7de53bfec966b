// Benchmarks of the send-record and reply pages, each beside raw SQLite doing the same work
// through its C API in the same run (rows kept in plain structs), with the peak memory of both.
// At 100,000 and 1,000,000 send records (25 to a batch, with 100,000 cards), each store built
// once per run, best of three ("pages"):
//   1. the batch list, newest 15 (beside the raw seek walk of the date index) and all (beside
//      the same grouping, raw);
//   2. a batch click (the batch's records into the detail list); neither side opens the store
//      in the timed part.
// On the largest store ("query"):
//   3. the query over the newest 1%, 50% and 100% of the records, beside the raw pass over the
//      table in ID order, the raw date-index plan and the raw pass over the range's span of IDs
//      (found on the date index), each a scan through the C API that keeps the bytes SQLite gives
//      (copied into a compact arena, no object per row); each run is three rounds of the four
//      in turn, each one's figure in the run its process of least CPU time, after a round that
//      warms the caches; every run printed (ours beside the best raw plan of the same run: wall
//      and CPU time, their ratios, peak memory and its ratio, the longest stretch of the read
//      without a turn of the event loop in wall time and in the thread's CPU time, every
//      round's CPU, the machine's load), then the best of the runs; two queries of the whole
//      range in a row beside one (peak memory).
// On stores of their own ("batches"):
//   4. the batch list, newest 15, at batches of 25, 667 and 50,000 records, on a store of 16
//      such batches (1,000 records at least) and on 1,000,000 records, beside the raw seek walk;
//      the large store's figure against the small one's, the same 15 batches listed on both.
// Then, on the largest store once ("rest"):
//   5. "清除所有" (the sent and failed records deleted);
//   6. the reply grid: 1,000,000 rows appended in pages of 500, beside a vector;
//   7. the name dictionary of 100,000 cards, beside a plain QHash fill from raw SQLite;
//   8. the history archive (every sent and failed record with its card name to a workbook),
//      beside raw SQLite and libxlsxwriter doing the same;
//   9. the reply grid's export, beside libxlsxwriter writing the same cells.
// Every measurement runs in a child process of its own, so its peak memory is its own; ours and
// its references are run in turn, one run of each per round, so that a change of the machine's
// load meets both sides alike; the query and batch figures also give the CPU time, steadier
// than the wall time on a busy machine. Every process runs on the processor this one starts on.
//
//   tavo_records_bench [--sends N,N...] [--replies N] [--cards N] [--repeat N] [--dir D]
//                      [--only pages,query,batches,rest]

#include "bench/support/ChildMeasure.h"
#include "bench/support/Stretches.h"
#include "client/common/WorkScope.h"
#include "client/records/HistoryArchive.h"
#include "client/records/RecordQuery.h"
#include "client/records/ReplyPanel.h"
#include "client/records/SendRecordLists.h"
#include "client/records/frmOutExcel.h"
#include "client/widgets/ListModels.h"
#include "client/widgets/SetupListColumns.h"
#include "platform/core/Clock.h"
#include "platform/core/Prompter.h"
#include "platform/store/DataSets.h"
#include "platform/store/Store.h"
#include "tests/support/FixedClock.h"
#include "tests/support/ScriptedPrompter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>

#include <sqlite3.h>
#include <xlsxwriter.h>

#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace tavo;

namespace {

using namespace tavo::bench;

constexpr int kAlternations = 3;

void report(const char* what, const char* ref, const Figures& ours, const Figures& raw) {
    const double ratio = raw.secs > 0 ? ours.secs / raw.secs : 0;
    std::printf("%s\n  rows %lld (reference %lld)\n  ours %.4f s, %s %.4f s, ratio %.2f\n", what, ours.rows, raw.rows,
                ours.secs, ref, raw.secs, ratio);
    std::printf("  peak memory: ours %.1f MiB, reference %.1f MiB\n", ours.peakKiB / 1024.0, raw.peakKiB / 1024.0);
    std::fflush(stdout);
}

// ---- Data ------------------------------------------------------------------------------------------

const char* kTexts[] = {
    "尊敬的客户您好，本店周年庆全场八折，欢迎光临选购。详情请致电客服热线。",
    "【通知】明天上午九点在三楼会议室召开季度工作会议，请准时参加。",
    "您的快递已到达小区门口驿站，请凭取件码及时领取，谢谢配合。",
};

bool check(int rc, sqlite3* db, const char* what) {
    if (rc == SQLITE_OK || rc == SQLITE_DONE || rc == SQLITE_ROW) return true;
    std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
    return false;
}

bool fill(const QString& path, long long sends, long long batches, long long cards) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO tblSendSM (SmID, RevCode, UserNames, Content, SendDate, Note, State) "
                       "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
                       -1, &st, nullptr);
    const long long perBatch = sends / batches;
    for (long long i = 0; i < sends; ++i) {
        const long long b = std::min(i / perBatch, batches - 1);
        char smId[32], date[32], number[32], name[32];
        // One batch a few minutes after the other, from 2024-01-01 on.
        const long long minutes = b * 7;
        std::snprintf(date, sizeof date, "2024-%02lld-%02lld %02lld:%02lld:00", 1 + minutes / 40320 % 12,
                      1 + minutes / 1440 % 28, minutes / 60 % 24, minutes % 60);
        std::snprintf(smId, sizeof smId, "%012lld", 240101000000LL + b);
        std::snprintf(number, sizeof number, "139%08lld", i % 100000);
        std::snprintf(name, sizeof name, "联系人%lld", i % 1000);
        const char* text = kTexts[b % 3];
        sqlite3_bind_text(st, 1, smId, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, number, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 3, name, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 4, text, -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 5, date, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 6, text, -1, SQLITE_STATIC);
        sqlite3_bind_int(st, 7, i % 50 == 0 ? 2 : (i % 997 == 0 ? 0 : 1));
        if (!check(sqlite3_step(st), db, "insert send")) return false;
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_prepare_v2(db, "INSERT INTO tblCdDat (Name, CellPhone, State) VALUES (?1, ?2, 0)", -1, &st, nullptr);
    for (long long i = 0; i < cards; ++i) {
        char number[32], name[32];
        std::snprintf(number, sizeof number, "139%08lld", i);
        std::snprintf(name, sizeof name, "名片%lld", i);
        sqlite3_bind_text(st, 1, name, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, number, -1, SQLITE_TRANSIENT);
        if (!check(sqlite3_step(st), db, "insert card")) return false;
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    const bool ok = check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
    sqlite3_close(db);
    return ok;
}

struct RawRow {
    long long id = 0, state = 0;
    std::string a, b, c, d, e;
};

sqlite3* openReadOnly(const QString& path) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    return db;
}

// The reference: a query's rows into plain structs, on a store opened before the timed part.
long long rawRowsOn(sqlite3* db, const char* sql, const char* bindText = nullptr) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    if (bindText) sqlite3_bind_text(st, 1, bindText, -1, SQLITE_STATIC);
    std::vector<RawRow> rows;
    const int n = sqlite3_column_count(st);
    const auto text = [&](int c) {
        const unsigned char* t = c < n ? sqlite3_column_text(st, c) : nullptr;
        return t ? std::string(reinterpret_cast<const char*>(t)) : std::string();
    };
    while (sqlite3_step(st) == SQLITE_ROW) {
        RawRow r;
        r.id = sqlite3_column_int64(st, 0);
        r.a = text(1);
        r.b = text(2);
        r.c = text(3);
        r.d = text(4);
        r.e = text(5);
        rows.push_back(std::move(r));
    }
    sqlite3_finalize(st);
    return (long long)rows.size();
}

// The newest n batches raw, the fastest way known: the date index walked one (date, batch)
// pair at a time, each step a seek past the pair just met (on both columns: a row-value bound
// seeks on the date alone), each new batch's first sent or failed record of that date found by
// a seek, then the shown fields of those records; all under one read lock. (The bench's stores
// have a batch and a date on every record.)
long long rawSeekBatches(sqlite3* db, int n) {
    struct Batch {
        std::string smId, date, note;
    };
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);  // one read lock for every seek
    sqlite3_stmt *first = nullptr, *same = nullptr, *older = nullptr, *rec = nullptr, *row = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT SendDate, SmID FROM tblSendSM INDEXED BY ixSendSMSendDate WHERE SendDate IS NOT NULL "
                       "ORDER BY SendDate DESC, SmID DESC LIMIT 1",
                       -1, &first, nullptr);
    sqlite3_prepare_v2(db,
                       "SELECT SendDate, SmID FROM tblSendSM INDEXED BY ixSendSMSendDate WHERE SendDate = ?1 AND "
                       "SmID < ?2 ORDER BY SmID DESC LIMIT 1",
                       -1, &same, nullptr);
    sqlite3_prepare_v2(db,
                       "SELECT SendDate, SmID FROM tblSendSM INDEXED BY ixSendSMSendDate WHERE SendDate < ?1 "
                       "ORDER BY SendDate DESC, SmID DESC LIMIT 1",
                       -1, &older, nullptr);
    sqlite3_prepare_v2(db,
                       "SELECT ID FROM tblSendSM INDEXED BY ixSendSMSendDate WHERE SendDate = ?1 AND SmID = ?2 AND "
                       "State = ?3 ORDER BY ID LIMIT 1",
                       -1, &rec, nullptr);
    sqlite3_prepare_v2(db, "SELECT SmID, SendDate, Note FROM tblSendSM WHERE ID = ?1", -1, &row, nullptr);
    std::vector<std::string> seen;
    std::vector<Batch> rows;
    std::string date, smId;
    const auto at = [&](sqlite3_stmt* st) {
        const bool found = sqlite3_step(st) == SQLITE_ROW;
        if (found) {
            date = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            smId = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
        }
        sqlite3_reset(st);
        return found;
    };
    for (bool more = at(first); more && int(rows.size()) < n;) {
        if (std::find(seen.begin(), seen.end(), smId) == seen.end()) {
            long long id = 0;
            for (int state = 1; state <= 2; ++state) {
                sqlite3_bind_text(rec, 1, date.c_str(), int(date.size()), SQLITE_STATIC);
                sqlite3_bind_text(rec, 2, smId.c_str(), int(smId.size()), SQLITE_STATIC);
                sqlite3_bind_int(rec, 3, state);
                if (sqlite3_step(rec) == SQLITE_ROW) {
                    const long long found = sqlite3_column_int64(rec, 0);
                    if (id == 0 || found < id) id = found;
                }
                sqlite3_reset(rec);
            }
            if (id) {
                seen.push_back(smId);
                sqlite3_bind_int64(row, 1, id);
                if (sqlite3_step(row) == SQLITE_ROW) {
                    const auto text = [&](int c) {
                        const unsigned char* t = sqlite3_column_text(row, c);
                        return t ? std::string(reinterpret_cast<const char*>(t)) : std::string();
                    };
                    rows.push_back({text(0), text(1), text(2)});
                }
                sqlite3_reset(row);
            }
        }
        // Past the pair: a lesser batch of its date, else an older date.
        const std::string d = date, s = smId;
        sqlite3_bind_text(same, 1, d.c_str(), int(d.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(same, 2, s.c_str(), int(s.size()), SQLITE_TRANSIENT);
        more = at(same);
        if (!more) {
            sqlite3_bind_text(older, 1, d.c_str(), int(d.size()), SQLITE_TRANSIENT);
            more = at(older);
        }
    }
    for (sqlite3_stmt* st : {first, same, older, rec, row}) sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    return (long long)rows.size();
}

// The query's rows raw into a compact arena: every text appended to big blocks filled one
// after the other, a row being its integers and pointers to its texts.
struct ArenaRows {
    struct Row {
        long long id, state, num;
        const char* text[6];  // each ends with a 0 byte
    };
    std::vector<Row> rows;
    std::vector<std::unique_ptr<char[]>> blocks;  // filled one after the other, never moved
    size_t used = 0;
    static constexpr size_t kBlock = 4 << 20;
    const char* add(const unsigned char* t, size_t n) {
        if (blocks.empty() || used + n + 1 > kBlock) {
            blocks.push_back(std::make_unique<char[]>(std::max(kBlock, n + 1)));
            used = 0;
        }
        char* at = blocks.back().get() + used;
        if (n) std::memcpy(at, t, n);
        at[n] = 0;
        used += n + 1;
        return at;
    }
};
long long rawArenaQuery(sqlite3* db, const char* sql, const std::string& begin, const std::string& end) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    sqlite3_bind_text(st, 1, begin.c_str(), int(begin.size()), SQLITE_STATIC);
    sqlite3_bind_text(st, 2, end.c_str(), int(end.size()), SQLITE_STATIC);
    ArenaRows out;
    while (sqlite3_step(st) == SQLITE_ROW) {
        ArenaRows::Row r{};
        r.id = sqlite3_column_int64(st, 0);
        for (int c = 1; c <= 6; ++c) {
            const unsigned char* t = sqlite3_column_text(st, c);
            r.text[c - 1] = t ? out.add(t, size_t(sqlite3_column_bytes(st, c))) : nullptr;
        }
        r.state = sqlite3_column_int64(st, 7);
        r.num = sqlite3_column_int64(st, 8);
        out.rows.push_back(r);
    }
    sqlite3_finalize(st);
    return (long long)out.rows.size();
}
// The range's span of IDs found on the date index (the index alone: it holds the ID), then the
// table read in ID order between them: where the records of a range sit together in ID order
// (sent one after the other), this reads little more than the range.
long long rawSpanQuery(sqlite3* db, const std::string& begin, const std::string& end) {
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);  // one read lock for both statements
    sqlite3_stmt* span = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT min(ID), max(ID) FROM tblSendSM INDEXED BY ixSendSMSendDate WHERE SendDate >= ?1 AND "
                       "SendDate < ?2 AND State IN (1, 2)",
                       -1, &span, nullptr);
    sqlite3_bind_text(span, 1, begin.c_str(), int(begin.size()), SQLITE_STATIC);
    sqlite3_bind_text(span, 2, end.c_str(), int(end.size()), SQLITE_STATIC);
    long long low = 1, high = 0;
    if (sqlite3_step(span) == SQLITE_ROW && sqlite3_column_type(span, 0) != SQLITE_NULL) {
        low = sqlite3_column_int64(span, 0);
        high = sqlite3_column_int64(span, 1);
    }
    sqlite3_finalize(span);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT ID, SmID, RevCode, UserNames, Content, SendDate, Note, State, Num FROM tblSendSM "
                       "NOT INDEXED WHERE ID >= ?3 AND ID <= ?4 AND SendDate >= ?1 AND SendDate < ?2 AND "
                       "+State IN (1, 2) ORDER BY ID",
                       -1, &st, nullptr);
    sqlite3_bind_text(st, 1, begin.c_str(), int(begin.size()), SQLITE_STATIC);
    sqlite3_bind_text(st, 2, end.c_str(), int(end.size()), SQLITE_STATIC);
    sqlite3_bind_int64(st, 3, low);
    sqlite3_bind_int64(st, 4, high);
    ArenaRows out;
    while (sqlite3_step(st) == SQLITE_ROW) {
        ArenaRows::Row r{};
        r.id = sqlite3_column_int64(st, 0);
        for (int c = 1; c <= 6; ++c) {
            const unsigned char* t = sqlite3_column_text(st, c);
            r.text[c - 1] = t ? out.add(t, size_t(sqlite3_column_bytes(st, c))) : nullptr;
        }
        r.state = sqlite3_column_int64(st, 7);
        r.num = sqlite3_column_int64(st, 8);
        out.rows.push_back(r);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    return (long long)out.rows.size();
}
const char kScanSql[] =
    "SELECT ID, SmID, RevCode, UserNames, Content, SendDate, Note, State, Num FROM tblSendSM NOT INDEXED "
    "WHERE SendDate >= ?1 AND SendDate < ?2 AND +State IN (1, 2) ORDER BY ID";
const char kDateIndexSql[] =
    "SELECT ID, SmID, RevCode, UserNames, Content, SendDate, Note, State, Num FROM tblSendSM INDEXED BY "
    "ixSendSMSendDate WHERE SendDate >= ?1 AND SendDate < ?2 AND +State IN (1, 2) ORDER BY ID";

// The day of the record at a share of the table (0 the first, 1 the last).
QDate dayAt(const QString& path, double share) {
    sqlite3* db = openReadOnly(path);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT substr(SendDate, 1, 10) FROM tblSendSM WHERE ID >= (SELECT min(ID) FROM tblSendSM) + "
                       "CAST(((SELECT max(ID) FROM tblSendSM) - (SELECT min(ID) FROM tblSendSM)) * ?1 AS INTEGER) "
                       "ORDER BY ID LIMIT 1",
                       -1, &st, nullptr);
    sqlite3_bind_double(st, 1, share);
    QDate day;
    if (sqlite3_step(st) == SQLITE_ROW)
        day = QDate::fromString(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))),
                                QStringLiteral("yyyy-MM-dd"));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return day;
}

struct Pages {
    DataSets store;
    ScriptedPrompter prompter;
    FixedClock clock{QDateTime(QDate(2024, 12, 31), QTime(12, 0))};
    ListModel lvwMain, lvwSub, lvwQef;
    explicit Pages(const QString& path) {
        store.DatInit(DataSets::ConnectionString(path));
        store.DatQefInit(DataSets::ConnectionString(path));
        SetupListColumns([this](const QString& name) -> ListModel* {
            if (name == QLatin1String("lvwMain")) return &lvwMain;
            if (name == QLatin1String("lvwSub")) return &lvwSub;
            if (name == QLatin1String("lvwQef")) return &lvwQef;
            return nullptr;
        });
    }
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int processor = pinToThisProcessor();
    if (processor >= 0) std::printf("every process on processor %d\n", processor);
    std::vector<long long> sizes = {100000, 1000000};
    long long replies = 1000000, cards = 100000;
    int repeat = 3;
    QString dirArg;
    QStringList only;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string k = argv[i];
        const long long v = std::atoll(argv[i + 1]);
        if (k == "--sends") {
            sizes.clear();
            for (const QString& n : QString::fromLocal8Bit(argv[i + 1]).split(QLatin1Char(',')))
                sizes.push_back(n.toLongLong());
        }
        if (k == "--replies") replies = v;
        if (k == "--cards") cards = v;
        if (k == "--repeat") repeat = int(v);
        if (k == "--dir") dirArg = QString::fromLocal8Bit(argv[i + 1]);
        if (k == "--only") only = QString::fromLocal8Bit(argv[i + 1]).split(QLatin1Char(','));
    }
    const auto want = [&only](const char* section) { return only.isEmpty() || only.contains(QLatin1String(section)); };
    QTemporaryDir tmp;
    const QString dir = dirArg.isEmpty() ? tmp.path() : dirArg;
    const QString base = QDir(dir).filePath(QStringLiteral("base.mdb"));
    long long sends = 0, batches = 0;
    for (const long long size : sizes) {
        sends = size;
        batches = std::max(1LL, sends / 25);
        QString error;
        QFile::remove(base);
        if (!CreateStore(base, &error) || !fill(base, sends, batches, cards)) {
            std::fprintf(stderr, "cannot build the store: %s\n", qPrintable(error));
            return 1;
        }
        std::printf("==== store: %lld send records in %lld batches, %lld cards (best of %d) ====\n\n", sends, batches,
                    cards, repeat);

        for (const bool all : {false, true}) {
            if (!want("pages")) break;
            const std::vector<Figures> runs = bestAlternated(
                repeat,
                {[&] {
                     Pages p(base);
                     SendRecordLists lists({p.prompter, p.store, p.lvwMain, p.lvwSub, {}, [] {}});
                     beginMeasure();
                     lists.LoadSendBatches(all);
                     return endMeasure(p.lvwMain.count());
                 },
                 [&] {
                     sqlite3* db = openReadOnly(base);
                     beginMeasure();
                     const long long n =
                         all ? rawRowsOn(
                                   db,
                                   "SELECT 0, SmID, MAX(SendDate), Note FROM tblSendSM INDEXED BY ixSendSMSmID WHERE "
                                   "State IN (1, 2) GROUP BY SmID ORDER BY MAX(SendDate) DESC, SmID DESC")
                             : rawSeekBatches(db, 15);
                     const Figures f = endMeasure(n);
                     sqlite3_close(db);
                     return f;
                 }});
            const Figures& ours = runs[0];
            const Figures& raw = runs[1];
            report(all ? "batch list, all batches" : "batch list, newest 15",
                   all ? "raw grouping" : "raw seek walk of the date index", ours, raw);
        }

        if (want("pages")) {
            const std::string smId = std::to_string(240101000000LL + batches / 2);
            const std::vector<Figures> runs = bestAlternated(
                repeat, {[&] {
                             Pages p(base);
                             SendRecordLists lists({p.prompter, p.store, p.lvwMain, p.lvwSub, {}, [] {}});
                             ListItem item;
                             item.key = QStringLiteral("1K");
                             item.tag = QString::fromStdString(smId);
                             p.lvwMain.addItem(item);
                             p.lvwMain.setSelected(0, true);
                             beginMeasure();
                             lists.lvwMain_ItemClick();
                             return endMeasure(p.lvwSub.count());
                         },
                         [&] {
                             sqlite3* db = openReadOnly(base);
                             beginMeasure();
                             const long long n = rawRowsOn(
                                 db,
                                 "SELECT s.ID, s.SendDate, c.Name, s.RevCode, s.Content, s.State FROM tblSendSM s "
                                 "LEFT JOIN tblCdDat c ON c.CellPhone = s.RevCode WHERE s.SmID = ?1 AND "
                                 "s.State IN (1, 2) ORDER BY s.ID",
                                 smId.c_str());
                             const Figures f = endMeasure(n);
                             sqlite3_close(db);
                             return f;
                         }});
            const Figures& ours = runs[0];
            const Figures& raw = runs[1];
            report("batch click", "raw SQLite", ours, raw);
        }
    }

    if (want("query")) {
        std::printf("==== the record query on the last store (%lld send records, best of %d) ====\n\n", sends, repeat);
        const QDate last = dayAt(base, 1);
        for (const double share : {0.01, 0.5, 1.0}) {
            const QDate begin = share >= 1 ? dayAt(base, 0) : dayAt(base, 1 - share);
            const std::string b =
                QDateTime(begin, QTime(0, 0)).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toStdString();
            const std::string e =
                QDateTime(last.addDays(1), QTime(0, 0)).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toStdString();
            const auto rawPlan = [&](int k) {
                return [&, k] {
                    sqlite3* db = openReadOnly(base);
                    beginMeasure();
                    const double cpu = cpuMs();
                    const long long n =
                        k == 2 ? rawSpanQuery(db, b, e) : rawArenaQuery(db, k == 0 ? kScanSql : kDateIndexSql, b, e);
                    Figures f = endMeasure(n);
                    f.stageMs[1] = cpuMs() - cpu;
                    sqlite3_close(db);
                    return f;
                };
            };
            // Ours: the query's click on a fresh store connection, the first query of the run; the
            // longest stretch without a turn in wall time (stageMs[0]) and in the thread's CPU
            // time (stageMs[2]), and the turns (stageMs[3]).
            const std::vector<std::function<Figures()>> works{
                [&] {
                    Pages p(base);
                    Stretches window;
                    RecordQuery q({p.prompter, p.clock, p.store, p.lvwQef, {}, {}, [&] { window.turn(); }});
                    q.setBegin(begin);
                    q.setEnd(last);
                    beginMeasure();
                    const double cpu = cpuMs();
                    window.restart();
                    q.xpQef_Click();
                    window.note();
                    Figures f = endMeasure(p.lvwQef.count());
                    f.stageMs[1] = cpuMs() - cpu;
                    f.stageMs[0] = window.longestMs;
                    f.stageMs[2] = window.longestCpuMs;
                    f.stageMs[3] = window.turns;
                    return f;
                },
                rawPlan(0), rawPlan(1), rawPlan(2)};
            const auto runs =
                leastOfAlternations(repeat, kAlternations, works.size(), [&](size_t k) { return inChild(works[k]); });
            const auto& rounds = runs.least;
            std::printf("query, %g%% of the records (%s to %s), load %s\n", share * 100,
                        qPrintable(begin.toString(Qt::ISODate)), qPrintable(last.toString(Qt::ISODate)),
                        machineLoad().c_str());
            std::printf("  warm-up, not counted: cpu ours %.1f ms; scan %.1f ms, date index %.1f ms, span %.1f ms\n",
                        runs.warmUp[0].stageMs[1], runs.warmUp[1].stageMs[1], runs.warmUp[2].stageMs[1],
                        runs.warmUp[3].stageMs[1]);
            // Each run: ours beside the best of the three raw plans in the same run, the plan of
            // least median CPU, each side at its least process.
            Figures bestOurs, bestPlan[3];
            for (size_t r = 0; r < rounds.size(); ++r) {
                const Figures& ours = rounds[r][0];
                const Figures* floor = &rounds[r][runs.steadiest(r, 1)];
                const double floorCpu = floor->stageMs[1];
                for (int k = 1; k <= 3; ++k) {
                    const Figures& plan = rounds[r][size_t(k)];
                    if (r == 0 || plan.secs < bestPlan[k - 1].secs) bestPlan[k - 1] = plan;
                }
                if (r == 0 || ours.secs < bestOurs.secs) bestOurs = ours;
                std::printf(
                    "  run %zu: rows %lld (floor %lld); ours %.4f s, floor %.4f s (%s), ratio %.2f; cpu ours %.1f ms, "
                    "floor %.1f ms, ratio %.2f; peak ours %.1f MiB, floor %.1f MiB, ratio %.2f; longest stretch "
                    "without a turn %.1f ms wall, %.1f ms cpu (%.0f turns)\n",
                    r + 1, ours.rows, floor->rows, ours.secs, floor->secs,
                    floor == &rounds[r][1]   ? "scan"
                    : floor == &rounds[r][2] ? "date index"
                                             : "span",
                    floor->secs > 0 ? ours.secs / floor->secs : 0, ours.stageMs[1], floorCpu,
                    floorCpu > 0 ? ours.stageMs[1] / floorCpu : 0, ours.peakKiB / 1024.0, floor->peakKiB / 1024.0,
                    floor->peakKiB > 0 ? double(ours.peakKiB) / double(floor->peakKiB) : 0, ours.stageMs[0],
                    ours.stageMs[2], ours.stageMs[3]);
                std::printf("         cpu of each round, ms: ours %s; scan %s; date index %s; span %s\n",
                            runs.each(r, 0).c_str(), runs.each(r, 1).c_str(), runs.each(r, 2).c_str(),
                            runs.each(r, 3).c_str());
            }
            const Figures& ours = bestOurs;
            const Figures* const plan = bestPlan;
            const Figures* floor = &plan[0];
            double floorCpu = plan[0].stageMs[1];
            for (int k = 0; k < 3; ++k) {
                if (plan[k].secs < floor->secs) floor = &plan[k];
                floorCpu = std::min(floorCpu, plan[k].stageMs[1]);
            }
            std::printf("  best of %d:\n", repeat);
            std::printf("  rows %lld (scan %lld, date index %lld, span %lld)\n", ours.rows, plan[0].rows, plan[1].rows,
                        plan[2].rows);
            std::printf(
                "  ours %.4f s; raw scan of the table in ID order %.4f s, raw date-index plan %.4f s, raw scan of "
                "the range's ID span %.4f s; ratio to the best %.2f\n",
                ours.secs, plan[0].secs, plan[1].secs, plan[2].secs, floor->secs > 0 ? ours.secs / floor->secs : 0);
            std::printf("  cpu: ours %.1f ms; scan %.1f ms, date index %.1f ms, span %.1f ms; ratio to the best %.2f\n",
                        ours.stageMs[1], plan[0].stageMs[1], plan[1].stageMs[1], plan[2].stageMs[1],
                        floorCpu > 0 ? ours.stageMs[1] / floorCpu : 0);
            std::printf("  peak memory: ours %.1f MiB, scan %.1f MiB, date index %.1f MiB, span %.1f MiB\n\n",
                        ours.peakKiB / 1024.0, plan[0].peakKiB / 1024.0, plan[1].peakKiB / 1024.0,
                        plan[2].peakKiB / 1024.0);
            std::fflush(stdout);
        }
        // Two queries of the whole range in a row against one: the peak of the pair.
        Figures runs[2];
        for (int times = 1; times <= 2; ++times)
            runs[times - 1] = best(repeat, [&] {
                Pages p(base);
                RecordQuery q({p.prompter, p.clock, p.store, p.lvwQef, {}, {}, [] {}});
                q.setBegin(dayAt(base, 0));
                q.setEnd(last);
                beginMeasure();
                for (int t = 0; t < times; ++t) q.xpQef_Click();
                return endMeasure(p.lvwQef.count());
            });
        std::printf(
            "query of the whole range twice in a row\n  rows %lld\n  peak memory: two %.1f MiB, one %.1f MiB, "
            "ratio %.2f\n  time: two %.4f s, one %.4f s\n\n",
            runs[1].rows, runs[1].peakKiB / 1024.0, runs[0].peakKiB / 1024.0,
            runs[0].peakKiB > 0 ? double(runs[1].peakKiB) / double(runs[0].peakKiB) : 0, runs[1].secs, runs[0].secs);
        std::fflush(stdout);
    }

    if (want("batches")) {
        std::printf("==== the batch list (newest 15) by the size of the batches (best of %d) ====\n\n", repeat);
        const QString store = QDir(dir).filePath(QStringLiteral("batches.mdb"));
        for (const long long perBatch : {25LL, 667LL, 50000LL}) {
            // The small store holds 16 batches of the size at least, so that both stores list the
            // same 15 batches of that size: the large one's figure against it shows what the rest
            // of the store costs the listing.
            const long long smallRecords = std::max(1000LL, 16 * perBatch);
            double small = 0, smallCpu = 0;
            long long smallRows = 0;
            for (const long long records : {smallRecords, 1000000LL}) {
                QString error;
                QFile::remove(store);
                const long long count = std::max(1LL, records / perBatch);
                if (!CreateStore(store, &error) || !fill(store, records, count, 0)) {
                    std::fprintf(stderr, "cannot build the store: %s\n", qPrintable(error));
                    return 1;
                }
                const std::vector<Figures> runs = bestAlternated(
                    repeat, {[&] {
                                 Pages p(store);
                                 SendRecordLists lists({p.prompter, p.store, p.lvwMain, p.lvwSub, {}, [] {}});
                                 beginMeasure();
                                 const double cpu = cpuMs();
                                 lists.LoadSendBatches(false);
                                 Figures f = endMeasure(p.lvwMain.count());
                                 f.stageMs[1] = cpuMs() - cpu;
                                 return f;
                             },
                             [&] {
                                 sqlite3* db = openReadOnly(store);
                                 beginMeasure();
                                 const double cpu = cpuMs();
                                 const long long n = rawSeekBatches(db, 15);
                                 Figures f = endMeasure(n);
                                 f.stageMs[1] = cpuMs() - cpu;
                                 sqlite3_close(db);
                                 return f;
                             }});
                const Figures& ours = runs[0];
                const Figures& raw = runs[1];
                if (records == smallRecords) {
                    small = ours.secs;
                    smallCpu = ours.stageMs[1];
                    smallRows = ours.rows;
                }
                const bool compared = records != smallRecords && ours.rows == smallRows;
                std::printf(
                    "batch list, %lld records in %lld batches of %lld\n  rows %lld (reference %lld)\n"
                    "  ours %.3f ms, raw seek walk %.3f ms, ratio %.2f",
                    records, count, records / count, ours.rows, raw.rows, ours.secs * 1e3, raw.secs * 1e3,
                    raw.secs > 0 ? ours.secs / raw.secs : 0);
                if (compared && small > 0)
                    std::printf("; %.2f x the %lld-record figure (the same %lld batches listed)", ours.secs / small,
                                smallRecords, smallRows);
                std::printf("\n  cpu: ours %.3f ms, raw %.3f ms", ours.stageMs[1], raw.stageMs[1]);
                if (compared && smallCpu > 0)
                    std::printf("; %.2f x the %lld-record figure", ours.stageMs[1] / smallCpu, smallRecords);
                std::printf("\n  peak memory: ours %.1f MiB, reference %.1f MiB\n", ours.peakKiB / 1024.0,
                            raw.peakKiB / 1024.0);
                std::fflush(stdout);
            }
        }
        QFile::remove(store);
        std::printf("\n");
    }

    if (!want("rest")) return 0;
    {
        const QString copyA = QDir(dir).filePath(QStringLiteral("clear-a.mdb"));
        const QString copyB = QDir(dir).filePath(QStringLiteral("clear-b.mdb"));
        QFile::remove(copyA);
        QFile::remove(copyB);
        QFile::copy(base, copyA);
        QFile::copy(base, copyB);
        const Figures ours = inChild([&] {
            Pages p(copyA);
            qint64 removed = 0;
            beginMeasure();
            p.store.PurgeSentRecords(&removed);
            return endMeasure(removed);
        });
        const Figures raw = inChild([&] {
            sqlite3* db = nullptr;
            sqlite3_open_v2(copyB.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
            beginMeasure();
            sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
            sqlite3_exec(db, "DELETE FROM tblSendSM WHERE State IN (1, 2)", nullptr, nullptr, nullptr);
            const long long n = sqlite3_changes(db);
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
            const Figures f = endMeasure(n);
            sqlite3_close(db);
            return f;
        });
        report("clear all (sent and failed records)", "raw SQLite", ours, raw);
        QFile::remove(copyA);
        QFile::remove(copyB);
    }

    {
        const Figures ours = inChild([&] {
            GridModel grid;
            grid.setCols(4);
            grid.setRows(1);
            beginMeasure();
            for (long long done = 0; done < replies; done += 500) {
                QVector<QString> cells;
                cells.reserve(500 * 4);
                for (long long i = done; i < std::min(done + 500, replies); ++i)
                    cells << QStringLiteral("2025-11-20 10:00:00") << QStringLiteral("名片%1").arg(i % 1000)
                          << QStringLiteral("139%1").arg(i % 100000000, 8, 10, QLatin1Char('0'))
                          << QString::fromUtf8(kTexts[i % 3]);
                grid.appendRows(std::move(cells));
            }
            return endMeasure(grid.rows() - 1);
        });
        const Figures raw = inChild([&] {
            std::vector<QString> cells;
            beginMeasure();
            for (long long done = 0; done < replies; done += 500) {
                for (long long i = done; i < std::min(done + 500, replies); ++i) {
                    cells.push_back(QStringLiteral("2025-11-20 10:00:00"));
                    cells.push_back(QStringLiteral("名片%1").arg(i % 1000));
                    cells.push_back(QStringLiteral("139%1").arg(i % 100000000, 8, 10, QLatin1Char('0')));
                    cells.push_back(QString::fromUtf8(kTexts[i % 3]));
                }
            }
            return endMeasure((long long)cells.size() / 4);
        });
        report("reply grid, rows appended in pages of 500", "a vector", ours, raw);
    }

    {
        const Figures ours = inChild([&] {
            Pages p(base);
            GridModel grid;
            ReplyPanel panel({p.prompter, p.clock, p.store, grid, {}, {}, {}, {}, [] {}});
            beginMeasure();
            panel.loadNames();
            return endMeasure(panel.names().size());
        });
        const Figures raw = inChild([&] {
            beginMeasure();
            sqlite3* db = nullptr;
            sqlite3_open_v2(base.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(db, "SELECT CellPhone, Name FROM tblCdDat ORDER BY ID", -1, &st, nullptr);
            QHash<QString, QString> names;
            while (sqlite3_step(st) == SQLITE_ROW)
                names.insert(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))),
                             QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1))));
            sqlite3_finalize(st);
            sqlite3_close(db);
            return endMeasure(names.size());
        });
        report("name dictionary of the cards", "raw SQLite into a QHash", ours, raw);
    }
    {
        const QString out = QDir(dir).filePath(QStringLiteral("archive"));
        const Figures ours = inChild([&] {
            Pages p(base);
            HistoryArchive archive({p.prompter, p.clock, p.store, out, SheetExport{}, {}});
            beginMeasure();
            const bool ok = archive.BackupHistoryToExcel();
            Figures f = endMeasure(-1);
            RecordsetPtr archived = p.store.GetRs(QStringLiteral("SendList"), QStringLiteral("1,2"));
            if (ok && archived) f.rows = archived->recordCount();
            return f;
        });
        const Figures raw = inChild([&] {
            beginMeasure();
            sqlite3* db = nullptr;
            sqlite3_open_v2(base.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(
                db,
                "SELECT S.State,S.SendDate,C.Name,S.RevCode,S.Content,S.ID FROM tblSendSM AS S LEFT JOIN "
                "tblCdDat AS C ON S.RevCode=C.CellPhone WHERE (S.State=1 or S.State=2) Order by S.ID",
                -1, &st, nullptr);
            const std::string file = (out + QStringLiteral("/raw.xlsx")).toStdString();
            lxw_workbook_options options{LXW_TRUE, nullptr, LXW_FALSE};
            lxw_workbook* book = workbook_new_opt(file.c_str(), &options);
            lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
            const char* header[] = {"状态", "时间", "姓名", "手机号码", "短信内容"};
            for (int c = 0; c < 5; ++c) worksheet_write_string(sheet, 0, lxw_col_t(c), header[c], nullptr);
            lxw_row_t row = 0;
            const auto text = [&](int c) {
                const unsigned char* t = sqlite3_column_text(st, c);
                return t ? reinterpret_cast<const char*>(t) : "";
            };
            while (sqlite3_step(st) == SQLITE_ROW) {
                ++row;
                worksheet_write_string(sheet, row, 0, sqlite3_column_int(st, 0) == 1 ? "已发送" : "发送失败", nullptr);
                for (int c = 1; c <= 4; ++c) worksheet_write_string(sheet, row, lxw_col_t(c), text(c), nullptr);
            }
            workbook_close(book);
            sqlite3_finalize(st);
            sqlite3_close(db);
            return endMeasure(row);
        });
        report("history archive", "raw SQLite + libxlsxwriter", ours, raw);
    }

    {
        const QString out = QDir(dir).filePath(QStringLiteral("replies"));
        QDir().mkpath(out);
        const auto cell = [](long long i, int c) {
            switch (c) {
                case 0:
                    return QStringLiteral("2025-11-20 10:00:00");
                case 1:
                    return QStringLiteral("名片%1").arg(i % 1000);
                case 2:
                    return QStringLiteral("139%1").arg(i % 100000000, 8, 10, QLatin1Char('0'));
                default:
                    return QString::fromUtf8(kTexts[i % 3]);
            }
        };
        const Figures ours = inChild([&] {
            GridModel grid;
            grid.setCols(4);
            grid.setRows(1);
            QVector<QString> cells;
            cells.reserve(replies * 4);
            for (long long i = 0; i < replies; ++i)
                for (int c = 0; c < 4; ++c) cells << cell(i, c);
            grid.appendRows(std::move(cells));
            beginMeasure();
            WorkScope work(nullptr);
            QString error;
            const ExportEnd result = frmOutExcel::OutExcel(work, SheetExport{}, out + QStringLiteral("/ours.xlsx"),
                                                           GridExportRows(grid), &error);
            return endMeasure(result == ExportEnd::Written ? grid.rows() - 1 : -1);
        });
        const Figures raw = inChild([&] {
            std::vector<std::string> cells;
            cells.reserve(size_t(replies) * 4);
            for (long long i = 0; i < replies; ++i)
                for (int c = 0; c < 4; ++c) cells.push_back(cell(i, c).toStdString());
            beginMeasure();
            const std::string file = (out + QStringLiteral("/raw.xlsx")).toStdString();
            lxw_workbook_options options{LXW_TRUE, nullptr, LXW_FALSE};
            lxw_workbook* book = workbook_new_opt(file.c_str(), &options);
            lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
            const char* header[] = {"时间", "姓名", "手机号码", "短信内容"};
            for (int c = 0; c < 4; ++c) worksheet_write_string(sheet, 0, lxw_col_t(c), header[c], nullptr);
            for (long long i = 0; i < replies; ++i)
                for (int c = 0; c < 4; ++c)
                    worksheet_write_string(sheet, lxw_row_t(i + 1), lxw_col_t(c), cells[size_t(i) * 4 + c].c_str(),
                                           nullptr);
            workbook_close(book);
            return endMeasure(replies);
        });
        report("reply grid export", "libxlsxwriter", ours, raw);
    }
    return 0;
}
