/*
 * Drives the windows built on the phrase library: the add dialog frmAddD, the picker frmInsD, the
 * phrase page and the FrmRc library window. Each gets the fixture's prompter and, through
 * windowDeps, a factory for fresh data sets on the fixture's clock. Each is loaded over the seeded
 * store, then worked through its handlers, lists and keys. pressInModal queues a key for a modal
 * window that shows once the event loop runs, which is how the blocking SelDct is cancelled.
 */
#include "client/catalog/PhraseBrowser.h"
#include "client/catalog/PhrasePage.h"
#include "client/catalog/PhraseWindows.h"
#include "client/catalog/frmAddD.h"
#include "client/widgets/ListModelsView.h"
#include "tests/catalog/PhraseFixture.h"

#include <QApplication>
#include <QDir>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace tavo;
using namespace tavo::test;

namespace {

class PhraseWindowsTest : public PhraseFixture {
protected:
    PhraseWindowDeps windowDeps() {
        // Each window builds its own data set from this factory rather than using the fixture's
        // store.
        return PhraseWindowDeps{prompter, [this] { return std::make_shared<DataSets>(&clock); }};
    }
    // Presses a key in the modal window that the next event-loop turn shows.
    void pressInModal(Qt::Key key) {
        // A zero-delay single shot fires only once an event loop runs, here the modal one. If no
        // modal window is active then, the key is dropped.
        QTimer::singleShot(0, [key] {
            if (QWidget* w = QApplication::activeModalWidget()) QTest::keyClick(w, key);
        });
    }
};

TEST_F(PhraseWindowsTest, PhraseDialogRefusesBlanksAndConfirmsOnEnter) {
    frmAddD dialog(prompter);
    dialog.txtContent()->setPlainText("   ");
    // Blank text is refused with a message, and strContent stays empty.
    dialog.accept();
    EXPECT_EQ(prompter.texts(), QStringList{"短语不能为空或空格"});
    EXPECT_EQ(dialog.result(), QDialog::Rejected);  // still open
    EXPECT_TRUE(dialog.strContent.isEmpty());

    dialog.txtContent()->setPlainText("  明天 见  ");
    // Return in the text box confirms, storing the trimmed text with its inner space kept.
    QTest::keyClick(dialog.txtContent(), Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.strContent, "明天 见");

    // Never more than 200 characters, pasted or typed.
    frmAddD longer(prompter);
    longer.txtContent()->setPlainText(QString(250, QChar(u'字')));
    EXPECT_EQ(longer.txtContent()->toPlainText().size(), 200);
}

TEST_F(PhraseWindowsTest, PickerInsertsTheSelectedPhraseAndKeepsTheOldOneOnEscape) {
    seed({{"01", "问候"}}, {{"", "根短语"}, {"01", "你好"}});
    QString strDct = QStringLiteral("上次的");
    {
        frmInsD picker(windowDeps(), strDct);
        ASSERT_TRUE(picker.load());
        // OK with nothing selected asks the user to choose first and takes nothing.
        picker.xpOK_Click();
        EXPECT_EQ(prompter.texts().last(), "请先选择要插入的短语");
        EXPECT_FALSE(picker.chosen());
        // A current item that is not selected is not taken.
        ListModel* list = picker.browser()->model();
        ASSERT_EQ(list->count(), 1);
        list->selectionModel()->setCurrentIndex(list->index(0, 0), QItemSelectionModel::NoUpdate);
        picker.xpOK_Click();
        EXPECT_FALSE(picker.chosen());
        // A root phrase is taken as it stands.
        list->setSelected(0, true);
        picker.xpOK_Click();
        EXPECT_TRUE(picker.chosen());
        EXPECT_EQ(strDct, "根短语");
    }
    {
        frmInsD picker(windowDeps(), strDct);
        ASSERT_TRUE(picker.load());
        // -1 stands for a double-click off the items.
        picker.lvwDB_DblClick(-1);
        EXPECT_EQ(prompter.texts().last(), "请先选择要插入的短语");
        picker.lvwDB_DblClick(0);  // a double-click at the root takes the phrase too
        EXPECT_EQ(strDct, "根短语");
    }
    // Escape closes the picker that SelDct shows, so it returns false and strDct keeps its old
    // value.
    pressInModal(Qt::Key_Escape);
    strDct = QStringLiteral("上次的");
    EXPECT_FALSE(frmInsD::SelDct(windowDeps(), strDct, nullptr));
    EXPECT_EQ(strDct, "上次的");
}

TEST_F(PhraseWindowsTest, PhrasePageSendsTheLaterSelectedPhraseAndSavesAMove) {
    seed({{"01", "A"}, {"02", "B"}}, {{"", "r1"}, {"", "r2"}, {"", "r3"}});
    QStringList sent;
    PhrasePage::Deps deps{windowDeps()};
    // Collects each phrase the page sends.
    deps.sendPhrase = [&sent](const QString& phrase) { sent << phrase; };
    PhrasePage page(deps);
    ASSERT_TRUE(page.load());
    ListModel* list = page.browser()->model();
    ASSERT_EQ(list->count(), 3);

    page.mnuDSm();
    EXPECT_EQ(prompter.texts().last(), "请先选择要发送短信的短语");
    EXPECT_TRUE(sent.isEmpty());
    list->setSelected(0, true);
    list->setSelected(2, true);
    // Rows 0 and 2 are selected, and only one phrase is sent: r3, the later of the two.
    page.mnuDSm();
    EXPECT_EQ(sent, QStringList{"r3"});

    // Renaming the root is refused on the page.
    page.mnuEidtDL();
    EXPECT_EQ(prompter.texts().last(), "不能修改根目录名");

    page.browser()->tree()->setCurrentItem(page.browser()->tree()->node("02K"));
    // The move is saved at once: release empties the tree, and a reload lists B before A.
    page.mnuUpDL();
    page.release();
    EXPECT_EQ(page.browser()->tree()->nodeCount(), 0);
    ASSERT_TRUE(page.load());
    QTreeWidgetItem* root = page.browser()->tree()->topLevelItem(0);
    ASSERT_EQ(root->childCount(), 2);
    EXPECT_EQ(root->child(0)->text(0), "B");
    EXPECT_EQ(root->child(1)->text(0), "A");
}

TEST_F(PhraseWindowsTest, LibraryWindowWithAThreeLevelTree) {
    seed({{"01", "问候"}, {"0101", "节日"}, {"010101", "春节"}, {"02", "通知"}, {"03", "会议"}},
         {{"", "欢迎使用"}, {"010101", "新春快乐，万事如意！"}, {"010101", "恭贺新禧"}});
    FrmRc window(windowDeps());
    ASSERT_TRUE(window.load());
    window.browser()->tree()->expandAll();
    // Opens the three-level path down to 春节, whose two phrases fill the list.
    window.browser()->tree()->setCurrentItem(window.browser()->tree()->node("010101K"));
    EXPECT_EQ(window.browser()->model()->count(), 2);
    window.resize(640, 400);
    window.show();
    QApplication::processEvents();
    const QImage shot = window.grab().toImage();
    EXPECT_FALSE(shot.isNull());
    // The grab is saved to the working folder as phrase-library.png; the test checks only that it
    // is not null.
    shot.save(QDir::current().filePath(QStringLiteral("phrase-library.png")));

    // The buttons reach the library: adding at the root is refused with its message.
    window.browser()->tree()->setCurrentItem(window.browser()->tree()->node("K"));
    window.findChild<QPushButton*>("xbAddD")->click();
    EXPECT_EQ(prompter.texts().last(), "根目录下不能添加短语");
}

}  // namespace
