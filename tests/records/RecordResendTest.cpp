// Resending chosen records: offline as pending records, online one by one through the
// service, with the stock check, barred numbers and the send timer.
#include "client/common/Session.h"
#include "client/records/RecordResend.h"
#include "tests/records/RecordsFixture.h"

#include <QTimer>

namespace tavo {
namespace {

// Records each send as "phone|text" and replays queued answer codes. Each code is taken once, and
// 0 is given when none are left.
class FakeResendService final : public IResendService {
public:
    qint32 stock(qint32* s) override {
        // Counts the stock checks: NoSelection expects one even when no row is chosen.
        ++stockCalls;
        *s = stockValue;
        return stockCode;
    }
    qint32 sendSms(const QString& phone, const QString& text) override {
        sent.append(phone + QLatin1Char('|') + text);
        // The request waits for the answer with the event loop turning.
        if (onSend) onSend();
        // Logs, for each send, whether the send timer was running at that moment.
        timerActiveDuringSend.append(timer && timer->isActive());
        return codes.isEmpty() ? 0 : codes.takeFirst();
    }
    // A non-zero stockCode makes the stock check itself fail; stockValue is the stock it reports.
    qint32 stockCode = 0, stockValue = 100;
    int stockCalls = 0;
    QList<qint32> codes;
    QStringList sent;
    QList<bool> timerActiveDuringSend;
    // The fixture's timer, looked at during every send.
    QTimer* timer = nullptr;
    std::function<void()> onSend;
};

class RecordResendTest : public test::RecordsFixture {
protected:
    void SetUp() override {
        RecordsFixture::SetUp();
        // Called here and in TearDown, so the session flags a test sets never reach another test.
        ResetSession();
        // The clock fixes the batch: 2026-05-04 09:07:05 is stored as SmID "260504090705" and as
        // SendDate "2026-05-04 09:07:05" on offline rows.
        clock.set(QDateTime(QDate(2026, 5, 4), QTime(9, 7, 5)));
        service.timer = &timer;
        // A 50-second interval, so the timer never fires within a test; only whether it is running
        // matters.
        timer.setInterval(50000);
        // The lambdas after the service switch the timer, answer the online check, give the barred
        // number set, and run onYield at each turn of the run.
        r = std::make_unique<RecordResend>(RecordResend::Deps{prompter, clock, *ds, service,
                                                              [this](bool on) { on ? timer.start() : timer.stop(); },
                                                              [this] { return online; }, [this] { return barred; },
                                                              [this] {
                                                                  if (onYield) onYield();
                                                              }});
        // Four rows in the record layout, all selected.
        ListModel& l = list(QStringLiteral("lvwSub"));
        for (int i = 1; i <= 4; ++i) {
            ListItem item;
            item.key = QStringLiteral("%1K").arg(i);
            item.text = QStringLiteral("已发送");
            item.subItems = {{{}, QStringLiteral("2026-05-01 10:00")},
                             {{}, QStringLiteral("名%1").arg(i)},
                             {{}, QStringLiteral("1390000000%1").arg(i)},
                             {{}, QStringLiteral("内容%1").arg(i)}};
            l.addItem(item);
            // The new row goes at index i - 1 and is selected as it is added.
            l.setSelected(i - 1, true);
        }
    }
    void TearDown() override {
        ResetSession();
        RecordsFixture::TearDown();
    }
    ListModel& sub() { return list(QStringLiteral("lvwSub")); }
    // Reads one column of tblSendSM ordered by ID, so values line up with the order the rows were
    // stored.
    QStringList stored(const QString& field) {
        return column(QStringLiteral("SELECT %1 FROM tblSendSM ORDER BY ID").arg(field));
    }

    FakeResendService service;
    QTimer timer;
    bool online = true;
    QSet<QString> barred;
    std::function<void()> onYield;
    std::unique_ptr<RecordResend> r;
};

TEST_F(RecordResendTest, NeitherLoggedInNorOfflineChangesNothing) {
    r->ResendSelected(sub());
    // With neither flag on, only the not-logged-in message appears.
    EXPECT_EQ(prompter.texts(), QStringList{QStringLiteral("当前没有登录，不能发送短消息")});
    EXPECT_EQ(count(QStringLiteral("tblSendSM")), 0);
}

TEST_F(RecordResendTest, OfflineRowsBecomePendingRecordsOfOneNewBatch) {
    gOffline = true;
    r->ResendSelected(sub());
    // One batch: all four rows pending (state 0) under the same SmID and SendDate.
    EXPECT_EQ(stored(QStringLiteral("State")), QStringList(4, QStringLiteral("0")));
    EXPECT_EQ(stored(QStringLiteral("SmID")), QStringList(4, QStringLiteral("260504090705")));
    EXPECT_EQ(stored(QStringLiteral("SendDate")), QStringList(4, QStringLiteral("2026-05-04 09:07:05")));
    EXPECT_EQ(stored(QStringLiteral("RevCode")).first(), QStringLiteral("13900000001"));
    // Note is stored as a copy of the content.
    EXPECT_EQ(stored(QStringLiteral("Note")), stored(QStringLiteral("Content")));
    EXPECT_EQ(stored(QStringLiteral("Content")).last(), QStringLiteral("内容4"));
    EXPECT_EQ(prompter.texts(), QStringList{QStringLiteral("被选中的这条（些）短消息已加入到待发短信列表")});
    EXPECT_TRUE(service.sent.isEmpty());
}

TEST_F(RecordResendTest, OnlineAnswersAreStoredAsSentOrFailed) {
    gOnline = true;
    // Answers in row order: 0 and 0 are sent (state 1), while 2002 and the unknown 4711 both fail
    // (state 2).
    service.codes = {0, 2002, 0, 4711};
    r->ResendSelected(sub());
    EXPECT_EQ(service.sent.first(), QStringLiteral("13900000001|内容1"));
    EXPECT_EQ(stored(QStringLiteral("State")),
              (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("1"), QStringLiteral("2")}))
        << "a code the client does not know is a failed send too";
    EXPECT_EQ(prompter.texts(), QStringList{QStringLiteral("被选中的这条（些）短消息发送失败")});
    // The timer is off while each message waits for its answer, and on again after the run.
    EXPECT_EQ(service.timerActiveDuringSend, QList<bool>(4, false));
    EXPECT_TRUE(timer.isActive()) << "the send timer is on afterwards";

    prompter.clear();
    service.codes.clear();
    // No codes queued means every send answers 0, so the success message appears.
    r->ResendSelected(sub());
    EXPECT_EQ(prompter.texts(), QStringList{QStringLiteral("被选中的这条（些）短消息已发送到服务器")});
}

TEST_F(RecordResendTest, OnlineRefusalsSendNothing) {
    gOnline = true;
    service.stockValue = 3;
    // Stock 3 against four chosen rows: refused, with both counts in the message.
    r->ResendSelected(sub());
    EXPECT_EQ(prompter.texts(), QStringList{QStringLiteral("您要发送的短信条数为：4条，您剩余的短信发送条数为：3条，"
                                                           "条数不足，请及时向本公司续费")});
    EXPECT_TRUE(service.sent.isEmpty());
    EXPECT_FALSE(timer.isActive()) << "the timer is not touched";

    prompter.clear();
    service.stockCode = 9099;  // no stock check possible: the rows go anyway
    r->ResendSelected(sub());
    EXPECT_EQ(service.sent.size(), 4);

    prompter.clear();
    service.sent.clear();
    // The online check fails, so nothing is sent.
    online = false;
    r->ResendSelected(sub());
    EXPECT_EQ(prompter.texts(), QStringList{QStringLiteral("请确保您已经连上Internet")});
    EXPECT_TRUE(service.sent.isEmpty());
}

TEST_F(RecordResendTest, AStoredTextTheCodePageCannotCarryIsNamedAndNothingGoes) {
    // Row 2's content gets a character outside the Basic Multilingual Plane; the message names it
    // by code point and as the 1st character.
    sub().setSubItemText(2, 3, QStringLiteral("𠮷田您好"));
    for (const bool offlineRun : {false, true}) {
        SCOPED_TRACE(offlineRun ? "offline" : "online");
        // Only one of the two flags is on for each pass.
        ResetSession();
        (offlineRun ? gOffline : gOnline) = true;
        prompter.clear();
        r->ResendSelected(sub());
        EXPECT_EQ(
            prompter.texts(),
            QStringList{QStringLiteral("短信内容中有以下字符无法发送：“𠮷”（U+20BB7，第1个字），请修改后再发送")});
        EXPECT_TRUE(service.sent.isEmpty());
        EXPECT_EQ(count(QStringLiteral("tblSendSM")), 0) << "nothing queued either";
    }
}

TEST_F(RecordResendTest, BarredNumbersArePassedOverAndNothingLeftIsAFailure) {
    gOnline = true;
    barred = {QStringLiteral("13900000002")};
    r->ResendSelected(sub());
    // Three of the four rows go; the barred number is passed over.
    EXPECT_EQ(service.sent.size(), 3);
    EXPECT_FALSE(service.sent.join(QLatin1Char(';')).contains(QStringLiteral("13900000002")));

    prompter.clear();
    service.sent.clear();
    const qint64 before = count(QStringLiteral("tblSendSM"));
    barred = {QStringLiteral("13900000001"), QStringLiteral("13900000002"), QStringLiteral("13900000003"),
              QStringLiteral("13900000004")};
    r->ResendSelected(sub());
    EXPECT_EQ(prompter.texts(), QStringList{QStringLiteral("被选中的这条（些）短消息发送失败")});
    EXPECT_TRUE(service.sent.isEmpty());
    // With every row barred, nothing is stored, yet the failure message still shows.
    EXPECT_EQ(count(QStringLiteral("tblSendSM")), before);
}

TEST_F(RecordResendTest, NoSelectionStillAsksTheStockAndSwitchesTheTimerOn) {
    gOnline = true;
    sub().clearSelection();
    r->ResendSelected(sub());
    // The stock is asked and the timer switched on before the empty selection is found.
    EXPECT_EQ(service.stockCalls, 1);
    EXPECT_TRUE(timer.isActive());
    EXPECT_EQ(prompter.texts(), QStringList{QStringLiteral("请先选择要重发的短消息")});
}

// The run turns the event loop while each message waits for its answer and between its
// progress steps: a second 重发 there is dropped, the chosen rows going out once; a quit there
// stops the run, and what went out is recorded without a box.
TEST_F(RecordResendTest, ActionsInsideTheRunSendEachRowOnce) {
    gOnline = true;
    service.stockValue = 1000;
    // Enough rows for the progress window, whose steps turn the loop too.
    for (int i = 5; i <= 320; ++i) {
        ListItem item;
        item.key = QStringLiteral("%1K").arg(i);
        item.subItems = {
            {}, {}, {{}, QStringLiteral("1391%1").arg(i, 7, 10, QLatin1Char('0'))}, {{}, QStringLiteral("再发")}};
        sub().addItem(item);
        sub().setSelected(i - 1, true);
    }
    const qint64 before = count(QStringLiteral("tblSendSM"));
    int presses = 0;
    service.onSend = [&] {
        // A second press at the 1st, 101st, 201st and 301st send, which gives the four presses
        // expected below.
        if (service.sent.size() % 100 == 1) {
            ++presses;
            r->ResendSelected(sub());
        }
    };
    // Every progress step presses again too; these presses are dropped as well.
    onYield = [&] { r->ResendSelected(sub()); };
    r->ResendSelected(sub());
    EXPECT_EQ(presses, 4);
    EXPECT_EQ(service.sent.size(), 320);
    EXPECT_EQ(QSet<QString>(service.sent.begin(), service.sent.end()).size(), 320) << "no row went twice";
    EXPECT_EQ(count(QStringLiteral("tblSendSM")), before + 320);
    EXPECT_EQ(prompter.texts(), QStringList{QStringLiteral("被选中的这条（些）短消息已发送到服务器")});

    // Quitting while the 101st message waits: the rest stays unsent, the 101 are recorded.
    prompter.clear();
    service.sent.clear();
    onYield = nullptr;
    // Quit while the 101st message waits for its answer.
    service.onSend = [&] {
        if (service.sent.size() == 101) gExiting = true;
    };
    r->ResendSelected(sub());
    EXPECT_EQ(service.sent.size(), 101);
    // The 101 messages that went out are stored; the rest are not.
    EXPECT_EQ(count(QStringLiteral("tblSendSM")), before + 320 + 101);
    EXPECT_TRUE(prompter.texts().isEmpty()) << prompter.texts().join(u'|').toStdString();
}

}  // namespace
}  // namespace tavo
