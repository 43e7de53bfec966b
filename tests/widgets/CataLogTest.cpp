/*
 * Drives CataLog over a KeyedTree and directory Recordsets: loading card, phrase, layered and vote
 * trees, then adding, deleting, moving and renaming directories, checking both the tree and the
 * rows after each step. Directory codes grow by two digits a level, and each node's key is its
 * code followed by "K", with "K" alone for the root. The fixture hands CataLog its dependencies as
 * lambdas over its own fields, so a test sets the queued names, the cards per directory ID and the
 * vote types before the call that reads them. A ScriptedPrompter records every box shown and
 * supplies the answers.
 */
#include "client/common/ErrLog.h"
#include "client/widgets/CataLog.h"
#include "client/widgets/KeyedTree.h"
#include "platform/core/Prompter.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TempHome.h"
#include "tests/widgets/TreeTestSupport.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QDate>
#include <QDir>
#include <QScrollBar>

using namespace tavo;
using namespace tavo::test;

namespace {

class CataLogTest : public ::testing::Test {
protected:
    // Each CataLog built here holds lambdas that capture this, so the fixture must outlive it;
    // fields changed later are seen by the next call.
    CataLog makeCataLog() {
        CataLog::Deps deps{prompter};
        deps.askName = [this]() -> std::optional<QString> {
            // An exhausted queue yields nullopt, so a call that asks for more names than were
            // queued gets no name instead of a stale one.
            if (names.isEmpty()) return std::nullopt;
            return names.takeFirst();
        };
        // Builds a fresh recordset of the cards stored under that directory ID, empty when there
        // are none, and counts every read so tests can check how often CataLog asks.
        deps.cardsOf = [this](qint64 id) -> RecordsetPtr {
            ++cardReads;
            auto rs = std::make_shared<Recordset>(QList<FieldDef>{{QStringLiteral("ID"), FieldType::Integer},
                                                                  {QStringLiteral("Name"), FieldType::Text},
                                                                  {QStringLiteral("CellPhone"), FieldType::Text},
                                                                  {QStringLiteral("State"), FieldType::Integer}});
            for (const auto& c : cards.value(id)) rs->appendRow(c);
            return rs;
        };
        // Returns voteTypes as it stands at the call: nullopt makes LoadVote return 1, while an
        // empty list leaves the tree as it was.
        deps.voteTypes = [this] { return voteTypes; };
        return CataLog(deps);
    }

    ScriptedPrompter prompter;
    QStringList names;
    QHash<qint64, QList<QVariantList>> cards;
    // Starts as an empty list rather than nullopt, so tests that never set vote types see no types
    // instead of a failure.
    std::optional<QStringList> voteTypes = QStringList();
    int cardReads = 0;
    // LoadCL, LoadDL and LoadML rebuild this tree from scratch, as the second load in the first
    // test shows.
    KeyedTree tree;
};

// The code decides the place, whatever the row order: "0102" sits under "01" and "010201" under
// "0102", while "0401" has no "04" row and is left out. In the expected lines the third field is
// KeyedTree::icon, 2 with children and 3 without, and the fourth is tagNumber, the level.
TEST_F(CataLogTest, LoadPlacesRowsByCodeAndDropsOrphans) {
    CataLog cl = makeCataLog();
    Recordset rows = directoryRows(QStringLiteral("GpID"),
                                   {{"0102", "Y"}, {"03", "Z"}, {"01", "X"}, {"010201", "Y1"}, {"0401", "孤"}});
    cl.LoadCL(&tree, rows, QStringLiteral("GpID"), QStringLiteral("Name"));
    EXPECT_EQ(treeLines(tree),
              (QStringList{"名片目录 K 1 ", "  X 01K 2 1", "    Y 0102K 2 2", "      Y1 010201K 3 3", "  Z 03K 3 1"}));
    // Only the root opens on load; the directories below it stay closed.
    EXPECT_TRUE(tree.node("K")->isExpanded());
    EXPECT_FALSE(tree.node("01K")->isExpanded());
    // The rows come back in their own order, unsorted.
    EXPECT_TRUE(rows.sort().isEmpty());
    EXPECT_EQ(rowTexts(rows, "GpID").first(), "0102:Y");

    // The phrase loader differs only in the root's text; no rows: the root alone, closed.
    Recordset none = directoryRows(QStringLiteral("LBID"), {});
    // LoadDL builds the same shape with another root text; with no rows the root is left closed.
    cl.LoadDL(&tree, none, QStringLiteral("LBID"), QStringLiteral("Name"));
    EXPECT_EQ(treeLines(tree), QStringList{"日常用语 K 1 "});
    EXPECT_FALSE(tree.node("K")->isExpanded());
}

// Level is half the code length: twelve digits make level 6, one deeper than allowed, so F is left
// out, while the three-digit "011" still loads with tag 1. The second "01" is skipped and logged,
// so the first row's name stays.
TEST_F(CataLogTest, LoadSkipsTooDeepRowsAndARepeatedCodeWithALogLine) {
    TempHome home;
    CataLog cl = makeCataLog();
    Recordset rows = directoryRows(QStringLiteral("GpID"), {{"01", "A"},
                                                            {"01", "A again"},
                                                            {"0101", "B"},
                                                            {"010101", "C"},
                                                            {"01010101", "D"},
                                                            {"0101010101", "E"},
                                                            {"010101010101", "F"},
                                                            {"011", "three"}});
    cl.LoadCL(&tree, rows, QStringLiteral("GpID"), QStringLiteral("Name"));
    EXPECT_EQ(tree.nodeCount(), 7);  // root, A..E, "011"; not F (level 6), not the repeat
    EXPECT_EQ(tree.node("01K")->text(0), "A");
    ASSERT_NE(tree.node("011K"), nullptr);
    EXPECT_EQ(KeyedTree::tagNumber(tree.node("011K")), 1);
    EXPECT_EQ(tree.node("010101010101K"), nullptr);
    // The skipped repeat is reported in today's error log under the CataLog-LoadCL tag, together
    // with its code.
    const QString log = readText(ErrorLogPath(QDate::currentDate()));
    EXPECT_TRUE(log.contains("KWT-CataLog-LoadCL:")) << log.toStdString();
    EXPECT_TRUE(log.contains("01"));
}

TEST_F(CataLogTest, LoadMLPutsSubscribedCardsInNameOrderBeforeSubDirectories) {
    CataLog cl = makeCataLog();
    // Directory IDs here start at the fourth argument, so "01" is ID 10, "0101" ID 11 and "02" ID
    // 12, as the card keys below show.
    Recordset rows = directoryRows(QStringLiteral("GpID"), {{"01", "客户"}, {"0101", "北京"}, {"02", "空"}}, 10);
    // Only cards with State 0 are listed, and a card without a name shows its phone number. The
    // expected order is not code point order, where 谢 comes before 陈. Card keys are the card ID,
    // "K" and the directory code, and their tag is the phone number and "K".
    cards[10] = {{1, "谢敏", "13500000001", 0},
                 {2, "陈静", "13500000002", 0},
                 {3, "", "13500000003", 0},
                 {4, "何伟", "13500000004", 1},
                 {5, "安", "13500000005", 2}};
    cards[11] = {{6, "子目录的", "13500000006", 0}};
    cl.LoadML(&tree, rows, QStringLiteral("GpID"), QStringLiteral("Name"));
    EXPECT_EQ(treeLines(tree), (QStringList{"名片目录 K 1 ", "  客户 01K 2 1", "    13500000003 3K01 3 13500000003K",
                                            "    陈静 2K01 3 13500000002K", "    谢敏 1K01 3 13500000001K",
                                            "    北京 0101K 3 2", "  空 02K 3 1"}));
    EXPECT_EQ(cardReads, 2);  // one read per top-level directory, none for sub-directories
}

// A new code is one above the highest sibling, so with 01, 02 and 05 it is 06, leaving 03 and 04
// unused.
TEST_F(CataLogTest, AddTakesOneAboveTheHighestSiblingAndKeepsTheLimits) {
    CataLog cl = makeCataLog();
    Recordset rows = directoryRows(QStringLiteral("GpID"), {{"01", "A"}, {"02", "B"}, {"05", "E"}});
    cl.LoadCL(&tree, rows, QStringLiteral("GpID"), QStringLiteral("Name"));
    tree.setCurrentItem(tree.node("K"));
    names = {"  新  "};
    ASSERT_TRUE(cl.AddCL(&tree, rows));
    QTreeWidgetItem* made = tree.node("06K");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->text(0), "新");  // card directories are stored trimmed
    EXPECT_EQ(tree.currentItem(), made);
    EXPECT_EQ(KeyedTree::tagNumber(made), 1);
    EXPECT_EQ(KeyedTree::icon(tree.node("K")), 1);
    EXPECT_EQ(rowTexts(rows, "GpID").last(), "06:新");
    // The new row is left in the recordset marked as added.
    EXPECT_EQ(rows.rowState(), RowState::Added);

    // A sibling's name, compared trimmed; nothing added.
    tree.setCurrentItem(tree.node("K"));
    // Names are compared after trimming both sides, so " B " matches "B"; the refusal is shown
    // through the prompter and AddCL returns false.
    names = {" B "};
    EXPECT_FALSE(cl.AddCL(&tree, rows));
    EXPECT_EQ(prompter.texts().last(), "已存在同名目录");
    // The same name under another parent is fine.
    tree.setCurrentItem(tree.node("02K"));
    names = {" B "};
    ASSERT_TRUE(cl.AddCL(&tree, rows));
    EXPECT_EQ(rowTexts(rows, "GpID").last(), "0201:B");
    // A childless directory that gains its first child turns from icon 3 to icon 2.
    EXPECT_EQ(KeyedTree::icon(tree.node("02K")), 2);
}

TEST_F(CataLogTest, AddRefusesBelowLevelFiveAndAHundredthSibling) {
    CataLog cl = makeCataLog();
    Recordset rows = directoryRows(
        QStringLiteral("LBID"), {{"01", "1"}, {"0101", "2"}, {"010101", "3"}, {"01010101", "4"}, {"0101010101", "5"}});
    cl.LoadDL(&tree, rows, QStringLiteral("LBID"), QStringLiteral("Name"));
    // Ten digits is level 5, the deepest allowed, so AddDL refuses before asking for a name, in a
    // box with no icon.
    tree.setCurrentItem(tree.node("0101010101K"));
    names = {"六"};
    EXPECT_FALSE(cl.AddDL(&tree, rows));
    ASSERT_EQ(prompter.shown().size(), 1u);
    EXPECT_EQ(prompter.shown()[0].text, "当前目录已是最底层，不能在此下面增加目录");
    EXPECT_EQ(prompter.shown()[0].kind, "message");  // a plain box, no icon
    EXPECT_EQ(names.size(), 1) << "the name is not asked for";

    tree.setCurrentItem(tree.node("01010101K"));
    names = {"  五 "};
    ASSERT_TRUE(cl.AddDL(&tree, rows));
    // The code counts on from the existing child 0101010101 to 0101010102; phrase names keep their
    // spaces, unlike the trimmed card directory names.
    EXPECT_EQ(tree.node("0101010102K")->text(0), "  五 ");  // phrase directories keep the name as typed
    EXPECT_EQ(KeyedTree::icon(tree.node("01010101K")), 2);

    std::vector<std::pair<QString, QString>> many;
    // Codes 01 to 99 fill the root, every two-digit code above 00, so a hundredth is refused and
    // the recordset keeps its 99 rows.
    for (int i = 1; i <= 99; ++i) many.emplace_back(QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0')), "d");
    Recordset full = directoryRows(QStringLiteral("LBID"), many);
    cl.LoadDL(&tree, full, QStringLiteral("LBID"), QStringLiteral("Name"));
    tree.setCurrentItem(tree.node("K"));
    names = {"百"};
    EXPECT_FALSE(cl.AddDL(&tree, full));
    EXPECT_EQ(prompter.texts().last(), "当前目录下的子目录已达99个，不能再增加目录");
    EXPECT_EQ(full.recordCount(), 99);
}

// Deleting 01 moves each later sibling down one code and rewrites the prefix of every row beneath
// it, so 030101 becomes 020101; rows keep their IDs, and the deleted row's ID comes back in gone.
TEST_F(CataLogTest, DeleteRenumbersRowsAndKeysAlike) {
    CataLog cl = makeCataLog();
    Recordset rows = directoryRows(QStringLiteral("GpID"), {{"01", "春"},
                                                            {"02", "夏"},
                                                            {"0201", "夏一"},
                                                            {"03", "秋"},
                                                            {"0301", "秋一"},
                                                            {"030101", "秋一一"},
                                                            {"04", "冬"}});
    cl.LoadCL(&tree, rows, QStringLiteral("GpID"), QStringLiteral("Name"));
    tree.setCurrentItem(tree.node("01K"));
    // Ok answers the one question DelCL asks when its fourth argument is true.
    prompter.pushAnswer(MsgAnswer::Ok);
    CataLog::Deleted gone;
    ASSERT_TRUE(cl.DelCL(&tree, rows, QStringLiteral("GpID"), true, nullptr, &gone));
    EXPECT_EQ(prompter.texts(),
              QStringList{"您确定删除此目录：春\n\n目录中的名片不会删除，不在其他目录中的名片将移到“名片目录”下。"});
    EXPECT_TRUE(gone.rowFound);
    EXPECT_EQ(gone.id, 1);
    EXPECT_EQ(rowTexts(rows, "GpID"),
              (QStringList{"01:夏", "0101:夏一", "02:秋", "0201:秋一", "020101:秋一一", "03:冬"}));
    // IDs stay; every node's key is again its row's code + "K".
    Recordset all = rows.clone();
    QStringList ids;
    // Each remaining row must have a node keyed by its new code with the same name, which shows
    // the tree keys were renumbered along with the rows.
    for (all.moveFirst(); !all.eof(); all.moveNext()) {
        ids << all.text(u"ID");
        QTreeWidgetItem* n = tree.node(all.text(u"GpID") + "K");
        ASSERT_NE(n, nullptr) << all.text(u"GpID").toStdString();
        EXPECT_EQ(n->text(0), all.text(u"Name"));
    }
    EXPECT_EQ(ids, (QStringList{"2", "3", "4", "5", "6", "7"}));
    // Root plus six directories: no node is left under an old key.
    EXPECT_EQ(tree.nodeCount(), 7);

    prompter.clear();
    tree.setCurrentItem(tree.node("K"));
    // The root cannot be deleted: DelCL shows a critical box and returns false.
    EXPECT_FALSE(cl.DelCL(&tree, rows, QStringLiteral("GpID"), true));
    EXPECT_EQ(prompter.shown().at(0).text, "不能删除根目录");
    EXPECT_EQ(prompter.shown().at(0).kind, "critical");
}

// A stray Enter on a directory delete question keeps the directory: it opens on 取消.
TEST_F(CataLogTest, EnterOnADeleteQuestionKeepsTheDirectory) {
    // For both delete paths, pushEnter presses the default button, which must be the cancelling
    // one, so the question is shown once and neither the rows nor the tree change.
    CataLog cl = makeCataLog();
    const struct {
        const char* codeField;
        QString question;
        std::function<bool(Recordset&)> remove;
    } cases[] = {
        {"GpID", "您确定删除此目录：春\n\n目录中的名片不会删除，不在其他目录中的名片将移到“名片目录”下。",
         [&](Recordset& rows) { return cl.DelCL(&tree, rows, QStringLiteral("GpID"), true); }},
        {"LBID", "删除此目录：\n\n春",
         [&](Recordset& rows) { return cl.DelDL(&tree, rows, QStringLiteral("LBID"), true); }},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.codeField);
        Recordset rows = directoryRows(QString::fromLatin1(k.codeField), {{"01", "春"}});
        // codeField is a const char*, so it is compared through string_view, by content rather
        // than by pointer.
        if (k.codeField == std::string_view("GpID"))
            cl.LoadCL(&tree, rows, QStringLiteral("GpID"), QStringLiteral("Name"));
        else
            cl.LoadDL(&tree, rows, QStringLiteral("LBID"), QStringLiteral("Name"));
        tree.setCurrentItem(tree.node("01K"));
        prompter.clear();
        prompter.pushEnter();
        EXPECT_FALSE(k.remove(rows));
        EXPECT_EQ(prompter.texts(), QStringList{k.question});
        EXPECT_TRUE(rows.pendingRows().isEmpty());
        EXPECT_NE(tree.node("01K"), nullptr);
    }
}

// Descendants count by code prefix, not by tree nodes: 010101 has no 0101 row and gets no node,
// yet it still blocks deleting 01, and with the fourth argument false the refusal comes without
// any question.
TEST_F(CataLogTest, DeleteRefusesADirectoryWithRowsBelowItAndCancelChangesNothing) {
    CataLog cl = makeCataLog();
    // 0101010101 and below lie deeper than a tree shows; 0101010101010 still counts.
    Recordset rows = directoryRows(QStringLiteral("LBID"), {{"01", "甲"}, {"010101", "hidden"}, {"02", "乙"}});
    cl.LoadDL(&tree, rows, QStringLiteral("LBID"), QStringLiteral("Name"));
    ASSERT_EQ(tree.node("01K")->childCount(), 0);  // 010101 has no 0101 parent: not shown
    tree.setCurrentItem(tree.node("01K"));
    EXPECT_FALSE(cl.DelDL(&tree, rows, QStringLiteral("LBID"), false));
    EXPECT_EQ(prompter.texts().last(), "不能删除此目录(含有子目录)：\n\n甲");

    tree.setCurrentItem(tree.node("02K"));
    // Cancel to the question leaves both the row and the node in place.
    prompter.pushAnswer(MsgAnswer::Cancel);
    EXPECT_FALSE(cl.DelDL(&tree, rows, QStringLiteral("LBID"), true));
    EXPECT_EQ(prompter.texts().last(), "删除此目录：\n\n乙");
    EXPECT_TRUE(rows.pendingRows().isEmpty());
    EXPECT_NE(tree.node("02K"), nullptr);

    // The last sub-directory gone: its parent shows icon 3 again.
    Recordset two = directoryRows(QStringLiteral("LBID"), {{"01", "a"}, {"0101", "b"}});
    cl.LoadDL(&tree, two, QStringLiteral("LBID"), QStringLiteral("Name"));
    tree.setCurrentItem(tree.node("0101K"));
    // With the fourth argument false no question is asked and the delete goes ahead.
    ASSERT_TRUE(cl.DelDL(&tree, two, QStringLiteral("LBID"), false));
    EXPECT_EQ(KeyedTree::icon(tree.node("01K")), 3);
}

// Moving 02 up swaps the codes of the two subtrees, 02 with 01 and 0201 with 0101 and so on, while
// each row keeps its place in the recordset and its name.
TEST_F(CataLogTest, MoveSwapsTheSubtreesAndStoresNothing) {
    CataLog cl = makeCataLog();
    Recordset rows = directoryRows(QStringLiteral("GpID"),
                                   {{"01", "A"}, {"02", "B"}, {"0201", "B1"}, {"020101", "B11"}, {"03", "C"}});
    cl.LoadCL(&tree, rows, QStringLiteral("GpID"), QStringLiteral("Name"));
    tree.setCurrentItem(tree.node("02K"));
    cl.MoveCL(&tree, rows, CataLog::Direction::Up, QStringLiteral("GpID"));
    EXPECT_EQ(rowTexts(rows, "GpID"), (QStringList{"02:A", "01:B", "0101:B1", "010101:B11", "03:C"}));
    EXPECT_EQ(treeLines(tree), (QStringList{"名片目录 K 1 ", "  B 01K 2 1", "    B1 0101K 2 2", "      B11 010101K 3 3",
                                            "  A 02K 3 1", "  C 03K 3 1"}));
    // The selection follows the moved directory to its new key, and lastMovedKey reports that key.
    EXPECT_EQ(KeyedTree::key(tree.currentItem()), "01K");
    EXPECT_EQ(cl.lastMovedKey(), "01K");
    // Changed in memory only: the caller saves.
    EXPECT_EQ(rows.pendingRows().size(), 4);

    // First up, last down, root: nothing changes.
    const QStringList before = treeLines(tree);
    // Each of these moves has no neighbour in its direction or acts on the root, so the tree stays
    // as it was.
    cl.MoveCL(&tree, rows, CataLog::Direction::Up, QStringLiteral("GpID"));
    tree.setCurrentItem(tree.node("03K"));
    cl.MoveCL(&tree, rows, CataLog::Direction::Down, QStringLiteral("GpID"));
    tree.setCurrentItem(tree.node("K"));
    cl.MoveCL(&tree, rows, CataLog::Direction::Down, QStringLiteral("GpID"));
    EXPECT_EQ(treeLines(tree), before);

    // Reloading from the rows shows the same tree.
    cl.LoadCL(&tree, rows, QStringLiteral("GpID"), QStringLiteral("Name"));
    EXPECT_EQ(treeLines(tree), before);
}

// Moving X down swaps it with Y under P; the swap rewrites every row beneath each, including the
// thirteen-digit row that has no node, and afterwards no two rows share a code.
TEST_F(CataLogTest, MoveDownAtTheSecondLevelKeepsEveryKeyUnique) {
    CataLog cl = makeCataLog();
    Recordset rows = directoryRows(
        QStringLiteral("LBID"),
        {{"03", "P"}, {"0301", "X"}, {"030101", "X1"}, {"0302", "Y"}, {"030201", "Y1"}, {"0302010101010", "deep"}});
    cl.LoadDL(&tree, rows, QStringLiteral("LBID"), QStringLiteral("Name"));
    tree.setCurrentItem(tree.node("0301K"));
    cl.MoveCL(&tree, rows, CataLog::Direction::Down, QStringLiteral("LBID"));
    EXPECT_EQ(rowTexts(rows, "LBID"),
              (QStringList{"03:P", "0302:X", "030201:X1", "0301:Y", "030101:Y1", "0301010101010:deep"}));
    EXPECT_EQ(treeLines(tree), (QStringList{"日常用语 K 1 ", "  P 03K 2 1", "    Y 0301K 2 2", "      Y1 030101K 3 3",
                                            "    X 0302K 2 2", "      X1 030201K 3 3"}));
}

// LoadTvw puts each row under the last row one layer up; a layer that skips a level, or one beyond
// the limit given as the fifth argument, fails with 1 and a reason.
TEST_F(CataLogTest, LoadTvwPlacesRowsByLayer) {
    CataLog cl = makeCataLog();
    auto layered = [] {
        return Recordset({{QStringLiteral("Layer"), FieldType::Integer},
                          {QStringLiteral("Content"), FieldType::Text},
                          {QStringLiteral("KeyValue"), FieldType::Text},
                          {QStringLiteral("Image"), FieldType::Integer},
                          {QStringLiteral("SelectedImage"), FieldType::Integer},
                          {QStringLiteral("Expanded"), FieldType::Text}});
    };
    Recordset rows = layered();
    rows.appendRow({0, "P", "", 0, 0, ""});
    rows.appendRow({1, "p1", "k1", 3, 0, ""});
    rows.appendRow({0, "Q", "", 0, 0, "1"});
    rows.appendRow({1, "q1", "", 0, 0, ""});
    // 0 on success; each node's key and icon come straight from KeyValue and Image.
    EXPECT_EQ(cl.LoadTvw(&tree, rows, true, 5), 0);
    EXPECT_EQ(treeLines(tree), (QStringList{"P  0 ", "  p1 k1 3 ", "Q  0 ", "  q1  0 "}));
    EXPECT_TRUE(tree.topLevelItem(0)->isExpanded());
    EXPECT_TRUE(tree.topLevelItem(1)->isExpanded());

    Recordset empty = layered();
    // No rows returns 2; with the third argument false the tree is left alone, with true it is
    // cleared.
    EXPECT_EQ(cl.LoadTvw(&tree, empty, false, 5), 2);
    EXPECT_EQ(tree.nodeCount(), 4);  // left as it was
    EXPECT_EQ(cl.LoadTvw(&tree, empty, true, 5), 2);
    EXPECT_EQ(tree.nodeCount(), 0);

    Recordset bad = layered();
    bad.appendRow({0, "top", "", 0, 0, ""});
    bad.appendRow({2, "orphan", "", 0, 0, ""});
    QString why;
    EXPECT_EQ(cl.LoadTvw(&tree, bad, true, 5, &why), 1);
    EXPECT_FALSE(why.isEmpty());
    Recordset deep = layered();
    deep.appendRow({6, "too deep", "", 0, 0, ""});
    EXPECT_EQ(cl.LoadTvw(&tree, deep, true, 5, &why), 1);
}

// Groups follow the order of voteTypes, keyed 01K, 02K and 03K, each with its tips under it in ID
// order. Types are matched as plain text even with quotes: O'Neil gets its tip, while the type
// made of quotes and Or is not a listed type and shows nothing.
TEST_F(CataLogTest, LoadVoteGroupsTipsByTypeWithTypedCriteria) {
    CataLog cl = makeCataLog();
    Recordset tips({{QStringLiteral("ID"), FieldType::Integer},
                    {QStringLiteral("VtType"), FieldType::Text},
                    {QStringLiteral("Title"), FieldType::Text}});
    tips.appendRow({7, "进阶", "t7"});
    tips.appendRow({3, "入门", "t3"});
    tips.appendRow({5, "进阶", "t5"});
    tips.appendRow({1, "入门", "t1"});
    tips.appendRow({9, "O'Neil", "t9"});
    tips.appendRow({2, "' Or ''='", "t2"});

    voteTypes = QStringList{"入门", "进阶", "O'Neil"};
    EXPECT_EQ(cl.LoadVote(&tree, &tips, "ID", "Title"), 0);
    EXPECT_EQ(treeLines(tree), (QStringList{"入门 01K 2 ", "  t1 1K 3 ", "  t3 3K 3 ", "进阶 02K 2 ", "  t5 5K 3 ",
                                            "  t7 7K 3 ", "O'Neil 03K 2 ", "  t9 9K 3 "}));
    // The grouping leaves the recordset unsorted and unfiltered.
    EXPECT_TRUE(tips.sort().isEmpty());
    EXPECT_FALSE(tips.hasFilter());

    // Groups only without tips; no types: the tree stays as it was.
    EXPECT_EQ(cl.LoadVote(&tree, nullptr, "ID", "Title"), 0);
    // Without tips only the three group nodes are built.
    EXPECT_EQ(tree.nodeCount(), 3);
    voteTypes = QStringList();
    EXPECT_EQ(cl.LoadVote(&tree, &tips, "ID", "Title"), 0);
    EXPECT_EQ(tree.nodeCount(), 3);
    voteTypes = std::nullopt;
    // nullopt from voteTypes makes LoadVote fail with 1.
    EXPECT_EQ(cl.LoadVote(&tree, &tips, "ID", "Title"), 1);
}

// A vetoed edit is rejected and the node gets its old text back; an accepted one stays.
TEST_F(CataLogTest, EditVetoKeepsTheOldText) {
    Recordset rows = directoryRows(QStringLiteral("LBID"), {{"01", "old"}});
    CataLog cl = makeCataLog();
    cl.LoadDL(&tree, rows, QStringLiteral("LBID"), QStringLiteral("Name"));
    tree.setEditVeto([](QTreeWidgetItem*, const QString& text) { return text != "no"; });
    EXPECT_FALSE(tree.commitEdit(tree.node("01K"), "no"));
    EXPECT_EQ(tree.node("01K")->text(0), "old");
    EXPECT_TRUE(tree.commitEdit(tree.node("01K"), "yes"));
    EXPECT_EQ(tree.node("01K")->text(0), "yes");
}

}  // namespace

namespace {

// A fifth-level name in a tree only 120 pixels wide is not elided: its row is at least as wide as
// the text, so the tree scrolls sideways, and at the far right the row's end lies inside the
// viewport.
TEST_F(CataLogTest, ADeepNameThatDoesNotFitScrollsSideways) {
    Recordset rows = directoryRows(QStringLiteral("GpID"), {{"01", "一级"},
                                                            {"0101", "二级"},
                                                            {"010101", "三级"},
                                                            {"01010101", "四级"},
                                                            {"0101010101", "第五级的一个相当长的目录名"}});
    CataLog cl = makeCataLog();
    cl.LoadCL(&tree, rows, QStringLiteral("GpID"), QStringLiteral("Name"));
    tree.resize(120, 200);
    tree.show();
    tree.expandAll();
    // Lets the shown tree lay itself out and set its scroll range before anything is measured.
    QApplication::processEvents();
    QTreeWidgetItem* deep = tree.node("0101010101K");
    ASSERT_NE(deep, nullptr);
    const QRect shown = tree.visualItemRect(deep);
    EXPECT_GE(shown.width(), tree.fontMetrics().horizontalAdvance(deep->text(0)));
    EXPECT_GT(tree.horizontalScrollBar()->maximum(), 0);
    tree.horizontalScrollBar()->setValue(tree.horizontalScrollBar()->maximum());
    QApplication::processEvents();
    EXPECT_LE(tree.visualItemRect(deep).right(), tree.viewport()->width());
}

}  // namespace

namespace {

// RenameAndSave trims the typed name, refuses an empty one without saving, and otherwise saves
// once; when that save fails the row's name goes back to the old one.
TEST_F(CataLogTest, ARenameIsSavedAndAFailedSaveUndoesIt) {
    struct Case {
        const char* what;
        const char* typed;
        bool saves;
        bool stands;
        const char* stored;
    };
    const Case cases[] = {
        {"saved", " 新名 ", true, true, "新名"},
        {"the save fails: the row keeps its name", "新名", false, false, "old"},
        {"refused before any save", "", true, false, "old"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Recordset rows = directoryRows(QStringLiteral("GpID"), {{"01", "old"}});
        CataLog cl = makeCataLog();
        cl.LoadCL(&tree, rows, QStringLiteral("GpID"), QStringLiteral("Name"));
        int saves = 0;
        const bool stands = cl.RenameAndSave(rows, QStringLiteral("GpID"), tree.node("01K"), c.typed, [&](Recordset&) {
            ++saves;
            return c.saves;
        });
        EXPECT_EQ(stands, c.stands);
        EXPECT_EQ(saves, QString(c.typed).trimmed().isEmpty() ? 0 : 1);
        rows.moveFirst();
        EXPECT_EQ(rows.text(u"Name"), c.stored);
        // A successful rename leaves the row pending because the save here only counts; a failed
        // save or a refusal leaves nothing pending.
        EXPECT_EQ(rows.pendingRows().isEmpty(), !c.saves || !c.stands);
    }
}

}  // namespace
