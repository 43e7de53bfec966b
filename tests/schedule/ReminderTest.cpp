// Reminder tasks: the dialog's checks, the page's commands over a real store, the reminder
// timer with its pop-up, and a picture of the pop-up.

#include "client/schedule/PlanListController.h"
#include "client/schedule/PlanTimerController.h"
#include "client/schedule/frmPlan.h"
#include "client/schedule/frmWarn.h"
#include "client/widgets/ListModels.h"
#include "client/widgets/SetTopMost.h"
#include "client/widgets/SetupListColumns.h"
#include "tests/support/ServiceStoreFixture.h"

#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimeEdit>

namespace tavo {
namespace {

// Builds a time on one fixed day so every expectation in the file shares a date. Seconds default
// to zero, which matters because the clock starts at 16:45:10 and the dialog keeps only whole
// minutes.
QDateTime at(int h, int m, int s = 0) {
    return QDateTime(QDate(2026, 7, 9), QTime(h, m, s));
}

// Each test gets a fresh store from the base fixture, a clock at 16:45:10, the lvwPlan columns
// bound to list, and a PlanListController. Its add and edit dialogs are replaced by hooks that
// hand back nextEntry, so no window opens.
class ReminderTest : public test::ServiceStoreFixture {
protected:
    void SetUp() override {
        ServiceStoreFixture::SetUp();
        // Every test compares against this moment unless it moves the clock itself. At 16:45:10 a
        // task at 16:45 is already past and one at 16:46 is still ahead.
        clock.set(at(16, 45, 10));
        // Only the name lvwPlan resolves to a model. Every other list name gets nullptr, so only
        // this list receives the page's columns.
        SetupListColumns([this](const QString& name) { return name == QLatin1String("lvwPlan") ? &list : nullptr; });
        makeController();
    }
    void TearDown() override {
        // The controller was built over *ds, so it is destroyed first, before the base fixture
        // tears down the store it was given.
        plans.reset();
        ServiceStoreFixture::TearDown();
    }
    void makeController() {
        // In the ListLoadUi hooks, the first two count begin and end so a test can check that they
        // balance at zero. The last one runs onYield, which lets a test act in the middle of a
        // load. The add hook returns nextEntry as typed. The edit hook also records the entry it
        // was offered. The error hook keeps only the procedure name.
        plans = std::make_unique<PlanListController>(PlanListController::Deps{
            prompter,
            *ds,
            list,
            ListLoadUi{[this] { ++busy; },
                       [this] { --busy; },
                       {},
                       {},
                       {},
                       {},
                       [this] {
                           // onYield is empty outside the tests that set it. The check keeps an
                           // empty std::function from throwing bad_function_call on every yield.
                           if (onYield) onYield();
                       }},
            [this] { return nextEntry; },
            [this](const PlanEntry& current) {
                // This keeps the entry the controller opens the edit with, so a test can check
                // which stored time and text the edit starts from.
                editedFrom = current;
                return nextEntry;
            },
            {},
            [this](const QString& procedure, const QString&) { logged << procedure; },
        });
    }
    // Writes one TaskPlan row through the same DataSets path the page uses and returns the ID the
    // store assigned. State is written only when given. Rows written without it appear in the list
    // as 等待提醒.
    qint64 addTask(const QDateTime& when, const QString& content, const QString& state = {}) {
        RecordsetPtr rs = ds->GetRs(QStringLiteral("TaskPlan"));
        rs->addNew();
        rs->setValue(u"PlanDate", when);
        rs->setValue(u"Content", content);
        if (!state.isEmpty()) rs->setValue(u"State", state);
        // This is EXPECT rather than ASSERT because the helper returns a value. A failed save is
        // reported, but the test goes on.
        EXPECT_TRUE(ds->DatSave(QStringLiteral("TaskPlan"), rs));
        return rs->integer(u"ID");
    }
    // Reads tblSendPlan directly, the table the TaskPlan recordset writes to. It shows what the
    // controller or the timer stored, independent of what the list model displays.
    QString taskState(qint64 id) {
        return db().scalar(QStringLiteral("SELECT State FROM tblSendPlan WHERE ID=?"), {id}).toString();
    }
    // Returns the first-column text of each row in display order; for this list that column is the
    // task's state.
    QStringList itemTexts() {
        QStringList out;
        for (int row = 0; row < list.count(); ++row) out << list.item(row).text;
        return out;
    }

    // This is the model the controller fills. The timer test also hands it to PlanTimerController,
    // so both update the same rows.
    ListModel list;
    // The begin hook raises this count and the end hook lowers it. Zero after a command means
    // every busy step it opened was closed, including on early returns.
    int busy = 0;
    // The add and edit hooks return this value, so a test sets it before clicking.
    std::optional<PlanEntry> nextEntry;
    PlanEntry editedFrom;
    // Collects the procedure names passed to the error hook; it stays empty when nothing failed.
    QStringList logged;
    // Runs where a load lets the window breathe.
    std::function<void()> onYield;
    // Built in SetUp and reset in TearDown before the store goes.
    std::unique_ptr<PlanListController> plans;
};

// CheckPlanInput returns the refusal text, or an empty string to accept. With now at 16:45:10,
// 16:44 and 16:45 on the same day are refused as not later than now. 16:46 passes, and so does any
// time the next day. Text made only of spaces is refused, while text with leading spaces passes
// unchanged.
TEST(PlanDialogCheck, TimeAndText) {
    const QDateTime now = at(16, 45, 10);
    const QString late = QStringLiteral("提醒时间要大于当前时间");
    const QString blank = QStringLiteral("提醒内容不能为空或空格");
    const struct {
        QString text;
        QDate date;
        QTime time;
        QString refusal;
    } cases[] = {
        {QStringLiteral("开会"), now.date(), QTime(16, 45), late},
        {QStringLiteral("开会"), now.date(), QTime(16, 44), late},
        {QStringLiteral("开会"), now.date(), QTime(16, 46), {}},
        {QStringLiteral("开会"), now.date().addDays(1), QTime(8, 0), {}},
        {QStringLiteral("   "), now.date(), QTime(17, 0), blank},
        {QStringLiteral("  开会"), now.date(), QTime(17, 0), {}},
    };
    // The case's time is streamed into the failure message, so a failing case names itself.
    for (const auto& c : cases)
        EXPECT_EQ(CheckPlanInput(c.text, c.date, c.time, now), c.refusal) << c.time.toString().toStdString();
}

// prepareAdd fills the time from the clock with seconds dropped, 16:45 from 16:45:10, so pressing
// OK at once is refused. After the time moves to 16:46 the dialog accepts. It keeps the leading
// spaces of the text and stores the time with zero seconds.
TEST_F(ReminderTest, DialogKeepsTheTextAsTypedAndTheTimeToTheMinute) {
    frmPlan dialog(prompter, clock);
    dialog.prepareAdd();
    EXPECT_EQ(dialog.dtpPlanT->time(), QTime(16, 45));
    dialog.xbOK_Click();
    EXPECT_EQ(prompter.texts(), QStringList{QStringLiteral("提醒时间要大于当前时间")});
    dialog.dtpPlanT->setTime(QTime(16, 46));
    dialog.txtContent->setPlainText(QStringLiteral("  交报告"));
    dialog.xbOK_Click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.strContent, QStringLiteral("  交报告"));
    EXPECT_EQ(dialog.strDate, at(16, 46));
}

// Adding appends the new item at the end instead of re-sorting, and selects it. The store gets
// seconds :00 and the text with its spaces.
TEST_F(ReminderTest, AddStoresTheMinuteAndAppendsTheItemLast) {
    addTask(at(18, 0), QStringLiteral("晚上"));
    plans->LoadReminderList();
    nextEntry = PlanEntry{QStringLiteral("  交报告"), at(16, 46, 0)};
    plans->xbAddPlan_Click();
    ASSERT_EQ(list.count(), 2);
    const ListItem& added = list.item(1);
    EXPECT_EQ(added.text, QStringLiteral("等待提醒"));
    EXPECT_EQ(added.subItems[0].text, QStringLiteral("26-07-09 16:46"));
    EXPECT_EQ(added.subItems[1].text, QStringLiteral("  交报告"));
    EXPECT_TRUE(list.isSelected(1));
    // IdOfKey turns the item's key back into the row ID, so the store is checked for exactly the
    // row just added.
    const qint64 id = PlanListController::IdOfKey(added.key);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT PlanDate FROM tblSendPlan WHERE ID=?"), {id}).toString(),
              QStringLiteral("2026-07-09 16:46:00"));
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT Content FROM tblSendPlan WHERE ID=?"), {id}).toString(),
              QStringLiteral("  交报告"));

    // Opened again, the list is latest first.
    plans->LoadReminderList();
    // A fresh load sorts the list by time, latest first, so the 18:00 task moves ahead of 16:46.
    EXPECT_EQ(list.item(0).subItems[1].text, QStringLiteral("晚上"));
}

// Loaded latest first, the rows are the 10:00 task in state 已提醒, the 9:00 task in state 过期后提醒, and
// the old task last in state 等待提醒.
TEST_F(ReminderTest, EditRefusesRemindedTasksAndStartsFromTheStoredTime) {
    const qint64 old = addTask(QDateTime(QDate(1999, 12, 31), QTime(23, 0)), QStringLiteral("旧事"));
    addTask(at(10, 0), QStringLiteral("已提"), QStringLiteral("已提醒"));
    addTask(at(9, 0), QStringLiteral("晚提"), QStringLiteral("过期后提醒"));
    plans->LoadReminderList();
    ASSERT_EQ(itemTexts(),
              (QStringList{QStringLiteral("已提醒"), QStringLiteral("过期后提醒"), QStringLiteral("等待提醒")}));
    // Editing is refused for either reminded state, through the button and by double-click alike.
    // With no row (-1), the button and the double-click each give their own prompt, four boxes in
    // all.
    plans->xbEditPlan_Click(0);
    plans->lvwPlan_DblClick(1);
    plans->xbEditPlan_Click(-1);
    plans->lvwPlan_DblClick(-1);
    EXPECT_EQ(prompter.texts(),
              (QStringList{QStringLiteral("已提醒的任务不能修改，只能删除"),
                           QStringLiteral("过期后提醒的任务不能修改，只能删除"), QStringLiteral("请选择要修改的任务"),
                           QStringLiteral("请先选择要修改的任务")}));

    nextEntry = PlanEntry{QStringLiteral("新事"), at(20, 15)};
    plans->lvwPlan_DblClick(2);
    // The edit opens on the stored past time, not on a default or the current time.
    EXPECT_EQ(editedFrom.when, QDateTime(QDate(1999, 12, 31), QTime(23, 0)));  // not 2099
    EXPECT_EQ(editedFrom.content, QStringLiteral("旧事"));
    // The edited item keeps its place in row 2 and only its time text changes. In the store, the
    // same ID now holds the new minute.
    EXPECT_EQ(list.item(2).subItems[0].text, QStringLiteral("26-07-09 20:15"));
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT PlanDate FROM tblSendPlan WHERE ID=?"), {old}).toString(),
              QStringLiteral("2026-07-09 20:15:00"));
}

// With nothing selected, delete still asks its question first and only then reports that nothing
// is selected. busy stays at zero on that path.
TEST_F(ReminderTest, DeleteAsksFirstAndClearRemovesEveryTask) {
    for (int i = 0; i < 4; ++i) addTask(at(17, i), QStringLiteral("任务%1").arg(i));
    addTask(at(9, 0), QStringLiteral("已提"), QStringLiteral("已提醒"));
    plans->LoadReminderList();
    plans->xbDelPlan_Click();
    EXPECT_EQ(prompter.texts(), (QStringList{QStringLiteral("您确定要删除当前所选择的记录吗？"),
                                             QStringLiteral("请先选择要删除的任务")}));
    EXPECT_EQ(busy, 0);

    // The list is latest first, so rows 0 to 2 are the 17:03, 17:02 and 17:01 tasks. Deleting them
    // leaves 2 of the 5 tasks in both the list and the store.
    for (int row : {0, 1, 2}) list.setSelected(row, true);
    plans->xbDelPlan_Click();
    EXPECT_EQ(list.count(), 2);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT count(*) FROM tblSendPlan")).toInt(), 2);

    // Answering Cancel to the clear question keeps both remaining tasks. The next clear removes
    // all of them, including the reminded 9:00 task, and the store ends with zero rows.
    prompter.pushAnswer(MsgAnswer::Cancel);
    plans->xbClsPlan_Click();
    EXPECT_EQ(list.count(), 2);
    plans->xbClsPlan_Click();
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT count(*) FROM tblSendPlan")).toInt(), 0);
    EXPECT_EQ(busy, 0);
}

// A stray Enter on a question that removes tasks keeps them: each opens on 取消.
TEST_F(ReminderTest, EnterOnARemovalQuestionKeepsTheTasks) {
    for (int i = 0; i < 2; ++i) addTask(at(17, i), QStringLiteral("任务%1").arg(i));
    plans->LoadReminderList();
    // Row 0 is selected so that a confirmed delete would really remove something; otherwise the
    // unchanged counts would prove nothing.
    list.setSelected(0, true);
    const struct {
        QString question;
        std::function<void()> command;
    } cases[] = {
        {QStringLiteral("您确定要删除当前所选择的记录吗？"), [this] { plans->xbDelPlan_Click(); }},
        {QStringLiteral("您确定要清除所有的任务吗"), [this] { plans->xbClsPlan_Click(); }},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.question.toStdString());
        prompter.clear();
        // pushEnter answers with the box's default button. The counts stay at two in both the list
        // and the store only if that default does not accept.
        prompter.pushEnter();
        k.command();
        EXPECT_EQ(prompter.texts(), QStringList{k.question});
        EXPECT_EQ(list.count(), 2);
        EXPECT_EQ(db().scalar(QStringLiteral("SELECT count(*) FROM tblSendPlan")).toInt(), 2);
    }
}

// BEGIN on the test's own connection holds the store, so the add's save fails.
TEST_F(ReminderTest, FailedSaveShowsTheStoreAgain) {
    addTask(at(18, 0), QStringLiteral("晚上"));
    plans->LoadReminderList();
    ASSERT_TRUE(db().exec(QStringLiteral("BEGIN")));  // a backup holds the store
    nextEntry = PlanEntry{QStringLiteral("交报告"), at(16, 46)};
    plans->xbAddPlan_Click();
    // Ends the transaction the test opened, so later reads and teardown see a free store.
    ASSERT_TRUE(db().exec(QStringLiteral("ROLLBACK")));
    // The failure is reported once, under the click that caused it, and the list is then reloaded
    // from the store, which still holds only the 18:00 task.
    EXPECT_EQ(logged, QStringList{QStringLiteral("xbAddPlan_Click")});
    EXPECT_EQ(list.count(), 1);
    EXPECT_EQ(list.item(0).subItems[1].text, QStringLiteral("晚上"));
}

// DeselectAtPress takes the row under the press. A press on row 0 keeps the selection, and a press
// on no row (-1) clears it.
TEST_F(ReminderTest, PressOnEmptySpaceDeselects) {
    addTask(at(18, 0), QStringLiteral("晚上"));
    plans->LoadReminderList();
    list.setSelected(0, true);
    plans->DeselectAtPress(0);
    EXPECT_TRUE(list.isSelected(0));
    plans->DeselectAtPress(-1);
    EXPECT_FALSE(list.isSelected(0));
}

// At 16:45:30 the tasks at 16:40, 16:42 and both at 16:45 are due, and the one at 16:46 is not.
// The pop-up pages the four, flagging the two before 16:45 as late.
TEST_F(ReminderTest, PopUpPagesTheDueTasksAndTheTickMarksThemByItsTime) {
    const qint64 t1 = addTask(at(16, 40), QStringLiteral("十六点四十"));
    const qint64 t2 = addTask(at(16, 42), QStringLiteral("十六点四十二"));
    const qint64 t3 = addTask(at(16, 45), QStringLiteral("十六点四十五甲"));
    const qint64 t4 = addTask(at(16, 45), QStringLiteral("十六点四十五乙"));
    const qint64 later = addTask(at(16, 46), QStringLiteral("稍后"));
    plans->LoadReminderList();

    QStringList timerSteps;
    QStringList seen;
    bool pictured = false;
    bool shownOnTop = false;
    PlanTimerController timer(PlanTimerController::Deps{
        *ds,
        clock,
        &list,
        [&](const RecordsetPtr& due, const std::function<void()>& closed) {
            // The pop-up is built over the due recordset and the clock's time at the tick,
            // 16:45:30.
            frmWarn w(due, clock.now());
            // The window flag is read right after the call, so the test can check the pop-up asked
            // to stay above other windows.
            SetTopMost(&w, true);
            shownOnTop = w.windowFlags().testFlag(Qt::WindowStaysOnTopHint);
            // gWarnShown is true while the pop-up exists. The check after the tick shows it is
            // false again once the pop-up is gone.
            EXPECT_TRUE(gWarnShown);
            // Each snapshot reads position, count, late label, and whether Previous and Next are
            // enabled. isVisibleTo is used because the pop-up itself is never shown on screen.
            const auto state = [&] {
                seen << w.lblPosition->text() + QLatin1Char('|') + w.lblCount->text() + QLatin1Char('|') +
                            (w.lblState->isVisibleTo(&w) ? QStringLiteral("late") : QStringLiteral("-")) +
                            QLatin1Char('|') + (w.xbPre->isEnabled() ? QStringLiteral("pre") : QStringLiteral("")) +
                            QLatin1Char('|') + (w.xpNext->isEnabled() ? QStringLiteral("next") : QStringLiteral(""));
            };
            state();
            // Three Next clicks from the first task reach all four. Next becomes disabled on the
            // last, as Previous is on the first.
            for (int i = 0; i < 3; ++i) {
                w.xpNext->click();
                state();
            }
            // The picture goes to TAVO_BINARY_DIR when set, otherwise to the temp folder.
            const QString shot =
                QDir(qEnvironmentVariable("TAVO_BINARY_DIR", QDir::tempPath())).filePath(QStringLiteral("frmWarn.png"));
            w.xbPre->click();
            w.xbPre->click();
            w.xbPre->click();  // back on the first, late task for the picture
            // Only the first pop-up is saved, so the second tick's single-task pop-up does not
            // overwrite the picture.
            if (!pictured) pictured = w.grab().save(shot);
            clock.set(at(16, 47, 0));  // the user closes the pop-up two minutes later
            w.xbOk->click();
            // closed() hands control back to the timer. The states checked below are written only
            // after this returns.
            closed();
        },
        [&](bool on) { timerSteps << (on ? QStringLiteral("on") : QStringLiteral("off")); },
        {},
        {},
    });
    // This is the tick's time. A task counts as late when its minute is before 16:45; both 16:45
    // tasks are on time.
    clock.set(at(16, 45, 30));
    const auto report = timer.tmrPlan_Timer();
    EXPECT_FALSE(gWarnShown);
    EXPECT_TRUE(shownOnTop);
    EXPECT_EQ(report.due, 4);
    // The timer is switched off while the pop-up is open and on again after it closes, in that
    // order.
    EXPECT_EQ(timerSteps, (QStringList{QStringLiteral("off"), QStringLiteral("on")}));
    EXPECT_EQ(seen,
              (QStringList{
                  QStringLiteral("当前为第1条|共有4条|late||next"), QStringLiteral("当前为第2条|共有4条|late|pre|next"),
                  QStringLiteral("当前为第3条|共有4条|-|pre|next"), QStringLiteral("当前为第4条|共有4条|-|pre|")}));
    // Tasks are marked by the tick's time, not the close at 16:47. So 16:40 and 16:42 get 过期后提醒
    // and both 16:45 tasks get 已提醒.
    EXPECT_EQ(taskState(t1), QStringLiteral("过期后提醒"));
    EXPECT_EQ(taskState(t2), QStringLiteral("过期后提醒"));
    EXPECT_EQ(taskState(t3), QStringLiteral("已提醒"));
    EXPECT_EQ(taskState(t4), QStringLiteral("已提醒"));
    EXPECT_EQ(taskState(later), QStringLiteral("等待提醒"));  // due while the pop-up was open
    // Item keys are the ID followed by K. The timer also rewrites the page's list item, not only
    // the store.
    EXPECT_EQ(list.item(list.indexOfKey(QString::number(t1) + QLatin1Char('K'))).text, QStringLiteral("过期后提醒"));

    // The next tick brings the task that fell due meanwhile, late; nothing else.
    seen.clear();
    // This tick runs at 16:47, so the 16:46 task is now due and, being before 16:47, late. It is
    // the only one, because the first four are no longer waiting.
    EXPECT_EQ(timer.tmrPlan_Timer().due, 1);
    EXPECT_EQ(seen.first(), QStringLiteral("当前为第1条|共有1条|late||"));
    EXPECT_EQ(taskState(later), QStringLiteral("过期后提醒"));
    EXPECT_EQ(timer.tmrPlan_Timer().due, 0);
}

// With no list (nullptr), the timer still marks the store, and a later page load shows the new
// state.
TEST_F(ReminderTest, TickMarksTheStoreWithoutThePage) {
    const qint64 id = addTask(at(16, 45), QStringLiteral("无页"));
    int shown = 0;
    PlanTimerController timer(PlanTimerController::Deps{*ds,
                                                        clock,
                                                        nullptr,
                                                        [&](const RecordsetPtr&, const std::function<void()>& closed) {
                                                            // The show hook only counts and closes at once,
                                                            // which is enough for the marking to follow.
                                                            ++shown;
                                                            closed();
                                                        },
                                                        {},
                                                        {},
                                                        {}});
    clock.set(at(16, 45, 30));
    timer.tmrPlan_Timer();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(taskState(id), QStringLiteral("已提醒"));
    plans->LoadReminderList();
    EXPECT_EQ(itemTexts(), QStringList{QStringLiteral("已提醒")});
}

// Inside the task list's load: the page left lets the list's rows go while the load still
// reads them, a newer load wins, and a clear there leaves no cleared task in the list.
TEST_F(ReminderTest, ActionsInsideTheLoadLeaveTheListAsTheLastOneDid) {
    // shown is the expected item count after the outer load, and stored is the expected row count
    // in the store.
    struct Case {
        const char* what;
        std::function<void()> act;
        int shown, stored;
    };
    // Each action runs at the first yield of a 400-row load. Releasing the list must leave it
    // empty even though the outer load was still reading. A nested load wins with all 400 items. A
    // confirmed clear deletes every row and leaves no item behind.
    const QList<Case> cases = {
        {"the page left", [this] { plans->ReleaseReminderList(); }, 0, 400},
        {"the page entered again", [this] { plans->LoadReminderList(); }, 400, 400},
        {"清除 confirmed", [this] { plans->xbClsPlan_Click(); }, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        db().exec(QStringLiteral("DELETE FROM tblSendPlan"));
        RecordsetPtr rs = ds->GetRs(QStringLiteral("TaskPlan"));
        for (int i = 0; i < 400; ++i) {
            rs->addNew();
            // Tasks one minute apart from 17:00 give the load enough rows to yield while it fills
            // the list.
            rs->setValue(u"PlanDate", at(17, 0).addSecs(60 * i));
            rs->setValue(u"Content", QStringLiteral("任务%1").arg(i));
        }
        ASSERT_TRUE(ds->DatSave(QStringLiteral("TaskPlan"), rs));
        int turns = 0;
        // The action runs only on the first turn, so the nested load's own yields do not start it
        // again.
        onYield = [&] {
            if (++turns == 1) c.act();
        };
        plans->LoadReminderList();
        // Cleared before the loop moves on, because the hook captures turns and c by reference and
        // both end with this iteration.
        onYield = nullptr;
        EXPECT_EQ(list.count(), c.shown);
        EXPECT_EQ(db().scalar(QStringLiteral("SELECT count(*) FROM tblSendPlan")).toInt(), c.stored);
        EXPECT_EQ(busy, 0);
        // None of these interleavings counts as a failure, so nothing is logged.
        EXPECT_TRUE(logged.isEmpty());
    }
}

}  // namespace
}  // namespace tavo
