/*
 * Tests the custom-columns window and its controller against a store fixture. The window loads the
 * system and custom column definitions into a grid. The tests cover the rules for starting and
 * committing an edit, and how OK writes every change to tblColDef and tblCdDat at once while
 * closing without OK writes nothing. They also cover how new fields get numbers above any used
 * before, and how the card page and the window's own editors follow the saved result. The fixture
 * seeds custom columns straight into the database and opens controllers on a scripted prompter
 * that records each message. Results are read back with SQL.
 */
#include "client/addressbook/CardPage.h"
#include "client/addressbook/CardPageController.h"
#include "client/addressbook/CustomColumnsController.h"
#include "client/addressbook/frmCst.h"
#include "client/widgets/KeyedTree.h"
#include "tests/store/StoreFixture.h"
#include "tests/support/ScriptedPrompter.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

using namespace tavo;
using namespace tavo::test;

namespace {

using Col = CustomColumnsController;

// Each controller a test opens shares the fixture's store and prompter. Prompter texts pile up
// across calls until clear(), so tests clear it before the step whose messages they compare.
class CustomColumnsTest : public StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        // Made anew for each test, after the base set-up, on the fixture's clock.
        store = std::make_shared<DataSets>(&clock);
    }
    // A custom column as an earlier save would have left it.
    void customColumn(const QString& field, const QString& name) {
        // Both steps are needed for a column to look saved: a definition row (type 1, width 1200,
        // not hidden) and a text column of the same name in the card table.
        ASSERT_TRUE(db().exec(QStringLiteral("INSERT INTO tblColDef (fldName, fldType, vwName, isHide, vwWidth, "
                                             "vwIco, tblName) VALUES (?1, 1, ?2, 0, 1200, 0, 'tblCdDat')"),
                              {field, name}));
        // The field name is put into the SQL text rather than bound, so callers pass plain
        // identifiers such as fld1.
        ASSERT_TRUE(db().exec(QStringLiteral("ALTER TABLE tblCdDat ADD COLUMN %1 TEXT(255)").arg(field)));
    }
    std::unique_ptr<CustomColumnsController> open() {
        // Every call builds a fresh controller and loads the settings. A failed load is reported
        // with EXPECT, so the controller is still returned.
        auto c = std::make_unique<CustomColumnsController>(CustomColumnsController::Deps{prompter, store});
        EXPECT_TRUE(c->LoadColumnSettings());
        return c;
    }
    // Linear search on the original-name column. It returns -1 when no row matches, and callers
    // pass that on unchecked.
    int rowOf(CustomColumnsController& c, const QString& original) {
        for (int r = 0; r < c.rowCount(); ++r)
            if (c.cellText(r, Col::ColOriginalName) == original) return r;
        return -1;
    }
    // The name goes through setData, so it meets the same commit rules as a typed name. The
    // returned row is the new one.
    int addNamed(CustomColumnsController& c, const QString& name) {
        const int r = c.addColumn();
        EXPECT_TRUE(c.setData(c.index(r, Col::ColName), name));
        return r;
    }
    // Gives an empty string when no definition carries that display name, which is how tests prove
    // a column was deleted or never written.
    QString fieldOf(const QString& name) {
        return scalar(QStringLiteral("SELECT fldName FROM tblColDef WHERE tblName='tblCdDat' AND vwName=?1"), {name})
            .toString();
    }
    QStringList cardFields() { return column(QStringLiteral("SELECT name FROM pragma_table_info('tblCdDat')")); }
    // Every definition of the card table, one text per row.
    QStringList definitions() {
        return column(
            QStringLiteral("SELECT ID || '|' || fldName || '|' || fldType || '|' || vwName || '|' || isHide || '|' || "
                           "vwWidth FROM tblColDef WHERE tblName='tblCdDat' ORDER BY ID"));
    }

    std::shared_ptr<DataSets> store;
    ScriptedPrompter prompter;
};

// A new row gets the temporary id A0, then A1, counting up in the order rows are added. It starts
// with an empty name, not hidden, at the default width of 1200.
TEST_F(CustomColumnsTest, GridShowsTheDefinitionsNameFirstAndNumberSecond) {
    customColumn(QStringLiteral("fld1"), QStringLiteral("部门"));
    auto c = open();
    ASSERT_EQ(c->rowCount(), 12);  // 11 editable system columns and the custom one
    EXPECT_EQ(c->cellText(0, Col::ColOriginalName), "姓名");
    EXPECT_EQ(c->cellText(1, Col::ColOriginalName), "手机号码");
    EXPECT_EQ(c->cellText(0, Col::ColType), "系统默认");
    const int r = rowOf(*c, QStringLiteral("部门"));
    EXPECT_EQ(c->cellText(r, Col::ColType), "自定义");
    EXPECT_EQ(c->cellText(r, Col::ColName), "部门");
    EXPECT_EQ(c->cellText(r, Col::ColWidth), "1200");
    // 称呼 loads as hidden, which EditRules later unticks.
    EXPECT_EQ(c->cellText(rowOf(*c, QStringLiteral("称呼")), Col::ColHide), "1");

    const int added = c->addColumn();
    EXPECT_EQ(c->cellText(added, Col::ColType), "自定义");
    EXPECT_EQ(c->cellText(added, Col::ColId), "A0");
    EXPECT_EQ(c->cellText(added, Col::ColName), "");
    EXPECT_EQ(c->cellText(added, Col::ColHide), "0");
    EXPECT_EQ(c->cellText(added, Col::ColWidth), "1200");
    EXPECT_EQ(c->cellText(c->addColumn(), Col::ColId), "A1");
}

// Table-driven checks. beforeEdit says whether an edit may start and the editor's maximum length,
// with 4 for every width. validateEdit and setData apply the same commit rules. Each refusal's
// message is compared exactly.
TEST_F(CustomColumnsTest, EditRules) {
    customColumn(QStringLiteral("fld1"), QStringLiteral("部门"));
    auto c = open();
    const int custom = rowOf(*c, QStringLiteral("部门"));
    const int sex = rowOf(*c, QStringLiteral("性别"));
    struct Start {
        int row, column;
        bool allowed;
        int maxLength;
        const char* message;  // "" none
    };
    // Rows 0 and 1 are the name and phone rows. Neither may be hidden, while another system row
    // such as 性别 may. No system row's display name can be edited.
    const Start starts[] = {
        {0, Col::ColName, false, 0, "系统默认列的显示名称不能修改"},
        {sex, Col::ColName, false, 0, "系统默认列的显示名称不能修改"},
        {custom, Col::ColName, true, 0, ""},
        {0, Col::ColHide, false, 0, "姓名列不能设置为隐藏"},
        {1, Col::ColHide, false, 0, "手记号码列不能设置为隐藏"},
        {sex, Col::ColHide, true, 0, ""},
        {0, Col::ColWidth, true, 4, ""},
        {custom, Col::ColWidth, true, 4, ""},
    };
    for (const Start& s : starts) {
        // Cleared per case so only that case's message is compared.
        prompter.clear();
        const Col::EditStart got = c->beforeEdit(s.row, s.column);
        EXPECT_EQ(got.allowed, s.allowed) << s.row << "/" << s.column;
        EXPECT_EQ(got.maxLength, s.maxLength) << s.row << "/" << s.column;
        EXPECT_EQ(prompter.texts(), *s.message ? QStringList{QString::fromUtf8(s.message)} : QStringList{})
            << s.row << "/" << s.column;
    }

    struct Commit {
        int column;
        QString text;
        bool accepted;
        const char* message;
    };
    // Name lengths up to 20 are accepted and 21 is refused, so the limit is inclusive. Commas and
    // quotes pass. Widths must be plain non-negative digits: "9x", "12a", empty and "-1" are
    // refused without a message, and "800" passes.
    const Commit commits[] = {
        {Col::ColName, QString(), false, "列的显示名称不能为空"},
        {Col::ColName, QString(20, QChar(u'名')), true, ""},
        {Col::ColName, QString(21, QChar(u'名')), false, "列显示名称的长度不能超过20位"},
        {Col::ColName, QStringLiteral("a,b'c"), true, ""},
        {Col::ColWidth, QStringLiteral("9x"), false, ""},
        {Col::ColWidth, QStringLiteral("12a"), false, ""},
        {Col::ColWidth, QString(), false, ""},
        {Col::ColWidth, QStringLiteral("-1"), false, ""},
        {Col::ColWidth, QStringLiteral("800"), true, ""},
    };
    for (const Commit& k : commits) {
        prompter.clear();
        EXPECT_EQ(c->validateEdit(custom, k.column, k.text), k.accepted) << k.text.toStdString();
        EXPECT_EQ(prompter.texts(), *k.message ? QStringList{QString::fromUtf8(k.message)} : QStringList{})
            << k.text.toStdString();
        // The model never stores a text the rules refuse.
        const QString before = c->cellText(custom, k.column);
        // A refused text leaves the cell as it was, checked against the text read just before.
        EXPECT_EQ(c->setData(c->index(custom, k.column), k.text), k.accepted);
        EXPECT_EQ(c->cellText(custom, k.column), k.accepted ? k.text : before);
    }

    // Ticking the name row's box through the model is refused; unticking is always allowed.
    prompter.clear();
    // Ticking row 0's hide box through the check-state role is refused with the same message as
    // starting that edit.
    EXPECT_FALSE(c->setData(c->index(0, Col::ColHide), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(prompter.texts(), QStringList{"姓名列不能设置为隐藏"});
    const int title = rowOf(*c, QStringLiteral("称呼"));
    EXPECT_TRUE(c->setData(c->index(title, Col::ColHide), Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_EQ(c->cellText(title, Col::ColHide), "0");
}

// The store numbers new columns above every number given before; the window only lists them.
TEST_F(CustomColumnsTest, OneNewColumnAfterTheListedOnes) {
    // fld3 and fld9 leave gaps. The new field takes fld10, one above the highest, rather than
    // filling 1, 2 or 4 to 8.
    customColumn(QStringLiteral("fld3"), QStringLiteral("甲"));
    customColumn(QStringLiteral("fld9"), QStringLiteral("乙"));
    auto c = open();
    addNamed(*c, QStringLiteral("部门"));
    ASSERT_TRUE(c->confirm(-1));
    EXPECT_TRUE(c->saved());
    EXPECT_EQ(fieldOf(QStringLiteral("部门")), "fld10");
    EXPECT_TRUE(cardFields().contains("fld10"));
    // The saved definition keeps the grid's defaults for a new row: width 1200, shown, type 1.
    EXPECT_EQ(scalar(QStringLiteral("SELECT vwWidth || '|' || isHide || '|' || fldType FROM tblColDef WHERE "
                                    "fldName='fld10'"))
                  .toString(),
              "1200|0|1");
}

// Two new rows are numbered fld10 and fld11 in row order, and a width and tick set before OK are
// saved with them. After fld11 is deleted, the next new column gets fld12, so a deleted number is
// not reused.
TEST_F(CustomColumnsTest, SeveralNewColumnsAndADeletedNumberNeverComingBack) {
    customColumn(QStringLiteral("fld3"), QStringLiteral("甲"));
    customColumn(QStringLiteral("fld9"), QStringLiteral("乙"));
    {
        auto c = open();
        addNamed(*c, QStringLiteral("丙"));
        const int d = addNamed(*c, QStringLiteral("丁"));
        c->setData(c->index(d, Col::ColWidth), QStringLiteral("700"));
        c->setData(c->index(d, Col::ColHide), Qt::Checked, Qt::CheckStateRole);
        ASSERT_TRUE(c->confirm(d));
    }
    EXPECT_EQ(fieldOf(QStringLiteral("丙")), "fld10");
    EXPECT_EQ(fieldOf(QStringLiteral("丁")), "fld11");
    EXPECT_EQ(scalar(QStringLiteral("SELECT vwWidth || '|' || isHide FROM tblColDef WHERE fldName='fld11'")).toString(),
              "700|1");
    {
        auto c = open();
        c->deleteColumn(rowOf(*c, QStringLiteral("丁")));
        EXPECT_TRUE(prompter.texts().isEmpty());  // no question
        ASSERT_TRUE(c->confirm(-1));
    }
    // Deleting removes both the card-table column and its definition.
    EXPECT_FALSE(cardFields().contains("fld11"));
    EXPECT_EQ(fieldOf(QStringLiteral("丁")), "");
    {
        auto c = open();
        addNamed(*c, QStringLiteral("戊"));
        ASSERT_TRUE(c->confirm(-1));
    }
    EXPECT_EQ(fieldOf(QStringLiteral("戊")), "fld12");
}

// The same edits run twice. Once without OK, where the definitions must stay as loaded. Once with
// OK, where the renamed column keeps its field fld1, system rows City and Note take the tick and
// width, 爱好 leaves both tables, and the temporary row is never written.
TEST_F(CustomColumnsTest, OkSavesEveryChangeAtOnceAndCancelNothing) {
    customColumn(QStringLiteral("fld1"), QStringLiteral("部门"));
    customColumn(QStringLiteral("fld2"), QStringLiteral("爱好"));
    const QStringList before = definitions();
    auto edit = [&](CustomColumnsController& c) {
        const int dept = rowOf(c, QStringLiteral("部门"));
        c.setData(c.index(dept, Col::ColName), QStringLiteral("科室"));
        c.setData(c.index(rowOf(c, QStringLiteral("城市")), Col::ColHide), Qt::Checked, Qt::CheckStateRole);
        c.setData(c.index(rowOf(c, QStringLiteral("备注")), Col::ColWidth), QStringLiteral("2500"));
        c.deleteColumn(rowOf(c, QStringLiteral("爱好")));
        // Added and deleted again before OK: no trace.
        c.deleteColumn(addNamed(c, QStringLiteral("临时")));
    };
    {
        auto c = open();
        edit(*c);
        EXPECT_FALSE(c->saved());  // the window closes without OK
    }
    EXPECT_EQ(definitions(), before);
    {
        auto c = open();
        edit(*c);
        ASSERT_TRUE(c->confirm(-1));
    }
    EXPECT_EQ(fieldOf(QStringLiteral("科室")), "fld1");
    EXPECT_EQ(scalar(QStringLiteral("SELECT isHide FROM tblColDef WHERE fldName='City'")).toInt(), 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT vwWidth FROM tblColDef WHERE fldName='Note'")).toInt(), 2500);
    EXPECT_EQ(fieldOf(QStringLiteral("爱好")), "");
    EXPECT_FALSE(cardFields().contains("fld2"));
    EXPECT_EQ(fieldOf(QStringLiteral("临时")), "");
    // One definition was deleted and the temporary one never saved, so the count drops by exactly
    // one.
    EXPECT_EQ(definitions().size(), before.size() - 1);
}

// No custom columns are seeded here, so the grid holds only the 11 system rows and new fields
// start at fld1.
TEST_F(CustomColumnsTest, RefusalsLeaveTheWindowOpenAndSaveNothing) {
    const QStringList before = definitions();
    auto c = open();
    // Delete: no row, a system row.
    c->deleteColumn(-1);
    c->deleteColumn(rowOf(*c, QStringLiteral("性别")));
    // Both refusals report, in call order, and neither removes a row.
    EXPECT_EQ(prompter.texts(), (QStringList{"请先选择一个要删除的列", "系统默认列不能删除"}));
    EXPECT_EQ(c->rowCount(), 11);

    // A new column without a name is refused at OK on its row.
    prompter.clear();
    addNamed(*c, QStringLiteral("一"));
    const int unnamed = c->addColumn();
    // Starts at -2 so the check can tell that confirm wrote the row to focus.
    int focus = -2;
    // The unnamed row is reported as the place to focus, though row 0 was passed, and nothing
    // reaches the database.
    EXPECT_FALSE(c->confirm(0, &focus));
    EXPECT_EQ(focus, unnamed);
    EXPECT_EQ(prompter.texts(), QStringList{"列的显示名称不能为空"});
    EXPECT_EQ(definitions(), before);

    // A failed save is reported and keeps the window; a second OK saves each new row once.
    c->setData(c->index(unnamed, Col::ColName), QStringLiteral("二"));
    prompter.clear();
    // A transaction is held open on the fixture's connection while OK runs. confirm is expected to
    // fail with a single message and leave saved() false.
    ASSERT_TRUE(db().exec("BEGIN"));
    EXPECT_FALSE(c->confirm(-1, &focus));
    EXPECT_FALSE(c->saved());
    EXPECT_EQ(prompter.texts().size(), 1);
    // After the rollback the definitions match the snapshot, so the failed OK left no partial rows
    // behind.
    ASSERT_TRUE(db().exec("ROLLBACK"));
    EXPECT_EQ(definitions(), before);
    // Retrying saves each new row once: two more definitions, numbered fld1 and fld2.
    ASSERT_TRUE(c->confirm(-1));
    EXPECT_EQ(definitions().size(), before.size() + 2);
    EXPECT_EQ(fieldOf(QStringLiteral("一")), "fld1");
    EXPECT_EQ(fieldOf(QStringLiteral("二")), "fld2");
}

// After OK the card page shows the new header, loses the hidden column and refills its find list.
TEST_F(CustomColumnsTest, CardPageFollowsTheSavedColumns) {
    // One card with an index entry, so the grid still has a row to check after the columns reload.
    ASSERT_TRUE(db().exec("INSERT INTO tblCdDat (Name, CellPhone) VALUES ('安', '15600000001')"));
    ASSERT_TRUE(db().exec("INSERT INTO tblCMIdx (GID, CellPhone) VALUES (0, '15600000001')"));
    CardPage page;
    CardPageController controller({prompter, store}, *page.tree(), &page);
    page.setController(&controller, {});
    ASSERT_TRUE(controller.LoadCardPage());
    page.fillFindFields();
    auto captions = [&] {
        QStringList out;
        for (const auto& col : controller.grid().columns()) out << col.caption;
        return out;
    };
    auto finds = [&] {
        QStringList out;
        for (int i = 0; i < page.findField()->count(); ++i) out << page.findField()->itemText(i);
        return out;
    };
    ASSERT_TRUE(captions().contains("城市"));
    ASSERT_TRUE(finds().contains("城市"));
    {
        auto c = open();
        c->setData(c->index(rowOf(*c, QStringLiteral("城市")), Col::ColHide), Qt::Checked, Qt::CheckStateRole);
        addNamed(*c, QStringLiteral("部门"));
        ASSERT_TRUE(c->confirm(-1));
    }
    // After reload, the hidden 城市 leaves both the headers and the find list, and the new 部门 joins
    // them. The existing card shows an empty value in the new column fld1.
    page.reloadColumns();
    EXPECT_FALSE(captions().contains("城市"));
    EXPECT_TRUE(captions().contains("部门"));
    EXPECT_FALSE(finds().contains("城市"));
    EXPECT_TRUE(finds().contains("部门"));
    EXPECT_EQ(controller.grid().rowCount(), 1);
    EXPECT_EQ(controller.grid().textAt(0, QStringLiteral("fld1")), "");
}

// The window's editors: a refused text stays in its editor, uncommitted and, for a width,
// without a message; a system name cannot be edited at all.
TEST_F(CustomColumnsTest, WindowEditorsFollowTheRules) {
    customColumn(QStringLiteral("fld1"), QStringLiteral("部门"));
    frmCst window({prompter, store});
    ASSERT_TRUE(window.controller().LoadColumnSettings());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTableView* grid = window.vfgCd();
    CustomColumnsController& c = window.controller();
    const int dept = rowOf(c, QStringLiteral("部门"));
    // Makes the cell current and asks the view to edit it, then returns the visible line editor in
    // the viewport. It returns nullptr when the edit was refused and no editor opened.
    auto openEditor = [&](int row, int column) -> QLineEdit* {
        const QModelIndex at = c.index(row, column);
        grid->setCurrentIndex(at);
        grid->edit(at);
        for (QLineEdit* e : grid->viewport()->findChildren<QLineEdit*>())
            if (e->isVisible()) return e;
        return nullptr;
    };

    QLineEdit* width = openEditor(dept, Col::ColWidth);
    ASSERT_NE(width, nullptr);
    EXPECT_EQ(width->maxLength(), 4);
    width->selectAll();
    QTest::keyClicks(width, QStringLiteral("9x"));
    // Return with a refused width keeps the editor open and the model unchanged, and no message is
    // shown.
    QTest::keyClick(width, Qt::Key_Return);
    EXPECT_TRUE(width->isVisible());
    EXPECT_EQ(c.cellText(dept, Col::ColWidth), "1200");
    EXPECT_TRUE(prompter.texts().isEmpty());
    width->setText(QStringLiteral("900"));
    QTest::keyClick(width, Qt::Key_Return);
    // Lets the events posted by the commit run before the model is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(c.cellText(dept, Col::ColWidth), "900");

    // A system name opens no editor but shows the refusal message.
    EXPECT_EQ(openEditor(0, Col::ColName), nullptr);
    EXPECT_EQ(prompter.texts(), QStringList{"系统默认列的显示名称不能修改"});

    // 添加列 opens the new row's name for editing; OK with the editor refused does nothing.
    prompter.clear();
    // Adding a row opens an editor on its name and makes the new last row current.
    window.xbAdd_Click();
    QLineEdit* name = nullptr;
    for (QLineEdit* e : grid->viewport()->findChildren<QLineEdit*>())
        if (e->isVisible()) name = e;
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(grid->currentIndex().row(), c.rowCount() - 1);
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_EQ(prompter.texts(), QStringList{"列的显示名称不能为空"});
    // With the empty name refused in its editor, OK saves nothing.
    window.xpOK_Click();
    EXPECT_FALSE(c.saved());
    name->insert(QStringLiteral("部门二"));
    QTest::keyClick(name, Qt::Key_Return);
    QCoreApplication::processEvents();
    // This OK saves the new row as fld2, since fld1 exists, together with the width of 900
    // committed earlier.
    window.xpOK_Click();
    EXPECT_TRUE(c.saved());
    EXPECT_EQ(fieldOf(QStringLiteral("部门二")), "fld2");
    EXPECT_EQ(scalar(QStringLiteral("SELECT vwWidth FROM tblColDef WHERE fldName='fld1'")).toInt(), 900);
}

// While a new column has no name, the focus leaving its editor says nothing: 取消 closes the
// window and 删除 drops the column without a word, and OK says once why it cannot save.
TEST_F(CustomColumnsTest, AnUnnamedNewColumnLetsCancelAndDeleteWork) {
    const QStringList before = definitions();
    const struct {
        const char* button;
        int rowsAfter;  // more than loaded
        bool open;
    } cases[] = {{"xbCancel", 1, false}, {"xpDel", 0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        prompter.clear();
        frmCst window({prompter, store});
        ASSERT_TRUE(window.controller().LoadColumnSettings());
        const int loaded = window.controller().rowCount();
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        QTest::mouseClick(window.findChild<QPushButton*>("xbAdd"), Qt::LeftButton);
        QLineEdit* name = nullptr;
        for (QLineEdit* e : window.vfgCd()->viewport()->findChildren<QLineEdit*>())
            if (e->isVisible()) name = e;
        ASSERT_NE(name, nullptr);
        // Focus must be in the new name's editor, so the button click takes focus out of an empty
        // editor, which is the case these checks are about.
        ASSERT_TRUE(name->hasFocus());
        QTest::mouseClick(window.findChild<QPushButton*>(c.button), Qt::LeftButton);
        QCoreApplication::processEvents();
        EXPECT_EQ(prompter.texts(), QStringList{});
        EXPECT_EQ(window.isVisible(), c.open);
        EXPECT_EQ(window.controller().rowCount(), loaded + c.rowsAfter);
        EXPECT_FALSE(window.controller().saved());
    }
    EXPECT_EQ(definitions(), before);
}

// An OK on an unnamed new row gives one message and keeps the window, the editor visible and
// focused. After typing a name, the next OK saves it as fld1.
TEST_F(CustomColumnsTest, OkSaysOnceWhyAnUnnamedNewColumnCannotBeSaved) {
    frmCst window({prompter, store});
    ASSERT_TRUE(window.controller().LoadColumnSettings());
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::mouseClick(window.findChild<QPushButton*>("xbAdd"), Qt::LeftButton);
    QLineEdit* name = nullptr;
    for (QLineEdit* e : window.vfgCd()->viewport()->findChildren<QLineEdit*>())
        if (e->isVisible()) name = e;
    ASSERT_NE(name, nullptr);
    QTest::mouseClick(window.findChild<QPushButton*>("xpOK"), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(prompter.texts(), QStringList{"列的显示名称不能为空"});
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.controller().saved());
    // The name is there to be typed.
    EXPECT_TRUE(name->isVisible());
    EXPECT_TRUE(name->hasFocus());
    name->insert(QStringLiteral("部门"));
    QTest::mouseClick(window.findChild<QPushButton*>("xpOK"), Qt::LeftButton);
    EXPECT_TRUE(window.controller().saved());
    // The message list is unchanged, so the second OK showed nothing more.
    EXPECT_EQ(prompter.texts(), QStringList{"列的显示名称不能为空"});
    EXPECT_EQ(fieldOf(QStringLiteral("部门")), "fld1");
}

}  // namespace
