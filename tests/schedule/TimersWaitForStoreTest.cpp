// The ticks that send or save, falling inside the turns of long work that holds the store (a
// card import's save, the send window's load of a batch, the commit of a send's records, a
// restore): none runs inside the turn, each runs once the store is free, every row goes on the
// wire once and is recorded, and what came due meanwhile is sent or reminded in time, never
// marked expired or late.
// Real store, real tick work against the service emulator, the frame's timers driven by hand
// as the event loop would (the wait for the store runs on its own timer).

#include "client/common/StoreWait.h"
#include "client/common/WorkScope.h"
#include "client/protocol/SmsUdpEngine.h"
#include "client/records/ReplyPoll.h"
#include "client/schedule/BtController.h"
#include "client/schedule/PlanTimerController.h"
#include "client/schedule/TSendController.h"
#include "client/shell/mainwindow/MainController.h"
#include "client/shell/mainwindow/PageHooks.h"
#include "platform/core/SettingsStore.h"
#include "platform/store/Maintenance.h"
#include "platform/store/RecordAppender.h"
#include "tests/support/FileReader.h"
#include "tests/support/MainWindowFakes.h"
#include "tests/support/ServiceStoreFixture.h"

#include <QTest>
#include <QTimer>

#include <functional>
#include <optional>

namespace tavo {
namespace {

const QString kExpiredBox = QStringLiteral("有一些本地执行的定时发送记录已经过期，请到定时列表中查看");
constexpr int kFreeWaitMs = 60000;  // an upper bound for a hang, never a measure

// Builds a time on one fixed day; that day shares its month and day with the birthday card added
// in prepare, so the birthday tick finds that card due. For example, at(14, 20) is 14:20:00 on
// that day.
QDateTime at(int h, int m, int s = 0) {
    return QDateTime(QDate(2026, 7, 9), QTime(h, m, s));
}

// Each Tick is one of the frame's timers and each Work is one long job that holds the store;
// allCases pairs every Tick with every Work.
enum class Tick { TSend, Birthday, Replies, Reminders };
enum class Work { CardImportSave, SendWindowLoad, Restore, RecordsCommit };

// Labels for SCOPED_TRACE and for the generated test names; the trailing empty return is reached
// only for a value outside the enum.
const char* name(Tick t) {
    switch (t) {
        case Tick::TSend:
            return "send tick";
        case Tick::Birthday:
            return "birthday greetings";
        case Tick::Replies:
            return "reply poll";
        case Tick::Reminders:
            return "reminders";
    }
    return "";
}
const char* name(Work w) {
    switch (w) {
        case Work::CardImportSave:
            return "card import save";
        case Work::SendWindowLoad:
            return "send window load";
        case Work::Restore:
            return "restore";
        case Work::RecordsCommit:
            return "records commit";
    }
    return "";
}

// Wires the four real controllers into MainController through PageHooks, so firing main's timer
// slots runs the real tick work and main alone decides whether a tick runs now or waits for the
// store.
class TimersWaitForStoreTest : public test::ServiceStoreFixture {
protected:
    // Each step bails out on a fatal failure because the controllers need a logged-in store. main
    // is built last, but the lambdas that reach it through this are only called once ticks fire,
    // after SetUp has finished.
    void SetUp() override {
        ServiceStoreFixture::SetUp();
        if (HasFatalFailure()) return;
        login();
        if (HasFatalFailure()) return;
        settings = std::make_unique<SettingsStore>(home.file(QStringLiteral("settings.ini")));
        // The online check always answers true, and the last callback hands the minute to
        // main->sendTimerFellIn, so the send controller asks main about that minute.
        tsend = std::make_unique<TSendController>(
            TSendController::Deps{prompter,
                                  clock,
                                  *ds,
                                  &fetcher,
                                  [] { return true; },
                                  {},
                                  {},
                                  {},
                                  {},
                                  [this](const QDateTime& minute) { return main->sendTimerFellIn(minute); }});

        bt = std::make_unique<BtController>(
            BtController::Deps{prompter, clock, *ds, *settings, &fetcher, [] { return true; }, {}});
        // The popup callback counts the popup and calls closed() at once, as if the user dismissed
        // it. The reminder tick's time comes from main->planTickTime() rather than from the clock.
        plan = std::make_unique<PlanTimerController>(
            PlanTimerController::Deps{*ds,
                                      clock,
                                      nullptr,
                                      [this](const RecordsetPtr&, std::function<void()> closed) {
                                          ++popups;
                                          closed();
                                      },
                                      {},
                                      [this] { return main->planTickTime(); },
                                      {}});
        poll = std::make_unique<ReplyPoll>(ReplyPoll::Deps{
            *ds,
            // The link answers from the event loop.
            [this](QObject* context, const QString& sql, int, const ReplyPoll::SqlAnswer& answer) {
                RecordsetPtr rows = sql.contains(QStringLiteral("tblRM")) ? serverReply() : RecordsetPtr();
                QTimer::singleShot(0, context, [answer, rows] { answer(true, rows); });
            },
            [] { return true; },
            [this](const QString&, qint32) {
                ++alerts;
                return true;
            },
            {},
            {}});
        // Each hook reports the tick's end through ended(true) from the controller's report
        // callback, which is how main learns the tick has finished. The send tick is given
        // main->tickDue(Tick::TSend), the due time main keeps for it.
        hooks.tmrTSendTimer = [this](const PageHooks::TickEnd& ended) {
            return tsend->tmrTSend_Timer(main->tickDue(MainController::Tick::TSend),
                                         [ended](const TSendController::TickReport&) { ended(true); });
        };
        hooks.tmrBtTimer = [this](const PageHooks::TickEnd& ended) {
            return bt->tmrBt_Timer([ended](const BtController::TickReport&) { ended(true); });
        };
        hooks.tmrRevTimer = [this](const PageHooks::TickEnd& ended) { return poll->poll(ended); };
        // The reminder hook takes no end callback; plan->tmrPlan_Timer is called directly.
        hooks.tmrPlanTimer = [this] { plan->tmrPlan_Timer(); };
        MainEnvironment env;
        env.prompter = &prompter;
        env.clock = &clock;
        env.settings = settings.get();
        env.hooks = &hooks;
        env.isOnline = [] { return true; };
        main = std::make_unique<MainController>(std::move(env));
        // These globals are set after main is built. The birthday send time of 09:00 is earlier
        // than every clock time used here, so the birthday tick treats the card as due.
        gRevSpace = 1;
        gUsID = QStringLiteral("3377");
        gAccount = QStringLiteral("wang_li");
        gBtdAuto = true;
        gBtdContent = QStringLiteral("生日快乐");
        gBtdSend = QStringLiteral("09:00");
        gSignature = QStringLiteral("某公司");
    }
    // main is reset before the base fixture tears down, so the frame and its timers are gone
    // before the store is.
    void TearDown() override {
        main.reset();
        ServiceStoreFixture::TearDown();
    }

    // The single reply row; expectDoneOnce looks for its rmCode as SendCode in tblRevSM.
    RecordsetPtr serverReply() {
        auto rs = std::make_shared<Recordset>(QList<FieldDef>{{QStringLiteral("rmCode"), FieldType::Text, 32},
                                                              {QStringLiteral("rmCt"), FieldType::Text, 64},
                                                              {QStringLiteral("rmTime"), FieldType::Text, 32}});
        rs->appendRow({QStringLiteral("13911112222"), QStringLiteral("收到"), QStringLiteral("2026-07-09 14:20:30")});
        return rs;
    }
    // ASSERT makes a hang beyond kFreeWaitMs a fatal failure rather than a silent wait.
    void fireAndSettle(Tick t) {
        fire(t);
        ASSERT_TRUE(test::SettleTicks(*main, kFreeWaitMs));
    }
    // Fires main's timer slots rather than the controllers, so main's wait for the store sits
    // between the timer and the work.
    void fire(Tick t) {
        switch (t) {
            case Tick::TSend:
                main->tmrTSendTimer();
                break;
            case Tick::Birthday:
                main->tmrBtTimer();
                break;
            case Tick::Replies:
                main->tmrRevTimer();
                break;
            case Tick::Reminders:
                main->tmrPlanTimer();
                break;
        }
    }
    int sendRequests() { return int(emu().requests(QStringLiteral("SendSMS")).size()); }
    qint64 scalar(const QString& sql) { return db().scalar(sql).toLongLong(); }

    // What each tick finds to do. The send and reminder ticks of the minute before the work
    // ran (the program was running; nothing was due yet).
    void prepare(Tick t) {
        // At 14:19:30 nothing is due yet: the 14:00 send record and the 14:20 records are added
        // only after this tick.
        clock.set(at(14, 19, 30));
        if (t == Tick::TSend || t == Tick::Reminders) fireAndSettle(t);
        ASSERT_EQ(sendRequests(), 0);
        switch (t) {
            case Tick::TSend:
                // The first record is already overdue at 14:00 with 0. The second, added with 3
                // and 14:20, comes due inside the work's first turn at 14:20:10. Both must end
                // with State 1.
                pending = addRecord(QStringLiteral("13800000001"), QStringLiteral("待发"), 0, at(14, 0));
                timed = addRecord(QStringLiteral("13800000002"), QStringLiteral("定时"), 3, at(14, 20));
                break;
            case Tick::Birthday: {
                RecordsetPtr cards = ds->GetRs(QStringLiteral("CardData"));
                cards->addNew();
                cards->setValue(u"Name", QStringLiteral("寿星"));
                cards->setValue(u"CellPhone", QStringLiteral("13800000003"));
                // State 0 leaves the card eligible for a greeting; expectDoneOnce then expects one
                // sent row to its number.
                cards->setValue(u"Birthday", QDateTime(QDate(1990, 7, 9), QTime(0, 0)));
                cards->setValue(u"State", 0);
                ASSERT_TRUE(ds->DatSave(QStringLiteral("CardData"), cards));
                break;
            }
            case Tick::Replies:
                break;
            case Tick::Reminders: {
                RecordsetPtr rs = ds->GetRs(QStringLiteral("TaskPlan"));
                rs->addNew();
                // Due at 14:20, so it falls in the first turn; it must be reminded once, not
                // passed over.
                rs->setValue(u"PlanDate", at(14, 20));
                rs->setValue(u"Content", QStringLiteral("开会"));
                ASSERT_TRUE(ds->DatSave(QStringLiteral("TaskPlan"), rs));
                break;
            }
        }
    }

    // One turn of the long work: the tick falls in the minute the work covers, then again a
    // minute later; nothing may reach the service or the store meanwhile.
    void turn(Tick t) {
        // Only the first two turns move the clock (to 14:20:10, then 14:21:05) and fire the tick.
        // Later turns just check that the store is still held and that the fired tick reached
        // neither the service nor the counters.
        ++turns;
        EXPECT_TRUE(LocalStoreHeld());
        if (turns == 1) clock.set(at(14, 20, 10));
        if (turns == 2) clock.set(at(14, 21, 5));
        if (turns <= 2) fire(t);
        EXPECT_EQ(sendRequests(), 0);
        EXPECT_EQ(popups, 0);
        EXPECT_EQ(alerts, 0);
    }

    void runWork(Work w, Tick t) {
        // Every work is given this as its loop turn, so each yield is one call to turn.
        const std::function<void()> yield = [this, t] { turn(t); };
        switch (w) {
            case Work::CardImportSave: {
                // Three appends, each followed by a yield, give three turns before the commit.
                const std::unique_ptr<RecordAppender> save = ds->BeginAppend(QStringLiteral("CdIn"));
                ASSERT_TRUE(save);
                for (int i = 0; i < 3; ++i) {
                    Recordset& rows = save->rows();
                    rows.addNew();
                    rows.setValue(u"Name", QStringLiteral("导入%1").arg(i));
                    rows.setValue(u"CellPhone", QStringLiteral("1390000000%1").arg(i));
                    ASSERT_TRUE(save->append());
                    yield();
                }
                ASSERT_TRUE(save->commit()) << save->error().toStdString();
                break;
            }
            case Work::SendWindowLoad: {
                // 4100 items make a batch large enough that the write yields at least twice, which
                // the check at the end enforces. Numbers are zero-padded to seven digits: i = 5
                // gives 13700000005 with key 13700000005K.
                NormalBatch batch;
                batch.txtCt = batch.Ct = QStringLiteral("通知");
                for (int i = 0; i < 4100; ++i)
                    batch.items << SendListItem{QStringLiteral("1370%1K").arg(i, 7, 10, QLatin1Char('0')),
                                                QStringLiteral("1370%1").arg(i, 7, 10, QLatin1Char('0'))};
                QString error;
                ASSERT_TRUE(WriteNormalRecords(*ds, batch, QStringLiteral("260709142000"),
                                               QStringLiteral("2026-07-09 14:20:00"), yield, &error))
                    << error.toStdString();
                break;
            }
            case Work::Restore: {
                QString error;
                // Phrases enough for a few chunks: the restore turns the loop after each.
                for (int i = 0; i < 4; ++i)
                    ASSERT_TRUE(db().exec(QStringLiteral("INSERT INTO tblDiction (LBID, Content) VALUES (0, ?1)"),
                                          {QStringLiteral("用语%1").arg(i)}));
                const QString backup = home.file(QStringLiteral("phrases.bak"));
                ASSERT_TRUE(BackupStore(db(), backup, {QStringLiteral("2K")}, &error)) << error.toStdString();
                // As the restore window does for its whole run.
                std::optional<WorkScope> upkeep(std::in_place, nullptr, WorkScope::Store::Held);
                RestoreOptions options;
                // One row per chunk turns the four phrase rows into several chunks, each followed
                // by a yield.
                options.chunkRows = 1;
                options.yield = yield;
                const bool ok = RestoreStore(db(), backup, {QStringLiteral("2K")}, &error, options);
                upkeep.reset();
                ASSERT_TRUE(ok) << error.toStdString();
                break;
            }
            case Work::RecordsCommit: {
                // The ticks fall in the commit's turns alone: a reader of the file holds the
                // commit until the second turn.
                const std::unique_ptr<RecordAppender> save = ds->BeginAppend(QStringLiteral("SendSm"));
                ASSERT_TRUE(save);
                for (int i = 0; i < 3; ++i) {
                    Recordset& rows = save->rows();
                    rows.addNew();
                    rows.setValue(u"SmID", QStringLiteral("260709142000"));
                    rows.setValue(u"RevCode", QStringLiteral("1370000000%1").arg(i));
                    rows.setValue(u"Content", QStringLiteral("通知"));
                    rows.setValue(u"State", 1);
                }
                // While the reader holds the file, the commit cannot finish and keeps calling the
                // lambda. The reader is released only after the second turn, so both ticks fire
                // during the commit.
                test::FileReader reader(db().path());
                ASSERT_TRUE(reader.reading());
                ASSERT_TRUE(save->commit(
                    [&] {
                        yield();
                        if (turns >= 2) reader.release();
                    },
                    1))
                    << save->error().toStdString();
                // All three staged rows must land despite the wait.
                EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM tblSendSM WHERE SmID='260709142000'")), 3);
                break;
            }
        }
        // Fewer than two turns would mean the ticks never fell inside the work, and the case would
        // prove nothing.
        ASSERT_GE(turns, 2) << "the work turned the loop too seldom for the test";
    }

    // Called twice per test, before and after the later ticks, so exact counts catch any repeated
    // send, reminder or alert.
    void expectDoneOnce(Tick t) {
        switch (t) {
            case Tick::TSend: {
                QStringList numbers;
                for (const auto& r : emu().requests(QStringLiteral("SendSMS")))
                    numbers << r.toObject()[QStringLiteral("text")].toString().section(QLatin1Char('&'), 1, 1);
                numbers.sort();
                EXPECT_EQ(numbers,
                          (QStringList{QStringLiteral("Phone=13800000001"), QStringLiteral("Phone=13800000002")}));
                EXPECT_EQ(field(pending, QStringLiteral("State")).toInt(), 1);
                EXPECT_EQ(field(timed, QStringLiteral("State")).toInt(), 1);
                EXPECT_TRUE(field(timed, QStringLiteral("Num")).isNull());
                // The box text must not appear, so neither record may be reported as expired.
                EXPECT_FALSE(prompter.texts().contains(kExpiredBox));
                break;
            }
            case Tick::Birthday:
                EXPECT_EQ(sendRequests(), 1);
                EXPECT_EQ(
                    scalar(QStringLiteral("SELECT count(*) FROM tblSendSM WHERE RevCode='13800000003' AND State=1")),
                    1);
                break;
            case Tick::Replies:
                EXPECT_EQ(alerts, 1);
                EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM tblRevSM WHERE SendCode='13911112222'")), 1);
                break;
            case Tick::Reminders:
                EXPECT_EQ(popups, 1);
                EXPECT_EQ(db().scalar(QStringLiteral("SELECT State FROM tblSendPlan WHERE Content='开会'")).toString(),
                          QStringLiteral("已提醒"));
                break;
        }
    }

    std::unique_ptr<SettingsStore> settings;
    PageHooks hooks;
    std::unique_ptr<TSendController> tsend;
    std::unique_ptr<BtController> bt;
    std::unique_ptr<PlanTimerController> plan;
    std::unique_ptr<ReplyPoll> poll;
    std::unique_ptr<MainController> main;
    // Row ids of the two send records; only the send tick's prepare sets them.
    qint64 pending = 0, timed = 0;
    // turns counts calls to turn; popups and alerts count the plan and poll callbacks.
    int turns = 0, popups = 0, alerts = 0;
};

struct Case {
    Tick tick;
    Work work;
};

class EachTickInEachWork : public TimersWaitForStoreTest, public ::testing::WithParamInterface<Case> {};

// Prepares what the tick will find, runs the work with the tick fired inside its turns, lets
// main's deferred ticks run, checks the result, then fires two more ticks to show nothing is done
// twice.
TEST_P(EachTickInEachWork, RunsOnceTheStoreIsFreeAndDoesItsWorkOnce) {
    const Case k = GetParam();
    SCOPED_TRACE(std::string(name(k.tick)) + " during " + name(k.work));
    prepare(k.tick);
    ASSERT_FALSE(HasFatalFailure());
    runWork(k.work, k.tick);
    ASSERT_FALSE(HasFatalFailure());
    // The wait for the store runs on the frame's own check timer.
    EXPECT_TRUE(test::SettleTicks(*main, kFreeWaitMs));
    expectDoneOnce(k.tick);

    // Later ticks find nothing more to do.
    clock.set(at(14, 21, 40));
    fireAndSettle(k.tick);
    clock.set(at(14, 22, 30));
    fireAndSettle(k.tick);
    expectDoneOnce(k.tick);
}

// Sixteen cases, grouped by tick, each tick paired with all four works.
std::vector<Case> allCases() {
    std::vector<Case> out;
    for (Tick t : {Tick::TSend, Tick::Birthday, Tick::Replies, Tick::Reminders})
        for (Work w : {Work::CardImportSave, Work::SendWindowLoad, Work::Restore, Work::RecordsCommit})
            out.push_back({t, w});
    return out;
}

INSTANTIATE_TEST_SUITE_P(TimersAndLongWork, EachTickInEachWork, ::testing::ValuesIn(allCases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             // Spaces become underscores, so send tick with card import save is
                             // named send_tick_card_import_save.
                             std::string n = std::string(name(info.param.tick)) + "_" + name(info.param.work);
                             for (char& ch : n)
                                 if (ch == ' ') ch = '_';
                             return n;
                         });

}  // namespace
}  // namespace tavo
