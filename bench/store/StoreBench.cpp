// Benchmarks of the local store, each beside raw SQLite doing the same work through its C API
// in the same run:
//   1. GetRs("SendSm", "1,2") over a table of 1,000,000 send records;
//   2. DatSave("SendSm") of 100,000 new records;
//   3. GetRs("CardData") over 100,000 cards with three custom fields.
// The reference runs the store's own SQL (same plan) and keeps the rows in plain structs
// (UTF-8 std::string, numbers, the date text) in a vector reserved for them.
// Every measurement runs in a child process of its own, so its peak memory is its own.
//
//   tavo_store_bench [--sends N] [--new N] [--cards N] [--repeat N] [--dir D] [--only read|save|cards]

#include "bench/support/ChildMeasure.h"
#include "bench/support/SqliteExec.h"
#include "platform/store/DataSets.h"
#include "platform/store/Store.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

using namespace tavo;

using tavo::bench::bindText;

namespace {

using bench::beginMeasure;
using bench::best;
using bench::endMeasure;
using bench::Figures;
using bench::inChild;

// Ratio is store time over raw time, with 0 when raw took no time, which then prints as within
// target. For example, store 1.20 s against raw 0.80 s gives 1.50 and no flag, while 1.21 s gives
// 1.51 and the "above target" mark.
void report(const char* what, const Figures& store, const Figures& raw, bool memory) {
    const double ratio = raw.secs > 0 ? store.secs / raw.secs : 0;
    std::printf("%s\n  rows %lld (raw %lld)\n  store %.3f s, raw SQLite %.3f s, ratio %.2f (target <= 1.50)%s\n", what,
                store.rows, raw.rows, store.secs, raw.secs, ratio, ratio <= 1.5 ? "" : "  ** above target **");
    // Memory is printed only for the two read benchmarks; the save benchmark passes false because
    // its raw side's rows are built before the measure starts.
    if (memory)
        std::printf("  peak memory: store %.1f MiB, raw SQLite structs %.1f MiB, ratio %.2f\n", store.peakKiB / 1024.0,
                    raw.peakKiB / 1024.0, raw.peakKiB > 0 ? double(store.peakKiB) / raw.peakKiB : 0);
    // Flushed so each benchmark's block is out before the next one forks its children.
    std::fflush(stdout);
}

// ---- Data ------------------------------------------------------------------------------------------------------

const char* kTexts[] = {
    "尊敬的客户您好，本店周年庆全场八折，欢迎光临选购。详情请致电客服热线。",
    "【通知】明天上午九点在三楼会议室召开季度工作会议，请准时参加。",
    "您的快递已到达小区门口驿站，请凭取件码及时领取，谢谢配合。",
    "祝您生日快乐，身体健康，万事如意！",
};
// Send records take kNames[i % 6], so every sixth has empty user names. Cards take kNames[i % 5],
// so they never use the empty entry.
const char* kNames[] = {"张伟", "王芳", "李娜", "刘洋", "陈静", ""};

// One send record as the raw reference holds it: the tblSendSM columns it inserts and selects,
// with Num empty where the column is NULL.
struct SendRow {
    long long id = 0;
    std::string smId, revCode, userNames, content, sendDate, note;
    long long state = 0;
    std::optional<long long> num;
};

// Every part is derived from i, with the month kept in 1..12 and the day in 1..28 so each date is
// valid. For example, i = 123456 gives "2024-02-12 17:36:12".
std::string dateText(long long i) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "2024-%02lld-%02lld %02lld:%02lld:%02lld", 1 + i / 100000 % 12, 1 + i / 1000 % 28,
                  i / 60 % 24, i % 60, i * 7 % 60);
    return buf;
}

// Deterministic in i, so the store side and the raw side build identical records. Each run of 50
// consecutive records shares one SmID and one Note: i = 123 gives SmID "240000000002". RevCode is
// "13" followed by nine digits of i*7919 mod 10^9, so i = 1 gives "13000007919".
SendRow makeSend(long long i) {
    SendRow r;
    char buf[32];
    std::snprintf(buf, sizeof buf, "24%010lld", i / 50);
    r.smId = buf;
    std::snprintf(buf, sizeof buf, "13%09lld", i * 7919 % 1000000000);
    r.revCode = buf;
    r.userNames = kNames[i % 6];
    r.content = kTexts[i % 4];
    r.note = kTexts[(i / 50) % 4];
    r.sendDate = dateText(i);
    const long long s = i % 10;
    // For i%10 of 0 to 5 the state is 1, for 6 to 8 it is 2, and for 9 it is (i/10)%6, giving 0 to
    // 5. Over 1,000,000 records, 900,000 plus 33,334 of the i%10 == 9 rows have state 1 or 2, so
    // the "1,2" read returns 933,334 rows.
    r.state = s < 6 ? 1 : (s < 9 ? 2 : (i / 10) % 6);  // mostly sent and failed
    // Only state 3 records get a Num of 0; every other record leaves Num NULL.
    if (r.state == 3) r.num = 0;
    return r;
}

// sqlite3_step reports success as SQLITE_DONE or SQLITE_ROW, so both count as OK here alongside
// SQLITE_OK. On failure the message is printed and false is returned.
bool check(int rc, sqlite3* db, const char* what) {
    if (rc == SQLITE_OK || rc == SQLITE_DONE || rc == SQLITE_ROW) return true;
    std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
    return false;
}

// The reference insert: one prepared statement, one transaction, IDs read back.
bool rawInsertSends(sqlite3* db, std::vector<SendRow>& rows) {
    sqlite3_stmt* st = nullptr;
    // IMMEDIATE takes the write lock at the start. Every row then goes into this one transaction,
    // with a single COMMIT at the end.
    if (!check(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), db, "begin")) return false;
    check(sqlite3_prepare_v2(db,
                             "INSERT INTO tblSendSM (SmID, RevCode, UserNames, Content, SendDate, Note, State, Num) "
                             "VALUES (?1,?2,?3,?4,?5,?6,?7,?8)",
                             -1, &st, nullptr),
          db, "prepare");
    for (SendRow& r : rows) {
        bindText(st, 1, r.smId);
        bindText(st, 2, r.revCode);
        bindText(st, 3, r.userNames);
        bindText(st, 4, r.content);
        bindText(st, 5, r.sendDate);
        bindText(st, 6, r.note);
        sqlite3_bind_int64(st, 7, r.state);
        // sqlite3_reset keeps the previous bindings, so NULL must be bound explicitly here.
        // Otherwise a row without Num would inherit the last row's value.
        if (r.num)
            sqlite3_bind_int64(st, 8, *r.num);
        else
            sqlite3_bind_null(st, 8);
        if (!check(sqlite3_step(st), db, "insert")) return false;
        // Read right after this row's step, before the next insert, so each record gets its own
        // new ID written back.
        r.id = sqlite3_last_insert_rowid(db);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    return check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
}

// The length comes from sqlite3_column_bytes, taken after the text call, so the copy does not
// depend on a terminating zero. A NULL column gives an empty string.
std::string colText(sqlite3_stmt* st, int c) {
    const char* p = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
    return p ? std::string(p, size_t(sqlite3_column_bytes(st, c))) : std::string();
}

// Rows a query will give, counted before the measured read so the reference can reserve.
// table_or_where: a table name, or a WHERE clause over tblSendSM with ?1.. bound to binds.
long long rawCount(sqlite3* db, const char* tableOrWhere, std::initializer_list<long long> binds) {
    // Text starting with "WHERE" is appended to a count over tblSendSM; anything else is taken as
    // a table name. For example, "tblCdDat" becomes "SELECT COUNT(*) FROM tblCdDat".
    const std::string sql = std::strncmp(tableOrWhere, "WHERE", 5) == 0
                                ? std::string("SELECT COUNT(*) FROM tblSendSM ") + tableOrWhere
                                : std::string("SELECT COUNT(*) FROM ") + tableOrWhere;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
    int i = 1;
    for (long long b : binds) sqlite3_bind_int64(st, i++, b);
    // A statement that yields no row counts as 0.
    const long long n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : 0;
    sqlite3_finalize(st);
    return n;
}

sqlite3* openRaw(const QString& path) {
    sqlite3* db = nullptr;
    // Opened without SQLITE_OPEN_CREATE, so the file must already exist; every caller copies the
    // base store to the path first.
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    return db;
}

bool copyFile(const QString& from, const QString& to) {
    // QFile::copy fails when the target exists, so any copy left from an earlier run is removed
    // first.
    QFile::remove(to);
    return QFile::copy(from, to);
}

}  // namespace

// Parses the options, then builds one empty store that every benchmark copies as its starting
// point. It then runs the selected benchmarks, each with its store side and raw side timed in
// separate child processes.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    long long sends = 1000000, fresh = 100000, cards = 100000;
    int repeat = 3;
    QString folder, only;
    const QStringList args = app.arguments();
    // Options are read as pairs. A trailing option with no value is ignored, and an unknown option
    // skips the word after it. A non-numeric value parses as 0.
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == "--sends")
            sends = args[i + 1].toLongLong();
        else if (args[i] == "--new")
            fresh = args[i + 1].toLongLong();
        else if (args[i] == "--cards")
            cards = args[i + 1].toLongLong();
        else if (args[i] == "--repeat")
            repeat = args[i + 1].toInt();
        else if (args[i] == "--dir")
            folder = args[i + 1];
        else if (args[i] == "--only")
            only = args[i + 1];
    }
    // With no --only every benchmark runs; any value other than read, save or cards runs none.
    const bool doRead = only.isEmpty() || only == "read", doSave = only.isEmpty() || only == "save",
               doCards = only.isEmpty() || only == "cards";
    // The six X's are replaced by a unique suffix. The directory and every file made in it are
    // removed when tmp goes out of scope at the end of main.
    QTemporaryDir tmp(folder.isEmpty() ? QDir::tempPath() + "/tavo-bench-XXXXXX" : folder + "/tavo-bench-XXXXXX");
    const QString base = tmp.filePath("base.mdb"), big = tmp.filePath("sends.mdb"),
                  cardFile = tmp.filePath("cards.mdb"), work = tmp.filePath("work.mdb");
    QString error;
    if (!CreateStore(base, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    std::printf("TavoSMS store benchmarks (best of %d, each run in its own process)\n\n", repeat);
    char title[128];

    // ---- 1. GetRs("SendSm", "1,2") over the big table ----
    if (doRead) {
        // Test data is made in child processes too: this process stays small, so a child's
        // allocations cannot reuse memory it inherited and its peak counts all it uses.
        inChild([&] {
            // The big table is filled once by the raw insert; every measured run of both sides
            // then reads this same file.
            copyFile(base, big);
            sqlite3* db = openRaw(big);
            std::vector<SendRow> rows;
            rows.reserve(size_t(sends));
            for (long long i = 0; i < sends; ++i) rows.push_back(makeSend(i));
            const bool ok = rawInsertSends(db, rows);
            sqlite3_close(db);
            return Figures{0, 0, ok ? 1 : 0};
        });
        // The store is opened before beginMeasure, so only GetRs is timed. A null recordset
        // reports -1 rows.
        const Figures storeRead = best(repeat, [&] {
            DataSets ds;
            ds.DatQefInit(big);
            beginMeasure();
            RecordsetPtr rs = ds.GetRs("SendSm", "1,2");
            return endMeasure(rs ? rs->recordCount() : -1);
        });
        const Figures rawRead = best(repeat, [&] {
            sqlite3* db = openRaw(big);
            // The same statement as the store runs (the "+" keeps the same plan: the table in
            // ID order, no index), and a vector reserved for the rows it will give.
            const char* where = "WHERE +State IN (?1, ?2)";
            // Counted before beginMeasure, so the count is not timed. The reserve that follows is
            // inside the measure, so its memory counts toward the raw side's peak.
            const size_t expected = size_t(rawCount(db, where, {1, 2}));
            beginMeasure();
            std::vector<SendRow> rows;
            rows.reserve(expected);
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(db,
                               (std::string("SELECT ID, SmID, RevCode, UserNames, Content, SendDate, Note, State, "
                                            "Num FROM tblSendSM ") +
                                where + " ORDER BY ID")
                                   .c_str(),
                               -1, &st, nullptr);
            // Binds 1 and 2 as the two states the store is asked for with "1,2".
            sqlite3_bind_int64(st, 1, 1);
            sqlite3_bind_int64(st, 2, 2);
            while (sqlite3_step(st) == SQLITE_ROW) {
                SendRow r;
                r.id = sqlite3_column_int64(st, 0);
                r.smId = colText(st, 1);
                r.revCode = colText(st, 2);
                r.userNames = colText(st, 3);
                r.content = colText(st, 4);
                r.sendDate = colText(st, 5);
                r.note = colText(st, 6);
                r.state = sqlite3_column_int64(st, 7);
                if (sqlite3_column_type(st, 8) != SQLITE_NULL) r.num = sqlite3_column_int64(st, 8);
                rows.push_back(std::move(r));
            }
            sqlite3_finalize(st);
            // Measured before sqlite3_close, so closing the database is not timed.
            const Figures f = endMeasure((long long)rows.size());
            sqlite3_close(db);
            return f;
        });
        std::snprintf(title, sizeof title, "GetRs(\"SendSm\", \"1,2\") over %lld send records", sends);
        report(title, storeRead, rawRead, true);
    }

    // ---- 2. DatSave of new SendSm rows ----
    if (doSave) {
        const Figures storeSave = best(repeat, [&] {
            // Each run starts from a fresh copy of the empty base store. The fresh records are
            // built and set before beginMeasure, so only DatSave is timed.
            copyFile(base, work);
            DataSets ds;
            ds.DatQefInit(work);
            RecordsetPtr rs = ds.GetRs("SendSm");
            rs->reserve(fresh);
            // Field indexes are looked up once and reused for every record.
            const int smId = rs->fieldIndex(u"SmID"), rev = rs->fieldIndex(u"RevCode"),
                      user = rs->fieldIndex(u"UserNames"), content = rs->fieldIndex(u"Content"),
                      date = rs->fieldIndex(u"SendDate"), note = rs->fieldIndex(u"Note"),
                      state = rs->fieldIndex(u"State"), num = rs->fieldIndex(u"Num");
            for (long long i = 0; i < fresh; ++i) {
                const SendRow r = makeSend(i);
                rs->addNew();
                rs->setValue(smId, QString::fromStdString(r.smId));
                rs->setValue(rev, QString::fromStdString(r.revCode));
                rs->setValue(user, QString::fromStdString(r.userNames));
                rs->setValue(content, QString::fromStdString(r.content));
                rs->setValue(date, QString::fromStdString(r.sendDate));
                rs->setValue(note, QString::fromStdString(r.note));
                rs->setValue(state, r.state);
                // Num is set only where the record has one, matching the raw side's NULL.
                if (r.num) rs->setValue(num, *r.num);
            }
            beginMeasure();
            const bool ok = ds.DatSave("SendSm", rs);
            return endMeasure(ok ? rs->recordCount() : -1);
        });
        const Figures rawSave = best(repeat, [&] {
            copyFile(base, work);
            sqlite3* db = openRaw(work);
            std::vector<SendRow> rows;
            rows.reserve(size_t(fresh));
            for (long long i = 0; i < fresh; ++i) rows.push_back(makeSend(i));
            beginMeasure();
            // Only the insert, with its transaction and commit, is timed; building the rows
            // happens before the measure.
            const bool ok = rawInsertSends(db, rows);
            const Figures f = endMeasure(ok ? (long long)rows.size() : -1);
            sqlite3_close(db);
            return f;
        });
        std::snprintf(title, sizeof title, "DatSave(\"SendSm\") of %lld new send records", fresh);
        report(title, storeSave, rawSave, false);
    }

    // ---- 3. GetRs("CardData") over cards with three custom fields ----
    if (doCards) {
        // The captions are saved through the store in this child before the cards are written raw.
        // The store's process-wide handle is closed before the raw connection writes the same
        // file.
        inChild([&] {
            copyFile(base, cardFile);
            {
                DataSets ds;
                ds.DatQefInit(cardFile);
                RecordsetPtr cst = ds.GetRs("VwCmCst");
                for (const char* caption : {"部门", "爱好", "籍贯"}) {
                    cst->addNew();
                    cst->setValue(u"vwName", QString::fromUtf8(caption));
                }
                // On failure the child returns empty Figures, and no cards are written.
                if (!ds.DatSave("VwCmCst", cst)) return Figures{};
                DataSets::closeProcessStore();
            }
            sqlite3* db = openRaw(cardFile);
            sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(
                db,
                "INSERT INTO tblCdDat (Name, CellPhone, Sex, Birthday, City, Company, Duty, IDCard, State, "
                "Note, Title, fld1, fld2, fld3) VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14)",
                -1, &st, nullptr);
            for (long long i = 0; i < cards; ++i) {
                char phone[32];
                std::snprintf(phone, sizeof phone, "13%09lld", i);
                // Names are unique by their suffix: i = 7 gives "王芳7".
                const std::string name = std::string(kNames[i % 5]) + std::to_string(i);
                bindText(st, 1, name);
                // The phone buffer is rewritten on every card, so it is bound as TRANSIENT for
                // SQLite to copy. The literals stay valid for the whole run, so they are bound
                // STATIC.
                sqlite3_bind_text(st, 2, phone, -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(st, 3, i % 2 ? "男" : "女", -1, SQLITE_STATIC);
                // Every third card, where i%3 == 0, has a NULL birthday.
                if (i % 3)
                    sqlite3_bind_text(st, 4, "1990-05-01 00:00:00", -1, SQLITE_STATIC);
                else
                    sqlite3_bind_null(st, 4);
                sqlite3_bind_text(st, 5, "上海", -1, SQLITE_STATIC);
                sqlite3_bind_text(st, 6, "某某科技有限公司", -1, SQLITE_STATIC);
                sqlite3_bind_text(st, 7, "经理", -1, SQLITE_STATIC);
                sqlite3_bind_text(st, 8, "", -1, SQLITE_STATIC);
                // The state cycles 0, 1, 2 with i.
                sqlite3_bind_int64(st, 9, i % 3 == 0 ? 0 : i % 3);
                sqlite3_bind_text(st, 10, "老客户，每月联系一次", -1, SQLITE_STATIC);
                sqlite3_bind_text(st, 11, "", -1, SQLITE_STATIC);
                sqlite3_bind_text(st, 12, "销售部", -1, SQLITE_STATIC);
                sqlite3_bind_text(st, 13, "羽毛球", -1, SQLITE_STATIC);
                sqlite3_bind_text(st, 14, "浙江杭州", -1, SQLITE_STATIC);
                sqlite3_step(st);
                sqlite3_reset(st);
            }
            sqlite3_finalize(st);
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
            sqlite3_close(db);
            return Figures{0, 0, 1};
        });
        // One card in the raw reference: the tblCdDat columns in the order SELECT * gives them,
        // with birthday empty where NULL.
        struct CardRow {
            long long id = 0;
            std::string name, phone, sex;
            std::optional<std::string> birthday;
            std::string city, company, duty, idCard;
            long long state = 0;
            std::string note, title, fld1, fld2, fld3;
        };
        const Figures storeCards = best(repeat, [&] {
            DataSets ds;
            ds.DatQefInit(cardFile);
            beginMeasure();
            RecordsetPtr rs = ds.GetRs("CardData");
            // The rows count only when the recordset has 15 fields: the ID plus the 14 inserted
            // columns. Otherwise the run reports -1.
            return endMeasure(rs && rs->fieldCount() == 15 ? rs->recordCount() : -1);
        });
        const Figures rawCards = best(repeat, [&] {
            sqlite3* db = openRaw(cardFile);
            const size_t expected = size_t(rawCount(db, "tblCdDat", {}));
            beginMeasure();
            std::vector<CardRow> rows;
            rows.reserve(expected);
            sqlite3_stmt* st = nullptr;
            // The column indexes read below assume this column order of tblCdDat: ID first, then
            // the 14 inserted columns in insert order.
            sqlite3_prepare_v2(db, "SELECT * FROM tblCdDat ORDER BY ID", -1, &st, nullptr);
            while (sqlite3_step(st) == SQLITE_ROW) {
                CardRow r;
                r.id = sqlite3_column_int64(st, 0);
                r.name = colText(st, 1);
                r.phone = colText(st, 2);
                r.sex = colText(st, 3);
                if (sqlite3_column_type(st, 4) != SQLITE_NULL) r.birthday = colText(st, 4);
                r.city = colText(st, 5);
                r.company = colText(st, 6);
                r.duty = colText(st, 7);
                r.idCard = colText(st, 8);
                r.state = sqlite3_column_int64(st, 9);
                r.note = colText(st, 10);
                r.title = colText(st, 11);
                r.fld1 = colText(st, 12);
                r.fld2 = colText(st, 13);
                r.fld3 = colText(st, 14);
                rows.push_back(std::move(r));
            }
            sqlite3_finalize(st);
            const Figures f = endMeasure((long long)rows.size());
            sqlite3_close(db);
            return f;
        });
        // snprintf cuts the title to fit the 128-byte buffer.
        std::snprintf(title, sizeof title, "GetRs(\"CardData\") over %lld cards with three custom fields", cards);
        report(title, storeCards, rawCards, true);
    }
    return 0;
}
