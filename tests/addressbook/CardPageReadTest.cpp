// The card page while a large directory is read: the read holds no window (the tree must be
// able to stop it), so the user's clicks, keys and menu commands come in during its turns.
// Whatever comes in, the tree's highlight, the grid and the page's commands stay on one
// directory, and no command of the main window runs inside the read with the store lent.

#include "client/addressbook/CardPage.h"
#include "client/addressbook/CardPageController.h"
#include "client/catalog/DataUpkeep.h"
#include "client/common/WorkScope.h"
#include "client/shell/mainwindow/CommandBars.h"
#include "client/shell/mainwindow/frmMain.h"
#include "client/widgets/KeyedTree.h"
#include "platform/core/Prompter.h"
#include "tests/store/StoreFixture.h"
#include "tests/support/MainWindowFakes.h"
#include "tests/support/ScriptedPrompter.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QTreeWidgetItem>

using namespace tavo;
using namespace tavo::test;

namespace {

// A main window over fakes, for its menu.
struct WindowRig : MainFakes {
    std::unique_ptr<frmMain> window;

    WindowRig() {
        MainEnvironment env = environment();
        env.isOnline = [] { return true; };
        window = std::make_unique<frmMain>(std::move(env));
    }
};

// A card page in a window of its own over 销售 (01), 技术 (02) and 财务 (03), one card each.
// Every read is a large one: it lends the store and turns the event loop a good many times
// before its rows come, as the read beside the window's thread does with many cards.
class CardPageReadTest : public StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        store = std::make_shared<DataSets>(&clock);
        ASSERT_TRUE(db().exec("DELETE FROM tblCdGroup"));
        ASSERT_TRUE(
            db().exec("INSERT INTO tblCdGroup (GpID, Name) VALUES ('01', '销售'), ('02', '技术'), ('03', '财务')"));
        const char* cards[][3] = {
            {"销售卡", "13500000001", "01"}, {"技术卡", "13500000002", "02"}, {"财务卡", "13500000003", "03"}};
        for (const auto& c : cards) {
            ASSERT_TRUE(db().exec(QStringLiteral("INSERT INTO tblCdDat (Name, CellPhone, State) VALUES (?1, ?2, 0)"),
                                  {QString::fromUtf8(c[0]), QString::fromUtf8(c[1])}));
            ASSERT_TRUE(db().exec(QStringLiteral("INSERT INTO tblCMIdx (GID, CellPhone) SELECT ID, ?1 FROM "
                                                 "tblCdGroup WHERE GpID = ?2"),
                                  {QString::fromUtf8(c[1]), QString::fromUtf8(c[2])}));
        }

        view = std::make_unique<CardPage>();
        CardPageController::Deps d{prompter, store};
        d.readCards = [this](qint64 id, const QString& sort, const std::function<void()>& turn,
                             const std::atomic<bool>& stop) -> RecordsetPtr {
            readsOf << id;
            RecordsetPtr rows = store->GetRs(QStringLiteral("CardData"), QString::number(id));
            if (rows && !sort.isEmpty()) rows->setSort(sort);
            // The store is lent to the read meanwhile, as to the read beside.
            const SqliteLoan lent(db());
            for (int i = 0; i < 40 && !stop; ++i) {
                if (duringRead) {
                    // What the user does comes in through the read's turns.
                    QTimer::singleShot(0, view.get(), std::exchange(duringRead, nullptr));
                }
                turn();
            }
            return rows;
        };
        d.askCard = [this](const QVariantMap* card, const Recordset&) -> std::optional<QVariantMap> {
            ++cardsAsked;
            if (card) return std::nullopt;
            return QVariantMap{{QStringLiteral("Name"), QStringLiteral("新卡")},
                               {QStringLiteral("CellPhone"), newPhone}};
        };
        d.askDirectoryName = [] { return std::optional<QString>(QStringLiteral("新目录")); };
        controller = std::make_unique<CardPageController>(d, *view->tree());
        view->setController(controller.get(), {});
        ASSERT_TRUE(controller->LoadCardPage());
        ASSERT_TRUE(settle());
        view->tree()->expandAll();
        view->resize(900, 500);
        view->show();
        QApplication::setActiveWindow(view.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    }
    void TearDown() override {
        controller.reset();
        view.reset();
        StoreFixture::TearDown();
    }
    // Lets every read asked for come to its end.
    bool settle() {
        return QTest::qWaitFor(
            [this] { return !controller->working() && WorkScope::running() == 0 && !WorkScope::commandsWaiting(); },
            5000);
    }
    KeyedTree& tree() { return *view->tree(); }
    void click(const QString& key) {
        QTreeWidgetItem* node = tree().node(key);
        ASSERT_NE(node, nullptr) << key.toStdString();
        QTest::mouseClick(tree().viewport(), Qt::LeftButton, {}, tree().visualItemRect(node).center());
    }
    QStringList highlighted() {
        QStringList out;
        for (const QTreeWidgetItem* n : tree().selectedItems()) out << n->text(0);
        return out;
    }
    QStringList listed() {
        QStringList out;
        for (int r = 0; r < controller->grid().rowCount(); ++r) out << controller->grid().textAt(r, "Name");
        return out;
    }
    QString parentCodeOf(const QString& name) {
        const QString code = scalar(QStringLiteral("SELECT GpID FROM tblCdGroup WHERE Name=?1"), {name}).toString();
        return code.left(code.size() - 2);
    }
    QStringList dirsOf(const QString& phone) {
        return column(QStringLiteral("SELECT g.Name FROM tblCMIdx m JOIN tblCdGroup g ON g.ID = m.GID WHERE "
                                     "m.CellPhone = ?1 ORDER BY g.GpID"),
                      {phone});
    }
    QPushButton* button(const char* name) { return view->findChild<QPushButton*>(QLatin1String(name)); }

    std::shared_ptr<DataSets> store;
    ScriptedPrompter prompter;
    std::unique_ptr<CardPage> view;
    std::unique_ptr<CardPageController> controller;
    std::function<void()> duringRead;
    QList<qint64> readsOf;
    // The number the card dialog gives a new card, and how often it was asked.
    QString newPhone = QStringLiteral("13900000000");
    int cardsAsked = 0;
};

// 销售 chosen, then 技术 and 财务 while 销售 is read, by mouse or by arrow keys: the tree
// highlights 财务, the grid lists it, and 添加名片 and (+)目录 work on it.
TEST_F(CardPageReadTest, TheLastDirectoryChosenDuringAReadIsHighlightedListedAndWorkedOn) {
    struct Case {
        const char* what;
        std::function<void()> first, then;
    };
    const Case cases[] = {
        {"mouse", [&] { click("01K"); },
         [&] {
             click("02K");
             click("03K");
         }},
        {"keys",
         [&] {
             tree().setFocus();
             QTest::keyClick(&tree(), Qt::Key_Down);
         },
         [&] {
             QTest::keyClick(&tree(), Qt::Key_Down);
             QTest::keyClick(&tree(), Qt::Key_Down);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tree().setCurrentItem(tree().node("K"));
        ASSERT_TRUE(settle());
        bool cameIn = false;
        duringRead = [&] {
            cameIn = true;
            c.then();
        };
        c.first();
        ASSERT_TRUE(settle());
        EXPECT_TRUE(cameIn);
        EXPECT_EQ(highlighted(), QStringList{"财务"});
        EXPECT_EQ(tree().currentItem()->text(0), "财务");
        EXPECT_EQ(listed(), QStringList{"财务卡"});
        EXPECT_EQ(view->countLabel()->text(), "名片数:1");
    }

    button("xbAddC")->click();
    ASSERT_TRUE(settle());
    EXPECT_EQ(dirsOf("13900000000"), QStringList{"财务"});
    EXPECT_EQ(listed(), (QStringList{"财务卡", "新卡"}));

    button("xbAddCl")->click();
    ASSERT_TRUE(settle());
    EXPECT_EQ(parentCodeOf("新目录"), "03");
    EXPECT_EQ(highlighted(), QStringList{"新目录"});
    EXPECT_EQ(tree().currentItem()->text(0), "新目录");
    EXPECT_TRUE(listed().isEmpty());
}

// 数据备份 picked from the main window's menu while a directory is read: the backup is
// written, not refused as maintenance, and the page shows the directory chosen afterwards;
// unless the command left the page, which then reads nothing more.
TEST_F(CardPageReadTest, ABackupPickedDuringAReadIsWritten) {
    WindowRig rig;
    const QString target = dir.filePath(QStringLiteral("cards.bak"));
    bool readWasOn = false;
    rig.window->hooks().mnuBak = [&] {
        frmBak window(UpkeepDeps{prompter, [] { return DataSets::processStore(); }}, rig.window.get());
        QTimer::singleShot(0, &window, [&] {
            window.tree().root()->setCheckState(0, Qt::Checked);
            prompter.pushFile(target);
            window.xbBak()->click();
        });
        window.exec();
    };
    duringRead = [&] {
        readWasOn = controller->working();
        rig.window->commandBars().menuAction(101)->trigger();
    };
    click("02K");
    ASSERT_TRUE(settle());
    EXPECT_TRUE(readWasOn);
    EXPECT_EQ(prompter.texts(), QStringList{"备份完成"});
    EXPECT_TRUE(QFileInfo(target).isFile());
    EXPECT_EQ(highlighted(), QStringList{"技术"});
    EXPECT_EQ(listed(), QStringList{"技术卡"});

    rig.window->hooks().mnuBak = [&] { controller->ReleaseCardPage(); };
    duringRead = [&] { rig.window->commandBars().menuAction(101)->trigger(); };
    readsOf.clear();
    click("03K");
    ASSERT_TRUE(settle());
    EXPECT_EQ(readsOf, QList<qint64>{scalar("SELECT ID FROM tblCdGroup WHERE GpID='03'").toLongLong()});
    EXPECT_FALSE(controller->working());
}

}  // namespace

namespace {

// A command of the page's, given while a directory is read (its button, its key, the find,
// the card menu of the main window), is not dropped: it runs once, when the grid shows the
// directory chosen last, on that directory; one that works on the grid's rows takes them as
// the grid then shows them, so a row picked in the grid of before is no choice and is told.
TEST_F(CardPageReadTest, APageCommandGivenDuringAReadRunsOnceTheDirectoryChosenIsShown) {
    WindowRig rig;
    // As the page's installation joins the card menu to the page.
    rig.window->hooks().mnuAddCd = [&] { view->command([](CardPageController& c) { c.addCard(); }); };
    struct Case {
        const char* what;
        QString phone;
        std::function<void()> during;
        std::function<void()> check;
    };
    const auto clickButton = [&](const char* name) { QTest::mouseClick(button(name), Qt::LeftButton); };
    const Case cases[] = {
        {"添加名片", "13900000001", [&] { clickButton("xbAddC"); },
         [&] {
             EXPECT_EQ(dirsOf("13900000001"), QStringList{"技术"});
             EXPECT_EQ(listed(), (QStringList{"技术卡", "新卡"}));
             EXPECT_EQ(cardsAsked, 1);
         }},
        {"添加名片, then 财务 chosen", "13900000002",
         [&] {
             clickButton("xbAddC");
             click("03K");
         },
         [&] {
             EXPECT_EQ(dirsOf("13900000002"), QStringList{"财务"});
             EXPECT_EQ(highlighted(), QStringList{"财务"});
             EXPECT_EQ(listed(), (QStringList{"财务卡", "新卡"}));
             EXPECT_EQ(cardsAsked, 1);
         }},
        {"添加名片 from the card menu", "13900000003",
         [&] { rig.window->commandBars().contextMenuItem(400, 1)->trigger(); },
         [&] {
             EXPECT_EQ(dirsOf("13900000003"), QStringList{"技术"});
             EXPECT_EQ(cardsAsked, 1);
         }},
        {"(+)目录", "", [&] { clickButton("xbAddCl"); },
         [&] {
             EXPECT_EQ(parentCodeOf("新目录"), "02");
             EXPECT_EQ(highlighted(), QStringList{"新目录"});
         }},
        {"查找", "",
         [&] {
             view->fillFindFields();
             view->findField()->setCurrentIndex(view->findField()->findText(QStringLiteral("姓名")));
             view->findKey()->setText(QStringLiteral("技术"));
             clickButton("Find");
         },
         [&] {
             EXPECT_TRUE(controller->findListed());
             EXPECT_EQ(listed(), (QStringList{"技术卡"}));
         }},
        {"修改名片 on a row of the grid before", "",
         [&] {
             view->grid()->selectRow(0);
             clickButton("xbEditC");
         },
         [&] {
             EXPECT_EQ(prompter.texts(), QStringList{"请选择要修改的名片"});
             EXPECT_EQ(cardsAsked, 0);
         }},
        {"Ctrl+V with 销售卡 copied", "",
         [&] {
             view->grid()->setFocus();
             QTest::keyClick(view->grid(), Qt::Key_V, Qt::ControlModifier);
         },
         [&] {
             EXPECT_EQ(dirsOf("13500000001"), (QStringList{"销售", "技术"}));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each read starts from 销售, its card copied, and reads 技术.
        tree().setCurrentItem(tree().node("01K"));
        ASSERT_TRUE(settle());
        view->grid()->selectRow(0);
        controller->copyCards(view->selectedRows());
        prompter.clear();
        cardsAsked = 0;
        newPhone = c.phone;
        bool cameIn = false;
        duringRead = [&] {
            cameIn = controller->working();
            c.during();
        };
        click("02K");
        ASSERT_TRUE(settle());
        ASSERT_TRUE(cameIn);
        c.check();
        EXPECT_FALSE(WorkScope::commandsWaiting());
    }
}

// A command of the page's that waits for a read is dropped when the page is left meanwhile
// or the program quits: nothing of it runs afterwards.
TEST_F(CardPageReadTest, APageCommandWaitingForAReadIsDroppedWhenThePageIsLeftOrTheProgramQuits) {
    for (const bool quit : {false, true}) {
        SCOPED_TRACE(quit ? "quit" : "page left");
        cardsAsked = 0;
        QObject context;
        bool quitGoesOn = false;
        duringRead = [&] {
            QTest::mouseClick(button("xbAddC"), Qt::LeftButton);
            if (quit)
                WorkScope::stopAll(&context, [&] { quitGoesOn = true; });
            else
                controller->ReleaseCardPage();
        };
        click(quit ? "02K" : "03K");
        ASSERT_TRUE(settle());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !quit || quitGoesOn; }, 5000));
        QTest::qWait(20);
        EXPECT_EQ(cardsAsked, 0);
        EXPECT_FALSE(WorkScope::commandsWaiting());
        if (!quit) {
            ASSERT_TRUE(controller->LoadCardPage());
            ASSERT_TRUE(settle());
        }
    }
}

}  // namespace
