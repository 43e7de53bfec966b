// What a screen reader says for the client's windows as the program builds them: every field
// a user can move to is named (by its label, without the colon, the key mark or the blanks that
// align it; a drop-down too, not by its value, and the line typed into one), every list, table
// and tree is named, also a table in a page of text, every column of a table, list and tree is
// headed by words (not blank, not the number a model gives a column without a caption), every
// item ticked in a list or tree is read as a tick box with its state, nothing empty (a label, an
// empty page) is a stop of Tab or a focusable pane without a name, every button and tick box
// says in words what it does, without the blanks that space its caption out, and nothing is
// reported at a place outside its window. Every dialog class of the client is walked.

#include "client/accounts/AccountGridModel.h"
#include "client/accounts/BillPageLoader.h"
#include "client/accounts/frmAddUser.h"
#include "client/accounts/frmAssign.h"
#include "client/accounts/frmEditPsw.h"
#include "client/accounts/frmZd.h"
#include "client/accounts/frmZh.h"
#include "client/addressbook/CardSelection.h"
#include "client/addressbook/FrmAddMpDr.h"
#include "client/addressbook/frmAddCd.h"
#include "client/addressbook/frmCst.h"
#include "client/app/ClientMain.h"
#include "client/catalog/DataUpkeep.h"
#include "client/catalog/PhraseWindows.h"
#include "client/catalog/frmAddD.h"
#include "client/common/Session.h"
#include "client/protocol/ui/frmMesg.h"
#include "client/records/AlertController.h"
#include "client/records/frmAlert.h"
#include "client/records/frmRecordView.h"
#include "client/records/ucRevSM.h"
#include "client/schedule/frmBtd.h"
#include "client/schedule/frmPlan.h"
#include "client/schedule/frmWarn.h"
#include "client/send/CstMessages.h"
#include "client/send/CstPreviewModel.h"
#include "client/send/CstTableModel.h"
#include "client/send/FrmAddClNum.h"
#include "client/send/frmAddCp.h"
#include "client/send/frmAddCst.h"
#include "client/send/frmInData.h"
#include "client/send/frmPrv.h"
#include "client/send/frmSend.h"
#include "client/send/frmSendPre.h"
#include "client/send/frmSendStat.h"
#include "client/send/frmSendView.h"
#include "client/shell/login/frmCer.h"
#include "client/shell/login/frmLogin.h"
#include "client/shell/login/frmSafeSet.h"
#include "client/shell/mainwindow/MainController.h"
#include "client/shell/mainwindow/frmAbout.h"
#include "client/shell/mainwindow/frmMain.h"
#include "client/shell/mainwindow/frmVote.h"
#include "client/shell/options/frmOpt.h"
#include "client/widgets/AccessibleNames.h"
#include "client/widgets/ExportProgress.h"
#include "client/widgets/frmAddCl.h"
#include "client/widgets/frmPbar.h"
#include "platform/gui/QtPrompter.h"
#include "platform/gui/QtTranslations.h"
#include "tests/accounts/AccountFakes.h"
#include "tests/shell/options/OptionsFakes.h"
#include "tests/store/StoreFixture.h"
#include "tests/support/FixedClock.h"
#include "tests/support/MemoryKeyring.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/SendFakes.h"
#include "tests/widgets/AccessibilityOn.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QTableView>
#include <QTest>
#include <QTextBrowser>
#include <QTextEdit>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

namespace tavo {
namespace {

// The name as a reader is told it, blanks and all.
QString spokenName(QWidget* w) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
    return iface ? iface->text(QAccessible::Name) : QString();
}

// The words a reader is told head a column of a table: its description, or else the name of
// the heading cell of its first row's cell.
QString columnHeading(QAccessibleTableInterface* table, int column) {
    if (const QString described = table->columnDescription(column).trimmed(); !described.isEmpty()) return described;
    QAccessibleInterface* cell = table->rowCount() > 0 ? table->cellAt(0, column) : nullptr;
    QAccessibleTableCellInterface* place = cell ? cell->tableCellInterface() : nullptr;
    const QList<QAccessibleInterface*> headings = place ? place->columnHeaderCells() : QList<QAccessibleInterface*>{};
    // Qt's own table cells make their heading cells anew and keep none; a reader's bridge hands
    // each interface it is given to the cache (its id), and so does this walk, which the cache
    // then owns (an interface registered already keeps its id).
    for (QAccessibleInterface* heading : headings) QAccessible::uniqueId(heading);
    return headings.isEmpty() ? QString() : headings.first()->text(QAccessible::Name).trimmed();
}

// The columns of a table, list or tree view a reader is told of without a heading, or with the
// number Qt gives one that has none ("1", "2"): every column shown.
QStringList unheadedColumns(QAbstractItemView* view) {
    QStringList found;
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(view);
    QAccessibleTableInterface* table = iface ? iface->tableInterface() : nullptr;
    // A view of the program's own that is read otherwise (not as a table) is left to its tests.
    if (!table)
        return qobject_cast<const QTableView*>(view) || qobject_cast<const QTreeView*>(view) ||
                       qobject_cast<const QListView*>(view)
                   ? QStringList{QStringLiteral("no table")}
                   : QStringList{};
    const auto* tree = qobject_cast<const QTreeView*>(view);
    for (int c = 0; c < table->columnCount(); ++c) {
        if (tree && tree->isColumnHidden(c)) continue;
        const QString heading = columnHeading(table, c);
        if (heading.isEmpty() || heading == QString::number(c + 1))
            found << QStringLiteral("%1 (\"%2\")").arg(c).arg(heading);
    }
    return found;
}

// What a reader would find wrong in a table view: a column the view hides read as one of its
// columns, or a row headed by a blank.
QString tableFault(QTableView* view) {
    QAccessibleTableInterface* table = QAccessible::queryAccessibleInterface(view)->tableInterface();
    if (!table) return QStringLiteral("table read without a table interface:");
    int shown = 0;
    for (int c = 0; c < view->model()->columnCount(view->rootIndex()); ++c) shown += !view->isColumnHidden(c);
    if (table->columnCount() != shown)
        return QStringLiteral("table read with %1 columns, %2 shown:").arg(table->columnCount()).arg(shown);
    for (int r = 0; r < std::min(table->rowCount(), 3); ++r)
        for (int c = 0; c < table->columnCount(); ++c) {
            QAccessibleInterface* cell = table->cellAt(r, c);
            QAccessibleTableCellInterface* place = cell ? cell->tableCellInterface() : nullptr;
            if (!place) return QStringLiteral("cell %1,%2 not read:").arg(r).arg(c);
            for (QAccessibleInterface* header : place->rowHeaderCells()) {
                QAccessible::uniqueId(header);  // see columnHeading
                if (header->text(QAccessible::Name).trimmed().isEmpty())
                    return QStringLiteral("row %1 headed by a blank:").arg(r);
            }
        }
    return {};
}

// The items of a list, tree or table that the user ticks (shown, a tree's under its expanded rows) and
// those of them ticked, as the model holds them and as a reader is told of them: a tick box with
// its state, each.
struct Ticks {
    int items = 0, ticked = 0;
    bool operator==(const Ticks&) const = default;
};
Ticks ticksInModel(const QAbstractItemView* view, const QModelIndex& parent) {
    Ticks t;
    const QAbstractItemModel* model = view->model();
    const auto* tree = qobject_cast<const QTreeView*>(view);
    const auto* grid = qobject_cast<const QTableView*>(view);
    for (int r = 0; r < model->rowCount(parent); ++r) {
        if (tree && tree->isRowHidden(r, parent)) continue;
        for (int c = 0; c < model->columnCount(parent); ++c) {
            // A column the table hides is not read.
            if (grid && grid->isColumnHidden(c)) continue;
            const QModelIndex at = model->index(r, c, parent);
            if (!(at.flags() & Qt::ItemIsUserCheckable) || !at.data(Qt::CheckStateRole).isValid()) continue;
            ++t.items;
            t.ticked += at.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        }
        const QModelIndex first = model->index(r, 0, parent);
        if (tree && tree->isExpanded(first)) {
            const Ticks under = ticksInModel(view, first);
            t.items += under.items;
            t.ticked += under.ticked;
        }
    }
    return t;
}
Ticks ticksRead(QAbstractItemView* view) {
    Ticks t;
    QAccessibleTableInterface* table = QAccessible::queryAccessibleInterface(view)->tableInterface();
    if (!table) return t;
    for (int r = 0; r < table->rowCount(); ++r)
        for (int c = 0; c < table->columnCount(); ++c) {
            QAccessibleInterface* cell = table->cellAt(r, c);
            if (!cell || cell->role() != QAccessible::CheckBox || !cell->state().checkable) continue;
            ++t.items;
            t.ticked += cell->state().checked;
        }
    return t;
}

// Where a widget sits, for the failure message: its object names up to the window.
QString pathOf(const QWidget* w) {
    QStringList names;
    for (const QWidget* at = w; at; at = at->isWindow() ? nullptr : at->parentWidget())
        names.prepend(
            QStringLiteral("%1(%2)").arg(at->objectName(), QString::fromLatin1(at->metaObject()->className())));
    return names.join(QLatin1Char('/'));
}

bool isInput(const QWidget* w) {
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
           qobject_cast<const QTextEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w) ||
           qobject_cast<const QComboBox*>(w) || qobject_cast<const QCheckBox*>(w);
}

// The reader's words for every field of a widget that has a name, by object name.
QString namesOf(QWidget* parent, const QStringList& objects) {
    QStringList names;
    for (const QString& object : objects) {
        auto* w = parent->findChild<QWidget*>(object);
        names << (w ? spokenName(w) : QStringLiteral("(none)"));
    }
    return names.join(u'|');
}

// A name that still has what aligns the label on the screen: its colon, blanks between its
// characters, an ideographic space, a mnemonic mark.
bool padded(const QString& name) {
    return SpokenLabel(name) != name;
}

// Parts of a compound control that readers see through the control itself: a spin box's or a
// combo box's own line, a list's headers and corner button, and the parts Qt adds and names
// itself (a tool bar's overflow button).
bool isPartOfAControl(const QWidget* w) {
    if (w->objectName().startsWith(QLatin1String("qt_"))) return true;
    const QWidget* parent = w->parentWidget();
    return parent && (qobject_cast<const QAbstractSpinBox*>(parent) || qobject_cast<const QComboBox*>(parent) ||
                      qobject_cast<const QAbstractItemView*>(parent));
}

// What a reader would find wrong in one window: every widget of it, shown or not (a page not
// yet opened, a field that shows with a check box), is looked at as it will be read.
QStringList unnamedIn(QWidget* window) {
    QStringList found;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (w->window() != window || isPartOfAControl(w)) continue;
        const QString name = spokenName(w);
        const bool focusable = w->focusPolicy() != Qt::NoFocus;
        if (focusable && isInput(w) && name.isEmpty()) found << QStringLiteral("field without a name: ") + pathOf(w);
        if (qobject_cast<QAbstractItemView*>(w) && name.isEmpty())
            found << QStringLiteral("list without a name: ") + pathOf(w);
        if (qobject_cast<QProgressBar*>(w) && name.isEmpty())
            found << QStringLiteral("progress bar without a name: ") + pathOf(w);
        if ((isInput(w) || qobject_cast<QAbstractItemView*>(w)) && padded(name))
            found << QStringLiteral("name with its label's padding (\"%1\"): ").arg(name) + pathOf(w);
        // Anything Tab stops at must have something to say (a widget that hands its focus on is
        // no stop itself).
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
        // A pane a reader is told it may focus must say what it holds.
        const QAccessible::Role role = iface->role();
        if (focusable && name.isEmpty() && (role == QAccessible::Client || role == QAccessible::Pane))
            found << QStringLiteral("focusable pane without a name: ") + pathOf(w);
        if ((w->focusPolicy() & Qt::TabFocus) && !w->focusProxy() && name.isEmpty() &&
            iface->text(QAccessible::Value).isEmpty())
            found << QStringLiteral("empty stop of Tab: ") + pathOf(w);
        if (qobject_cast<QAbstractButton*>(w) &&
            std::none_of(name.begin(), name.end(), [](QChar c) { return c.isLetterOrNumber(); }))
            found << QStringLiteral("button named without words (\"%1\"): ").arg(name) + pathOf(w);
        if (qobject_cast<QAbstractButton*>(w) && SpokenCaption(name) != name)
            found << QStringLiteral("button name with its caption's spacing (\"%1\"): ").arg(name) + pathOf(w);
        if (auto* view = qobject_cast<QAbstractItemView*>(w); view && view->model()) {
            if (const QStringList columns = unheadedColumns(view); !columns.isEmpty())
                found << QStringLiteral("view with columns not headed (%1): ").arg(columns.join(u' ')) + pathOf(w);
            if (const Ticks model = ticksInModel(view, view->rootIndex()), read = ticksRead(view); read != model)
                found << QStringLiteral("tick boxes read as %1 of %2 (%3 of %4 ticked): ")
                                 .arg(read.items)
                                 .arg(model.items)
                                 .arg(read.ticked)
                                 .arg(model.ticked) +
                             pathOf(w);
            if (auto* grid = qobject_cast<QTableView*>(view))
                if (const QString fault = tableFault(grid); !fault.isEmpty()) found << fault + u' ' + pathOf(w);
        }
        // The line typed into a drop-down is read with the drop-down's name.
        if (auto* combo = qobject_cast<QComboBox*>(w);
            combo && combo->lineEdit() && spokenName(combo->lineEdit()) != name)
            found << QStringLiteral("drop-down's line named \"%1\", not \"%2\": ")
                             .arg(spokenName(combo->lineEdit()), name) +
                         pathOf(w);
        // A label's field is not named by the label's raw text where its spoken words differ
        // ("包含(&I)" read "包含(I)", a colon kept).
        if (auto* label = qobject_cast<QLabel*>(w); label && label->buddy()) {
            const QString raw = QString(label->text()).remove(u'&');
            const QString field = spokenName(label->buddy());
            if (field == raw && raw != SpokenLabel(label->text()))
                found << QStringLiteral("field named by its label's raw text (\"%1\"): ").arg(field) +
                             pathOf(label->buddy());
        }
        // A table in a page of text is named too.
        if (qobject_cast<QTextEdit*>(w))
            for (int i = 0; i < iface->childCount(); ++i)
                if (QAccessibleInterface* part = iface->child(i);
                    part && part->tableInterface() && part->text(QAccessible::Name).trimmed().isEmpty())
                    found << QStringLiteral("table %1 without a name: ").arg(i) + pathOf(w);
        if (w->isVisible()) {
            const QRect where = QAccessible::queryAccessibleInterface(w)->rect();
            const QRect inside(window->mapToGlobal(QPoint(0, 0)), window->size());
            if (!where.isEmpty() && !inside.intersects(where))
                found << QStringLiteral("reported outside its window: ") + pathOf(w);
        }
    }
    return found;
}

// The child place a table view's focus event names as the item takes the focus (-1: none sent).
int focusEventPlace(QTableView* view, const QModelIndex& at) {
    static QList<int> focused;
    focused.clear();
    QAccessible::installUpdateHandler([](QAccessibleEvent* e) {
        if (e->type() == QAccessible::Focus && qobject_cast<QTableView*>(e->object())) focused << e->child();
    });
    const bool on = test::setAccessibilityOn(true);
    view->window()->activateWindow();
    view->setFocus();
    view->setCurrentIndex(at);
    test::setAccessibilityOn(false);
    QAccessible::installUpdateHandler(nullptr);
    return on && !focused.isEmpty() ? focused.last() : -1;
}

// Each fault on a line of its own.
std::string listed(const QStringList& faults) {
    return faults.isEmpty() ? std::string() : ("\n  " + faults.join(QStringLiteral("\n  "))).toStdString();
}

// The names of the fields under a widget, in order.
QStringList fieldNamesIn(QWidget* parent) {
    QStringList names;
    for (QWidget* w : parent->findChildren<QWidget*>())
        if (isInput(w) && !isPartOfAControl(w)) names << spokenName(w);
    names.sort();
    return names;
}

class AccessibleNamesTest : public test::StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        ResetSession();
    }
    void TearDown() override {
        ResetSession();
        StoreFixture::TearDown();
    }

    // The main window with every page, as the program wires it, offline.
    std::unique_ptr<frmMain> mainWindow() {
        MainEnvironment env;
        env.prompter = &prompter;
        env.clock = &fixed;
        env.isOnline = [] { return false; };
        auto window = std::make_unique<frmMain>(env);
        WireClient();
        mainWindowSetup()(*window);
        window->resize(1100, 700);
        window->show();
        return window;
    }

    ScriptedPrompter prompter;
    FixedClock fixed{QDateTime(QDate(2026, 7, 9), QTime(16, 45, 10))};
};

TEST_F(AccessibleNamesTest, TheMainWindowWithEveryPage) {
    const std::unique_ptr<frmMain> shown = mainWindow();
    frmMain& window = *shown;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(listed(unnamedIn(&window)), "");
    // The fields are named by the words of their labels.
    const struct {
        const char* page;
        QStringList names;
    } pages[] = {
        {"CustomPage", {"发送日期", "发送时间", "短信模板", "定时发送", "插入落款", "脱机执行"}},
        {"ComposePage",
         {"发送日期", "发送日期", "发送时间", "发送时间", "短信内容", "短信模板", "输入号码", "定时发送", "定时发送",
          "插入称呼", "插入落款", "插入落款", "脱机执行", "脱机执行"}},
        {"ursRev", {"姓名", "开始时间", "手机号码", "结束时间"}},
    };
    for (const auto& [page, names] : pages) {
        QWidget* holder = window.findChild<QWidget*>(QLatin1String(page));
        ASSERT_NE(holder, nullptr) << page;
        QStringList want = names;
        want.sort();
        EXPECT_EQ(fieldNamesIn(holder).join(u' ').toStdString(), want.join(u' ').toStdString()) << page;
    }
    // The send buttons' captions are spaced out to their width; a reader says the words.
    QStringList sendButtons;
    for (QPushButton* b : window.findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("发    送")) sendButtons << spokenName(b);
    EXPECT_EQ(sendButtons.join(u'|').toStdString(), "发送|发送");
    window.controller().stopTimers();
}

// The card grid's right-click menu is read where Qt's own context menus are: a menu under the
// grid it was opened over (its parent), listed by the grid after its cells while it is open,
// its items the commands with their words.
TEST_F(AccessibleNamesTest, TheCardGridsContextMenuIsReadUnderTheGrid) {
    const std::unique_ptr<frmMain> shown = mainWindow();
    frmMain& window = *shown;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* grid = window.findChild<QTableView*>(QStringLiteral("vfgCB"));
    ASSERT_NE(grid, nullptr);
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(grid);
    const int cells = table->childCount();
    emit grid->customContextMenuRequested(QPoint(10, 10));
    auto* menu = grid->findChild<QMenu*>();
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(menu->isVisible());
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(menu);
    EXPECT_EQ(read->role(), QAccessible::PopupMenu);
    EXPECT_EQ(read->parent(), table);
    ASSERT_EQ(table->childCount(), cells + 1);
    EXPECT_EQ(table->child(cells), read);
    EXPECT_EQ(table->indexOfChild(read), cells);
    QStringList items, commands;
    for (int i = 0; i < read->childCount(); ++i)
        if (read->child(i)->role() == QAccessible::MenuItem) items << read->child(i)->text(QAccessible::Name);
    for (QAction* a : window.contextMenu(400)->actions())
        if (!a->isSeparator()) commands << a->text().remove(u'&');
    EXPECT_FALSE(commands.isEmpty());
    EXPECT_EQ(items.join(u'|').toStdString(), commands.join(u'|').toStdString());
    EXPECT_EQ(read->child(0)->parent(), read);
    menu->hide();
    EXPECT_EQ(table->childCount(), cells);
    window.controller().stopTimers();
}

// The phrase list's and the sent batches' menus are the command bars' too, shown over their lists.
TEST_F(AccessibleNamesTest, TheListsContextMenusAreReadUnderTheirLists) {
    const std::unique_ptr<frmMain> shown = mainWindow();
    frmMain& window = *shown;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const struct {
        const char* list;
        int menuId;
    } cases[] = {{"lvwDB", 403}, {"lvwMain", 404}};
    for (const auto& [name, menuId] : cases) {
        auto* list = window.findChild<QAbstractItemView*>(QLatin1String(name));
        ASSERT_NE(list, nullptr) << name;
        if (menuId == 403)
            emit list->customContextMenuRequested(QPoint(5, 5));
        else
            QTest::mouseRelease(list->viewport(), Qt::RightButton, {}, QPoint(5, 5));
        auto* menu = list->findChild<QMenu*>();
        ASSERT_NE(menu, nullptr) << name << ": the menu is not the list's";
        EXPECT_TRUE(menu->isVisible()) << name;
        QAccessibleInterface* read = QAccessible::queryAccessibleInterface(menu);
        QAccessibleInterface* view = QAccessible::queryAccessibleInterface(list);
        EXPECT_EQ(read->parent(), view) << name;
        EXPECT_EQ(view->child(view->childCount() - 1), read) << name;
        EXPECT_GT(read->childCount(), 0) << name;
        int commands = 0;
        for (QAction* a : window.contextMenu(menuId)->actions()) commands += a->isSeparator() ? 0 : 1;
        int items = 0;
        for (int i = 0; i < read->childCount(); ++i) items += read->child(i)->role() == QAccessible::MenuItem;
        EXPECT_EQ(items, commands) << name;
        menu->hide();
    }
    window.controller().stopTimers();
}

TEST_F(AccessibleNamesTest, TheLoginWindow) {
    MemoryKeyring keyring;
    LoginController::Deps deps;
    deps.prompter = &prompter;
    deps.keyring = &keyring;
    deps.showReinstall = [] { return false; };
    deps.showMainWindow = [] {};
    deps.initSrv = [] {};
    deps.endProgram = [] {};
    frmLogin window(false, nullptr, std::move(deps));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(listed(unnamedIn(&window)), "");
    // The fields by the words of their labels.
    EXPECT_EQ(spokenName(window.txtSvi), QStringLiteral("企业ID"));
    EXPECT_EQ(spokenName(window.txtUser), QStringLiteral("用户名"));
    EXPECT_EQ(spokenName(window.txtPsw), QStringLiteral("登陆密码"));
}

TEST_F(AccessibleNamesTest, TheOptionsWindow) {
    test::FakeSqlExchange sql;
    test::FakeAutostart autostart;
    OptionsController::Deps deps{prompter,
                                 *ds,
                                 sql,
                                 autostart,
                                 [] { return false; },
                                 {},
                                 QStringLiteral("/opt/tavo"),
                                 QStringLiteral("/opt/tavo/TavoSMS"),
                                 100,
                                 1};
    frmOpt window(std::make_unique<OptionsController>(std::move(deps)));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(listed(unnamedIn(&window)), "");
    EXPECT_EQ(spokenName(window.txtIsb), QStringLiteral("短信落款"));
}

// Every dialog class of the client, each made as its window makes it, with doubles for what
// it talks to. The class names found in the client's headers must all be here (or be a
// window that holds nothing to name, see below).
class EveryDialog : public AccessibleNamesTest {
protected:
    void SetUp() override {
        AccessibleNamesTest::SetUp();
        store = std::make_shared<DataSets>(&fixed);
        columns = store->GetRs(QStringLiteral("VwCmCd"), QStringLiteral("tblCdDat"));
        directories = store->GetRs(QStringLiteral("CataLog"));
        ASSERT_TRUE(columns && directories);
        accountGrid.setAccounts(accountService.accounts);
    }
    void TearDown() override {
        store.reset();
        AccessibleNamesTest::TearDown();
    }

    struct Opened {
        const char* entry;  // where the program opens it
        // The progress window is the program's one, let go through its own call.
        std::unique_ptr<QDialog, std::function<void(QDialog*)>> dialog;
    };

    std::vector<Opened> everyDialog() {
        std::vector<Opened> d;
        const auto add = [&d](const char* entry, QDialog* dialog) {
            const bool shared = frmPbar::isLoaded() && dialog == frmPbar::instance();
            d.push_back({entry, {dialog, [shared](QDialog* w) { shared ? frmPbar::unload() : delete w; }}});
        };
        const UpkeepDeps upkeep{prompter, [] { return DataSets::processStore(); }};
        const PhraseWindowDeps phrases{prompter, [this] { return std::make_shared<DataSets>(&fixed); }};
        const AccountWindowDeps accounts{prompter, accountService, [] { return true; }, nullptr, {}, {}};
        ComposeController::Deps compose{prompter, fixed, keyword, batch, cards, {}, [] {}, nullptr, {}};
        compose.seal = [](const QString& t) { return t; };

        add("数据备份", new frmBak(upkeep));
        add("数据恢复", new frmRestore(upkeep, QStringLiteral("/nonexistent.bak"), {}));
        add("日常用语", new FrmRc(phrases));
        add("插入短语", new frmInsD(phrases, phraseDirectory));
        add("添加用语", new frmAddD(prompter));
        add("增加目录", new frmAddCl);
        auto* columnsWindow = new frmCst({prompter, store});
        columnsWindow->controller().LoadColumnSettings();  // as the card page opens it
        add("自定义字段", columnsWindow);
        add("添加名片", new frmAddCd({prompter, [](const QString&) { return false; }}, *columns));
        auto* edit = new frmAddCd({prompter, [](const QString&) { return false; }}, *columns);
        edit->load({{QStringLiteral("Name"), QStringLiteral("赵一")},
                    {QStringLiteral("CellPhone"), QStringLiteral("13700000001")},
                    {QStringLiteral("Sex"), QStringLiteral("女")},
                    {QStringLiteral("Birthday"), QDateTime(QDate(1980, 5, 1), QTime(0, 0))}});
        add("修改名片", edit);
        add("查找 (选择短信接收者)", new frmSel({prompter, store}));
        add("名片导入", new FrmAddMpDr({prompter, store}, *columns, *directories, QStringLiteral("01")));
        add("获取回复", new frmGetInfoMsg(nullptr));
        add("查看记录", new frmRecordView);
        add("批量发送结果", new frmMesg);
        add("关于", new frmAbout(nullptr, &prompter));
        add("使用建议", new frmVote(nullptr, nullptr));
        add("安全设置", new frmSafeSet);
        add("系统提醒", new frmCer);
        add("任务提醒", new frmWarn(store->GetRs(QStringLiteral("TaskPlan")), fixed.now()));
        add("生日设置", new frmBtd(prompter, *store));
        auto* plan = new frmPlan(prompter, fixed);
        plan->prepareAdd();
        add("添加任务", plan);
        add("帐户管理", new frmZh(accounts));
        add("分配短信", new frmAssign(accounts, accountGrid));
        add("修改密码", new frmEditPsw(accounts, *store, keyring));
        add("帐单查询", new frmZd(prompter, fixed, [] { return false; }));
        add("添加子帐户", new frmAddUser(accounts, [](const QString&) { return false; }));
        add("号码导入", new FrmAddClNum({prompter, [] {}}));
        add("加载数据", new frmAddCst(prompter, customTable));
        add("插入数据", new frmInData);
        add("发送窗口", new frmSend(SendWindowController::Deps{compose, {}, {}, [] {}}));
        customBuild.rsSend = {{QStringLiteral("13700000001"), QStringLiteral("x"), {QStringLiteral("赵一您好")}}};
        customBuild.SmLen = {4};
        add("发送统计", new frmSendStat(prompter, &customBuild));
        add("发送预览 (自定义群发)", new frmSendPre(&customBuild));
        add("发送预览 (手机)",
            new frmSendView(
                SendViewController::Deps{
                    prompter, [] { return std::unique_ptr<IKeywordClient>(new test::ScriptedKeywordClient); },
                    [] { return SendViewController::ComposeState{}; }, [](const QString& t) { return t; }},
                nullptr));
        add("短信预览", new frmPrv({prompter, fixed, *store}, QStringLiteral("您好")));
        add("号码编辑", new frmAddCp({prompter, cards}));
        add("进度", frmPbar::instance());
        return d;
    }

    std::shared_ptr<DataSets> store;
    RecordsetPtr columns, directories;
    QString phraseDirectory;
    test::FakeAccountService accountService;
    AccountGridModel accountGrid;
    MemoryKeyring keyring;
    test::ScriptedKeywordClient keyword;
    test::RecordingBatchLink batch;
    test::FakeCardDirectory cards;
    CstTableModel customTable;
    CstBuild customBuild;
};

TEST_F(EveryDialog, HasEveryFieldNamedByItsLabel) {
    for (Opened& o : everyDialog()) {
        SCOPED_TRACE(o.entry);
        QDialog* w = o.dialog.get();
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        EXPECT_EQ(listed(unnamedIn(w)), "") << o.entry;
        w->hide();
    }
}

// The names a reader speaks for the fields of the dialogs that ask most (the words of their
// labels, a drop-down by its label and not its value).
TEST_F(EveryDialog, NamesTheFieldsAsTheirLabelsRead) {
    const std::map<std::string, QStringList> expected = {
        {"增加目录", {"目录名称"}},
        {"添加名片", {"姓名", "备注", "性别", "手机号码", "生日", "生日"}},
        {"修改名片", {"姓名", "备注", "性别", "手机号码", "生日", "生日"}},
        {"添加子帐户", {"子帐户", "密码", "密码确认"}},
        {"帐单查询", {"选择查询的月份"}},
        {"插入数据", {"选择待插入内容的名称"}},
        {"加载数据", {"请选择要发送号码的文件名", "选择工作表"}},
        {"名片导入", {"请选择要发送号码的文件名", "工作表"}},
        {"生日设置", {"发送时间", "发送内容"}},
        {"添加任务", {"提醒日期", "提醒时间", "提醒内容"}},
    };
    for (Opened& o : everyDialog()) {
        const auto want = expected.find(o.entry);
        if (want == expected.end()) continue;
        QStringList names;
        for (QWidget* w : o.dialog->findChildren<QWidget*>())
            if (isInput(w) && !isPartOfAControl(w) && !w->isHidden()) names << spokenName(w);
        names.sort();
        QStringList sorted = want->second;
        sorted.sort();
        EXPECT_EQ(names.join(u' ').toStdString(), sorted.join(u' ').toStdString()) << o.entry;
    }
}

// The tables a reader is told the headings of, though they show none (名片导入's columns) or
// an empty one (自定义列设置's first); the send window's send button by its words.
TEST_F(EveryDialog, HeadsTheColumnsOfTheirTablesAndSaysTheirButtonsWords) {
    const std::map<std::string, std::pair<const char*, const char*>> expected = {
        {"名片导入", {"vfgCd", "名片字段|工作表的列"}},
        {"自定义字段", {"vfgCd", "列类型|原列显示名称|修改列显示名称|列隐藏|列宽(4位)"}},
    };
    int seen = 0;
    for (Opened& o : everyDialog()) {
        if (QLatin1String(o.entry) == QLatin1String("发送窗口")) {
            QStringList send;
            for (QPushButton* b : o.dialog->findChildren<QPushButton*>())
                if (b->text() == QStringLiteral("发    送")) send << spokenName(b);
            EXPECT_EQ(send.join(u'|').toStdString(), "发送");
            ++seen;
        }
        const auto want = expected.find(o.entry);
        if (want == expected.end()) continue;
        auto* view = o.dialog->findChild<QTableView*>(QLatin1String(want->second.first));
        ASSERT_NE(view, nullptr) << o.entry;
        QAccessibleTableInterface* table = QAccessible::queryAccessibleInterface(view)->tableInterface();
        ASSERT_NE(table, nullptr) << o.entry;
        // A column the view hides is not one a reader is told of.
        QStringList headings;
        for (int c = 0; c < table->columnCount(); ++c) headings << columnHeading(table, c);
        EXPECT_EQ(headings.join(u'|').toStdString(), want->second.second) << o.entry;
        ++seen;
    }
    EXPECT_EQ(seen, 3);
}

// 自定义字段's table with a column of cards hidden: its 列隐藏 boxes are read as tick boxes in
// the state the model holds, named by their column, and their action ticks them; the column of
// ids the table hides is not read, nor a blank before each row; the view's focus event names
// the cell that has the focus.
TEST_F(EveryDialog, TheCustomColumnsTableReadsItsTickBoxesAsTheModelHoldsThem) {
    frmCst window({prompter, store});
    CustomColumnsController& model = window.controller();
    ASSERT_TRUE(model.LoadColumnSettings());
    ASSERT_GT(model.rowCount(), 2);
    const int hidden = model.rowCount() - 1;  // neither the name's row nor the number's
    ASSERT_TRUE(model.setData(model.index(hidden, CustomColumnsController::ColHide), Qt::Checked, Qt::CheckStateRole));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* view = window.findChild<QTableView*>(QStringLiteral("vfgCd"));
    ASSERT_NE(view, nullptr);
    QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(view);
    QAccessibleTableInterface* table = grid->tableInterface();
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->columnCount(), CustomColumnsController::ColCount - 1) << "the ids' column is not read";
    EXPECT_EQ(table->rowCount(), model.rowCount());
    const int tick = CustomColumnsController::ColHide - 1;
    EXPECT_EQ(table->columnDescription(tick).toStdString(), "列隐藏");

    QStringList read, held;
    for (int r = 0; r < table->rowCount(); ++r) {
        QAccessibleInterface* cell = table->cellAt(r, tick);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->role(), QAccessible::CheckBox) << r;
        EXPECT_TRUE(cell->state().checkable) << r;
        EXPECT_EQ(cell->text(QAccessible::Name).toStdString(), "列隐藏") << r;
        EXPECT_TRUE(cell->tableCellInterface()->rowHeaderCells().isEmpty()) << "the view shows no row header";
        read << (cell->state().checked ? QStringLiteral("ticked") : QStringLiteral("-"));
        held << (model.index(r, CustomColumnsController::ColHide).data(Qt::CheckStateRole).toInt() == Qt::Checked
                     ? QStringLiteral("ticked")
                     : QStringLiteral("-"));
    }
    EXPECT_EQ(read.join(u' ').toStdString(), held.join(u' ').toStdString());
    EXPECT_EQ(read.value(hidden).toStdString(), "ticked");
    // Every column read is one the view shows, under its own words.
    for (int c = 0; c < table->columnCount(); ++c) {
        QAccessibleInterface* cell = table->cellAt(0, c);
        EXPECT_EQ(cell->tableCellInterface()->columnIndex(), c);
        if (c != tick) {
            EXPECT_EQ(cell->text(QAccessible::Name), model.index(0, c < 2 ? c : c + 1).data().toString()) << c;
        }
    }

    // The action unticks and ticks the box, through the model.
    QAccessibleInterface* box = table->cellAt(hidden, tick);
    ASSERT_NE(box->actionInterface(), nullptr);
    box->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(model.index(hidden, CustomColumnsController::ColHide).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
    EXPECT_FALSE(box->state().checked);
    box->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(box->state().checked);

    // The view names the cell taking the focus by its place, which counts the hidden column.
    const int focused = focusEventPlace(view, model.index(1, CustomColumnsController::ColWidth));
    EXPECT_EQ(grid->child(focused), table->cellAt(1, CustomColumnsController::ColWidth - 1));
    EXPECT_EQ(grid->focusChild(), table->cellAt(1, CustomColumnsController::ColWidth - 1));
    EXPECT_EQ(listed(unnamedIn(&window)), "");
}

// A dialog class added to the client is walked above: its name is listed here, or it builds
// nothing a reader must be told the name of.
TEST_F(EveryDialog, WalksEveryDialogClassOfTheClient) {
    QSet<QString> walked{QStringLiteral("tavo::frmLogin"), QStringLiteral("tavo::frmOpt")};
    for (Opened& o : everyDialog()) {
        for (const QMetaObject* m = o.dialog->metaObject(); m; m = m->superClass())
            walked.insert(QString::fromLatin1(m->className()));
    }
    // Every class made on QDialog, directly or through a base of the client's own.
    static const QRegularExpression derived(QStringLiteral(R"(class\s+(\w+)\s*(?:final\s*)?:\s*public\s+(\w+)\b)"));
    static const QRegularExpression namedWidget(QStringLiteral(
        R"(new\s+Q(LineEdit|TextEdit|PlainTextEdit|ComboBox|CheckBox|SpinBox|DoubleSpinBox|DateEdit|TimeEdit|DateTimeEdit|ListView|ListWidget|TableView|TableWidget|TreeView|TreeWidget|TextBrowser)\b)"));
    QHash<QString, QString> baseOf, headerOf;
    QDirIterator it(QStringLiteral(TAVO_CLIENT_SOURCE_DIR), {QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString header = it.next();
        QFile file(header);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << header.toStdString();
        const QString text = QString::fromUtf8(file.readAll());
        for (auto m = derived.globalMatch(text); m.hasNext();) {
            const auto found = m.next();
            baseOf.insert(found.captured(1), found.captured(2));
            headerOf.insert(found.captured(1), header);
        }
    }
    const auto isDialog = [&baseOf](QString name) {
        for (int depth = 0; depth < 8 && !name.isEmpty(); ++depth, name = baseOf.value(name))
            if (name == QLatin1String("QDialog")) return true;
        return false;
    };
    QStringList missed;
    int classes = 0;
    for (auto c = baseOf.cbegin(); c != baseOf.cend(); ++c) {
        const QString& name = c.key();
        if (!isDialog(name)) continue;
        ++classes;
        if (walked.contains(QStringLiteral("tavo::") + name)) continue;
        // A base walked through the dialogs made on it.
        bool baseOfWalked = false;
        for (auto d = baseOf.cbegin(); d != baseOf.cend(); ++d)
            baseOfWalked |= d.value() == name && walked.contains(QStringLiteral("tavo::") + d.key());
        if (baseOfWalked) continue;
        // Not walked: its source must make no field, list or view.
        QString path = headerOf.value(name);
        path.replace(QRegularExpression(QStringLiteral("\\.h$")), QStringLiteral(".cpp"));
        QFile source(path);
        const QString code = source.open(QIODevice::ReadOnly) ? QString::fromUtf8(source.readAll()) : QString();
        if (code.isEmpty() || code.contains(namedWidget)) missed << name + QStringLiteral(" (") + path + u')';
    }
    EXPECT_GT(classes, 30);
    EXPECT_EQ(listed(missed), "");
}

// The reply notice shows without taking the focus, so nothing would speak it: assistive
// technology is told of each one as it appears, by an alert event from a notification named by
// its message (the second notice with its own text). A click on its text still closes it.
TEST_F(AccessibleNamesTest, EachReplyNoticeIsAnnounced) {
    static QList<std::pair<QAccessible::Event, QString>> events;
    events.clear();
    QAccessible::installUpdateHandler([](QAccessibleEvent* e) {
        QAccessibleInterface* iface = e->accessibleInterface();
        if (qobject_cast<frmAlert*>(e->object()) && iface) events.append({e->type(), iface->text(QAccessible::Name)});
    });
    ASSERT_TRUE(test::setAccessibilityOn(true));
    const auto alerts = [] {
        QStringList texts;
        for (const auto& [type, name] : events)
            if (type == QAccessible::Alert) texts << name;
        return texts.join(u'|').toStdString();
    };
    QWidget owner;
    owner.setGeometry(100, 40, 1000, 700);
    owner.show();
    const QString first = QStringLiteral("您收到新的回复短信,请在回复记录中查看");
    ASSERT_TRUE(frmAlert::DisplayAlert(&owner, first, 60000));
    QPointer<frmAlert> alert = frmAlert::loadedInstance();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alerts(), first.toStdString());
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(alert);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::Notification);
    EXPECT_EQ(iface->text(QAccessible::Name).toStdString(), first.toStdString());
    ASSERT_TRUE(frmAlert::DisplayAlert(&owner, QStringLiteral("第二条"), 60000));
    EXPECT_EQ(alerts(), first.toStdString() + "|第二条");
    test::setAccessibilityOn(false);
    QAccessible::installUpdateHandler(nullptr);

    while (alert->controller().tmrOpen().isActive()) alert->controller().tmrOpenTimer();
    QTest::mouseClick(alert->lblAlert, Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alert.isNull() || !alert->isVisible());
    frmAlert::unloadAlert();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    gAlertCount = 0;
}

// The custom send's preview shows two rows of captions over its messages; a reader is told of
// a table with one row a message, each column headed by the captions above it.
TEST_F(AccessibleNamesTest, TheCustomPreviewCountsEachMessageOnce) {
    CstBuild build;
    build.rsSend = {
        {QStringLiteral("13700000001"), QString(), {QStringLiteral("(1/2)赵一您好"), QStringLiteral("(2/2)本月账单")}},
        {QStringLiteral("13700000002"), QString(), {QStringLiteral("钱二您好")}},
        {QStringLiteral("13700000003"), QString(), {QStringLiteral("孙三您好")}}};
    build.SmLen = {12, 4, 4};
    frmSendPre window(&build);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(window.vfgPre);
    ASSERT_NE(grid, nullptr);
    QAccessibleTableInterface* table = grid->tableInterface();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->rowCount(), 3) << "one row a message";
    ASSERT_EQ(table->columnCount(), 4);
    QStringList headings, first, last;
    for (int c = 0; c < 4; ++c) {
        headings << table->columnDescription(c);
        first << table->cellAt(0, c)->text(QAccessible::Name);
        last << table->cellAt(2, c)->text(QAccessible::Name);
    }
    EXPECT_EQ(headings.join(u'|').toStdString(), "序号|手机号码|短信内容 分段内容1|短信内容 分段内容2");
    EXPECT_EQ(first.join(u'|').toStdString(), "1|13700000001|(1/2)赵一您好|(2/2)本月账单");
    EXPECT_EQ(last.join(u'|').toStdString(), "3|13700000003|孙三您好|");
    // A cell knows its place and its heading, and is the table's child where the table says.
    QAccessibleInterface* cell = table->cellAt(1, 2);
    QAccessibleTableCellInterface* place = cell->tableCellInterface();
    ASSERT_NE(place, nullptr);
    EXPECT_EQ(place->rowIndex(), 1);
    EXPECT_EQ(place->columnIndex(), 2);
    ASSERT_EQ(place->columnHeaderCells().size(), 1);
    EXPECT_EQ(place->columnHeaderCells().first()->text(QAccessible::Name).toStdString(), "短信内容 分段内容1");
    EXPECT_EQ(grid->child(grid->indexOfChild(cell)), cell);
    EXPECT_EQ(cell->parent(), grid);
    EXPECT_EQ(listed(unnamedIn(&window)), "");

    // The view names the cell that takes the focus by its child place: that child is the cell.
    const int focused =
        focusEventPlace(window.vfgPre, window.vfgPre->model()->index(CstPreviewModel::kHeaderRows + 1, 2));
    EXPECT_EQ(grid->child(focused), cell);
}

// The bill page is read by its paragraphs and its table's rows and cells, not as one text with
// frame marks between the cells, the table named by the page, each column headed by the heading
// cells above it (which are no row of the table); a new page replaces what is read.
TEST_F(AccessibleNamesTest, TheBillPageReadsAsParagraphsAndATable) {
    frmZd window(prompter, fixed, [] { return false; });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    emit window.loader().loaded(QUrl(QStringLiteral("http://127.0.0.1/bill")),
                                QStringLiteral("<html><body><h3>华东牙科 2026年6月帐单</h3>"
                                               "<table border='1'><tr><th>项目</th><th>数量</th></tr>"
                                               "<tr><td>发送短信</td><td>3545</td></tr>"
                                               "<tr><td>接收回复</td><td>12</td></tr></table>"
                                               "<p>谢谢使用</p></body></html>"));
    QAccessibleInterface* page = QAccessible::queryAccessibleInterface(window.wbQef);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->text(QAccessible::Name).toStdString(), "帐单");
    const QString all = page->text(QAccessible::Value);
    EXPECT_FALSE(all.contains(QChar(0xFDD0)) || all.contains(QChar(0xFDD1)));
    EXPECT_EQ(all.toStdString(), "华东牙科 2026年6月帐单\n项目\t数量\n发送短信\t3545\n接收回复\t12\n谢谢使用");
    ASSERT_EQ(page->childCount(), 3);
    EXPECT_EQ(page->child(0)->role(), QAccessible::Paragraph);
    EXPECT_EQ(page->child(0)->text(QAccessible::Name).toStdString(), "华东牙科 2026年6月帐单");
    QAccessibleInterface* table = page->child(1);
    ASSERT_NE(table->tableInterface(), nullptr);
    EXPECT_EQ(table->role(), QAccessible::Table);
    EXPECT_EQ(table->text(QAccessible::Name).toStdString(), "帐单");
    EXPECT_EQ(listed(unnamedIn(&window)), "");
    EXPECT_EQ(table->tableInterface()->rowCount(), 2);
    ASSERT_EQ(table->tableInterface()->columnCount(), 2);
    EXPECT_EQ(table->tableInterface()->columnDescription(0).toStdString(), "项目");
    EXPECT_EQ(table->tableInterface()->columnDescription(1).toStdString(), "数量");
    QAccessibleInterface* cell = table->tableInterface()->cellAt(0, 1);
    EXPECT_EQ(cell->text(QAccessible::Name).toStdString(), "3545");
    EXPECT_EQ(cell->tableCellInterface()->rowIndex(), 0);
    EXPECT_EQ(cell->parent(), table);
    EXPECT_EQ(table->child(table->indexOfChild(cell)), cell);
    // The heading a reader is told of with the cell: a heading cell, a child of the table.
    const QList<QAccessibleInterface*> headings = cell->tableCellInterface()->columnHeaderCells();
    ASSERT_EQ(headings.size(), 1);
    EXPECT_EQ(headings.first()->role(), QAccessible::ColumnHeader);
    EXPECT_EQ(headings.first()->text(QAccessible::Name).toStdString(), "数量");
    EXPECT_EQ(table->child(table->indexOfChild(headings.first())), headings.first());
    EXPECT_EQ(table->tableInterface()->cellAt(1, 0)->text(QAccessible::Name).toStdString(), "接收回复");
    EXPECT_EQ(page->indexOfChild(table), 1);
    EXPECT_EQ(page->child(2)->text(QAccessible::Name).toStdString(), "谢谢使用");

    emit window.loader().loaded(QUrl(QStringLiteral("http://127.0.0.1/bill")),
                                QStringLiteral("<html><body><p>没有找到帐单。</p></body></html>"));
    ASSERT_EQ(page->childCount(), 1);
    EXPECT_EQ(page->child(0)->text(QAccessible::Name).toStdString(), "没有找到帐单。");
    EXPECT_EQ(listed(unnamedIn(&window)), "");
}

// Every import, export, backup and restore asks for its file through the prompter's file
// dialog, which Qt builds: its drop-downs and fields are read by their labels' words, in the
// Chinese the program shows (Qt pairs only the file name's field with its label).
TEST_F(AccessibleNamesTest, EveryFileDialogNamesItsFieldsByTheirLabels) {
    const QLocale before;
    UseChineseLocale();
    QTranslator* chinese = InstallQtTranslations();
    const auto restore = qScopeGuard([&] {
        if (chinese) QCoreApplication::removeTranslator(chinese);
        QLocale::setDefault(before);
    });
    QtPrompter files;
    struct Seen {
        QString names, faults;
    };
    // Reads the dialog the prompter shows, then closes it.
    const auto readShown = [](Seen* seen) {
        auto poll = std::make_shared<std::function<void()>>();
        *poll = [seen, poll] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* dialog = qobject_cast<QFileDialog*>(top); dialog && dialog->isVisible()) {
                    seen->names = namesOf(dialog, {QStringLiteral("lookInCombo"), QStringLiteral("fileNameEdit"),
                                                   QStringLiteral("fileTypeCombo")});
                    seen->faults = QString::fromStdString(listed(unnamedIn(dialog)));
                    dialog->reject();
                    *poll = nullptr;  // the poll held itself: let it go
                    return;
                }
            QTimer::singleShot(20, *poll);
        };
        QTimer::singleShot(0, *poll);
    };
    const QString filter = QStringLiteral("文本文件(*.txt)");
    Seen open, save, folder;
    readShown(&open);
    files.openFileName(QStringLiteral("导入号码"), QString(), filter);
    readShown(&save);
    files.saveFileName(QStringLiteral("输入要导出的EXCEL文件名"), QString(), QStringLiteral("Excel文件(*.xlsx)"));
    readShown(&folder);
    files.existingDirectory(QStringLiteral("选择备份目录"), QString());
    for (const auto& [which, seen] : {std::pair{"open", &open}, {"save", &save}, {"folder", &folder}}) {
        SCOPED_TRACE(which);
        EXPECT_EQ(seen->faults.toStdString(), "");
    }
    EXPECT_EQ(open.names.toStdString(), "查找范围|文件名称|文件类型");
    EXPECT_EQ(save.names.toStdString(), "查找范围|文件名称|文件类型");
    EXPECT_EQ(folder.names.section(u'|', 0, 0).toStdString(), "查找范围");
}

// The export's progress window has no title: it is read as the work it shows, its bar as that
// work's progress with the share written, its count and 取消 as they show.
TEST_F(AccessibleNamesTest, TheExportProgressWindowSaysWhatItMeasures) {
    bool stopped = false;
    const SheetExport how = WindowSheetExport();
    how.progress(ExportProgressText(105000, 300000), 105000, 300000, [&stopped] { stopped = true; });
    ASSERT_TRUE(frmPbar::isLoaded());
    frmPbar* window = frmPbar::instance();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_EQ(listed(unnamedIn(window)), "");
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(window);
    EXPECT_EQ(iface->role(), QAccessible::Dialog);
    EXPECT_EQ(iface->text(QAccessible::Name).toStdString(), "导出数据");
    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(window->pbProc());
    EXPECT_EQ(bar->role(), QAccessible::ProgressBar);
    EXPECT_EQ(bar->text(QAccessible::Name).toStdString(), "导出数据进度");
    ASSERT_NE(bar->valueInterface(), nullptr);
    EXPECT_EQ(bar->valueInterface()->currentValue().toInt(), 350);
    EXPECT_EQ(spokenName(window->lblTil()).toStdString(), "正在导出数据，请稍候... 已导出 105000/300000 行");
    EXPECT_EQ(spokenName(window->xbStop()).toStdString(), "取消");
    how.closeProgress();
    EXPECT_FALSE(stopped);

    // The same window over other work is read as that work.
    frmPbar::instance()->setText(QStringLiteral("正在加载列表数据，请稍候..."));
    EXPECT_EQ(spokenName(frmPbar::instance()).toStdString(), "加载列表数据");
    EXPECT_EQ(spokenName(frmPbar::instance()->pbProc()).toStdString(), "加载列表数据进度");
    frmPbar::unload();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
}  // namespace tavo
