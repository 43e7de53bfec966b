// The compose page's widgets over a controller with stand-in collaborators: what typing,
// pasting and clicking do to the controls.
#include "client/common/Session.h"
#include "client/send/ComposeController.h"
#include "client/send/ComposePage.h"
#include "client/widgets/UniformGridView.h"
#include "platform/core/Clock.h"
#include "platform/core/Prompter.h"
#include "tests/support/FixedClock.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/SendFakes.h"
#include "tests/support/TempHome.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QImage>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimeEdit>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace tavo {
namespace {

// Fixture that builds a loaded controller over fake collaborators and a visible page over it. The
// fakes are declared before c and page, so they are destroyed after the controller and page that
// were built over them.
struct Page {
    test::TempHome home;
    ScriptedPrompter prompter;
    FixedClock clock{QDateTime(QDate(2026, 3, 10), QTime(14, 25))};
    test::ScriptedKeywordClient keyword;
    test::RecordingBatchLink batch;
    test::FakeCardDirectory cards;
    // The page is built over *c, so c must outlive page; the destructor and the declaration order
    // keep that.
    std::unique_ptr<ComposeController> c;
    std::unique_ptr<ComposePage> page;

    Page() {
        ResetSession();
        // Set after the reset and before Form_Load and the page are built, so both are created
        // with gOnline already true.
        gOnline = true;
        // The last two entries are a lambda that returns its QString unchanged and one that does
        // nothing, so anything the controller passes through them comes back as it was, with no
        // side effects.
        ComposeController::Deps deps{prompter, clock, keyword, batch, cards, [](const QString& t) { return t; }, [] {}};
        c = std::make_unique<ComposeController>(deps);
        // The recipients' yield callback is replaced by a lambda that does nothing, so every call
        // to it returns at once during the tests.
        c->recipients().setYield([] {});
        // Form_Load runs before the page exists, so the page starts from the loaded controller's
        // state.
        c->Form_Load();
        page = std::make_unique<ComposePage>(*c);
        // A fixed size and show() give the widgets real geometry and let focus and key events
        // reach them; the screenshot test's grab() relies on this.
        page->resize(760, 520);
        page->show();
    }
    // The page is dropped first while the controller still exists; the session is then reset so
    // the next test starts from the same globals.
    ~Page() {
        page.reset();
        ResetSession();
    }
};

TEST(ComposePageWidgets, NumberBoxTakesDigitsOnly) {
    Page f;
    // Non-digits are dropped as they are typed. The digits left are 1,3,8, six zeros from
    // "-000000" and 0,1 from ".01", giving 13800000001; this complete number moves into the list
    // and leaves the box empty.
    QTest::keyClicks(f.page->txtRev, QStringLiteral("1a3 8-000000.01"));
    EXPECT_EQ(f.c->recipients().model()->numbers(), QStringList{QStringLiteral("13800000001")});
    EXPECT_EQ(f.page->txtRev->text(), QString());
    EXPECT_EQ(f.page->lblTil15->text(),
              QStringLiteral("短信接收者：(1个)[温馨提示：导入号码时，可直接将号码文件拖到窗口内]"));

    // The context menu's paste goes through the same rule.
    QGuiApplication::clipboard()->setText(QStringLiteral("138abc"));
    // Pasting 138abc leaves the box empty and, as the count of 2 below shows, adds nothing to the
    // list.
    f.page->txtRev->paste();
    EXPECT_EQ(f.page->txtRev->text(), QString());
    QGuiApplication::clipboard()->setText(QStringLiteral("13800000002"));
    f.page->txtRev->paste();
    EXPECT_EQ(f.c->recipients().model()->count(), 2);

    // Enter takes a landline; Ctrl+V typed into the box pastes nothing into it.
    QTest::keyClicks(f.page->txtRev, QStringLiteral("01012345678"));
    // Digits starting with 0 stay in the box until Return; they then become the third item, which
    // gets the landline icon.
    QTest::keyClick(f.page->txtRev, Qt::Key_Return);
    EXPECT_EQ(f.c->recipients().model()->item(2).icon, kIconLandline);
    QGuiApplication::clipboard()->setText(QStringLiteral("13800000009"));
    QTest::keyClick(f.page->txtRev, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(f.page->txtRev->text(), QString());
    // Count 4 means the clipboard number was added to the list, while the box stays empty.
    EXPECT_EQ(f.c->recipients().model()->count(), 4) << "the page pasted the number into the list";
    EXPECT_TRUE(f.prompter.shown().empty());
}

TEST(ComposePageWidgets, CtrlVInTheTextPastesTextAndNumbers) {
    Page f;
    QGuiApplication::clipboard()->setText(QStringLiteral("13800000003\n13800000004"));
    f.page->txtTCt->setFocus();
    QTest::keyClick(f.page->txtTCt, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(f.c->recipients().model()->numbers(),
              (QStringList{QStringLiteral("13800000003"), QStringLiteral("13800000004")}));
    // The line break is dropped from the text, so the two 11-digit numbers join into 22
    // characters, the length the label reports.
    EXPECT_EQ(f.page->txtTCt->toPlainText(), QStringLiteral("1380000000313800000004"));
    EXPECT_EQ(f.c->text(), QStringLiteral("1380000000313800000004"));
    EXPECT_EQ(f.page->lblTil13->text(), QStringLiteral("(内容限长300；单条短消息允许总长度69字,当前正文长度22)"));
}

// Each target must add the clipboard number exactly once, whether Ctrl or V is released first, and
// also for Shift+Insert.
TEST(ComposePageWidgets, PasteKeysAddNumbersHoweverTheKeysAreLetGo) {
    using Keys = std::function<void(QWidget*)>;
    const struct {
        const char* name;
        Keys keys;
    } sequences[] = {
        {"Ctrl down, V down, Ctrl up, V up",
         [](QWidget* w) {
             QTest::keyPress(w, Qt::Key_Control);
             QTest::keyPress(w, Qt::Key_V, Qt::ControlModifier);
             QTest::keyRelease(w, Qt::Key_Control, Qt::ControlModifier);
             QTest::keyRelease(w, Qt::Key_V);
         }},
        {"Ctrl down, V down, V up, Ctrl up",
         [](QWidget* w) {
             QTest::keyPress(w, Qt::Key_Control);
             QTest::keyPress(w, Qt::Key_V, Qt::ControlModifier);
             QTest::keyRelease(w, Qt::Key_V, Qt::ControlModifier);
             QTest::keyRelease(w, Qt::Key_Control, Qt::ControlModifier);
         }},
        {"Shift+Insert", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Insert, Qt::ShiftModifier); }},
    };
    Page f;
    int number = 10;
    // The casts give the initializer list one element type, so it can hold both the number box and
    // the list.
    for (QWidget* target : {static_cast<QWidget*>(f.page->txtRev), static_cast<QWidget*>(f.page->lvwTRev)}) {
        for (const auto& seq : sequences) {
            SCOPED_TRACE(std::string(seq.name) + " in " + target->objectName().toStdString());
            // The counter starts at 10, so the six numbers are 13800000010 to 13800000015; each
            // can be told apart from the previous one.
            const QString n = QStringLiteral("138000000%1").arg(number++);
            // The trailing CR LF must not produce an empty or second item.
            QGuiApplication::clipboard()->setText(n + QStringLiteral("\r\n"));
            target->setFocus();
            const int before = f.c->recipients().model()->count();
            seq.keys(target);
            // ASSERT stops the loop at the first miscount, so later iterations do not report
            // failures that follow from it.
            ASSERT_EQ(f.c->recipients().model()->count(), before + 1) << "added once";
            EXPECT_EQ(f.c->recipients().model()->numbers().last(), n);
            EXPECT_EQ(f.page->txtRev->text(), QString()) << "nothing pasted into the number box itself";
        }
    }

    // The number box's context menu pastes numbers the same way.
    QGuiApplication::clipboard()->setText(QStringLiteral("13800000099,13800000098"));
    // The returned menu is owned here; its paste action is looked up by the object name
    // edit-paste.
    std::unique_ptr<QMenu> menu(f.page->numberBoxMenu());
    QAction* paste = nullptr;
    for (QAction* a : menu->actions())
        if (a->objectName() == QLatin1String("edit-paste")) paste = a;
    ASSERT_NE(paste, nullptr);
    const int before = f.c->recipients().model()->count();
    paste->trigger();
    // Two comma-separated numbers add two items.
    EXPECT_EQ(f.c->recipients().model()->count(), before + 2);
    EXPECT_EQ(f.page->txtRev->text(), QString());
    EXPECT_TRUE(f.prompter.shown().empty());
}

TEST(ComposePageWidgets, TypingAndPastingStopAtTheMaximum) {
    Page f;
    f.c->setMaxLength(10);
    f.page->txtTCt->setFocus();
    QTest::keyClicks(f.page->txtTCt, QStringLiteral("abcdefghijklmno"));
    EXPECT_EQ(f.c->text(), QStringLiteral("abcdefghij"));
    // Raising the limit to 14 leaves room for 4 more characters.
    f.c->setMaxLength(14);
    QTextCursor cur = f.page->txtTCt->textCursor();
    cur.setPosition(2);
    f.page->txtTCt->setTextCursor(cur);
    QGuiApplication::clipboard()->setText(QStringLiteral("12\r\n3456789"));
    // The clipboard loses its CR LF first, giving 123456789; only 1234 fits, and it goes in after
    // "ab". The cursor ends after the insert, at 2 + 4 = 6.
    f.page->txtTCt->paste();
    EXPECT_EQ(f.c->text(), QStringLiteral("ab1234cdefghij")) << "line breaks go first, then what does not fit";
    EXPECT_EQ(f.page->txtTCt->textCursor().position(), 6);
}

TEST(ComposePageWidgets, OptionsAndButtons) {
    Page f;
    EXPECT_FALSE(f.page->dtpSendT->isEnabled());
    // Checking chkTime enables the hour picker, checks chkServer and switches the format to whole
    // hours; unchecking restores HH:mm.
    f.page->chkTime->click();
    EXPECT_TRUE(f.page->dtpSendT->isEnabled());
    EXPECT_TRUE(f.page->chkServer->isChecked());
    EXPECT_EQ(f.page->dtpSendT->displayFormat(), QStringLiteral("HH:00"));
    f.page->chkTime->click();
    EXPECT_FALSE(f.page->dtpSend->isEnabled());
    EXPECT_EQ(f.page->dtpSendT->displayFormat(), QStringLiteral("HH:mm"));

    // Send: the button waits for the check, the success empties list and text.
    QTest::keyClicks(f.page->txtRev, QStringLiteral("13800000001"));
    f.page->txtTCt->setPlainText(QStringLiteral("hello"));
    f.page->xpTSend->click();
    // The button stays disabled until the keyword client's reply arrives.
    EXPECT_FALSE(f.page->xpTSend->isEnabled());
    f.keyword.reply(QStringLiteral("OK:0:70:67:100"));
    EXPECT_TRUE(f.page->xpTSend->isEnabled());
    // One recorded batch shows the send went out; text and list are then cleared.
    ASSERT_EQ(f.batch.batches.size(), 1);
    EXPECT_EQ(f.page->txtTCt->toPlainText(), QString());
    EXPECT_EQ(f.page->lvwTRev->model()->rowCount(), 0);

    // Delete acts on the selected items.
    for (const char* n : {"13800000001", "13800000002", "13800000003"}) QTest::keyClicks(f.page->txtRev, n);
    QItemSelectionModel* sel = f.page->lvwTRev->selectionModel();
    sel->select(f.page->lvwTRev->model()->index(0, 0), QItemSelectionModel::Select);
    sel->select(f.page->lvwTRev->model()->index(2, 0), QItemSelectionModel::Select);
    // The Ok answer is queued before the click, so it is there when the delete's prompt is shown.
    f.prompter.pushAnswer(MsgAnswer::Ok);
    f.page->xpTDelRe->click();
    EXPECT_EQ(f.c->recipients().model()->numbers(), QStringList{QStringLiteral("13800000002")});
    EXPECT_FALSE(f.page->lvwTRev->model()
                     ->data(f.page->lvwTRev->model()->index(0, 0), Qt::DecorationRole)
                     .value<QIcon>()
                     .isNull());
}

TEST(ComposePageWidgets, PictureWithALongTextAndManyRecipients) {
    Page f;
    gSignature = QStringLiteral("天地科技");
    QStringList numbers;
    // Each number is 139 followed by i*7919 padded to 8 digits; with i below 300 the product stays
    // under 100000000, so the modulo never changes it and all 300 are distinct. For example, i = 1
    // gives 13900007919.
    for (int i = 0; i < 300; ++i) numbers << QStringLiteral("139%1").arg(i * 7919 % 100000000, 8, 10, QLatin1Char('0'));
    f.cards.addCard(numbers[3], QStringLiteral("张小明"));
    // The 300 numbers arrive as one CR LF-separated paste; the typed number below brings the count
    // to 301.
    f.c->recipients().pasteClipboard(numbers.join(QStringLiteral("\r\n")));
    f.c->recipients().txtRev_Change(QStringLiteral("13512345678"));
    f.page->chkTIsb->click();
    f.page->txtTCt->setPlainText(
        QStringLiteral("尊敬的客户：您好！本公司将于本周六上午九点在市民广场举办年度客户答谢会，届时将有抽奖、"
                       "新品体验和专家讲座等活动，欢迎您携家人一同参加。凭本短信可在签到处领取精美礼品一份，"
                       "数量有限，先到先得。如需咨询请回复本短信或致电客服热线，我们将竭诚为您服务。"));
    f.page->chkTime->click();
    // Pending events are handled first, so the grab shows laid-out, painted widgets.
    QApplication::processEvents();
    const QImage shot = f.page->grab().toImage();
    ASSERT_FALSE(shot.isNull());
    EXPECT_EQ(f.c->recipients().model()->count(), 301);
    // The image is written only when the variable names a directory; otherwise the test only
    // checks that the grab worked.
    const QString dir = qEnvironmentVariable("TAVO_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        EXPECT_TRUE(shot.save(QDir(dir).filePath(QStringLiteral("compose-page.png"))));
    }
}

}  // namespace
}  // namespace tavo
