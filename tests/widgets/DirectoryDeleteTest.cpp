/*
 * Runs a directory delete from start to finish against a store fixture. The catalog removes the
 * current node from the tree and reports the deleted row's ID, then the store deletes that
 * directory in one step. SetUp seeds three directories, four cards and their links, and loads the
 * tree from the CataLog recordset. The tests read back codes, links and tree lines. The second
 * test checks that a store held by an open transaction makes the delete fail with nothing written.
 */
#include "client/widgets/CataLog.h"
#include "client/widgets/KeyedTree.h"
#include "platform/core/Prompter.h"
#include "tests/store/StoreFixture.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/widgets/TreeTestSupport.h"

using namespace tavo;
using namespace tavo::test;

namespace {

// Deleting a card directory: the tree's renumbering and the store's one transaction over the
// rows and every link of the directory.
class DirectoryDeleteTest : public StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        // Cleared first so that only the three rows inserted below exist and their codes 01 to 03
        // are known.
        ASSERT_TRUE(db().exec("DELETE FROM tblCdGroup"));
        for (const auto& [code, name] : {std::pair{"01", "销售"}, {"02", "技术"}, {"03", "财务"}})
            ASSERT_TRUE(db().exec(QStringLiteral("INSERT INTO tblCdGroup (GpID, Name) VALUES (?1, ?2)"),
                                  {QString::fromUtf8(code), QString::fromUtf8(name)}));
        for (const char* phone : {"13500000001", "13500000002", "13500000003", "13500000004"})
            ASSERT_TRUE(db().exec(QStringLiteral("INSERT INTO tblCdDat (Name, CellPhone) VALUES ('c', ?1)"),
                                  {QString::fromLatin1(phone)}));
        // Card 1 sits in two directories, card 2 only in 销售, card 3 at the root with GID 0 and
        // card 4 only in 技术, so deleting 销售 meets each case.
        link("销售", "13500000001");
        link("财务", "13500000001");
        link("销售", "13500000002");
        link(nullptr, "13500000003");
        link("技术", "13500000004");
        rows = ds->GetRs(QStringLiteral("CataLog"));
        catalog.LoadCL(&tree, *rows, QStringLiteral("GpID"), QStringLiteral("Name"));
    }
    // A null directory links the card to GID 0, the root.
    void link(const char* dir, const char* phone) {
        const qint64 gid =
            dir ? scalar(QStringLiteral("SELECT ID FROM tblCdGroup WHERE Name=?1"), {QString::fromUtf8(dir)})
                      .toLongLong()
                : 0;
        ASSERT_TRUE(db().exec(QStringLiteral("INSERT INTO tblCMIdx (GID, CellPhone) VALUES (?1, ?2)"),
                              {gid, QString::fromLatin1(phone)}));
    }
    // Root links have no group row, so COALESCE prints their GID and they read as "0:phone".
    QStringList links() {
        return column(
            QStringLiteral("SELECT COALESCE(g.Name, m.GID) || ':' || m.CellPhone FROM tblCMIdx m "
                           "LEFT JOIN tblCdGroup g ON g.ID = m.GID ORDER BY m.CellPhone, m.GID"));
    }

    ScriptedPrompter prompter;
    CataLog catalog{CataLog::Deps{prompter}};
    KeyedTree tree;
    RecordsetPtr rows;
};

TEST_F(DirectoryDeleteTest, LinksElsewhereGoAndTheRestMoveToTheRoot) {
    const qint64 sales = scalar("SELECT ID FROM tblCdGroup WHERE Name='销售'").toLongLong();
    tree.setCurrentItem(tree.node("01K"));
    CataLog::Deleted gone;
    // DelCL only removes the node and renumbers the tree; the store is untouched until
    // DeleteCardDirectory gets the ID it reported.
    ASSERT_TRUE(catalog.DelCL(&tree, *rows, QStringLiteral("GpID"), false, nullptr, &gone));
    ASSERT_EQ(gone.id, sales);
    ASSERT_TRUE(ds->DeleteCardDirectory(*rows, gone.id)) << ds->lastError().toStdString();
    // The remaining directories 02 and 03 are renumbered to 01 and 02.
    EXPECT_EQ(column("SELECT GpID || ':' || Name FROM tblCdGroup ORDER BY GpID"), (QStringList{"01:技术", "02:财务"}));
    // Card 1 loses its 销售 link but keeps 财务, card 2 moves to the root because 销售 was its only
    // directory, and cards 3 and 4 are unchanged.
    EXPECT_EQ(links(), (QStringList{"财务:13500000001", "0:13500000002", "0:13500000003", "技术:13500000004"}));
    EXPECT_EQ(count("tblCMIdx", QStringLiteral("GID=%1").arg(sales)), 0);
    EXPECT_EQ(count("tblCdDat"), 4);  // cards stay
    EXPECT_EQ(treeLines(tree), (QStringList{"名片目录 K 1 ", "  技术 01K 3 1", "  财务 02K 3 1"}));
}

TEST_F(DirectoryDeleteTest, AFailedDeleteWritesNothing) {
    tree.setCurrentItem(tree.node("01K"));
    CataLog::Deleted gone;
    ASSERT_TRUE(catalog.DelCL(&tree, *rows, QStringLiteral("GpID"), false, nullptr, &gone));
    const QStringList before = links();
    ASSERT_TRUE(db().exec("BEGIN"));  // a maintenance transaction holds the store
    EXPECT_FALSE(ds->DeleteCardDirectory(*rows, gone.id));
    ASSERT_TRUE(db().exec("COMMIT"));
    EXPECT_EQ(count("tblCdGroup"), 3);
    EXPECT_EQ(links(), before);
    EXPECT_FALSE(rows->pendingRows().isEmpty());  // the caller may still reload or retry
}

}  // namespace
