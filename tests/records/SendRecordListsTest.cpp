// The send-record page's lists and commands on a store built in code.
#include "client/records/SendRecordLists.h"
#include "tests/records/RecordsFixture.h"

#include <QSignalSpy>

namespace tavo {
namespace {

// The fixture wires SendRecordLists to the lvwMain and lvwSub models. Its copy callback stores the
// text in `clipboard`, and its yield callback forwards to `onYield`, so a test can act in the
// middle of a load.
class SendRecordListsTest : public test::RecordsFixture {
protected:
    void SetUp() override {
        RecordsFixture::SetUp();
        c = std::make_unique<SendRecordLists>(SendRecordLists::Deps{prompter, *ds, list(QStringLiteral("lvwMain")),
                                                                    list(QStringLiteral("lvwSub")),
                                                                    [this](const QString& t) { clipboard = t; },
                                                                    [this] {
                                                                        // `onYield` is null unless a test sets it, so loads
                                                                        // without a hook pass straight through.
                                                                        if (onYield) onYield();
                                                                    }});
    }
    ListModel& main() { return list(QStringLiteral("lvwMain")); }
    ListModel& sub() { return list(QStringLiteral("lvwSub")); }
    // A click selects only the given row and then calls the item-click handler, the same order a
    // user's click follows.
    void click(int row) {
        main().clearSelection();
        main().setSelected(row, true);
        c->lvwMain_ItemClick();
    }
    // A batch's rows are counted by SmID, straight from the store and not from the lists.
    qint64 rowsOf(const QString& smId) {
        return count(QStringLiteral("tblSendSM"), QStringLiteral("SmID='%1'").arg(smId));
    }

    std::unique_ptr<SendRecordLists> c;
    QString clipboard;
    // Runs where a load lets the window breathe.
    std::function<void()> onYield;
};

TEST_F(SendRecordListsTest, NewestFifteenBatchesUnlessAllAreShown) {
    // 23 batches, one day apart, the newest on 2026-05-04; batch k has k % 3 + 1 records.
    for (int k = 0; k < 23; ++k) {
        // The batches step back one day at a time, so k = 22 lands on 2026-04-12, the last row
        // shown when all batches are listed.
        const QDateTime at = QDateTime(QDate(2026, 5, 4), QTime(9, 7)).addDays(-k);
        // The SmID is the time as yyMMddHHmmss, so k = 0 gives 260504090700, which is the tag
        // checked for row 0.
        const QString smId = at.toString(QStringLiteral("yyMMddHHmmss"));
        // Batch k gets k % 3 + 1 records, with State alternating 1, 2, 1 and the phone number
        // padded to four digits, as in 13900000000.
        for (int r = 0; r <= k % 3; ++r)
            addRecord(smId, 1 + r % 2, at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                      QStringLiteral("1390000%1").arg(r, 4, 10, QLatin1Char('0')), QStringLiteral("第%1批").arg(k));
    }
    // This State 3 record forms no batch: 23 batches are shown with all ticked, not 24.
    addRecord(QStringLiteral("260601000000"), 3, QStringLiteral("2026-06-01 00:00:00"));  // timed: no batch

    c->LoadSendBatches(false);
    QStringList expected;
    for (int k = 1; k <= 15; ++k) expected.append(QStringLiteral("%1K").arg(k));
    EXPECT_EQ(keys(QStringLiteral("lvwMain")), expected);
    EXPECT_EQ(main().item(0).text, QStringLiteral("26-05-04"));
    EXPECT_EQ(main().item(0).tag, QStringLiteral("260504090700"));
    EXPECT_EQ(main().item(0).subItems.value(0).text, QStringLiteral("第0批"));
    // A load leaves no batch selected.
    EXPECT_TRUE(main().selectedRows().isEmpty());

    c->chkAll_Click(true);
    EXPECT_EQ(main().count(), 23);
    EXPECT_EQ(main().item(22).text, QStringLiteral("26-04-12"));
    c->chkAll_Click(false);
    // Unticking all brings the list back to the newest 15 batches.
    EXPECT_EQ(main().count(), 15);
}

TEST_F(SendRecordListsTest, BatchClickListsItsRecordsAndASecondClickOnlyRewritesTheLabel) {
    const qint64 first = addRecord(QStringLiteral("260504090712"), 1, QStringLiteral("2026-05-04 09:07:12"),
                                   QStringLiteral("13911112222"), QStringLiteral("你好"), QStringLiteral("王丽"));
    addRecord(QStringLiteral("260504090712"), 2, QStringLiteral("2026-05-04 09:07:12"), QStringLiteral("13911113333"));
    addRecord(QStringLiteral("260504090712"), 1, QStringLiteral("2026-05-04 09:07:12"));
    addRecord(QStringLiteral("260504090712"), 1, QStringLiteral("2026-05-04 09:07:12"));
    // With the pending row left out, the batch lists four records in the order they were stored:
    // State 1, 2, 1, 1.
    addRecord(QStringLiteral("260504090712"), 0, QStringLiteral("2026-05-04 09:07:12"));  // pending: not listed
    addRecord(QStringLiteral("260503080000"), 1, QStringLiteral("2026-05-03 08:00:00"));

    c->LoadSendBatches(false);
    QSignalSpy labels(c.get(), &SendRecordLists::detailLabelChanged);
    click(0);
    ASSERT_EQ(sub().count(), 4);
    EXPECT_EQ(c->detailLabel(), QStringLiteral("明细列表(记录数：4)"));
    const ListItem& item = sub().item(0);
    EXPECT_EQ(item.text, QStringLiteral("已发送"));
    EXPECT_EQ(sub().item(1).text, QStringLiteral("发送失败"));
    EXPECT_EQ(item.key, QStringLiteral("1K"));
    // A record row's tag is the record's ID as returned by addRecord.
    EXPECT_EQ(item.tag, QString::number(first));
    EXPECT_EQ(item.icon, 4);
    ASSERT_EQ(item.subItems.size(), 4);
    // The send time is shown only to the minute; the seconds are dropped.
    EXPECT_EQ(item.subItems[0].text, QStringLiteral("2026-05-04 09:07"));
    EXPECT_EQ(item.subItems[1].text, QStringLiteral("王丽"));
    EXPECT_EQ(item.subItems[2].text, QStringLiteral("13911112222"));
    EXPECT_EQ(item.subItems[3].text, QStringLiteral("你好"));

    // The batch shown again: nothing is read, the label is written again.
    const Recordset* before = c->details().get();
    sub().setSelected(0, true);
    labels.clear();
    c->lvwMain_ItemClick();
    EXPECT_EQ(c->details().get(), before);
    EXPECT_EQ(labels.count(), 1);
    // The sub-list row selected before the click is still selected, so the list was not filled
    // again.
    EXPECT_TRUE(sub().isSelected(0)) << "the list was not refilled";

    // After a reload no batch is selected, the records stay; a click on the same position loads.
    c->LoadSendBatches(false);
    EXPECT_EQ(sub().count(), 4);
    // Row 1 is the other batch, dated 2026-05-03, which has a single record.
    click(1);
    EXPECT_EQ(sub().count(), 1);
    EXPECT_EQ(c->detailLabel(), QStringLiteral("明细列表(记录数：1)"));
}

TEST_F(SendRecordListsTest, ClearAllRemovesSentAndFailedRecordsOnlyAfterOk) {
    addRecord(QStringLiteral("A"), 1, QStringLiteral("2026-05-04 09:00:00"));
    addRecord(QStringLiteral("A"), 2, QStringLiteral("2026-05-04 09:00:00"));
    addRecord(QStringLiteral("A"), 0, QStringLiteral("2026-05-04 09:00:00"));
    addRecord(QStringLiteral("B"), 3, QStringLiteral("2026-05-05 09:00:00"));
    addRecord(QStringLiteral("C"), 4, QStringLiteral("2026-05-05 09:00:00"));
    c->LoadSendBatches(false);

    // Cancel leaves all 5 rows and the one listed batch as they were.
    prompter.pushAnswer(MsgAnswer::Cancel);
    c->xpClsAll_Click();
    EXPECT_EQ(prompter.texts(), QStringList{QStringLiteral("您确定要清除当前所有的记录吗？")});
    EXPECT_EQ(count(QStringLiteral("tblSendSM")), 5);
    EXPECT_EQ(main().count(), 1);

    // No answer is queued this time and the rows go, so the prompter accepts the question. Only
    // States 1 and 2 are removed, while 0, 3 and 4 stay, and the batch list and label empty.
    c->xpClsAll_Click();
    EXPECT_EQ(count(QStringLiteral("tblSendSM"), QStringLiteral("State IN (1,2)")), 0);
    EXPECT_EQ(column(QStringLiteral("SELECT State FROM tblSendSM ORDER BY ID")),
              (QStringList{QStringLiteral("0"), QStringLiteral("3"), QStringLiteral("4")}));
    EXPECT_EQ(main().count(), 0);
    EXPECT_EQ(c->detailLabel(), QStringLiteral("明细列表(记录数：0)"));

    prompter.clear();
    // With nothing left to clear, a notice is shown instead of the question.
    c->xpClsAll_Click();
    EXPECT_EQ(prompter.texts(), QStringList{QStringLiteral("当前没有记录")});
}

// A stray Enter on a question that removes records keeps them: each opens on 取消.
TEST_F(SendRecordListsTest, EnterOnARemovalQuestionKeepsTheRecords) {
    addRecord(QStringLiteral("A"), 1, QStringLiteral("2026-05-04 09:00:00"));
    addRecord(QStringLiteral("A"), 2, QStringLiteral("2026-05-04 09:00:00"));
    c->LoadSendBatches(false);
    click(0);
    selectOnly(QStringLiteral("lvwSub"), {0});
    // Each case pairs a removal command with the question it must ask.
    const struct {
        QString question;
        std::function<void()> command;
    } cases[] = {
        {QStringLiteral("您确定要清除当前所有的记录吗？"), [this] { c->xpClsAll_Click(); }},
        {QStringLiteral("您确定要删除当前的记录吗？"), [this] { c->xpClsRec_Click(); }},
        {QStringLiteral("您确定要删除选中的1条发送记录吗？"), [this] { c->xpDelSend_Click(); }},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.question.toStdString());
        prompter.clear();
        // Enter is pressed on each question, and batch A must still hold both rows afterwards.
        prompter.pushEnter();
        k.command();
        EXPECT_EQ(prompter.texts(), QStringList{k.question});
        EXPECT_EQ(rowsOf(QStringLiteral("A")), 2);
    }
}

TEST_F(SendRecordListsTest, DeleteBatchKeepsItsTimedAndPendingRowsAndOtherBatches) {
    addRecord(QStringLiteral("A"), 1, QStringLiteral("2026-05-04 09:00:00"));
    addRecord(QStringLiteral("A"), 2, QStringLiteral("2026-05-04 09:00:00"));
    addRecord(QStringLiteral("A"), 3, QStringLiteral("2026-05-04 09:00:00"));
    addRecord(QStringLiteral("A"), 0, QStringLiteral("2026-05-04 09:00:00"));
    addRecord(QStringLiteral("B"), 1, QStringLiteral("2026-05-03 09:00:00"));
    c->LoadSendBatches(false);

    // Without a selected batch, only the notice is shown.
    c->xpClsRec_Click();
    EXPECT_EQ(prompter.texts().value(0), QStringLiteral("请先选择要删除的记录"));

    click(0);
    prompter.clear();
    c->xpClsRec_Click();
    EXPECT_EQ(prompter.texts(), QStringList{QStringLiteral("您确定要删除当前的记录吗？")});
    // Deleting the batch removes only its State 1 and 2 rows; its State 3 and State 0 rows stay,
    // in ID order.
    EXPECT_EQ(column(QStringLiteral("SELECT State FROM tblSendSM WHERE SmID='A' ORDER BY ID")),
              (QStringList{QStringLiteral("3"), QStringLiteral("0")}));
    EXPECT_EQ(rowsOf(QStringLiteral("B")), 1);
    // The list is reloaded, so B, now the only batch, takes key 1K.
    EXPECT_EQ(keys(QStringLiteral("lvwMain")), QStringList{QStringLiteral("1K")});
    EXPECT_EQ(main().item(0).tag, QStringLiteral("B"));
    EXPECT_EQ(sub().count(), 0);
    // The cleared detail list leaves no batch marked as shown.
    EXPECT_TRUE(c->shownBatchKey().isEmpty());
}

TEST_F(SendRecordListsTest, DeleteDetailsCancelKeepsRowsAndTheLastRecordTakesItsBatch) {
    const qint64 a1 = addRecord(QStringLiteral("A"), 1, QStringLiteral("2026-05-04 09:00:00"));
    const qint64 a2 = addRecord(QStringLiteral("A"), 2, QStringLiteral("2026-05-04 09:00:00"));
    addRecord(QStringLiteral("B"), 1, QStringLiteral("2026-05-03 09:00:00"));
    c->LoadSendBatches(false);
    click(0);

    // Without a selected record, only the notice is shown.
    c->xpDelSend_Click();
    EXPECT_EQ(prompter.texts().value(0), QStringLiteral("请先选择要删除的发送记录"));

    selectOnly(QStringLiteral("lvwSub"), {0, 1});
    prompter.clear();
    prompter.pushAnswer(MsgAnswer::Cancel);
    c->xpDelSend_Click();
    // The question counts the selected records, here 2.
    EXPECT_EQ(prompter.texts(), QStringList{QStringLiteral("您确定要删除选中的2条发送记录吗？")});
    EXPECT_EQ(rowsOf(QStringLiteral("A")), 2);
    EXPECT_EQ(sub().count(), 2);

    // Deleting record a2 leaves a1, and batch A stays listed while it still has a record.
    selectOnly(QStringLiteral("lvwSub"), {1});
    c->xpDelSend_Click();
    EXPECT_EQ(column(QStringLiteral("SELECT ID FROM tblSendSM WHERE SmID='A'")), QStringList{QString::number(a1)});
    EXPECT_EQ(sub().count(), 1);
    EXPECT_EQ(c->detailLabel(), QStringLiteral("明细列表(记录数：1)"));
    EXPECT_EQ(main().count(), 2);
    (void)a2;

    selectOnly(QStringLiteral("lvwSub"), {0});
    // Deleting the batch's last record also takes the batch out of the batch list, leaving B.
    c->xpDelSend_Click();
    EXPECT_EQ(rowsOf(QStringLiteral("A")), 0);
    EXPECT_EQ(sub().count(), 0);
    ASSERT_EQ(main().count(), 1) << "the empty batch leaves the list";
    EXPECT_EQ(main().item(0).tag, QStringLiteral("B"));
}

TEST_F(SendRecordListsTest, DeletesAfterAFailedDetailLoadTouchNoOtherBatch) {
    addRecord(QStringLiteral("A"), 1, QStringLiteral("2026-05-04 09:00:00"));
    addRecord(QStringLiteral("A"), 1, QStringLiteral("2026-05-04 09:00:00"));
    addRecord(QStringLiteral("B"), 1, QStringLiteral("2026-05-03 09:00:00"));
    addRecord(QStringLiteral("C"), 1, QStringLiteral("2026-05-02 09:00:00"));
    c->LoadSendBatches(false);
    click(0);  // A's records are shown
    ASSERT_EQ(sub().count(), 2);

    // B's records cannot be read: the store is closed while B is clicked.
    ds->DestroyCom();
    DataSets::closeProcessStore();
    click(1);
    EXPECT_TRUE(prompter.texts().last().startsWith(QStringLiteral("加载列表数据发生错误：")));
    // Both connections are reopened on the same file before the deletes.
    ASSERT_TRUE(ds->DatInit(DataSets::ConnectionString(path)));
    ASSERT_TRUE(ds->DatQefInit(DataSets::ConnectionString(path)));

    // Row 0 of the sub-list was A's before the failed load. The checks below show the record
    // delete removed none of A's rows, while the batch delete acted on B, the selected batch.
    selectOnly(QStringLiteral("lvwSub"), {0});
    c->xpDelSend_Click();
    c->xpClsRec_Click();  // B is the selected batch
    EXPECT_EQ(rowsOf(QStringLiteral("A")), 2) << "the batch shown before the failure keeps its records";
    EXPECT_EQ(rowsOf(QStringLiteral("B")), 0);
    EXPECT_EQ(rowsOf(QStringLiteral("C")), 1);
}

TEST_F(SendRecordListsTest, CopyNeedsABatchAndCopiesItsText) {
    addRecord(QStringLiteral("A"), 1, QStringLiteral("2026-05-04 09:00:00"), QStringLiteral("13900000001"),
              QStringLiteral("第1条"), QString(), QStringLiteral("整条短信"));
    c->LoadSendBatches(false);
    c->mnuCopyRec_Click();
    // Without a clicked batch, the copy only shows a notice and writes nothing to the clipboard.
    EXPECT_EQ(prompter.texts(), QStringList{QStringLiteral("请先选择一个发送记录")});
    click(0);
    c->mnuCopyRec_Click();
    EXPECT_EQ(clipboard, QStringLiteral("整条短信"));
}

TEST_F(SendRecordListsTest, AFailedDeleteIsLoggedAndTheListsShowTheStore) {
    addRecord(QStringLiteral("A"), 1, QStringLiteral("2026-05-04 09:00:00"));
    addRecord(QStringLiteral("A"), 2, QStringLiteral("2026-05-04 09:00:00"));
    c->LoadSendBatches(false);
    click(0);
    selectOnly(QStringLiteral("lvwSub"), {0});
    // A maintenance transaction holds the store: every write is refused.
    ASSERT_TRUE(db().exec("BEGIN"));
    c->xpDelSend_Click();
    c->xpClsAll_Click();
    ASSERT_TRUE(db().exec("COMMIT"));
    EXPECT_EQ(rowsOf(QStringLiteral("A")), 2);
    EXPECT_EQ(main().count(), 1);
    // After the failed writes, both lists still show the rows the store holds.
    EXPECT_EQ(sub().count(), 2) << "both lists show what the store holds";
}

TEST(SendRecordListsPane, BatchPaneNeverNarrowerThan2800Twips) {
    // Widths below 2800 are raised to 2800, and larger widths are returned unchanged.
    EXPECT_EQ(SendRecordLists::clampPaneWidth(100), 2800);
    EXPECT_EQ(SendRecordLists::clampPaneWidth(2800), 2800);
    EXPECT_EQ(SendRecordLists::clampPaneWidth(3090), 3090);
}

}  // namespace
}  // namespace tavo

namespace tavo {
namespace {

// Inside a load's turn of the event loop: the lists dropped (the page left) end the load with
// nothing shown; every other command of the lists waits for no one and changes nothing.
TEST_F(SendRecordListsTest, ActionsInsideALoadEndItCleanlyAndChangeNothing) {
    // 320 batches of one record each, and a batch of 320 records: both loads show progress.
    const QString big = QStringLiteral("260505090700");
    // The 640 inserts are made in one transaction.
    ASSERT_TRUE(db().exec(QStringLiteral("BEGIN")));
    for (int k = 0; k < 320; ++k) {
        // One-minute steps keep all 320 SmIDs distinct. The big batch, dated 2026-05-05, is the
        // newest, which makes 321 batches in all.
        const QDateTime at = QDateTime(QDate(2026, 5, 4), QTime(9, 7)).addSecs(-60 * k);
        addRecord(at.toString(QStringLiteral("yyMMddHHmmss")), 1, at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        addRecord(big, 2, QStringLiteral("2026-05-05 09:07:00"),
                  QStringLiteral("1390000%1").arg(k, 4, 10, QLatin1Char('0')));
    }
    ASSERT_TRUE(db().exec(QStringLiteral("COMMIT")));
    const qint64 stored = count(QStringLiteral("tblSendSM"));
    struct Case {
        const char* what;
        std::function<void()> act;
        bool dropped;  // the lists were let go: the load shows nothing
    };
    // Only the case that lets the lists go expects the load to stop and show nothing.
    const QList<Case> cases = {
        {"the page left", [this] { c->ClearRecordLists(); }, true},
        {"the batches asked for again", [this] { c->LoadSendBatches(false); }, false},
        {"全部 ticked", [this] { c->chkAll_Click(false); }, false},
        {"a batch clicked", [this] { click(0); }, false},
        {"the resend's reload", [this] { c->afterResend(); }, false},
        {"清空记录 confirmed", [this] { c->xpClsAll_Click(); }, false},
        {"删除记录 confirmed", [this] { c->xpClsRec_Click(); }, false},
        {"删除 confirmed", [this] { c->xpDelSend_Click(); }, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // The batch list: all 321 batches.
        c->ClearRecordLists();
        prompter.clear();
        // Three Ok answers are queued in case a confirming command asks, but the checks expect no
        // question at all.
        for (int n = 0; n < 3; ++n) prompter.pushAnswer(MsgAnswer::Ok);
        int turns = 0;
        // The case's action runs only on the first yield of the load, so it lands in the middle of
        // the load.
        onYield = [&] {
            if (++turns == 1) k.act();
        };
        c->chkAll_Click(true);
        // A load that is let go yields only once, while any other load goes on to yield again.
        EXPECT_EQ(turns > 1, !k.dropped) << "a load let go stops at that turn, any other goes on";
        EXPECT_EQ(main().count(), k.dropped ? 0 : 321);
        EXPECT_EQ(sub().count(), 0);
        // The store's row count must not change, whatever the action was.
        EXPECT_EQ(count(QStringLiteral("tblSendSM")), stored);
        EXPECT_TRUE(prompter.texts().isEmpty()) << prompter.texts().join(u'|').toStdString();

        // The records of the big batch (the newest).
        onYield = nullptr;
        // The batches are loaded again with no hook, so the big batch is row 0 for the detail
        // load.
        c->chkAll_Click(true);
        ASSERT_EQ(main().item(0).tag, big);
        turns = 0;
        onYield = [&] {
            if (++turns == 1) k.act();
        };
        click(0);
        onYield = nullptr;
        if (k.dropped) {
            EXPECT_EQ(main().count(), 0);
            EXPECT_EQ(sub().count(), 0);
            // A dropped detail load leaves no recordset and no shown batch.
            EXPECT_FALSE(c->details());
            EXPECT_TRUE(c->shownBatchKey().isEmpty());
        } else {
            EXPECT_EQ(sub().count(), 320);
            // The detail load finishes with all 320 records of the batch keyed 1K.
            EXPECT_EQ(c->shownBatchKey(), QStringLiteral("1K"));
        }
        EXPECT_EQ(count(QStringLiteral("tblSendSM")), stored);
        EXPECT_TRUE(prompter.texts().isEmpty()) << prompter.texts().join(u'|').toStdString();
    }
}

}  // namespace
}  // namespace tavo
