// The custom page's controller without widgets: the send with its checks, the keyword wait
// and reply states, quota and size tests and the hand-over; the table commands (pick, load,
// export, rows); placeholder insertion; the preview and statistics commands with the split
// query.
#include "client/common/Session.h"
#include "client/send/CstBatchLink.h"
#include "client/send/CustomSendController.h"
#include "client/widgets/InputHold.h"
#include "platform/sheets/Workbook.h"
#include "tests/support/AwkwardCellTexts.h"
#include "tests/support/FixedClock.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/SendFakes.h"
#include "tests/support/TempHome.h"

#include <QDir>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

namespace tavo {
namespace {

using test::FakeCardDirectory;
using test::ScriptedKeywordClient;

// Stands in for the UDP link: every batch handed over is kept for inspection, and result decides
// whether the hand-over reports success.
class RecordingCstLink final : public ICstBatchLink {
public:
    bool SendCstUdp(const CstBatch& batch) override {
        batches.append(batch);
        return result;
    }
    QList<CstBatch> batches;
    bool result = true;
};

// Matches the bill table's columns 客户 and 金额. {备注} names no column, so it reaches the messages as
// typed.
const QString kTemplate = QStringLiteral("尊敬的{客户}，本月账单{金额}元{备注}");

// One controller with scripted services, a fixed clock and a recorder for each hook it calls. Each
// test builds a fresh Custom, so no state carries over between cases.
struct Custom {
    test::TempHome home;
    ScriptedPrompter prompter;
    // Every time check in these tests is measured against this clock's 14:10.
    FixedClock clock{QDateTime(QDate(2026, 3, 10), QTime(14, 10, 0))};
    ScriptedKeywordClient keyword;
    RecordingCstLink batch;
    FakeCardDirectory cards;
    // pushes and pops count the busy cursor the controller sets and clears; equal counts mean a
    // refused send gave the pointer back.
    int pushes = 0;
    int pops = 0;
    // Counts buildYield calls, one per kCstYieldEveryRows rows while messages are built; when
    // inBuildTurn is set, it runs inside each call.
    int buildTurns = 0;
    std::function<void()> inBuildTurn;
    // The export's turns, its progress texts and its 取消.
    std::function<void()> inExportTurn;
    QStringList exportProgress;
    std::function<void()> stopExport;
    // Each setWindowEnabled call in order; a send first disables and then re-enables the window.
    QList<bool> windowStates;
    QList<QString> splitReplies;  // one per split query; "" = silence
    // What the card picker returns; left empty, the pick counts as cancelled.
    std::optional<CardPickEntries> pick;
    // The last build passed to the preview hook; the large-table test reads its message count
    // right after the preview.
    const CstBuild* previewed = nullptr;
    int previews = 0;
    int statistics = 0;
    QStringList statTexts;
    QWidget mainWindow;
    std::unique_ptr<CustomSendController> c;

    Custom() {
        ResetSession();
        gOnline = true;
        gUsID = QStringLiteral("10001");
        gAccount = QStringLiteral("admin");
        gServerUrl = QStringLiteral("http://127.0.0.1:9");
        gSignature = QStringLiteral("物业");
        CustomSendController::Deps deps{prompter, clock, keyword, batch, cards};
        // The seal hook returns the text unchanged, so the expected messages here equal the merged
        // template text.
        deps.seal = [](const QString& t) { return t; };
        deps.pushBusyCursor = [this] { ++pushes; };
        deps.popBusyCursor = [this] { ++pops; };
        deps.setWindowEnabled = [this](bool on) { windowStates << on; };
        // Every split query gets its own scripted client. The reply is posted on the next
        // event-loop turn, after the controller has started waiting. An empty or missing reply
        // leaves the query silent until splitWaitMs runs out.
        deps.splitClient = [this] {
            auto client = std::make_unique<ScriptedKeywordClient>();
            const QString reply = splitReplies.isEmpty() ? QString() : splitReplies.takeFirst();
            if (!reply.isEmpty()) {
                ScriptedKeywordClient* raw = client.get();
                QTimer::singleShot(0, raw, [raw, reply] { raw->reply(reply); });
            }
            return std::unique_ptr<IKeywordClient>(std::move(client));
        };
        deps.cardPicker = [this](QWidget*) { return pick; };
        deps.showPreview = [this](const CstBuild* b) {
            ++previews;
            previewed = b;
        };
        // Stores the statistics row texts when a build is given, so tests can match single lines
        // such as the total count.
        deps.showStatistics = [this](const CstBuild* b) {
            ++statistics;
            if (b)
                for (const CstStatRow& r : CstStatisticsRows(ComputeCstStatistics(*b))) statTexts << r.text;
        };
        deps.buildYield = [this] {
            ++buildTurns;
            if (inBuildTurn) inBuildTurn();
        };
        // These short waits bound how long a silent service holds each case: 300 ms for the
        // keyword check, 100 ms for the split query.
        deps.keywordWaitMs = 300;
        deps.splitWaitMs = 100;
        deps.window = &mainWindow;
        deps.exportSheet.yield = [this] {
            if (inExportTurn) inExportTurn();
        };
        // Keeps the stop callback the export hands over, so an export turn can press its 取消.
        deps.exportSheet.progress = [this](const QString& text, qint64, qint64, const std::function<void()>& stop) {
            exportProgress << text;
            stopExport = stop;
        };
        c = std::make_unique<CustomSendController>(deps);
        c->Form_Load();
        // enterPage presets the timed pickers from the clock, as the last test shows.
        c->enterPage();
    }
    // Clears the session globals that the constructor and the tests set, so a case leaves nothing
    // behind for the next.
    ~Custom() { ResetSession(); }

    // Row three's number has ten digits and is never sent. With the reply length of 20 that most
    // tests use, row one makes three parts and row two one, four items in all.
    void billTable() {
        c->table().replace({QStringLiteral("手机号码"), QStringLiteral("客户"), QStringLiteral("金额")},
                           {{QStringLiteral("13700000001"), QStringLiteral("赵一"), QStringLiteral("128.50")},
                            {QStringLiteral("13700000002"), QString(), QStringLiteral("60")},
                            {QStringLiteral("1370000000"), QStringLiteral("钱二"), QStringLiteral("9")}});
        c->setTemplate(kTemplate);
        c->chkCstTIsb_Click(true);
    }
    // Presses send; the service answers `reply` once the wait has begun ("" = silence).
    void sendWith(const QString& reply) {
        // Only a null reply means silence. QStringLiteral("") is not null, so it is delivered as
        // an empty body, and the refusal test keeps that case apart from silence.
        if (!reply.isNull()) QTimer::singleShot(0, &keyword, [this, reply] { keyword.reply(reply); });
        c->xbCstSend_Click();
    }
};

TEST(CustomSend, PassedCheckHandsOverItemsAndClearsTemplate) {
    Custom t;
    t.billTable();
    // State 1 makes this card one whose rows are passed over, as the prompt checked below reports.
    t.cards.addCard(QStringLiteral("13700000003"), QStringLiteral("停用"), 1);
    t.c->table().appendRows({{QStringLiteral("13700000003"), QStringLiteral("停"), QStringLiteral("1")}});
    // Turns on the timed send; the date and time set next become the batch's SendTime.
    t.c->chkCstTime_Click(true);
    t.c->setSendDate(QDate(2026, 3, 11));
    t.c->setSendTime(QTime(9, 0));
    QSignalSpy cleared(t.c.get(), &CustomSendController::templateReplaced);
    t.sendWith(QStringLiteral("OK:0:20:67:4"));

    ASSERT_EQ(t.keyword.requests.size(), 1);
    // The check carries the template as typed.
    EXPECT_EQ(t.keyword.requests[0].body, QStringLiteral("guseSvi=10001&guseName=admin&Content=") + kTemplate);
    EXPECT_EQ(t.keyword.requests[0].url, QStringLiteral("http://127.0.0.1:9/TavoSMSJM/CheckKeyWord.asp?"));
    ASSERT_EQ(t.batch.batches.size(), 1) << t.prompter.texts().join(QLatin1Char('|')).toStdString();
    const CstBatch& b = t.batch.batches[0];
    // itemsText joins the items with the character 31, one item per message part.
    const QStringList items = b.itemsText().split(QChar(31));
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items.first(), QStringLiteral("13700000001,(1/3)尊敬的赵一，本月账单1(待续)"));
    EXPECT_EQ(items.last(), QStringLiteral("13700000002,尊敬的，本月账单60元{备注}(物业)"));
    // PhoneCount counts parts (four), while rsSend holds only two recipients: row three's number
    // is too short and the card's row is passed over.
    EXPECT_EQ(b.PhoneCount, 4);
    EXPECT_EQ(b.SendT, 1);
    EXPECT_EQ(b.SendTime, QStringLiteral("2026-03-11 09:00"));
    EXPECT_EQ(b.rsSend.size(), 2);
    // The check's reply also sets the session: gWordNum takes 20 from its third field and gStock
    // takes 4 from its fifth.
    EXPECT_EQ(gWordNum, 20);
    EXPECT_EQ(gStock, 4);

    EXPECT_TRUE(t.c->templateText().isEmpty());
    EXPECT_FALSE(t.c->timedBox());
    // templateReplaced fires once, when the passed send clears the template.
    EXPECT_EQ(cleared.size(), 1);
    // The table keeps all four rows, including those not sent; only the template and the timed box
    // are reset.
    EXPECT_EQ(t.c->table().dataRowCount(), 4);
    // The 退订 card's row is passed over, and the user is told so before the send.
    EXPECT_EQ(t.prompter.texts(), QStringList{QStringLiteral("有1个接收者号码为退订或无效，本次不向其发送")});
    EXPECT_EQ(t.pushes, 1);
    EXPECT_EQ(t.pops, 0);  // the batch window gives the pointer back
    EXPECT_EQ(t.windowStates, (QList<bool>{false, true}));
    EXPECT_TRUE(t.c->sendEnabled());
}

// A batch the service refuses, or that fails on the link, costs the user nothing written: the
// template, the table and the send time stay for another attempt, and that attempt sends the same.
TEST(CustomSend, AFailedBatchKeepsTheTemplateTableAndTime) {
    Custom t;
    t.billTable();
    t.c->chkCstTime_Click(true);
    t.c->setSendDate(QDate(2026, 3, 11));
    t.c->setSendTime(QTime(9, 0));
    // The link reports failure for the first attempt only.
    t.batch.result = false;
    QSignalSpy replaced(t.c.get(), &CustomSendController::templateReplaced);
    t.sendWith(QStringLiteral("OK:0:20:67:4"));

    ASSERT_EQ(t.batch.batches.size(), 1);
    EXPECT_EQ(t.c->templateText(), kTemplate);
    EXPECT_EQ(replaced.size(), 0);
    EXPECT_EQ(t.c->table().dataRowCount(), 3);
    EXPECT_TRUE(t.c->timedBox());
    EXPECT_TRUE(t.c->sendEnabled());

    t.batch.result = true;
    t.sendWith(QStringLiteral("OK:0:20:67:4"));
    ASSERT_EQ(t.batch.batches.size(), 2);
    // The retry builds the same items and keeps the chosen send time, then clears the page as a
    // passed send does.
    EXPECT_EQ(t.batch.batches[1].itemsText(), t.batch.batches[0].itemsText());
    EXPECT_EQ(t.batch.batches[1].SendTime, QStringLiteral("2026-03-11 09:00"));
    EXPECT_TRUE(t.c->templateText().isEmpty());
    EXPECT_FALSE(t.c->timedBox());
}

// Each case runs on a fresh page and is refused with one message, with nothing sent: a stock of 3
// for four items, a NO reply naming words, silence, malformed OK replies (four fields, a
// non-number mode), an empty body, an HTML page and a length of 9.
TEST(CustomSend, RefusalsAfterTheCheckKeepTheTemplate) {
    struct Case {
        QString reply;
        QString message;
    } cases[] = {
        {QStringLiteral("OK:0:20:67:3"),
         QStringLiteral("您要发送的短信条数为：4，您剩余的短信发送条数为：3，条数不足，请及时向本公司续费")},
        {QStringLiteral("NO:账单:物业"),
         QStringLiteral("你好，你所发的内容含有非法关键字：[账单][物业]，请检查后再进行发送。")},
        {QString(), QStringLiteral("网络故障，请稍后再试。")},
        {QStringLiteral("OK:0:70:67"), QStringLiteral("网络故障，请稍后再试。")},
        {QStringLiteral("OK:x:70:67:9"), QStringLiteral("网络故障，请稍后再试。")},
        {QStringLiteral(""), QStringLiteral("网络故障，请稍后再试。")},
        {QStringLiteral("<html>error</html>"), QStringLiteral("网络故障，请稍后再试。")},
        {QStringLiteral("OK:0:9:67:99"), QStringLiteral("短信字符出错，请联系管理员!")},
    };
    for (const Case& k : cases) {
        Custom t;
        t.billTable();
        t.sendWith(k.reply);
        // The reply goes into the failure text so that a failing case can be told apart.
        EXPECT_TRUE(t.batch.batches.isEmpty()) << k.reply.toStdString();
        EXPECT_EQ(t.prompter.texts(), QStringList{k.message}) << k.reply.toStdString();
        EXPECT_EQ(t.c->templateText(), kTemplate);
        EXPECT_TRUE(t.c->sendEnabled());
        // Equal counts show the busy cursor was given back on every refusal path.
        EXPECT_EQ(t.pushes, t.pops);
    }
}

// The stock is tested first. With 10001 rows and a stock of 10000 the stock message appears, not
// the size limit; the limit of 10000 applies only when the stock suffices.
TEST(CustomSend, QuotaIsTestedBeforeTheSizeLimit) {
    // Each row has an 11-digit number and a one-character text, so every row makes exactly one
    // message and the item count equals the row count.
    auto rows = [](int n) {
        QList<QStringList> out;
        for (int i = 0; i < n; ++i)
            out.append({QStringLiteral("137%1").arg(i, 8, 10, QLatin1Char('0')), QStringLiteral("x")});
        return out;
    };
    struct Case {
        int rows;
        int stock;
        QString message;
    } cases[] = {
        {10000, 10000, QString()},
        {10001, 20000, QStringLiteral("单次发送条数不能超过：10000")},
        {10001, 10000, CstStockText(10001, 10000)},
        // Tables larger than one send: the count is exact, the box the same.
        {30000, 100000, QStringLiteral("单次发送条数不能超过：10000")},
        {30000, 20000, CstStockText(30000, 20000)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.rows);
        Custom t;
        t.c->table().replace({QStringLiteral("手机号码"), QStringLiteral("A")}, rows(k.rows));
        t.c->setTemplate(QStringLiteral("{A}"));
        // Inside the build's turns the page takes no command that would change its table.
        t.inBuildTurn = [&] {
            t.c->xpCstCls_Click();
            t.c->xbCstSend_Click();
            EXPECT_EQ(t.c->xpCstAdd_Click(), -1);
        };
        t.sendWith(QStringLiteral("OK:0:70:67:%1").arg(k.stock));
        // One batch only in the cases where no message is expected.
        EXPECT_EQ(t.batch.batches.size(), k.message.isEmpty() ? 1 : 0);
        EXPECT_EQ(t.prompter.texts(), k.message.isEmpty() ? QStringList() : QStringList{k.message});
        // A turn after every so many rows, none of them sent, charged or recorded when refused.
        EXPECT_EQ(t.buildTurns, k.rows / kCstYieldEveryRows);
        EXPECT_EQ(t.c->table().dataRowCount(), k.rows);
        // Always exactly one keyword request: the send pressed in the turns made none.
        EXPECT_EQ(t.keyword.requests.size(), 1);
        EXPECT_EQ(t.c->templateText().isEmpty(), k.message.isEmpty());
    }
}

// Each case is refused with a single message before any keyword request is made.
TEST(CustomSend, ChecksBeforeTheRequest) {
    struct Case {
        std::function<void(Custom&)> setup;
        QString message;
    } cases[] = {
        {[](Custom& t) { t.c->xpCstCls_Click(); }, QStringLiteral("请先选择短信接收者")},
        {[](Custom& t) { t.c->setTemplate(QStringLiteral("   ")); }, QStringLiteral("短信内容不能为空或空格")},
        {[](Custom& t) { t.c->setTemplate(QStringLiteral("\r\n")); }, QStringLiteral("短信内容不能为空或空格")},
        {[](Custom&) { gOnline = false; }, QStringLiteral("当前没有登录，不能发送短消息")},
        // 14:10 today: hour 14 is not later than 14; a day gone is refused too.
        {[](Custom& t) {
             t.c->chkCstTime_Click(true);
             t.c->setSendDate(QDate(2026, 3, 10));
             t.c->setSendTime(QTime(14, 45));
         },
         QStringLiteral("发送时间要大于当前时间")},
        {[](Custom& t) {
             t.c->chkCstTime_Click(true);
             t.c->setSendDate(QDate(2026, 3, 9));
             t.c->setSendTime(QTime(23, 0));
         },
         QStringLiteral("发送时间要大于当前时间")},
    };
    for (const Case& k : cases) {
        Custom t;
        t.billTable();
        k.setup(t);
        t.c->xbCstSend_Click();
        EXPECT_TRUE(t.keyword.requests.isEmpty()) << k.message.toStdString();
        EXPECT_EQ(t.prompter.texts(), QStringList{k.message});
    }
    // Offline counts as logged in; 15:00 today is later than 14:10.
    Custom t;
    t.billTable();
    gOnline = false;
    gOffline = true;
    t.c->chkCstTime_Click(true);
    t.c->setSendDate(QDate(2026, 3, 10));
    t.c->setSendTime(QTime(15, 0));
    // The check still goes to the scripted keyword client, and its reply lets the batch through.
    t.sendWith(QStringLiteral("OK:0:20:67:4"));
    EXPECT_EQ(t.batch.batches.size(), 1);
}

// These problems show up only while building, after the keyword reply: the request is made once
// and then the send stops.
TEST(CustomSend, BuildProblemsAndNoValidNumberStopAfterTheCheck) {
    struct Case {
        QList<QStringList> rows;
        QString tmpl;
        QString message;
    } cases[] = {
        {{{QStringLiteral("13700000001"), QString()}},
         QStringLiteral("{A}"),
         QStringLiteral("本次发送中包含发送内容为空的短信，请在发送预览中检查")},
        {{{QStringLiteral("13700000001"), QString(301, QLatin1Char('x'))}},
         QStringLiteral("{A}"),
         QStringLiteral("本次发送中包含发送内容大于300字符的短信，请在发送预览中检查")},
        {{{QStringLiteral("12"), QStringLiteral("a")}, {QStringLiteral("13"), QStringLiteral("b")}},
         QStringLiteral("{A}"),
         QStringLiteral("符合发送号码位数规范(手机号码11位)的自定义短信的条数为0,请检查短信接收者的手机号码列数据")},
    };
    // The cases are an empty merged text, a 301-character text (one over 300), and two two-digit
    // numbers, so no message qualifies.
    for (const Case& k : cases) {
        Custom t;
        t.c->table().replace({QStringLiteral("手机号码"), QStringLiteral("A")}, k.rows);
        t.c->setTemplate(k.tmpl);
        t.sendWith(QStringLiteral("OK:0:70:67:100"));
        EXPECT_EQ(t.keyword.requests.size(), 1);
        EXPECT_EQ(t.prompter.texts(), QStringList{k.message});
        EXPECT_TRUE(t.batch.batches.isEmpty());
        EXPECT_EQ(t.pushes, t.pops);
    }
}

// A merged message holding a character outside code page 936 would reach the phone with "?"
// in its place: the send names every table row whose message would go with such characters,
// each with its characters and their places in its own message, and nothing goes out. Rows
// that would not go are not looked at.
TEST(CustomSend, ACharacterTheCodePageCannotCarryInAMessageStopsTheSend) {
    // U+20BB7 lies outside the Basic Multilingual Plane. It takes two UTF-16 units but counts as
    // one character (第1个字) in the message.
    const QString yoshi = QString::fromUtf16(u"\U00020BB7");
    struct Case {
        const char* name;
        QString tmpl;
        QString shown;
    } cases[] = {
        {"in the merge fields", QStringLiteral("{姓名}您好，明天复诊"),
         QStringLiteral("短信内容中有以下字符无法发送：\n第2行：“%1”（U+20BB7，第1个字）\n"
                        "第5行：“™”（U+2122，第2个字）\n请修改后再发送")
             .arg(yoshi)},
        {"in the template", QStringLiteral("{备注}©诊所提醒"),
         QStringLiteral("短信内容中有以下字符无法发送：\n第1行：“©”（U+00A9，第2个字）\n第2行：“©”（U+00A9，第2个字）"
                        "\n第5行：“©”（U+00A9，第2个字）\n请修改后再发送")},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Custom t;
        // Card state 1 bars row four's number, so its ® is never reported: the row does not go.
        t.cards.addCard(QStringLiteral("13700000004"), QStringLiteral("停"), 1);
        t.c->table().replace(
            {QStringLiteral("手机号码"), QStringLiteral("姓名"), QStringLiteral("备注")},
            {{QStringLiteral("13700000001"), QStringLiteral("李雷"), QStringLiteral("a")},
             {QStringLiteral("13700000002"), yoshi + QStringLiteral("田"), QStringLiteral("b")},
             {QStringLiteral("1370000000"), QStringLiteral("短号\u00AE"), QStringLiteral("c")},   // no number
             {QStringLiteral("13700000004"), QStringLiteral("退订\u00AE"), QStringLiteral("d")},  // barred
             {QStringLiteral("13700000005"), QStringLiteral("王™"), QStringLiteral("e")}});
        // The template case uses no {姓名}, so only the template's © is reported, once for every row
        // that goes (rows 1, 2 and 5).
        t.c->setTemplate(k.tmpl);
        QSignalSpy scrolled(t.c.get(), &CustomSendController::scrollToRow);
        t.sendWith(QStringLiteral("OK:0:70:67:100"));
        EXPECT_EQ(t.prompter.texts(), QStringList{k.shown});
        EXPECT_TRUE(t.batch.batches.isEmpty());
        // The refusal comes before the busy cursor is set.
        EXPECT_EQ(t.pushes, 0);
        EXPECT_EQ(t.c->templateText(), k.tmpl) << "the template stays for the change";
        ASSERT_EQ(scrolled.count(), 1);
        // The page scrolls to the first reported row: index 1 (table row 2) for the merge-field
        // case, 0 for the template case.
        EXPECT_EQ(scrolled[0][0].toInt(), k.tmpl.startsWith(QStringLiteral("{姓名}")) ? 1 : 0);
        EXPECT_TRUE(t.c->sendEnabled());
    }
}

// A table with such characters in many rows: the box names the first ten rows, each with its own
// characters, and counts the rest.
TEST(CustomSend, TheRefusalNamesTenRowsAndCountsTheRest) {
    // Twelve 11-digit rows alternate between © as the third character and ™ as the second.
    Custom t;
    QList<QStringList> rows;
    for (int i = 0; i < 12; ++i)
        rows.append({QStringLiteral("137000000%1").arg(i + 10),
                     i % 2 ? QStringLiteral("王\u2122") : QStringLiteral("李雷\u00A9")});
    t.c->table().replace({QStringLiteral("手机号码"), QStringLiteral("姓名")}, rows);
    t.c->setTemplate(QStringLiteral("{姓名}您好"));
    t.sendWith(QStringLiteral("OK:0:70:67:100"));
    const QStringList texts = t.prompter.texts();
    ASSERT_EQ(texts.size(), 1);
    const QStringList lines = texts[0].split(u'\n');
    // Thirteen lines: the heading, ten named rows, the count of the rest and the closing line.
    ASSERT_EQ(lines.size(), 13);
    // Row one (i = 0) is even and holds 李雷©, so © is its third character; row ten (i = 9) is odd
    // and holds 王™.
    EXPECT_EQ(lines[1], QStringLiteral("第1行：“©”（U+00A9，第3个字）"));
    EXPECT_EQ(lines[10], QStringLiteral("第10行：“™”（U+2122，第2个字）"));
    EXPECT_EQ(lines[11], QStringLiteral("另有2行也有无法发送的字符"));
    EXPECT_TRUE(t.batch.batches.isEmpty());
}

TEST(CustomSend, RowsOfOptedOutOrInvalidCardsAreCountedBeforeTheSend) {
    const QString two = QStringLiteral("有2个接收者号码为退订或无效，本次不向其发送");
    // States 1 and 2 both make a row that is passed over; state 0 lets it go.
    const struct {
        QList<qint64> states;  // one row per state, each number a card of that state
        QStringList shown;
        qsizetype sent;
    } cases[] = {
        {{0, 1, 2, 0}, {two}, 2},
        {{0, 0}, {}, 2},
        {{1, 2}, {two, kCstNoValidText}, 0},
    };
    // With {0, 1, 2, 0} two rows go. With {1, 2} none go, so the count message is followed by
    // kCstNoValidText and nothing is handed over.
    for (const auto& k : cases) {
        SCOPED_TRACE(k.shown.join(QLatin1Char('|')).toStdString());
        Custom t;
        QList<QStringList> rows;
        for (qsizetype i = 0; i < k.states.size(); ++i) {
            const QString number = QStringLiteral("1370000001%1").arg(i);
            t.cards.addCard(number, QStringLiteral("卡%1").arg(i), k.states[i]);
            rows.append({number, QStringLiteral("你好")});
        }
        t.c->table().replace({QStringLiteral("手机号码"), QStringLiteral("A")}, rows);
        t.c->setTemplate(QStringLiteral("{A}"));
        t.sendWith(QStringLiteral("OK:0:70:67:100"));
        EXPECT_EQ(t.prompter.texts(), k.shown);
        ASSERT_EQ(t.batch.batches.size(), k.sent > 0 ? 1 : 0);
        if (k.sent > 0) {
            EXPECT_EQ(t.batch.batches[0].rsSend.size(), k.sent);
        }
    }
}

// Each entry has a K after its number, and only eleven-digit numbers are taken, so the
// twelve-digit and the lettered entries are dropped. The table is reshaped to 手机号码 and 姓名.
TEST(CustomTable, CardPickReshapesOnceSkipsBadAndRepeatedNumbers) {
    Custom t;
    QSignalSpy caption(t.c.get(), &CustomSendController::countCaptionChanged);
    t.pick = CardPickEntries{{QStringLiteral("13800000001K"), QStringLiteral("王一")},
                             {QStringLiteral("138000000012K"), QStringLiteral("十二位")},
                             {QStringLiteral("1380000000aK"), QStringLiteral("字母")},
                             {QStringLiteral("13800000002K"), QStringLiteral("13800000002")}};
    t.c->zdyMpj_Click();
    EXPECT_EQ(t.c->table().data().headers, (QStringList{QStringLiteral("手机号码"), QStringLiteral("姓名")}));
    // A name equal to its number is kept as it is.
    EXPECT_EQ(t.c->table().data().rows,
              (QList<QStringList>{{QStringLiteral("13800000001"), QStringLiteral("王一")},
                                  {QStringLiteral("13800000002"), QStringLiteral("13800000002")}}));
    EXPECT_EQ(t.c->countCaption(), QStringLiteral("短信接收者：(2个)"));

    // A second pick keeps the rows; a number typed by hand keeps its card out.
    const int row = t.c->xpCstAdd_Click();
    t.c->table().setCell(row, 0, QStringLiteral("13800000003"));
    t.pick = CardPickEntries{{QStringLiteral("13800000001K"), QStringLiteral("王一")},
                             {QStringLiteral("13800000003K"), QStringLiteral("王三")},
                             {QStringLiteral("13800000004K"), QStringLiteral("王四")}};
    t.c->zdyMpj_Click();
    // The result is two picked rows, the typed row and 13800000004. 13800000001 repeats an
    // existing row and 13800000003 matches the typed number, so both are skipped.
    EXPECT_EQ(t.c->table().dataRowCount(), 4);
    // The typed row gets no name from the pick.
    EXPECT_EQ(t.c->table().cell(2, 1), QString());
    EXPECT_EQ(t.c->table().cell(3, 0), QStringLiteral("13800000004"));

    // Over 10,000 cards: refused before anything changes.
    CardPickEntries many;
    // 10001 entries, one over the limit.
    for (int i = 0; i < 10001; ++i) many.append({QStringLiteral("139%1K").arg(i, 8, 10, QLatin1Char('0')), QString()});
    t.c->table().replace({QStringLiteral("手机号码"), QStringLiteral("客户")},
                         {{QStringLiteral("13700000001"), QStringLiteral("赵")}});
    const int captions = caption.size();
    t.pick = many;
    t.c->zdyMpj_Click();
    EXPECT_EQ(t.prompter.texts().last(), QStringLiteral("单次导入号码的数量不能超过：10000"));
    // The table set just before keeps its 客户 header and its one row, and no caption signal fires.
    EXPECT_EQ(t.c->table().header(1), QStringLiteral("客户"));
    EXPECT_EQ(t.c->table().dataRowCount(), 1);
    EXPECT_EQ(caption.size(), captions);
}

// Deleted rows are not got back: a stray Enter on the question keeps them.
TEST(CustomTable, EnterOnTheDeleteQuestionKeepsTheRows) {
    Custom t;
    t.c->xpCstAdd_Click();
    t.prompter.pushEnter();
    // The question's default button is Cancel, so Enter leaves the row in place.
    t.c->xpCstDel_Click({0});
    EXPECT_EQ(t.c->table().dataRowCount(), 1);
    ASSERT_EQ(t.prompter.shown().size(), 1u);
    EXPECT_EQ(t.prompter.shown()[0].text, kCstDeleteQuestion);
    EXPECT_EQ(t.prompter.shown()[0].defaultButton, MsgDefault::Cancel);
}

TEST(CustomTable, RowCommandsLoadAndInsert) {
    Custom t;
    EXPECT_EQ(t.c->countCaption(), QStringLiteral("短信接收者：(0个)"));
    t.c->xpCstAdd_Click();
    // Adding a row leaves the caption as it was; the next command that refreshes it shows the one
    // row.
    EXPECT_EQ(t.c->countCaption(), QStringLiteral("短信接收者：(0个)"));  // not refreshed by "添加"
    t.c->xpCstDel_Click({});
    EXPECT_EQ(t.prompter.texts().last(), QStringLiteral("请先选择一条记录"));
    // Refusing a delete with no selection still refreshes the caption.
    EXPECT_EQ(t.c->countCaption(), QStringLiteral("短信接收者：(1个)"));
    t.prompter.pushAnswer(MsgAnswer::Cancel);
    t.c->xpCstDel_Click({0});
    EXPECT_EQ(t.c->table().dataRowCount(), 1);
    // With no Cancel queued, the second delete removes the row.
    t.c->xpCstDel_Click({0});
    EXPECT_EQ(t.c->table().dataRowCount(), 0);
    t.c->xpCstAdd_Click();
    t.c->xpCstCls_Click();
    EXPECT_EQ(t.c->table().dataRowCount(), 0);
    // After clearing, the table keeps its five columns: the phone column plus A to D, the columns
    // offered below.
    EXPECT_EQ(t.c->table().columns(), 5);

    // "插入数据" offers the data columns; a cancelled pick inserts nothing.
    QStringList offered;
    QString answer = QStringLiteral("B");
    // A second controller on the same fakes, with a pickField hook and no Form_Load; its table has
    // the default columns A to D.
    CustomSendController::Deps deps{t.prompter, t.clock, t.keyword, t.batch, t.cards};
    deps.pickField = [&](const QStringList& names) {
        offered = names;
        return answer;
    };
    CustomSendController c2(deps);
    // The picked name comes back wrapped in braces, ready to insert into the template.
    EXPECT_EQ(c2.xbInDat_Click(), std::optional<QString>(QStringLiteral("{B}")));
    EXPECT_EQ(offered,
              (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")}));
    answer.clear();
    // An empty answer counts as a cancelled pick.
    EXPECT_FALSE(c2.xbInDat_Click());
    c2.table().replace({QStringLiteral("手机号码")}, {});
    t.prompter.clear();
    // With only the phone column left there is nothing to offer, and a message says so.
    EXPECT_FALSE(c2.xbInDat_Click());
    EXPECT_EQ(t.prompter.texts(), QStringList{QStringLiteral("没有可插入内容。")});

    // "加载数据": the template lists the placeholders when rows came in, even when cancelled.
    deps.importData = [](CstTableModel& table) {
        table.replace({QStringLiteral("手机号码"), QStringLiteral("姓名"), QStringLiteral("地址")},
                      {{QStringLiteral("13700000001"), QStringLiteral("a"), QStringLiteral("b")}});
    };
    CustomSendController c3(deps);
    c3.setTemplate(QStringLiteral("old"));
    // The template is replaced by the loaded table's placeholders, joined by spaces, and the
    // caption counts the loaded row.
    c3.xbCstIn_Click();
    EXPECT_EQ(c3.templateText(), QStringLiteral("{姓名} {地址}"));
    EXPECT_EQ(c3.countCaption(), QStringLiteral("短信接收者：(1个)"));
}

TEST(CustomTable, ExportWritesXlsxOrTellsWhy) {
    Custom t;
    // An empty table is refused before any file is asked for.
    t.c->xbCstOut_Click();
    EXPECT_EQ(t.prompter.texts(), QStringList{QStringLiteral("当前没有可导出的资料")});
    t.billTable();
    const QString path = t.home.file(QStringLiteral("out"));
    t.prompter.pushFile(path);
    // The chosen name has no extension, so the file is written with .xlsx added, as the open below
    // expects.
    t.c->xbCstOut_Click();
    EXPECT_EQ(t.prompter.texts().last(), QStringLiteral("EXCEL文件导出成功"));
    std::unique_ptr<sheets::Workbook> book =
        sheets::Workbook::open(path + QStringLiteral(".xlsx"), sheets::BookKind::Xlsx);
    ASSERT_TRUE(book);
    sheets::SheetRows rows;
    ASSERT_TRUE(book->readSheet(0, &rows));
    // A header row plus the three data rows.
    ASSERT_EQ(rows.rowCount(), 4);
    EXPECT_EQ(rows.row(0), (QStringList{QStringLiteral("手机号码"), QStringLiteral("客户"), QStringLiteral("金额")}));
    EXPECT_EQ(rows.row(1),
              (QStringList{QStringLiteral("13700000001"), QStringLiteral("赵一"), QStringLiteral("128.50")}));

    // A folder where the file should go: the write fails and says so.
    const QString taken = t.home.file(QStringLiteral("taken.xlsx"));
    // A folder is made at the target path, so the file cannot be written there.
    ASSERT_TRUE(QDir().mkpath(taken));
    t.prompter.pushFile(taken);
    t.c->xbCstOut_Click();
    EXPECT_TRUE(t.prompter.texts().last().startsWith(QStringLiteral("EXCEL文件导出发生错误：")));
    EXPECT_TRUE(t.prompter.texts().last().endsWith(QStringLiteral("，导出失败")));
    // Cancelled: nothing.
    const int shown = int(t.prompter.texts().size());
    // No file is queued, so the save choice comes back empty and no message is added.
    t.c->xbCstOut_Click();
    EXPECT_EQ(t.prompter.texts().size(), shown);
}

// The export's 取消 (at its first turn, or at the one after the last row) writes nothing and
// says so, a file that was there stays as it was; the page's commands inside its turns are
// dropped, so the table written is the one shown when 导出 was pressed.
TEST(CustomTable, ExportStopsWithoutAFileAndTakesNoCommandInItsTurns) {
    Custom t;
    t.billTable();
    const QString path = t.home.file(QStringLiteral("kept.xlsx"));
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("earlier");
    }
    // Each pass presses 取消 at a different turn. After each, the earlier file's content must be
    // unchanged.
    for (const int at : {1, 2}) {
        SCOPED_TRACE(at);
        int turns = 0;
        t.inExportTurn = [&] {
            if (++turns == at) t.stopExport();
        };
        t.prompter.pushFile(path);
        t.c->xbCstOut_Click();
        t.inExportTurn = nullptr;
        EXPECT_EQ(t.prompter.texts().last(), QStringLiteral("EXCEL文件导出已取消，没有保存文件"));
        QFile back(path);
        ASSERT_TRUE(back.open(QIODevice::ReadOnly));
        EXPECT_EQ(back.readAll(), QByteArray("earlier"));
        // Hidden files are listed too, so a leftover temporary file carrying the name would also
        // show here.
        EXPECT_EQ(QDir(t.home.program()).entryList({QStringLiteral("*kept*")}, QDir::Files | QDir::Hidden),
                  QStringList{QStringLiteral("kept.xlsx")});
    }
    // The first progress text comes before any row is written.
    EXPECT_EQ(t.exportProgress.first(), QStringLiteral("正在导出数据，请稍候... 已导出 0/3 行"));

    t.exportProgress.clear();
    const int rows = t.c->table().dataRowCount();
    // The clear and the add pressed inside the turns are dropped, so the table keeps its rows and
    // the written sheet holds them all.
    t.inExportTurn = [&] {
        t.c->xpCstCls_Click();
        t.c->xpCstAdd_Click();
    };
    const QString whole = t.home.file(QStringLiteral("whole.xlsx"));
    t.prompter.pushFile(whole);
    t.c->xbCstOut_Click();
    t.inExportTurn = nullptr;
    EXPECT_EQ(t.prompter.texts().last(), QStringLiteral("EXCEL文件导出成功"));
    EXPECT_EQ(t.c->table().dataRowCount(), rows) << "清空 and 添加 were dropped";
    EXPECT_EQ(t.exportProgress.last(), QStringLiteral("正在导出数据，请稍候... 已导出 3/3 行"));
    std::unique_ptr<sheets::Workbook> book = sheets::Workbook::open(whole, sheets::BookKind::Xlsx);
    ASSERT_TRUE(book);
    sheets::SheetRows back;
    ASSERT_TRUE(book->readSheet(0, &back));
    // The header row plus every data row that was shown when 导出 was pressed.
    EXPECT_EQ(back.rowCount(), rows + 1);
}

// The table's texts, those XML cannot hold as they are too, come back whole.
TEST(CustomTable, ExportWritesEveryCharacter) {
    Custom t;
    const QStringList texts = test::AwkwardCellTexts();
    QList<QStringList> table;
    for (int i = 0; i < texts.size(); ++i) table.append({QStringLiteral("1370000000%1").arg(i), texts.at(i)});
    // The header also takes an awkward text, so a header cell is checked as well.
    t.c->table().replace({QStringLiteral("手机号码"), texts.first()}, table);
    const QString path = t.home.file(QStringLiteral("texts.xlsx"));
    t.prompter.pushFile(path);
    t.c->xbCstOut_Click();
    EXPECT_EQ(t.prompter.texts().last(), QStringLiteral("EXCEL文件导出成功"));
    std::unique_ptr<sheets::Workbook> book = sheets::Workbook::open(path, sheets::BookKind::Xlsx);
    ASSERT_TRUE(book);
    sheets::SheetRows rows;
    ASSERT_TRUE(book->readSheet(0, &rows));
    ASSERT_EQ(rows.rowCount(), texts.size() + 1);
    EXPECT_EQ(rows.cell(0, 1), texts.first());
    for (int i = 0; i < texts.size(); ++i) EXPECT_EQ(rows.cell(i + 1, 1), texts.at(i)) << i;
}

TEST(CustomPreview, SplitQueryThenPreviewOrStatistics) {
    Custom t;
    t.billTable();
    // The split query's reply sets the length of 20 the statistics use: row one in three parts,
    // four messages in all.
    t.splitReplies = {QStringLiteral("OK:0:20:67:500")};
    t.c->xbStat_Click();
    EXPECT_EQ(t.statistics, 1);
    EXPECT_EQ(gWordNum, 20);
    EXPECT_TRUE(t.statTexts.contains(QStringLiteral("分3段发送的短信条数：1")));
    EXPECT_TRUE(t.statTexts.contains(QStringLiteral("本次发送短信总条数：4")));

    // No reply in time, or a reply of another form: the fallback parameters.
    for (const QString& reply : {QString(), QStringLiteral("OK:1:70:67"), QStringLiteral("NO:x")}) {
        // Set to other values first, so the fallback is seen to overwrite them.
        gSendMode = 1;
        gWordNum = 20;
        t.splitReplies = {reply};
        // Silence, a four-field reply and a NO reply each fall back to mode 0 and length 67, and
        // the call still returns true.
        EXPECT_TRUE(t.c->GetSplitWordNum());
        EXPECT_EQ(gSendMode, 0);
        EXPECT_EQ(gWordNum, 67);
        EXPECT_EQ(gLongWordNum, 67);
    }
    t.splitReplies = {QStringLiteral("OK:1:70:67:500")};
    EXPECT_TRUE(t.c->GetSplitWordNum());
    EXPECT_EQ(gSendMode, 1);
    EXPECT_EQ(gWordNum, 70);
    // A bad length changes nothing and is logged.
    t.splitReplies = {QStringLiteral("OK:0:x:67:500")};
    // A non-number length is the one reply here that returns false; it keeps the mode set before.
    EXPECT_FALSE(t.c->GetSplitWordNum());
    EXPECT_EQ(gSendMode, 1);

    // The preview warns about an empty text and still shows.
    t.c->table().appendRows({{QStringLiteral("13700000005"), QString(), QString()}});
    t.c->setTemplate(QStringLiteral("{客户}"));
    t.splitReplies = {QStringLiteral("OK:0:70:67:500")};
    t.prompter.clear();
    t.c->xbSendPre_Click();
    // The warning is shown and the preview still opens.
    EXPECT_EQ(t.prompter.texts(), QStringList{QStringLiteral("本次发送中包含发送内容为空的短信")});
    EXPECT_EQ(t.previews, 1);

    // Two rows, neither a recipient row: the check passes, the preview refuses.
    t.c->table().replace({QStringLiteral("手机号码"), QStringLiteral("客户")},
                         {{QStringLiteral("1"), QStringLiteral("a")}, {QStringLiteral("2"), QStringLiteral("b")}});
    t.prompter.clear();
    // Two rows pass the input check, but neither has an 11-digit number, so the preview's build
    // holds no message.
    t.c->xbSendPre_Click();
    EXPECT_EQ(t.prompter.texts(), QStringList{QStringLiteral("当前编辑的短信条数为零，不能预览")});
    EXPECT_EQ(t.previews, 1);
    // One row that is not a recipient row: the input check refuses.
    t.c->table().replace({QStringLiteral("手机号码"), QStringLiteral("客户")},
                         {{QStringLiteral("1"), QStringLiteral("a")}});
    t.prompter.clear();
    // A single such row is refused earlier, by the input check.
    t.c->xbSendPre_Click();
    EXPECT_EQ(t.prompter.texts(), QStringList{QStringLiteral("请先选择短信接收者")});
}

// A preview or the statistics of a large table are made with turns between its rows, every
// message kept; inside the turns the page takes no command that would change the table.
TEST(CustomPreview, LargeTablesAreMadeWithTurnsAndTakeNoCommandMeanwhile) {
    // Three full runs plus five rows, so three turns are expected.
    const int rows = 3 * kCstYieldEveryRows + 5;
    QList<QStringList> table;
    for (int i = 0; i < rows; ++i)
        table.append({QStringLiteral("137%1").arg(i, 8, 10, QLatin1Char('0')), QStringLiteral("x%1").arg(i)});
    for (const bool preview : {true, false}) {
        SCOPED_TRACE(preview ? "preview" : "statistics");
        Custom t;
        t.c->table().replace({QStringLiteral("手机号码"), QStringLiteral("A")}, table);
        t.c->setTemplate(QStringLiteral("{A}"));
        t.splitReplies = {QStringLiteral("OK:0:70:67:500")};
        int previewed = -1;
        t.inBuildTurn = [&] {
            // waiting() is true inside each turn, and every command below is refused there.
            EXPECT_TRUE(t.c->waiting());
            t.c->xpCstCls_Click();
            t.c->xpCstDel_Click({0});
            EXPECT_EQ(t.c->xpCstAdd_Click(), -1);
            t.c->xbSendPre_Click();
            t.c->xbStat_Click();
            t.c->xbCstSend_Click();
        };
        if (preview) {
            t.c->xbSendPre_Click();
            // The message count is read from the build the preview hook received.
            previewed = t.previewed ? int(t.previewed->rsSend.size()) : -1;
        } else {
            t.c->xbStat_Click();
        }
        EXPECT_EQ(t.buildTurns, rows / kCstYieldEveryRows);
        EXPECT_EQ(t.previews, preview ? 1 : 0);
        EXPECT_EQ(t.statistics, preview ? 0 : 1);
        if (preview) {
            EXPECT_EQ(previewed, rows);
        } else {
            EXPECT_TRUE(t.statTexts.contains(QStringLiteral("本次发送短信总条数：%1").arg(rows)))
                << t.statTexts.join('|').toStdString();
        }
        EXPECT_EQ(t.c->table().dataRowCount(), rows);
        EXPECT_TRUE(t.batch.batches.isEmpty());
        // The send pressed inside the turns made no keyword request.
        EXPECT_TRUE(t.keyword.requests.isEmpty());
        EXPECT_FALSE(t.c->waiting());
    }
}

// The waits on the service hold the main window's input, not only the page's commands: its
// menus (清除数据, 数据恢复) cannot start anything in the middle of a send or a preview.
TEST(CustomSend, TheWaitsOnTheServiceHoldTheMainWindow) {
    Custom t;
    t.billTable();
    QList<int> holds;
    // Measured inside the keyword wait, just before the reply ends it.
    QTimer::singleShot(0, t.c.get(), [&] {
        holds << InputHolds(&t.mainWindow);
        t.keyword.reply(QStringLiteral("OK:0:20:67:4"));
    });
    t.c->xbCstSend_Click();
    // The passed send cleared the template, so it is set again for the preview.
    t.c->setTemplate(kTemplate);
    QTimer::singleShot(0, t.c.get(), [&] { holds << InputHolds(&t.mainWindow); });
    t.c->xbSendPre_Click();
    EXPECT_EQ(holds, (QList<int>{1, 1}));
    // Both waits release their hold once they end.
    EXPECT_EQ(InputHolds(&t.mainWindow), 0);
}

// From inside the waits on the service (the keyword check of a send, the split query of a
// preview), every command of the page that would change what the wait is for is refused: the
// batch holds the table and the template as they were at "发送", checked once, sent once.
TEST(CustomSend, TheWaitsOnTheServiceTakeNoCommandThatWouldChangeTheirWork) {
    Custom t;
    t.billTable();
    QList<bool> waiting;
    // Records each change of waiting(), to show that the send enters the wait once and leaves it
    // once.
    QObject::connect(t.c.get(), &CustomSendController::waitingChanged, [&](bool on) { waiting << on; });
    const auto pressEverything = [&] {
        EXPECT_TRUE(t.c->waiting());
        // The pick offers a new number; the batch's phones below show it never reached the table.
        t.pick = CardPickEntries{{QStringLiteral("13900000001K"), QStringLiteral("新")}};
        t.c->zdyMpj_Click();
        t.c->xbCstIn_Click();
        EXPECT_EQ(t.c->xpCstAdd_Click(), -1);
        t.c->xpCstDel_Click({0});
        t.c->xpCstCls_Click();
        EXPECT_FALSE(t.c->xbInDat_Click());
        t.c->xbSendPre_Click();
        t.c->xbStat_Click();
        t.c->xbCstSend_Click();
    };
    int turns = 0;
    QTimer::singleShot(0, t.c.get(), [&] {
        ++turns;
        pressEverything();
        t.keyword.reply(QStringLiteral("OK:0:20:67:4"));
    });
    t.c->xbCstSend_Click();
    EXPECT_EQ(turns, 1);
    // Still one request: the send pressed inside the wait made none.
    EXPECT_EQ(t.keyword.requests.size(), 1);
    ASSERT_EQ(t.batch.batches.size(), 1);
    QStringList phones;
    for (const CstRecipient& r : t.batch.batches[0].rsSend) phones << r.phone;
    EXPECT_EQ(phones, (QStringList{QStringLiteral("13700000001"), QStringLiteral("13700000002")}));
    EXPECT_EQ(t.previews + t.statistics, 0);
    // The commands refused in the wait show no message at all.
    EXPECT_TRUE(t.prompter.texts().isEmpty()) << t.prompter.texts().join('|').toStdString();
    EXPECT_EQ(waiting, (QList<bool>{true, false}));
    EXPECT_FALSE(t.c->waiting());

    // The preview's split query: the same commands from inside its wait change nothing either.
    t.c->setTemplate(kTemplate);
    turns = 0;
    QTimer::singleShot(0, t.c.get(), [&] {
        ++turns;
        pressEverything();
    });
    // The preview's split query runs a wait of its own; the presses inside it change neither the
    // table, the batch count nor the keyword requests.
    t.c->xbSendPre_Click();
    EXPECT_EQ(turns, 1);
    // The preview pressed inside the wait was refused; only this outer one is counted.
    EXPECT_EQ(t.previews, 1);
    EXPECT_EQ(t.batch.batches.size(), 1);
    EXPECT_EQ(t.keyword.requests.size(), 1);
    EXPECT_EQ(t.c->table().dataRowCount(), 3);
    EXPECT_FALSE(t.c->waiting());
}

TEST(CustomPage, EnteringPresetsTheTimedPickers) {
    Custom t;
    // The clock moves to 23:30, and the page is entered again after a send time was set.
    t.clock.set(QDateTime(QDate(2026, 3, 10), QTime(23, 30)));
    t.c->setSendTime(QTime(8, 0));
    t.c->enterPage();
    // enterPage resets the send time to midnight and limits the date picker to the clock's day.
    EXPECT_EQ(t.c->sendTime(), QTime(0, 0));
    EXPECT_EQ(t.c->minSendDate(), QDate(2026, 3, 10));
}

}  // namespace
}  // namespace tavo
