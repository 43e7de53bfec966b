#include "client/widgets/RecipientTree.h"
#include "platform/core/Prompter.h"
#include "tests/store/StoreFixture.h"
#include "tests/support/ScriptedPrompter.h"

using namespace tavo;
using namespace tavo::test;

namespace {

class RecipientTreeTest : public StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        ASSERT_TRUE(db().exec("DELETE FROM tblCdGroup"));
        ASSERT_TRUE(
            db().exec("INSERT INTO tblCdGroup (ID, GpID, Name) VALUES (1, '01', '客户'), (2, '0101', '北京'), "
                      "(3, '02', '同事')"));
        ASSERT_TRUE(
            db().exec("INSERT INTO tblCdDat (Name, CellPhone, State) VALUES ('周', '13500000001', 0), "
                      "('', '13500000002', 0), ('吴', '13500000003', 2), ('郑', '13500000004', 0)"));
        ASSERT_TRUE(
            db().exec("INSERT INTO tblCMIdx (GID, CellPhone) VALUES (1, '13500000001'), (1, '13500000002'), "
                      "(1, '13500000003'), (3, '13500000001'), (2, '13500000004')"));
    }

    RecipientTree::Deps deps() {
        RecipientTree::Deps d{prompter, [this] { return std::make_shared<DataSets>(&clock); }};
        d.barredNumbers = [this] { return barred; };
        d.listed = [this](const QString& key) { return listedKeys.contains(key); };
        d.add = [this](const RecipientTree::Entries& e) {
            for (const auto& [key, text] : e) listedKeys << key;
            added << e;
        };
        return d;
    }

    ScriptedPrompter prompter;
    QSet<QString> barred;
    QStringList listedKeys;
    QList<RecipientTree::Entries> added;
};

TEST_F(RecipientTreeTest, TicksPassToDirectChildrenAndAddTakesTickedSubscribedCards) {
    RecipientTree tree(deps());
    tree.LoadRecipientTree();
    ASSERT_NE(tree.node("01K"), nullptr);
    // 客户: its subscribed cards (unnamed one shown by its number) before 北京; 吴 is absent.
    QTreeWidgetItem* customers = tree.node("01K");
    ASSERT_EQ(customers->childCount(), 3);
    EXPECT_EQ(customers->child(0)->text(0), "13500000002");
    EXPECT_EQ(customers->child(1)->text(0), "周");
    EXPECT_EQ(customers->child(2)->text(0), "北京");

    tree.node("K")->setCheckState(0, Qt::Checked);  // the root: only the top-level directories follow
    EXPECT_EQ(customers->checkState(0), Qt::Checked);
    EXPECT_EQ(customers->child(0)->checkState(0), Qt::Unchecked);
    customers->setCheckState(0, Qt::Unchecked);
    customers->setCheckState(0, Qt::Checked);  // ticked by the user: now its cards follow
    EXPECT_EQ(customers->child(1)->checkState(0), Qt::Checked);
    tree.node("02K")->setCheckState(0, Qt::Unchecked);
    tree.node("02K")->setCheckState(0, Qt::Checked);

    // The same number under 同事 is taken once; what the list holds already is left alone.
    listedKeys = {"13500000009K"};
    tree.xpTAddmp_Click();
    ASSERT_EQ(added.size(), 1);
    EXPECT_EQ(added[0], (RecipientTree::Entries{{"13500000002K", "13500000002"}, {"13500000001K", "周"}}));

    // 周 stopped being subscribed after the tree was loaded.
    barred = {"13500000001"};
    added.clear();
    listedKeys.clear();
    tree.xpTAddmp_Click();
    EXPECT_EQ(added[0], (RecipientTree::Entries{{"13500000002K", "13500000002"}}));

    // A double-click adds the selected card; a directory is passed over.
    added.clear();
    listedKeys.clear();
    tree.setCurrentItem(customers->child(0));
    tree.DblClick();
    tree.setCurrentItem(customers);
    tree.DblClick();
    EXPECT_EQ(added, (QList<RecipientTree::Entries>{{{"13500000002K", "13500000002"}}}));

    tree.ReleaseRecipientTree();
    EXPECT_FALSE(tree.isLoaded());
}

}  // namespace
