// The first send tick after start: P pending rows (1,000) in a store of C cards (1,000,000),
// every row's number looked up among the cards (an opted-out or invalid card's row is not
// sent), the rows then sent to a stand-in service that answers at once.
//
// For each shape (100 or 1,000 rows; few or many of their numbers held by a card) the tick
// runs cold (a fresh process and connection, the program's first tick) and warm (a second
// tick on that connection over the same rows set pending again), each printing:
//   - the longest stretch of the window's thread without a turn of its event loop (a 10 ms
//     timer's longest gap; target at most 100 ms), wall and thread CPU time;
//   - the whole tick's time, its sends included;
//   - the floor: what that longest stretch must do, done the fastest way in C on sqlite3 (the
//     waiting rows read, then each row's card looked up with one prepared statement in one
//     read transaction), cold or warm alike; and the ratio stretch / floor;
//   - the peak memory of each side, each run in a child process of its own.
//
//   tavo_first_tick_bench [--cards 1000000]

#include "bench/support/Args.h"
#include "bench/support/ChildMeasure.h"
#include "bench/support/SqliteExec.h"
#include "bench/support/StandingDoubles.h"
#include "bench/support/TimerStretches.h"
#include "client/common/Session.h"
#include "client/protocol/HttpSync.h"
#include "client/schedule/TSendController.h"
#include "platform/store/DataSets.h"
#include "platform/store/Sqlite.h"
#include "platform/store/Store.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace tavo;

namespace {

using bench::SilentPrompter;
using bench::StandingClock;

// The service: a large stock, and every send taken, at once (from the event loop, as the
// fetcher's start() hands a reply on).
class InstantService final : public IUrlFetcher {
public:
    HttpReply get(const QUrl& url) override { return answer(url); }
    HttpReply post(const QUrl& url, const QByteArray&, const QByteArray&) override { return answer(url); }

private:
    static HttpReply answer(const QUrl& url) {
        HttpReply r;
        r.ok = true;
        r.status = 200;
        r.body = url.toString().contains(QLatin1String("GetSMSStock")) ? "ErrorCode=0|Stock=100000000" : "ErrorCode=0";
        return r;
    }
};

constexpr long long kCardBase = 13900000000LL;
constexpr long long kOtherBase = 13700000000LL;

void fillCards(sqlite3* db, long cards) {
    bench::exec(db, "BEGIN");
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO tblCdDat (Name, CellPhone, State) VALUES ('客户', ?, ?)", -1, &st, nullptr);
    for (long i = 0; i < cards; ++i) {
        const std::string number = std::to_string(kCardBase + i);
        bench::bindText(st, 1, number);
        // One card in ten has opted out or is invalid.
        sqlite3_bind_int(st, 2, i % 10 == 7 ? 1 : i % 10 == 8 ? 2 : 0);
        if (sqlite3_step(st) != SQLITE_DONE) {
            std::fprintf(stderr, "card insert: %s\n", sqlite3_errmsg(db));
            std::exit(1);
        }
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    bench::exec(db, "COMMIT");
}

// The number of the k-th pending row: a card's (spread over the whole table) or, for rows
// whose number no card holds, one outside them.
std::string rowNumber(long k, long cards, bool manyMatch) {
    const bool card = manyMatch || k % 50 == 0;
    return std::to_string(card ? kCardBase + (k * 7919L) % cards : kOtherBase + k);
}

void fillPending(sqlite3* db, long rows, long cards, bool manyMatch) {
    bench::exec(db, "BEGIN");
    bench::exec(db, "DELETE FROM tblSendSM");
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO tblSendSM (SmID, RevCode, UserNames, Content, SendDate, Note, State) "
                       "VALUES ('260709100000', ?, '张三', '您好，本周六上午九点召开业主大会，请准时参加。', "
                       "'2026-07-09 09:00:00', '通知', 0)",
                       -1, &st, nullptr);
    for (long k = 0; k < rows; ++k) {
        const std::string number = rowNumber(k, cards, manyMatch);
        bench::bindText(st, 1, number);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    bench::exec(db, "COMMIT");
}

// The floor of the tick's first stretch: the waiting rows read as the tick reads them, then
// each row's card looked up with one prepared statement in one read transaction. Returns the
// rows a card keeps from being sent.
long floorStretch(sqlite3* db) {
    struct Row {
        long long id;
        std::string number, content, date;
        int state;
    };
    std::vector<Row> rows;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT ID, SmID, RevCode, UserNames, Content, SendDate, Note, State, Num FROM tblSendSM "
                       "WHERE State IN (0,3,4,5) ORDER BY ID",
                       -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) {
        Row r;
        r.id = sqlite3_column_int64(st, 0);
        r.number = reinterpret_cast<const char*>(sqlite3_column_text(st, 2));
        r.content = reinterpret_cast<const char*>(sqlite3_column_text(st, 4));
        r.date = reinterpret_cast<const char*>(sqlite3_column_text(st, 5));
        r.state = sqlite3_column_int(st, 7);
        rows.push_back(std::move(r));
    }
    sqlite3_finalize(st);
    long kept = 0;
    bench::exec(db, "BEGIN");
    sqlite3_prepare_v2(db, "SELECT State FROM tblCdDat WHERE CellPhone=?1", -1, &st, nullptr);
    for (const Row& r : rows) {
        if (r.state != 0) continue;
        bench::bindText(st, 1, r.number);
        if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_int64(st, 0) != 0) ++kept;
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    bench::exec(db, "ROLLBACK");
    return kept;
}

// One tick of ours on an open store; figures: secs the whole tick, stage 0/1 the longest
// stretch (wall / thread CPU, ms), rows the rows sent.
bench::Figures ourTick(DataSets& ds, const IClock& clock, IPrompter& prompter, IUrlFetcher& service) {
    TSendController tick(TSendController::Deps{prompter, clock, ds, &service, [] { return true; }, {}, {}, {}, {}, {}});
    bench::TimerStretches stretches;
    QEventLoop loop;
    bool ended = false;
    TSendController::TickReport report;
    stretches.start();
    bench::beginMeasure();
    tick.tmrTSend_Timer(clock.now(), [&](const TSendController::TickReport& r) {
        report = r;
        ended = true;
        loop.quit();
    });
    if (!ended) loop.exec();
    bench::Figures f = bench::endMeasure(report.requests);
    stretches.stop();
    f.stageMs[0] = stretches.wallMs();
    f.stageMs[1] = stretches.cpuMs();
    return f;
}

// In a child: the program's first tick (cold), then a second one over the same rows set
// pending again on the same connection (warm). Stages 0/1 cold stretch, 2/3 warm stretch,
// 4 warm tick time; stageKiB[0] the warm tick's peak.
bench::Figures ours(const QString& path) {
    StandingClock clock;
    SilentPrompter prompter;
    InstantService service;
    gOnline = true;
    gOffline = false;
    gActiveID = QStringLiteral("bench");
    gServerUrl = QStringLiteral("http://127.0.0.1:9");
    DataSets ds(&clock);
    if (!ds.DatInit(DataSets::ConnectionString(path)) || !ds.DatQefInit(DataSets::ConnectionString(path))) {
        std::fprintf(stderr, "cannot open the store\n");
        return {};
    }
    const bench::Figures cold = ourTick(ds, clock, prompter, service);
    // Pending again, on the tick's own connection, so its cache stays warm.
    DataSets::processStore()->exec(QStringLiteral("UPDATE tblSendSM SET State=0, SendDate='2026-07-09 09:00:00'"));
    const bench::Figures warm = ourTick(ds, clock, prompter, service);
    bench::Figures f = cold;
    f.stageMs[2] = warm.stageMs[0];
    f.stageMs[3] = warm.stageMs[1];
    f.stageMs[4] = warm.secs * 1e3;
    f.stageKiB[0] = warm.peakKiB;
    DataSets::closeProcessStore();
    return f;
}

// In a child: the floor on a fresh connection (cold), then again on it (warm). secs and
// peakKiB cold; stage 0 warm ms, stageKiB[0] warm peak; rows the rows a card keeps back.
bench::Figures floorRuns(const QString& path) {
    sqlite3* db = nullptr;
    if (sqlite3_open(path.toUtf8().constData(), &db) != SQLITE_OK) return {};
    bench::beginMeasure();
    const long kept = floorStretch(db);
    bench::Figures f = bench::endMeasure(kept);
    bench::beginMeasure();
    floorStretch(db);
    const bench::Figures warm = bench::endMeasure(kept);
    f.stageMs[0] = warm.secs * 1e3;
    f.stageKiB[0] = warm.peakKiB;
    sqlite3_close(db);
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const long cards = tavo::bench::namedArg(argc, argv, "--cards", 1000000);
    QTemporaryDir dir;
    const QString base = dir.filePath(QStringLiteral("cards.mdb"));
    QString error;
    if (!CreateStore(base, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    {
        sqlite3* db = nullptr;
        sqlite3_open(base.toUtf8().constData(), &db);
        fillCards(db, cards);
        sqlite3_close(db);
    }
    std::printf("first send tick after start, %ld cards (one in five opted out or invalid)\n", cards);
    struct Shape {
        long rows;
        bool manyMatch;
    };
    for (const Shape shape : {Shape{100, false}, Shape{100, true}, Shape{1000, false}, Shape{1000, true}}) {
        const QString oursPath = dir.filePath(QStringLiteral("ours.mdb"));
        const QString floorPath = dir.filePath(QStringLiteral("floor.mdb"));
        QFile::remove(oursPath);
        QFile::remove(floorPath);
        if (!QFile::copy(base, oursPath)) return 1;
        {
            sqlite3* db = nullptr;
            sqlite3_open(oursPath.toUtf8().constData(), &db);
            fillPending(db, shape.rows, cards, shape.manyMatch);
            sqlite3_close(db);
        }
        if (!QFile::copy(oursPath, floorPath)) return 1;
        const bench::Figures o = bench::inChild([&] { return ours(oursPath); });
        const bench::Figures fl = bench::inChild([&] { return floorRuns(floorPath); });
        const double floorColdMs = fl.secs * 1e3;
        const double floorWarmMs = fl.stageMs[0];
        std::printf(
            "%ld pending rows, %s of their numbers a card's (%lld kept back by their card)\n"
            "  cold: longest stretch %7.2f ms (CPU %7.2f ms), tick %8.2f ms (%lld sent), peak %6ld KiB\n"
            "        floor %7.2f ms, peak %6ld KiB, ratio %.2f\n"
            "  warm: longest stretch %7.2f ms (CPU %7.2f ms), tick %8.2f ms, peak %6ld KiB\n"
            "        floor %7.2f ms, peak %6ld KiB, ratio %.2f\n",
            shape.rows, shape.manyMatch ? "all" : "one in fifty", fl.rows, o.stageMs[0], o.stageMs[1], o.secs * 1e3,
            o.rows, o.peakKiB, floorColdMs, fl.peakKiB, floorColdMs > 0 ? o.stageMs[0] / floorColdMs : 0, o.stageMs[2],
            o.stageMs[3], o.stageMs[4], o.stageKiB[0], floorWarmMs, fl.stageKiB[0],
            floorWarmMs > 0 ? o.stageMs[2] / floorWarmMs : 0);
        std::fflush(stdout);
    }
    return 0;
}
