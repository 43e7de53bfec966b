// Benchmarks of the schedule pages, each beside raw SQLite doing the same work through its C
// API in the same run, printed as a ratio:
//   1. one tick of the send timer (offline: the read of the waiting rows, the expiry marks and
//      the save) over a store of N send records of which W are pending or timed;
//   2. loading the timed list of T and 10 T rows into its list model (best of three, with the
//      peak memory, beside a plain loop over the same rows);
//   3. a due birthday tick over C cards of which 300 are born today (the service answers at
//      once), beside selecting the same cards; a tick that is not due, which reads no card;
//   4. loading R reminders into the reminder list.
//
//   tavo_schedule_bench [--records N] [--waiting W] [--timed T] [--cards C] [--reminders R]

#include "bench/support/Args.h"
#include "bench/support/ChildMeasure.h"
#include "bench/support/StandingDoubles.h"
#include "client/common/Session.h"
#include "client/protocol/HttpSync.h"
#include "client/schedule/BtController.h"
#include "client/schedule/PlanListController.h"
#include "client/schedule/SendListsController.h"
#include "client/schedule/TSendController.h"
#include "client/widgets/ListModels.h"
#include "platform/core/SettingsStore.h"
#include "platform/store/DataSets.h"
#include "platform/store/Store.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace tavo;

namespace {

using Steady = std::chrono::steady_clock;

using bench::SilentPrompter;
using bench::StandingClock;
// Every date the fills write and every cut-off the raw tick compares against comes from this one
// instant, so which rows fall before or after now is fixed.
const QDateTime& kNow = bench::kStandingNow;

// Uses the steady clock, so a change of the wall clock during a run cannot skew a figure; the
// result is in seconds as a double.
double secondsSince(Steady::time_point t) {
    return std::chrono::duration<double>(Steady::now() - t).count();
}

// Fills tblSendSM: `total` rows, the first `waiting` of them in states 0, 3, 4 and 5 (half of
// the timed ones already past), the rest sent or failed.
bool fill(const QString& path, long total, long waiting) {
    sqlite3* db = nullptr;
    if (sqlite3_open(path.toUtf8().constData(), &db) != SQLITE_OK) return false;
    // All inserts go in one transaction, so a million rows cost one commit rather than one each.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO tblSendSM (SmID, RevCode, UserNames, Content, SendDate, Note, State) "
                       "VALUES (?,?,?,?,?,?,?)",
                       -1, &st, nullptr);
    for (long i = 0; i < total; ++i) {
        // Waiting rows cycle through i % 4: 0 gives state 0, 1 gives 3, 2 gives 4, 3 gives 5;
        // later rows alternate 1 and 2. For example, i = 5 gives state 3 while waiting and state 2
        // once past `waiting`.
        const int state = i < waiting ? int(i % 4 == 0 ? 0 : 2 + i % 4) : int(1 + i % 2);
        // Odd rows land 60·(1 + i % 500) seconds after kNow and even rows that far before it. So i
        // = 3 is 240 s ahead and i = 4 is 300 s behind; with the state cycle above, rows in states
        // 3 and 5 are ahead and those in 0 and 4 behind.
        const QDateTime when = kNow.addSecs((i % 2 ? 1 : -1) * 60 * (1 + i % 500));
        const std::string number = std::to_string(13800000000LL + i);
        const std::string date = when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
        // The literals live for the whole program and are bound SQLITE_STATIC. The local strings
        // are bound SQLITE_TRANSIENT so SQLite copies them before the next iteration replaces
        // them.
        sqlite3_bind_text(st, 1, "260709100000", -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 2, number.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 3, "张三", -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 4, "您好，本周六上午九点召开业主大会，请准时参加。", -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 5, date.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 6, "通知", -1, SQLITE_STATIC);
        sqlite3_bind_int(st, 7, state);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return true;
}

// The reference tick: read the waiting rows, mark the same rows the tick marks, one
// transaction.
double rawTick(const QString& path) {
    // The clock starts before the open, so the connection's setup and close count in the raw
    // figure.
    const auto t0 = Steady::now();
    sqlite3* db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    struct Row {
        long long id;
        std::string number, content, date;
        int state;
        bool numNull;
        long long num;
    };
    std::vector<Row> rows;
    sqlite3_stmt* st = nullptr;
    // No ORDER BY is used, because the marks below depend on each row alone and not on the order
    // the rows come in.
    sqlite3_prepare_v2(db, "SELECT ID, RevCode, Content, SendDate, State, Num FROM tblSendSM WHERE State IN (0,3,4,5)",
                       -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) {
        Row r;
        r.id = sqlite3_column_int64(st, 0);
        r.number = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
        r.content = reinterpret_cast<const char*>(sqlite3_column_text(st, 2));
        r.date = reinterpret_cast<const char*>(sqlite3_column_text(st, 3));
        r.state = sqlite3_column_int(st, 4);
        // The type is checked first because sqlite3_column_int64 reads NULL as 0. Keeping numNull
        // lets an untouched NULL be written back as NULL rather than as 0.
        r.numNull = sqlite3_column_type(st, 5) == SQLITE_NULL;
        r.num = sqlite3_column_int64(st, 5);
        rows.push_back(std::move(r));
    }
    sqlite3_finalize(st);
    // Both strings use the fixed-width format, so comparing them as text orders them as times. The
    // second string truncates now to its minute; for example, a time of 09:30:45 becomes 09:30:00.
    const std::string now = kNow.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
    const std::string minute = kNow.toString(QStringLiteral("yyyy-MM-dd HH:mm:00")).toStdString();
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* up = nullptr;
    sqlite3_prepare_v2(db, "UPDATE tblSendSM SET State=?, Num=? WHERE ID=?", -1, &up, nullptr);
    for (Row& r : rows) {
        int state = r.state;
        bool mark = false;
        // A state-3 row that is already due keeps its state but gets Num 9000, unless Num already
        // holds 9000.
        if (r.state == 3 && r.date < now && (r.numNull || r.num != 9000)) mark = true;
        // A due state-5 row becomes 2, and a state-4 row dated before the current minute becomes
        // 1. With fill's data, the state-4 rows are at least 60 s past and always qualify.
        if (r.state == 5 && r.date < now) state = 2;
        if (r.state == 4 && r.date < minute) state = 1;
        // Rows with nothing to change are skipped, so only changed rows are written.
        if (!mark && state == r.state) continue;
        sqlite3_bind_int(up, 1, state);
        // The UPDATE always sets Num, so a row that is not being marked gets its old value back,
        // NULL included.
        if (mark)
            sqlite3_bind_int(up, 2, 9000);
        else if (r.numNull)
            sqlite3_bind_null(up, 2);
        else
            sqlite3_bind_int64(up, 2, r.num);
        sqlite3_bind_int64(up, 3, r.id);
        sqlite3_step(up);
        sqlite3_reset(up);
    }
    sqlite3_finalize(up);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return secondsSince(t0);
}

// The reference load, a plain loop over the same rows: the timed rows ordered by time into
// reserved plain structs with the texts the list shows; the store is opened by the caller.
long rawTimedLoad(sqlite3* db) {
    struct Item {
        std::string key, text, date, number, user, content;
    };
    std::vector<Item> items;
    sqlite3_stmt* st = nullptr;
    // The rows are counted first so the vector is reserved once and never reallocates as it grows.
    sqlite3_prepare_v2(db, "SELECT count(*) FROM tblSendSM WHERE State IN (3,4,5)", -1, &st, nullptr);
    sqlite3_step(st);
    items.reserve(size_t(sqlite3_column_int64(st, 0)));
    sqlite3_finalize(st);
    sqlite3_prepare_v2(db,
                       "SELECT ID, RevCode, UserNames, Content, SendDate, State, Num FROM tblSendSM "
                       "WHERE State IN (3,4,5) ORDER BY SendDate",
                       -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) {
        Item it;
        it.number = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
        // The key joins the number, a K and the ID, as in 13800000001K2, so two rows with the same
        // number still get distinct keys.
        it.key = it.number + "K" + std::to_string(sqlite3_column_int64(st, 0));
        it.user = reinterpret_cast<const char*>(sqlite3_column_text(st, 2));
        it.content = reinterpret_cast<const char*>(sqlite3_column_text(st, 3));
        const std::string date = reinterpret_cast<const char*>(sqlite3_column_text(st, 4));
        // This takes 14 characters from index 2, which drops the century and the seconds: a
        // yyyy-MM-dd HH:mm:ss value becomes yy-MM-dd HH:mm.
        it.date = date.substr(2, 14);
        const int state = sqlite3_column_int(st, 5);
        // One of three fixed texts is chosen by state: 4, 5, or otherwise 3, the only other state
        // the query lets through.
        it.text = state == 4 ? "定时短信提交成功" : state == 5 ? "定时短信提交失败" : "本地执行";
        items.push_back(std::move(it));
    }
    sqlite3_finalize(st);
    return long(items.size());
}

// The service answering every send at once, so the tick's own work is what is measured.
class InstantService final : public IUrlFetcher {
public:
    // Every get and post, whatever its URL or body, is answered at once with status 200 and
    // ErrorCode=0.
    HttpReply get(const QUrl&) override { return answer(); }
    HttpReply post(const QUrl&, const QByteArray&, const QByteArray&) override { return answer(); }

private:
    static HttpReply answer() {
        HttpReply r;
        r.ok = true;
        r.status = 200;
        r.body = "ErrorCode=0";
        return r;
    }
};

bool fillCards(const QString& path, long total, long bornToday) {
    sqlite3* db = nullptr;
    if (sqlite3_open(path.toUtf8().constData(), &db) != SQLITE_OK) return false;
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO tblCdDat (Name, CellPhone, Birthday, State, Title) VALUES (?,?,?,?,?)", -1, &st,
                       nullptr);
    for (long i = 0; i < total; ++i) {
        const std::string number = std::to_string(13900000000LL + i);
        // Every (total / bornToday)-th card is born on 9 July; the others on other days.
        const bool today = bornToday > 0 && i % (total / bornToday) == 0 && i / (total / bornToday) < bornToday;
        const std::string born =
            today ? "1980-07-09 00:00:00"
                  : "1980-0" + std::to_string(1 + i % 6) + "-1" + std::to_string(i % 9) + " 00:00:00";
        sqlite3_bind_text(st, 1, "客户", -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 2, number.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 3, born.c_str(), -1, SQLITE_TRANSIENT);
        // Every card gets State 0, so every birthday card passes the raw select's State = 0
        // filter.
        sqlite3_bind_int(st, 4, 0);
        sqlite3_bind_text(st, 5, "王总", -1, SQLITE_STATIC);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return true;
}

double rawBirthdays(const QString& path, long* found) {
    const auto t0 = Steady::now();
    sqlite3* db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    sqlite3_stmt* st = nullptr;
    // SQL substr is 1-based, so characters 6 to 10 of a yyyy-MM-dd value are its MM-dd. The 07-09
    // matched here is the birthday fillCards writes.
    sqlite3_prepare_v2(db,
                       "SELECT CellPhone, Title FROM tblCdDat WHERE substr(Birthday, 6, 5) = '07-09' AND State = 0 "
                       "AND CellPhone <> ''",
                       -1, &st, nullptr);
    std::vector<std::pair<std::string, std::string>> rows;
    while (sqlite3_step(st) == SQLITE_ROW)
        rows.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)),
                          reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
    sqlite3_finalize(st);
    sqlite3_close(db);
    *found = long(rows.size());
    return secondsSince(t0);
}

bool fillReminders(const QString& path, long total) {
    sqlite3* db = nullptr;
    if (sqlite3_open(path.toUtf8().constData(), &db) != SQLITE_OK) return false;
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO tblSendPlan (PlanDate, Content) VALUES (?, ?)", -1, &st, nullptr);
    for (long i = 0; i < total; ++i) {
        // The i-th reminder falls i minutes after kNow, with its seconds written as 00, so no two
        // reminders share a time.
        const std::string when = kNow.addSecs(60 * i).toString(QStringLiteral("yyyy-MM-dd HH:mm:00")).toStdString();
        sqlite3_bind_text(st, 1, when.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, "给客户回电话", -1, SQLITE_STATIC);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return true;
}

double rawReminders(const QString& path, long* found) {
    const auto t0 = Steady::now();
    sqlite3* db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    sqlite3_stmt* st = nullptr;
    // The rows are ordered by time descending. Each key below is the ID followed by a K.
    sqlite3_prepare_v2(db, "SELECT ID, State, PlanDate, Content FROM tblSendPlan ORDER BY PlanDate DESC", -1, &st,
                       nullptr);
    struct Item {
        std::string key, state, when, content;
    };
    std::vector<Item> items;
    while (sqlite3_step(st) == SQLITE_ROW) {
        Item it;
        it.key = std::to_string(sqlite3_column_int64(st, 0)) + "K";
        it.state = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
        // This uses the same trim as the timed list, cutting a full date-time down to yy-MM-dd
        // HH:mm.
        it.when = std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 2))).substr(2, 14);
        it.content = reinterpret_cast<const char*>(sqlite3_column_text(st, 3));
        items.push_back(std::move(it));
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    *found = long(items.size());
    return secondsSince(t0);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // These defaults apply when a flag is not given: a million records, 5000 waiting and 100000
    // timed rows.
    const long records = tavo::bench::namedArg(argc, argv, "--records", 1000000);
    const long waiting = tavo::bench::namedArg(argc, argv, "--waiting", 5000);
    const long timedRows = tavo::bench::namedArg(argc, argv, "--timed", 100000);
    QTemporaryDir dir;
    StandingClock clock;
    SilentPrompter prompter;

    // 1. The tick, on two copies of one store.
    const QString tickStore = dir.filePath(QStringLiteral("tick.mdb"));
    const QString rawStore = dir.filePath(QStringLiteral("raw.mdb"));
    // The checks short-circuit, so each step runs only if the one before succeeded. The copy is
    // made after the fill, so both stores start with the same rows.
    if (!CreateStore(tickStore) || !fill(tickStore, records, waiting) || !QFile::copy(tickStore, rawStore)) {
        std::fprintf(stderr, "could not make the stores\n");
        return 1;
    }
    double tickSecs = 0;
    {
        DataSets ds(&clock);
        ds.DatInit(DataSets::ConnectionString(tickStore));
        if (!ds.DatQefInit(DataSets::ConnectionString(tickStore))) return 1;
        TSendController tick(
            TSendController::Deps{prompter, clock, ds, nullptr, [] { return false; }, {}, {}, {}, {}, {}});
        // The clock starts after the store is opened, so only the tick itself is timed.
        const auto t0 = Steady::now();
        // Offline, the tick needs no reply; its expiry box is answered from the event loop.
        TSendController::TickReport report;
        QEventLoop loop;
        bool ended = false;
        tick.tmrTSend_Timer(clock.now(), [&](const TSendController::TickReport& r) {
            report = r;
            ended = true;
            loop.quit();
        });
        // If the callback ran inside tmrTSend_Timer, its quit came before exec. A later exec would
        // then wait with nothing left to end it, which is why `ended` is checked first.
        if (!ended) loop.exec();
        tickSecs = secondsSince(t0);
        if (!report.saved) std::fprintf(stderr, "the tick did not save\n");
        DataSets::closeProcessStore();
    }
    // The raw tick runs on the untouched copy, so it sees the rows as they were before the tick's
    // marks.
    const double rawTickSecs = rawTick(rawStore);
    // A ratio above 1 means the tick took longer than raw SQLite doing the same marks.
    std::printf("tick over %ld records (%ld waiting): %.3f s, raw SQLite %.3f s, ratio %.2f\n", records, waiting,
                tickSecs, rawTickSecs, tickSecs / rawTickSecs);

    // 2. The timed list, at T rows and at ten times as many: best of three, each run in a child
    // process of its own so its peak memory is its own.
    for (const long rowsWanted : {timedRows, timedRows * 10}) {
        const QString listStore = dir.filePath(QStringLiteral("list-%1.mdb").arg(rowsWanted));
        if (!CreateStore(listStore)) return 1;
        // Every row waiting and timed: states 3, 4, 5 only.
        if (!fill(listStore, rowsWanted, rowsWanted)) return 1;
        sqlite3* db = nullptr;
        sqlite3_open(listStore.toUtf8().constData(), &db);
        // Turning the 0 rows into 3 leaves every row timed. For T = 100000 that gives 50000 rows
        // in state 3, 25000 in state 4 and 25000 in state 5.
        sqlite3_exec(db, "UPDATE tblSendSM SET State=3 WHERE State=0", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        const bench::Figures ours = bench::best(3, [&] {
            DataSets ds(&clock);
            ds.DatInit(DataSets::ConnectionString(listStore));
            // If the store cannot be opened, an empty Figures is returned for this run.
            if (!ds.DatQefInit(DataSets::ConnectionString(listStore))) return bench::Figures{};
            ListModel pending, timed;
            SendListsController lists(SendListsController::Deps{prompter, ds, pending, timed, {}});
            // Measuring starts after the store is open, on both sides, so only the load is
            // compared.
            bench::beginMeasure();
            lists.LoadTimedList();
            return bench::endMeasure(timed.count());
        });
        const bench::Figures raw = bench::best(3, [&] {
            sqlite3* rdb = nullptr;
            sqlite3_open(listStore.toUtf8().constData(), &rdb);
            bench::beginMeasure();
            const long n = rawTimedLoad(rdb);
            const bench::Figures f = bench::endMeasure(n);
            sqlite3_close(rdb);
            return f;
        });
        std::printf(
            "timed list of %lld rows: %.3f s, a plain loop over the same rows %.3f s (%lld rows), ratio %.2f\n"
            "  peak memory: ours %.1f MiB, reference %.1f MiB\n",
            ours.rows, ours.secs, raw.secs, raw.rows, raw.secs > 0 ? ours.secs / raw.secs : 0, ours.peakKiB / 1024.0,
            raw.peakKiB / 1024.0);
        std::fflush(stdout);
    }

    // 3. Birthday ticks.
    const long cards = tavo::bench::namedArg(argc, argv, "--cards", 100000);
    const QString cardStore = dir.filePath(QStringLiteral("cards.mdb"));
    // This makes a store of `cards` cards, of which 300 carry today's birthday.
    if (!CreateStore(cardStore) || !fillCards(cardStore, cards, 300)) return 1;
    {
        DataSets ds(&clock);
        ds.DatInit(DataSets::ConnectionString(cardStore));
        if (!ds.DatQefInit(DataSets::ConnectionString(cardStore))) return 1;
        SettingsStore settings(dir.filePath(QStringLiteral("bench.ini")));
        InstantService service;
        // These process-wide settings set up the birthday tick: online, the send time, the
        // greeting text and gInTil.
        gOnline = true;
        gActiveID = QStringLiteral("bench");
        gServerUrl = QStringLiteral("http://127.0.0.1:9");
        gBtdSend = QStringLiteral("09:00:00");
        gBtdContent = QStringLiteral("祝您生日快乐");
        gInTil = 1;
        // The tick gets the instant service and an online check that always returns true.
        BtController bt(BtController::Deps{prompter, clock, ds, settings, &service, [] { return true; }, {}});
        // The tick goes on from the event loop as its replies come.
        const auto runTick = [&bt] {
            BtController::TickReport report;
            QEventLoop loop;
            bool ended = false;
            // The `ended` check below follows the same reasoning as the send tick's: a quit from
            // inside this call would otherwise be lost.
            bt.tmrBt_Timer([&](const BtController::TickReport& r) {
                report = r;
                ended = true;
                loop.quit();
            });
            if (!ended) loop.exec();
            return report;
        };

        gBtdAuto = false;  // not due: the tick must not read the cards
        auto t0 = Steady::now();
        runTick();
        const double idleSecs = secondsSince(t0);

        gBtdAuto = true;
        t0 = Steady::now();
        const auto report = runTick();
        const double dueSecs = secondsSince(t0);
        // The process store is closed before rawBirthdays opens the same file.
        DataSets::closeProcessStore();
        long found = 0;
        const double rawSecs = rawBirthdays(cardStore, &found);
        std::printf(
            "birthday tick over %ld cards, %d greeted (%ld selected raw): %.3f s, raw SQLite select %.3f s, "
            "ratio %.2f\n",
            cards, report.greeted, found, dueSecs, rawSecs, dueSecs / rawSecs);
        // The not-due time is printed with six decimals, since that tick reads no card and
        // finishes far faster.
        std::printf("birthday tick not due: %.6f s\n", idleSecs);
    }

    // 4. The reminder list.
    const long reminders = tavo::bench::namedArg(argc, argv, "--reminders", 10000);
    const QString planStore = dir.filePath(QStringLiteral("plans.mdb"));
    if (!CreateStore(planStore) || !fillReminders(planStore, reminders)) return 1;
    {
        DataSets ds(&clock);
        ds.DatInit(DataSets::ConnectionString(planStore));
        if (!ds.DatQefInit(DataSets::ConnectionString(planStore))) return 1;
        ListModel list;
        PlanListController plans(PlanListController::Deps{prompter, ds, list, {}, {}, {}, {}, {}});
        // Timing starts only after the store is open, so only LoadReminderList is measured.
        const auto t0 = Steady::now();
        plans.LoadReminderList();
        const double secs = secondsSince(t0);
        DataSets::closeProcessStore();
        long found = 0;
        const double rawSecs = rawReminders(planStore, &found);
        // The list's count and the raw row count are printed side by side, so a load that drops
        // rows shows up beside its time.
        std::printf("reminder list of %d tasks: %.3f s, raw SQLite %.3f s (%ld rows), ratio %.2f\n", list.count(), secs,
                    rawSecs, found, secs / rawSecs);
    }
    return 0;
}
