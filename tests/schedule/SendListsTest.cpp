// The pending and timed lists over a real store: what the items show, when the progress
// window appears, and what the four commands delete and keep.

#include "client/schedule/SendListsController.h"
#include "client/widgets/ListModels.h"
#include "client/widgets/SetupListColumns.h"
#include "tests/support/ServiceStoreFixture.h"

namespace tavo {
namespace {

// Builds a time at the minute on one fixed day shared by the file's expectations.
QDateTime at(int h, int m) {
    return QDateTime(QDate(2026, 7, 9), QTime(h, m));
}

// Each test gets a fresh store, pending and timed models bound to the window's two list names, and
// a SendListsController. Its ListLoadUi hooks record every busy, enable, progress, unload and
// yield step into the fields below.
class SendListsTest : public test::ServiceStoreFixture {
protected:
    void SetUp() override {
        ServiceStoreFixture::SetUp();
        // The window's columns: an item is selected by its row in them.
        SetupListColumns([this](const QString& name) -> ListModel* {
            if (name == QLatin1String("lvwSendLst")) return &pending;
            if (name == QLatin1String("lvwTSendLst")) return &timed;
            return nullptr;
        });
        // The seven hooks, in order: begin, end, enable or disable the window, show progress with
        // a label, progress value, unload the progress window, and yield to the event loop.
        lists = std::make_unique<SendListsController>(SendListsController::Deps{
            prompter,
            *ds,
            pending,
            timed,
            ListLoadUi{[this] { ++busy; }, [this] { --busy; }, [this](bool on) { enabled = on; },
                       [this](const QString& label) { progress << QStringLiteral("show ") + label; },
                       [this](int v) { progress << QString::number(v); }, [this] { ++unloads; },
                       [this] {
                           // Counts every yield, whether or not a test has set onYield.
                           ++yields;
                           if (onYield) onYield();
                       }},
        });
    }
    // The controller holds the store it was given, so it goes before the base fixture tears the
    // store down.
    void TearDown() override {
        lists.reset();
        ServiceStoreFixture::TearDown();
    }
    // Selects every row whose state text is in texts, so rows sharing a state are selected
    // together. The earlier selection is dropped first.
    void select(ListModel& list, const QStringList& texts) {
        list.clearSelection();
        for (int row = 0; row < list.count(); ++row)
            if (texts.contains(list.item(row).text)) list.setSelected(row, true);
    }
    QStringList itemTexts(const ListModel& list) {
        QStringList out;
        for (int row = 0; row < list.count(); ++row) out << list.item(row).text;
        return out;
    }

    // Filled by LoadPendingList and bound to lvwSendLst.
    ListModel pending;
    // Filled by LoadTimedList and bound to lvwTSendLst.
    ListModel timed;
    int busy = 0;
    // Tracks the last value the enable hook received. It must read true after every command,
    // whatever path the command took.
    bool enabled = true;
    // Holds "show <label>" entries followed by each progress value, in the order they arrived.
    QStringList progress;
    // Counts how many times the progress window was unloaded.
    int unloads = 0;
    int yields = 0;
    // Runs where a load lets the window breathe.
    std::function<void()> onYield;
    std::unique_ptr<SendListsController> lists;
};

// State 3 reads 已过期 when Num is 9000, and 本地执行 when Num is null or 0. State 4 reads as submitted
// and state 5 as failed.
TEST(SendListsStateText, TimedStates) {
    const struct {
        qint64 state;
        QVariant num;
        QString text;
    } table[] = {
        {3, 9000, QStringLiteral("已过期")},
        {3, QVariant(), QStringLiteral("本地执行")},
        {3, 0, QStringLiteral("本地执行")},
        {4, 9000, QStringLiteral("定时短信提交成功")},
        {5, QVariant(), QStringLiteral("定时短信提交失败")},
    };
    for (const auto& row : table) EXPECT_EQ(SendListsController::TimedStateText(row.state, row.num), row.text);
    // IdOfKey takes the number after K: "13800000001K42" gives 42.
    EXPECT_EQ(SendListsController::IdOfKey(QStringLiteral("13800000001K42")), 42);
}

// Only the timed states are listed, so the row in state 1 is left out. Rows run by due time,
// earliest first. The key is the number, then K, then the row ID.
TEST_F(SendListsTest, TimedListShowsRowsByTime) {
    const qint64 late = addRecord(QStringLiteral("13800000002"), QStringLiteral("晚"), 4, at(18, 0));
    const qint64 early = addRecord(QStringLiteral("13800000001"), QStringLiteral("早"), 3, at(14, 20));
    addRecord(QStringLiteral("13800000009"), QStringLiteral("已发"), 1, at(8, 0));
    lists->LoadTimedList();
    ASSERT_EQ(timed.count(), 2);
    const ListItem& first = timed.item(0);
    EXPECT_EQ(first.key, QStringLiteral("13800000001K%1").arg(early));
    EXPECT_EQ(first.text, QStringLiteral("本地执行"));
    EXPECT_EQ(first.icon, 5);
    EXPECT_EQ(first.tag, QStringLiteral("260709100000"));
    ASSERT_EQ(first.subItems.size(), 4);
    EXPECT_EQ(first.subItems[0].text, QStringLiteral("26-07-09 14:20"));
    EXPECT_EQ(first.subItems[1].text, QStringLiteral("13800000001"));
    EXPECT_EQ(first.subItems[3].text, QStringLiteral("早"));
    EXPECT_EQ(timed.item(1).key, QStringLiteral("13800000002K%1").arg(late));
    EXPECT_EQ(timed.item(1).text, QStringLiteral("定时短信提交成功"));
    EXPECT_TRUE(enabled);
    EXPECT_EQ(busy, 0);
}

// Each expected text comes from QDateTime::toString with "yy-MM-dd HH:mm", built in the same order
// the list sorts, earliest first. Seconds are dropped, so 23:59:59 shows as 23:59 and 9:05:30 as
// 09:05.
TEST_F(SendListsTest, TimedListDueTimesReadAsTheClockShowsThem) {
    // The due time is written from the stored parts: each must read as the date-time itself
    // formats, across centuries, month ends, midnight and the last minute of a day.
    // In time order, as the list shows them.
    const QDateTime dues[] = {
        QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59)), QDateTime(QDate(2000, 1, 1), QTime(0, 0)),
        QDateTime(QDate(2009, 2, 28), QTime(9, 5, 30)),    QDateTime(QDate(2024, 2, 29), QTime(12, 0)),
        QDateTime(QDate(2026, 3, 29), QTime(2, 30)),       QDateTime(QDate(2100, 10, 10), QTime(10, 10)),
    };
    QStringList expected;
    for (const QDateTime& due : dues) {
        addRecord(QStringLiteral("13800000001"), QStringLiteral("定时"), 3, due);
        expected << due.toString(QStringLiteral("yy-MM-dd HH:mm"));
    }
    lists->LoadTimedList();
    QStringList shown;
    for (int row = 0; row < timed.count(); ++row) shown << timed.item(row).subItems.value(0).text;
    EXPECT_EQ(shown, expected);
}

// 300 rows load with no progress window. At 301 the window is shown with its label first and ends
// at 100.
TEST_F(SendListsTest, ProgressWindowAboveThreeHundredRows) {
    for (int n : {300, 301}) {
        db().exec(QStringLiteral("DELETE FROM tblSendSM"));
        // Rows saved through SendSm with no State set are pending: they read as 待发 here and count
        // as State=0 in the pending-load test.
        RecordsetPtr rs = ds->GetRs(QStringLiteral("SendSm"));
        for (int i = 0; i < n; ++i) {
            rs->addNew();
            rs->setValue(u"RevCode", QString::number(13800000000LL + i));
            rs->setValue(u"Content", QStringLiteral("待发"));
        }
        ASSERT_TRUE(ds->DatSave(QStringLiteral("SendSm"), rs));
        progress.clear();
        lists->LoadPendingList();
        EXPECT_EQ(pending.count(), n);
        EXPECT_EQ(pending.item(0).text, QStringLiteral("待发"));
        if (n == 300) {
            EXPECT_TRUE(progress.isEmpty());
        } else {
            ASSERT_FALSE(progress.isEmpty());
            EXPECT_EQ(progress.first(), QStringLiteral("show 正在加载列表数据，请稍候..."));
            EXPECT_EQ(progress.last(), QStringLiteral("100"));
        }
    }
    // unloads reaches 2, one per load, although only the 301-row load showed the window.
    EXPECT_EQ(unloads, 2);  // unloaded after every load, shown or not
}

// With all three selected, one box names both refused states in list order. The local row is still
// cancelled and deleted, while the refused rows stay in the store and the list.
TEST_F(SendListsTest, TimedCancelRefusesOtherStatesOnceAndCancelsLocalRows) {
    const qint64 refused = addRecord(QStringLiteral("13800000001"), QStringLiteral("a"), 5, at(14, 0));
    const qint64 expired = addRecord(QStringLiteral("13800000002"), QStringLiteral("b"), 3, at(14, 10), 9000);
    const qint64 local = addRecord(QStringLiteral("13800000003"), QStringLiteral("c"), 3, at(14, 20));
    lists->LoadTimedList();
    ASSERT_EQ(itemTexts(timed),
              (QStringList{QStringLiteral("定时短信提交失败"), QStringLiteral("已过期"), QStringLiteral("本地执行")}));
    select(timed, itemTexts(timed));
    lists->xpTCSend_Click();
    EXPECT_EQ(prompter.texts(),
              QStringList{QStringLiteral("状态为：【定时短信提交失败】，【已过期】的记录不能被取消发送")});
    EXPECT_TRUE(field(local, QStringLiteral("ID")).isNull());
    EXPECT_FALSE(field(refused, QStringLiteral("ID")).isNull());
    EXPECT_FALSE(field(expired, QStringLiteral("ID")).isNull());
    EXPECT_EQ(itemTexts(timed), (QStringList{QStringLiteral("定时短信提交失败"), QStringLiteral("已过期")}));

    // Only refused items: one box, nothing changes, no second box.
    prompter.clear();
    // Selecting only refused rows gives one box naming that state, and both rows remain in the
    // store.
    select(timed, {QStringLiteral("已过期")});
    lists->xpTCSend_Click();
    EXPECT_EQ(prompter.texts(), QStringList{QStringLiteral("状态为：【已过期】的记录不能被取消发送")});
    EXPECT_EQ(count(), 2);

    // With no selection the command prompts for a selection instead of naming any state.
    prompter.clear();
    timed.clearSelection();
    lists->xpTCSend_Click();
    EXPECT_EQ(prompter.texts(), QStringList{QStringLiteral("请先选择要取消发送的短信")});
}

// The row is set to State 1 after the load, as if the send timer had sent it meanwhile.
TEST_F(SendListsTest, CancelKeepsRowsTheTimerHasSentMeanwhile) {
    const qint64 sentMeanwhile = addRecord(QStringLiteral("13800000001"), QStringLiteral("a"), 0, at(9, 0));
    const qint64 stillPending = addRecord(QStringLiteral("13800000002"), QStringLiteral("b"), 0, at(9, 0));
    lists->LoadPendingList();
    ASSERT_EQ(pending.count(), 2);
    db().exec(QStringLiteral("UPDATE tblSendSM SET State=1 WHERE ID=%1").arg(sentMeanwhile));
    pending.setSelected(0, true);
    pending.setSelected(1, true);
    // Cancel rechecks each row in the store: the sent row keeps State 1 and only the still-pending
    // one is deleted. The list is then refilled from the store, which holds no pending row, so it
    // ends empty.
    lists->xpCancelSend_Click();
    EXPECT_EQ(field(sentMeanwhile, QStringLiteral("State")).toInt(), 1);
    EXPECT_TRUE(field(stillPending, QStringLiteral("ID")).isNull());
    EXPECT_EQ(pending.count(), 0);  // the list shows the store again

    // A timed row that expired after the load stays as well.
    const qint64 local = addRecord(QStringLiteral("13800000003"), QStringLiteral("c"), 3, at(14, 20));
    lists->LoadTimedList();
    // Setting Num to 9000 after the load makes the row expired. The cancel keeps it, and the
    // refilled list shows it as 已过期.
    db().exec(QStringLiteral("UPDATE tblSendSM SET Num=9000 WHERE ID=%1").arg(local));
    timed.setSelected(0, true);
    lists->xpTCSend_Click();
    EXPECT_FALSE(field(local, QStringLiteral("ID")).isNull());
    EXPECT_EQ(itemTexts(timed), QStringList{QStringLiteral("已过期")});
}

// The list is loaded while empty, and both rows are written afterwards. Clear still asks, first
// answered Cancel, then confirmed. It deletes the State 0 row it never displayed and keeps the
// State 1 row.
TEST_F(SendListsTest, PendingClearAsksEvenOnAnEmptyListAndClearsTheStore) {
    lists->LoadPendingList();
    addRecord(QStringLiteral("13800000001"), QStringLiteral("a"), 0, at(9, 0));  // written after the load
    addRecord(QStringLiteral("13800000002"), QStringLiteral("b"), 1, at(9, 0));
    prompter.pushAnswer(MsgAnswer::Cancel);
    lists->xpCls_Click();
    EXPECT_EQ(count(), 2);
    lists->xpCls_Click();
    EXPECT_EQ(prompter.texts(), (QStringList{QStringLiteral("您确定要清空当前所有的待发短信吗？"),
                                             QStringLiteral("您确定要清空当前所有的待发短信吗？")}));
    EXPECT_EQ(count(QStringLiteral("State=0")), 0);
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(busy, 0);
    EXPECT_TRUE(enabled);

    prompter.clear();
    lists->xpCancelSend_Click();
    EXPECT_EQ(prompter.texts(), QStringList{QStringLiteral("请先选择要取消发送的短信")});
}

// On an empty timed list, clear only reports that there are no records and asks nothing.
TEST_F(SendListsTest, TimedClearKeepsAcceptedRows) {
    lists->LoadTimedList();
    lists->xpTCls_Click();
    EXPECT_EQ(prompter.texts(), QStringList{QStringLiteral("当前没有记录")});

    addRecord(QStringLiteral("13800000001"), QStringLiteral("a"), 3, at(14, 0));
    const qint64 accepted = addRecord(QStringLiteral("13800000002"), QStringLiteral("b"), 4, at(14, 10));
    addRecord(QStringLiteral("13800000003"), QStringLiteral("c"), 5, at(14, 20));
    lists->LoadTimedList();
    prompter.clear();
    // Confirmed, the clear deletes the rows in states 3 and 5 and keeps the accepted row in state
    // 4, in both the list and the store.
    lists->xpTCls_Click();
    EXPECT_EQ(prompter.texts(),
              QStringList{QStringLiteral("您确定要清空定时列表吗？（已有的定时短信还是会按时发送。）")});
    EXPECT_EQ(itemTexts(timed), QStringList{QStringLiteral("定时短信提交成功")});
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(field(accepted, QStringLiteral("State")).toInt(), 4);
}

// A stray Enter on a question that empties a list keeps its rows: each opens on 取消.
TEST_F(SendListsTest, EnterOnAClearQuestionKeepsTheRows) {
    addRecord(QStringLiteral("13800000001"), QStringLiteral("a"), 0, at(9, 0));
    addRecord(QStringLiteral("13800000002"), QStringLiteral("b"), 3, at(14, 0));
    lists->LoadPendingList();
    lists->LoadTimedList();
    const struct {
        QString question;
        std::function<void()> command;
    } cases[] = {
        {QStringLiteral("您确定要清空当前所有的待发短信吗？"), [this] { lists->xpCls_Click(); }},
        {QStringLiteral("您确定要清空定时列表吗？（已有的定时短信还是会按时发送。）"),
         [this] { lists->xpTCls_Click(); }},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.question.toStdString());
        prompter.clear();
        // pushEnter answers with the default button. Both the store count and each list's single
        // row stay only if that default does not accept.
        prompter.pushEnter();
        k.command();
        EXPECT_EQ(prompter.texts(), QStringList{k.question});
        EXPECT_EQ(count(), 2);
        EXPECT_EQ(pending.count(), 1);
        EXPECT_EQ(timed.count(), 1);
    }
}

// Without a selection, SendFirst prompts and moves nothing.
TEST_F(SendListsTest, SendFirstMovesTheSelectedItemToTheTop) {
    for (int i = 1; i <= 3; ++i) addRecord(QStringLiteral("1380000000%1").arg(i), QStringLiteral("x"), 0, at(9, 0));
    lists->LoadPendingList();
    lists->SendFirst();
    EXPECT_EQ(prompter.texts(), QStringList{QStringLiteral("请先选择要优先发送的短信")});
    const QString key = pending.item(2).key;
    pending.setSelected(2, true);
    // The selected last row moves to the top with an empty tag and its three sub-items. The list
    // still holds three rows, and the store is untouched.
    lists->SendFirst();
    EXPECT_EQ(pending.item(0).key, key);
    EXPECT_TRUE(pending.item(0).tag.isEmpty());
    EXPECT_EQ(pending.item(0).subItems.size(), 3);
    EXPECT_EQ(pending.count(), 3);
    EXPECT_EQ(count(), 3);  // the store is not changed
}

// Inside the pending list's load: the list let go or emptied (the page left, the send timer
// having sent the rows, the clear) ends the load there, and a newer load wins; the list never
// holds rows twice nor rows the store no longer holds as pending.
TEST_F(SendListsTest, ActionsInsideThePendingLoadLeaveTheListAsTheLastOneDid) {
    struct Case {
        const char* what;
        std::function<void()> act;
        int shown, stored;
    };
    // Each action runs at the first yield of a 400-row pending load. Releasing or emptying the
    // list leaves it empty. A nested pending load, or a timed load, leaves all 400 rows shown
    // once. A confirmed clear removes every pending row from the store.
    const QList<Case> cases = {
        {"the tab left", [this] { lists->ReleasePendingList(); }, 0, 400},
        {"the tab entered again", [this] { lists->LoadPendingList(); }, 400, 400},
        {"the send timer's rows gone out", [this] { lists->ClearPendingItems(); }, 0, 400},
        {"清空 confirmed", [this] { lists->xpCls_Click(); }, 0, 0},
        {"the timed tab entered", [this] { lists->LoadTimedList(); }, 400, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        db().exec(QStringLiteral("DELETE FROM tblSendSM"));
        RecordsetPtr rs = ds->GetRs(QStringLiteral("SendSm"));
        for (int i = 0; i < 400; ++i) {
            rs->addNew();
            rs->setValue(u"RevCode", QString::number(13800000000LL + i));
            rs->setValue(u"Content", QStringLiteral("待发"));
        }
        ASSERT_TRUE(ds->DatSave(QStringLiteral("SendSm"), rs));
        int turns = 0;
        // The action runs only on the first turn, so nested loads do not re-enter it.
        onYield = [&] {
            if (++turns == 1) c.act();
        };
        lists->LoadPendingList();
        // Cleared here because the hook captures turns and c by reference, and both end with this
        // iteration.
        onYield = nullptr;
        EXPECT_EQ(pending.count(), c.shown);
        EXPECT_EQ(count(QStringLiteral("State=0")), c.stored);
        EXPECT_EQ(busy, 0);
        EXPECT_TRUE(enabled);
        // A box may appear only in the case that asks to clear, where stored is 0. Any other case
        // must finish silently.
        EXPECT_TRUE(prompter.texts().isEmpty() || c.stored == 0) << prompter.texts().join(u'|').toStdString();
        prompter.clear();
    }
}

// ListBusy takes the ui hooks. Constructing it disables the window and raises busy, and its
// destructor restores both even when an exception unwinds the stack.
TEST_F(SendListsTest, AStepThatFailsHalfWayGivesTheWindowAndTheCursorBack) {
    // A list step greys the window and shows the hourglass; whatever ends it, an exception
    // included, the window takes input again.
    const ListLoadUi ui{[this] { ++busy; }, [this] { --busy; }, [this](bool on) { enabled = on; }, {}, {}, {}, {}};
    try {
        const ListBusy step(ui);
        EXPECT_FALSE(enabled);
        // Any exception would do. std::bad_alloc is thrown and caught here only to force the
        // unwinding path.
        throw std::bad_alloc();
    } catch (const std::bad_alloc&) {
    }
    EXPECT_TRUE(enabled);
    EXPECT_EQ(busy, 0);
}

}  // namespace
}  // namespace tavo
