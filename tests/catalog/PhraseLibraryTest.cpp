/*
 * Checks PhraseLibrary against a seeded store: loading the tree and the root list, adding and
 * editing phrases, deleting phrases and directories behind confirmation questions, renaming
 * directories under length and clash rules, and adding and moving directories. Each test seeds
 * rows, opens a library, picks nodes and rows through the fixture and queues prompt answers. It
 * then compares the prompter's messages, the list and the stored rows. Failed writes are forced by
 * opening a transaction on the fixture's connection, after which the test checks that neither the
 * screen nor the store changed.
 */
#include "client/common/ErrLog.h"
#include "client/common/Session.h"
#include "tests/catalog/PhraseFixture.h"
#include "tests/support/TempHome.h"

#include <QDate>

using namespace tavo;
using namespace tavo::test;

namespace {

class PhraseLibraryTest : public PhraseFixture {};

TEST_F(PhraseLibraryTest, OpensOnTheRootWithThePhrasesOfNoDirectory) {
    seed({{"01", "问候"}, {"0101", "节日"}, {"02", "通知"}},
         {{"", "根一"}, {"01", "你好"}, {"0101", "新年好"}, {"", "根二"}});
    auto lib = open();
    // Four nodes: the root and the three seeded directories.
    EXPECT_EQ(tree.nodeCount(), 4);
    // The tree opens on the root, keyed K; a directory's key is its code followed by K, as in
    // 0101K below.
    EXPECT_EQ(KeyedTree::key(tree.currentItem()), "K");
    EXPECT_EQ(listTexts(), (QStringList{"根一", "根二"}));
    ASSERT_EQ(list.columnTotal(), 2);  // "序号" and the phrase
    // The last sub-item of each row holds its 1-based number, so the second root phrase shows 2.
    EXPECT_EQ(list.item(1).subItems.last().text, "2");
    select("0101K");
    EXPECT_EQ(listTexts(), QStringList{"新年好"});
    // Showing a directory leaves its phrases in the session's gViewRs, one record here.
    ASSERT_TRUE(gViewRs);
    EXPECT_EQ(gViewRs->recordCount(), 1);
}

TEST_F(PhraseLibraryTest, AddingAndEditingSaveTrimmedTextAtOnce) {
    seed({{"01", "问候"}}, {{"01", "旧"}});
    auto lib = open();
    // With the root current, adding is refused with a message.
    EXPECT_FALSE(lib->addPhrase());
    EXPECT_EQ(prompter.texts().last(), "根目录下不能添加短语");

    select("01K");
    // The surrounding spaces are trimmed before saving; the new row is appended, selected and
    // numbered 2.
    phraseAnswers = {"  早上好  "};
    ASSERT_TRUE(lib->addPhrase());
    EXPECT_EQ(storedPhrases(), (QStringList{"旧", "早上好"}));
    EXPECT_EQ(listTexts(), (QStringList{"旧", "早上好"}));
    EXPECT_EQ(list.selectedRows(), QList<int>{1});
    EXPECT_EQ(list.item(1).subItems.last().text, "2");

    selectRows({0}, 0);
    phraseAnswers = {"新的"};
    // Row 0 is selected and current, so the prompt opens on its stored text.
    ASSERT_TRUE(lib->editCurrent());
    EXPECT_EQ(asked.last(), "edit:旧");
    EXPECT_EQ(storedPhrases(), (QStringList{"新的", "早上好"}));
    EXPECT_EQ(list.item(0).text, "新的");

    // Root phrases cannot be changed; a double-click beside the items names that.
    select("K");
    // -1 stands for a double-click where no item lies.
    EXPECT_FALSE(lib->editAt(-1));
    EXPECT_EQ(prompter.texts().last(), "请先选择要修改的短语");
}

TEST_F(PhraseLibraryTest, AFailedSaveShowsWhatTheStoreHoldsAndLogsIt) {
    TempHome home;
    seed({{"01", "问候"}}, {{"01", "旧"}});
    auto lib = open();
    select("01K");
    selectRows({0}, 0);
    phraseAnswers = {"新"};
    ASSERT_TRUE(db().exec("BEGIN"));  // a maintenance transaction holds the store
    EXPECT_FALSE(lib->editCurrent());
    ASSERT_TRUE(db().exec("COMMIT"));
    // After the refused edit the list shows what the store holds, not the answer typed.
    EXPECT_EQ(listTexts(), QStringList{"旧"});
    EXPECT_EQ(storedPhrases(), QStringList{"旧"});
    // The failed edit writes a line tagged KWT-FrmRc-EditPhrase: into today's error log.
    EXPECT_TRUE(readText(ErrorLogPath(QDate::currentDate())).contains("KWT-FrmRc-EditPhrase:"));
}

TEST_F(PhraseLibraryTest, DeleteAsksByCountAndRenumbers) {
    seed({{"01", "d"}}, {{"01", "一"}, {"01", "二"}, {"01", "三"}, {"01", "四"}, {"01", "五"}});
    auto lib = open();
    select("01K");
    // With no row chosen, delete asks nothing and names what to do first.
    EXPECT_FALSE(lib->deletePhrases());
    EXPECT_EQ(prompter.texts().last(), "请先选择要删除的短语");
    // A current item alone is asked about by its text, and Cancel keeps it.
    selectRows({}, 2);
    prompter.pushAnswer(MsgAnswer::Cancel);
    EXPECT_FALSE(lib->deletePhrases());
    EXPECT_EQ(prompter.texts().last(), "您确定要删除此短语：\n\n三");
    EXPECT_EQ(storedPhrases().size(), 5);

    // Four of the five rows are selected, so the question counts them; Ok removes them and the one
    // left is renumbered 1.
    selectRows({0, 1, 2, 4}, 4);
    prompter.pushAnswer(MsgAnswer::Ok);
    ASSERT_TRUE(lib->deletePhrases());
    EXPECT_EQ(prompter.texts().last(), "您确定要删除选中的4个短语吗？");
    EXPECT_EQ(storedPhrases(), QStringList{"四"});
    EXPECT_EQ(list.count(), 1);
    EXPECT_EQ(list.item(0).subItems.last().text, "1");

    // One phrase: its text is quoted; Cancel keeps it.
    selectRows({0}, 0);
    prompter.pushAnswer(MsgAnswer::Cancel);
    EXPECT_FALSE(lib->deletePhrases());
    EXPECT_EQ(prompter.texts().last(), "您确定要删除此短语：\n\n四");
    EXPECT_EQ(storedPhrases(), QStringList{"四"});
}

// A stray Enter on a delete question keeps the phrases: each question opens on 取消.
TEST_F(PhraseLibraryTest, EnterOnADeleteQuestionKeepsThePhrases) {
    seed({{"01", "甲"}}, {{"01", "一"}, {"01", "二"}});
    auto lib = open();
    select("01K");
    // Each case sets a selection and queues an Enter in place of an answer, then expects exactly
    // one question and nothing deleted.
    const struct {
        QString question;
        QList<int> selected;
        std::function<bool()> command;
    } cases[] = {
        {"您确定要删除此短语：\n\n二", {1}, [&] { return lib->deletePhrases(); }},
        {"您确定要删除选中的2个短语吗？", {0, 1}, [&] { return lib->deletePhrases(); }},
        {"删除此目录：\n\n甲", {}, [&] { return lib->deleteDirectory(); }},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.question.toStdString());
        // With no rows selected, row 0 is made current; otherwise the last selected row is.
        selectRows(k.selected, k.selected.isEmpty() ? 0 : k.selected.last());
        // Clearing the prompter leaves texts() holding only this case's question.
        prompter.clear();
        prompter.pushEnter();
        EXPECT_FALSE(k.command());
        EXPECT_EQ(prompter.texts(), QStringList{k.question});
        EXPECT_EQ(storedPhrases(), (QStringList{"一", "二"}));
        EXPECT_EQ(count("tblDctLB"), 1);
    }
}

TEST_F(PhraseLibraryTest, DeletingADirectoryTakesExactlyItsPhrasesInOneTransaction) {
    seed({{"01", "甲"}, {"02", "乙"}, {"03", "丙"}},
         {{"", "根"}, {"01", "a1"}, {"02", "b1"}, {"02", "b2"}, {"03", "c1"}});
    auto lib = open();
    select("02K");
    // The store refuses: directory and phrases both stay, and the tree shows the store.
    ASSERT_TRUE(db().exec("BEGIN"));
    prompter.pushAnswer(MsgAnswer::Ok);
    // The open transaction makes the delete fail; the tree is rebuilt from the store, so 03K is
    // still there.
    EXPECT_FALSE(lib->deleteDirectory());
    ASSERT_TRUE(db().exec("COMMIT"));
    EXPECT_EQ(prompter.texts().last(), "删除目录失败");
    EXPECT_EQ(count("tblDctLB"), 3);
    EXPECT_EQ(storedPhrases(), (QStringList{"根", "a1", "b1", "b2", "c1"}));
    EXPECT_NE(tree.node("03K"), nullptr);

    select("02K");
    prompter.pushAnswer(MsgAnswer::Ok);
    ASSERT_TRUE(lib->deleteDirectory());
    EXPECT_EQ(prompter.texts().last(), "删除此目录：\n\n乙");
    EXPECT_EQ(storedPhrases(), (QStringList{"根", "a1", "c1"}));
    // After the delete the later sibling 03 is renumbered 02, so 丙 moves to key 02K and 03K is
    // gone; phrases of other directories stay.
    EXPECT_EQ(column("SELECT LBID || ':' || Name FROM tblDctLB ORDER BY LBID"), (QStringList{"01:甲", "02:丙"}));
    EXPECT_EQ(tree.node("02K")->text(0), "丙");
    EXPECT_EQ(tree.node("03K"), nullptr);
}

TEST_F(PhraseLibraryTest, RenameRulesAndNamesWithApostrophes) {
    seed({{"01", "甲"}, {"0101", "乙"}, {"02", "O'Neil"}}, {});
    auto lib = open();
    struct Case {
        const char* key;
        QString text;
        // taken is whether renameDirectory accepts the name, and kind is the prompter's message
        // kind.
        bool taken;
        const char* message;  // nullptr: none
        const char* kind;
    };
    // 21 and 25 characters are both over the 20 limit, while exactly 20 passes. O'Neil already
    // names the sibling 02, so renaming 01 to it clashes. The renamed 0101 gets a quote-laden name
    // that must be stored as typed.
    const Case cases[] = {
        {"01K", "   ", false, "目录名不能为空", "warning"},
        {"01K", QString(21, QChar(u'名')), false, "目录名不能超过20位", "message"},
        {"01K", QString(25, QChar(u'名')), false, "目录名不能超过20位", "message"},
        {"01K", "O'Neil", false, "目录名已存在，请重新输入", "information"},
        {"01K", "乙", true, nullptr, nullptr},  // the same name one level down is no clash
        {"0101K", "' Or ''='", true, nullptr, nullptr},
        {"01K", QString(20, QChar(u'名')), true, nullptr, nullptr},
        {"K", "我的短语", true, nullptr, nullptr},  // the root: on the screen only
    };
    for (const Case& c : cases) {
        prompter.clear();
        EXPECT_EQ(lib->renameDirectory(tree.node(c.key), c.text), c.taken) << c.text.toStdString();
        if (c.message) {
            ASSERT_EQ(prompter.shown().size(), 1u) << c.text.toStdString();
            EXPECT_EQ(prompter.shown()[0].text, c.message);
            EXPECT_EQ(prompter.shown()[0].kind, c.kind);
        } else {
            EXPECT_TRUE(prompter.shown().empty()) << c.text.toStdString();
        }
    }
    // Only the accepted renames of 01 and 0101 reached the store, listed by code: 01, 0101, 02.
    EXPECT_EQ(column("SELECT Name FROM tblDctLB ORDER BY LBID"),
              (QStringList{QString(20, QChar(u'名')), "' Or ''='", "O'Neil"}));
}

TEST_F(PhraseLibraryTest, AddedAndMovedDirectoriesAreSavedAtOnce) {
    seed({{"01", "A"}, {"02", "B"}, {"0201", "B1"}}, {{"02", "b"}});
    auto lib = open();
    nameAnswers = {"C"};
    ASSERT_TRUE(lib->addDirectory());
    // The new directory takes the next top-level code, 03, becomes current and shows no phrases.
    EXPECT_EQ(column("SELECT LBID FROM tblDctLB WHERE Name='C'"), QStringList{"03"});
    EXPECT_EQ(KeyedTree::key(tree.currentItem()), "03K");
    EXPECT_EQ(list.count(), 0);

    select("02K");
    // Moving 02 up swaps its code with 01, and its child 0201 follows as 0101.
    ASSERT_TRUE(lib->moveDirectory(CataLog::Direction::Up));
    EXPECT_EQ(column("SELECT LBID || ':' || Name FROM tblDctLB ORDER BY LBID"),
              (QStringList{"01:B", "0101:B1", "02:A", "03:C"}));
    // A second library reloads from the store, so the order seen comes from the saved codes.
    auto again = open();
    EXPECT_EQ(tree.topLevelItem(0)->child(0)->text(0), "B");
    select("01K");
    EXPECT_EQ(listTexts(), QStringList{"b"});  // phrases follow the directory's ID, not its code
}

}  // namespace
