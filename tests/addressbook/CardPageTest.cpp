/*
 * Tests the address-book card page over a fresh store for each test: the controller alone, the
 * controller with its view, the recipient picker and the card dialog. Each test inserts cards
 * straight into tblCdDat and links their numbers to directories in tblCMIdx. It then builds a
 * CardPageController over a KeyedTree, loads it, shows a directory and acts on grid rows by name.
 * Results are checked back in the database and in the grid. Reads, pastes and copies take a turn
 * callback that runs the event loop, so several tests act from inside those turns and then wait
 * for working() and WorkScope's command queue to clear.
 */
#include "client/addressbook/CardPage.h"
#include "client/addressbook/CardPageController.h"
#include "client/addressbook/CardSelection.h"
#include "client/addressbook/frmAddCd.h"
#include "client/common/Session.h"
#include "client/common/WorkScope.h"
#include "client/widgets/KeyedTree.h"
#include "client/widgets/ListModels.h"
#include "platform/core/Prompter.h"
#include "tests/store/StoreFixture.h"
#include "tests/support/ScriptedPrompter.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QTreeWidgetItem>
#include <QVBoxLayout>

using namespace tavo;
using namespace tavo::test;

namespace {

// Fixture shared by every test in this file. SetUp leaves exactly three directories, and helpers
// look up their IDs by name rather than assuming them.
class CardPageTest : public StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        store = std::make_shared<DataSets>(&clock);
        // Emptying tblCdGroup first means the tree that LoadCardPage builds holds only 销售, 技术 and
        // 财务 under the root.
        ASSERT_TRUE(db().exec("DELETE FROM tblCdGroup"));
        ASSERT_TRUE(
            db().exec("INSERT INTO tblCdGroup (GpID, Name) VALUES ('01', '销售'), ('02', '技术'), ('03', '财务')"));
    }
    qint64 dirId(const QString& name) {
        return scalar(QStringLiteral("SELECT ID FROM tblCdGroup WHERE Name=?1"), {name}).toLongLong();
    }
    // Adds one card and one tblCMIdx link per named directory; links are keyed by CellPhone, not
    // by card ID. An empty list links the number to GID 0 instead, which places the card in no
    // directory. Such a card is listed under the root 名片目录, as c3 in the first test is.
    void card(const QString& name, const QString& phone, int state, const QStringList& dirs) {
        ASSERT_TRUE(db().exec(QStringLiteral("INSERT INTO tblCdDat (Name, CellPhone, State) VALUES (?1, ?2, ?3)"),
                              {name, phone, state}));
        if (dirs.isEmpty()) {
            ASSERT_TRUE(db().exec(QStringLiteral("INSERT INTO tblCMIdx (GID, CellPhone) VALUES (0, ?1)"), {phone}));
        }
        for (const QString& d : dirs)
            ASSERT_TRUE(
                db().exec(QStringLiteral("INSERT INTO tblCMIdx (GID, CellPhone) VALUES (?1, ?2)"), {dirId(d), phone}));
    }
    // The directories a number is linked to, by name ("0" for the GID 0 link).
    QStringList dirsOf(const QString& phone) {
        // The LEFT JOIN keeps GID 0 links, which have no tblCdGroup row, and COALESCE then yields
        // the GID itself. SQLite sorts that NULL GpID first, so "0" leads the list.
        return column(QStringLiteral("SELECT COALESCE(g.Name, m.GID) FROM tblCMIdx m LEFT JOIN tblCdGroup g ON "
                                     "g.ID = m.GID WHERE m.CellPhone = ?1 ORDER BY g.GpID"),
                      {phone});
    }
    std::unique_ptr<CardPageController> open() {
        CardPageController::Deps d{prompter, store};
        // Ignores the sort, turn and stop it is given and returns at once, so the grid is filled
        // when showDirectory returns. Each call bumps reads, which the pinyin test counts.
        d.readCards = [this](qint64 id, const QString&, const std::function<void()>&, const std::atomic<bool>&) {
            ++reads;
            return store->GetRs(QStringLiteral("CardData"), QString::number(id));
        };
        // Every batch handed to the send window is kept whole, so tests can check both how many
        // sends happened and what each one held.
        d.sendCards = [this](const QList<ChosenCard>& cards) { sent.append(cards); };
        auto page = std::make_unique<CardPageController>(d, tree);
        EXPECT_TRUE(page->LoadCardPage());
        return page;
    }
    // The loop doesn't stop at the first match, so the last node with that text is used. The node
    // is made current before showDirectory is called directly, keeping the tree and the grid on
    // the same directory.
    void show(CardPageController& page, const QString& dir) {
        QTreeWidgetItem* node = nullptr;
        for (QTreeWidgetItem* n : tree.nodesInOrder())
            if (n->text(0) == dir) node = n;
        ASSERT_NE(node, nullptr) << dir.toStdString();
        tree.setCurrentItem(node);
        page.showDirectory(node);
    }
    // Grid rows of these names.
    QList<int> rowsOf(CardPageController& page, const QStringList& names) {
        QList<int> rows;
        for (int r = 0; r < page.grid().rowCount(); ++r)
            if (names.contains(page.grid().textAt(r, "Name"))) rows << r;
        return rows;
    }
    // The tree's own choice of a node is shown from the event loop: lets it come.
    static bool settled(const CardPageController& page) {
        // Uses qWaitFor's default timeout, so a read that never ends fails the calling ASSERT
        // rather than hanging.
        return QTest::qWaitFor([&] { return !page.working(); });
    }
    QStringList shownNames(CardPageController& page) {
        QStringList out;
        for (int r = 0; r < page.grid().rowCount(); ++r) out << page.grid().textAt(r, "Name");
        return out;
    }

    std::shared_ptr<DataSets> store;
    ScriptedPrompter prompter;
    KeyedTree tree;
    int reads = 0;
    QList<QList<ChosenCard>> sent;
};

TEST_F(CardPageTest, MembershipFollowsCopyCutPasteRemoveAndDelete) {
    card("c1", "13500000001", 0, {"销售", "财务"});
    card("c2", "13500000002", 0, {"销售"});
    card("c3", "13500000003", 0, {});
    card("c4", "13500000004", 0, {"技术"});
    auto page = open();

    show(*page, "销售");
    page->copyCards(rowsOf(*page, {"c1"}));
    EXPECT_TRUE(page->pasteAvailable());
    // Pasting the copied c1 twice into 技术 leaves a single link (checked by count below), so a
    // paste into a directory the card is already in adds nothing.
    show(*page, "技术");
    page->paste();
    page->paste();
    EXPECT_EQ(dirsOf("13500000001"), (QStringList{"销售", "技术", "财务"}));
    EXPECT_EQ(count("tblCMIdx", "CellPhone='13500000001' AND GID=" + QString::number(dirId("技术"))), 1);

    show(*page, "销售");
    // A cut followed by a paste moves the link from 销售 to 财务 and uses up the clipboard, so paste
    // is then unavailable.
    page->cutCards(rowsOf(*page, {"c2"}));
    show(*page, "财务");
    page->paste();
    EXPECT_EQ(dirsOf("13500000002"), QStringList{"财务"});
    EXPECT_FALSE(page->pasteAvailable());

    // The root lists only cards in no directory; only c3 was inserted with a GID 0 link.
    show(*page, "名片目录");
    EXPECT_EQ(shownNames(*page), QStringList{"c3"});
    page->copyCards(rowsOf(*page, {"c3"}));
    show(*page, "技术");
    page->paste();
    EXPECT_TRUE(shownNames(*page).contains("c3"));
    // Pasting c3 into 技术 also drops its GID 0 link, so only 技术 is listed.
    EXPECT_EQ(dirsOf("13500000003"), QStringList{"技术"});

    show(*page, "财务");
    // The second argument is the current row. Removing c1 from 财务 keeps its other links, while
    // removing c2 from its only directory gives it a GID 0 link, so it shows under the root.
    page->removeFromDirectory(rowsOf(*page, {"c1"}), rowsOf(*page, {"c1"}).first());
    EXPECT_EQ(dirsOf("13500000001"), (QStringList{"销售", "技术"}));
    page->removeFromDirectory(rowsOf(*page, {"c2"}), rowsOf(*page, {"c2"}).first());
    EXPECT_EQ(dirsOf("13500000002"), QStringList{"0"});
    show(*page, "名片目录");
    EXPECT_TRUE(shownNames(*page).contains("c2"));

    const qint64 sales = dirId("销售");
    show(*page, "销售");
    // mnuDelCL asks first. With OK it deletes the shown directory and every link into it, while c1
    // keeps its 技术 link.
    prompter.pushAnswer(MsgAnswer::Ok);
    page->mnuDelCL();
    EXPECT_EQ(dirsOf("13500000001"), QStringList{"技术"});
    EXPECT_EQ(count("tblCMIdx", QStringLiteral("GID=%1").arg(sales)), 0);

    // With the root current, paste is refused with a message and nothing is written.
    tree.setCurrentItem(tree.node("K"));
    page->paste();
    EXPECT_EQ(prompter.texts().last(), "不能粘贴名片到根目录下");
}

// A directory is read while the window turns: a click on another directory, or leaving the
// page, from inside a turn stops the read under way; its rows are never shown.
TEST_F(CardPageTest, AReadUnderWayStopsForAnotherDirectoryOrTheLeftPage) {
    card("甲", "13500000001", 0, {"销售"});
    card("乙", "13500000002", 0, {"技术"});
    card("丙", "13500000003", 0, {"财务"});
    CardPageController::Deps d{prompter, store};
    QList<qint64> readsOf;
    QList<bool> stoppedAfter;
    std::function<void()> duringRead;
    d.readCards = [&](qint64 id, const QString& sort, const std::function<void()>& turn,
                      const std::atomic<bool>& stop) -> RecordsetPtr {
        // Each read records its directory and, once done, whether stop was set, so a test can tell
        // a read that was cut short from one that ran its three turns.
        readsOf << id;
        RecordsetPtr rows = store->GetRs(QStringLiteral("CardData"), QString::number(id));
        // A slow read turns a few times, as the store's read beside the window's thread does.
        for (int i = 0; i < 3 && !stop; ++i) {
            // std::exchange clears duringRead before calling it, so the injected action runs only
            // on the first turn of one read.
            if (duringRead) std::exchange(duringRead, nullptr)();
            turn();
        }
        stoppedAfter << stop.load();
        // The root (id 0) is read without a sort, and a directory is read sorted by Name.
        EXPECT_EQ(sort, id == 0 ? QString() : QStringLiteral("Name"));
        return rows;
    };
    CardPageController page(d, tree);
    QString caption;
    QObject::connect(&page, &CardPageController::countChanged, [&](const QString& c) { caption = c; });
    ASSERT_TRUE(page.LoadCardPage());
    auto node = [&](const QString& name) {
        for (QTreeWidgetItem* n : tree.nodesInOrder())
            if (n->text(0) == name) return n;
        return static_cast<QTreeWidgetItem*>(nullptr);
    };
    readsOf.clear();
    stoppedAfter.clear();

    // 销售 is clicked, then 技术 and 财务 while 销售 is read: 财务 is read once 销售's read
    // has stopped, and 技术 never.
    duringRead = [&] {
        // Posted rather than run inline, so the clicks arrive inside the read's next turn(), as
        // real user input would.
        QTimer::singleShot(0, [&] {
            tree.setCurrentItem(node("技术"));
            page.showDirectory(node("技术"), true);
            tree.setCurrentItem(node("财务"));
            page.showDirectory(node("财务"), true);
            page.showDirectory(node("财务"), true);  // the click's second signal: no third read
        });
    };
    tree.setCurrentItem(node("销售"));
    page.showDirectory(node("销售"), true);
    // 技术 is superseded by 财务 before any read starts, so after 销售 stops only 财务 is read. The
    // repeated 财务 call doesn't start a third read. stoppedAfter shows true for 销售 and false for
    // 财务.
    EXPECT_EQ(readsOf, (QList<qint64>{dirId("销售"), dirId("财务")}));
    EXPECT_EQ(stoppedAfter, (QList<bool>{true, false}));
    EXPECT_EQ(shownNames(page), QStringList{"丙"});
    EXPECT_EQ(caption, "名片数:1");
    // The global gViewRs holds the rows now shown: the one 财务 card, not 销售's.
    ASSERT_TRUE(gViewRs);
    EXPECT_EQ(gViewRs->recordCount(), 1);

    // The page is left while 销售 is read: nothing of it is shown, nothing more is read.
    readsOf.clear();
    // Leaving the page inside the read's turn stops it. The grid and caption keep 财务's 丙 from
    // before, and working() drops back to false.
    duringRead = [&] { QTimer::singleShot(0, [&] { page.ReleaseCardPage(); }); };
    tree.setCurrentItem(node("销售"));
    page.showDirectory(node("销售"), true);
    EXPECT_EQ(readsOf, QList<qint64>{dirId("销售")});
    EXPECT_EQ(shownNames(page), QStringList{"丙"});
    EXPECT_EQ(caption, "名片数:1");
    EXPECT_FALSE(page.working());
}

// The store's read beside the window's thread gives what the plain read gives, in the same
// order, and nothing once asked to stop.
TEST_F(CardPageTest, TheReadBesideGivesThePlainReadsRows) {
    // The recursive CTE inserts 3000 cards. Numbers are '139' joined to 10000000 + i, so i = 1
    // gives 13910000001, the number checked after the loop.
    ASSERT_TRUE(db().exec(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
        "INSERT INTO tblCdDat (Name, CellPhone, State) SELECT char(0x738B + i % 7) || (i * 7919 % 1000), "
        "'139' || (10000000 + i), i % 3 FROM n")));
    // Only even IDs are linked to 销售, which gives 1500 cards; the root read is expected to give
    // 1500 rows too.
    ASSERT_TRUE(db().exec(QStringLiteral("INSERT INTO tblCMIdx (GID, CellPhone) SELECT ?1, CellPhone FROM tblCdDat "
                                         "WHERE ID % 2 = 0"),
                          {dirId("销售")}));
    int turns = 0;
    for (const qint64 dir : {dirId("销售"), qint64(0)}) {
        for (const QString& sort : {QStringLiteral("Name"), QString()}) {
            SCOPED_TRACE(QStringLiteral("%1 %2").arg(dir).arg(sort).toStdString());
            RecordsetPtr plain = store->GetRs(QStringLiteral("CardData"), QString::number(dir));
            ASSERT_TRUE(plain);
            if (!sort.isEmpty()) plain->setSort(sort);
            RecordsetPtr beside = store->ReadCardsBeside(
                dir, sort, [&] { ++turns; }, 1);
            ASSERT_TRUE(beside) << store->lastError().toStdString();
            ASSERT_EQ(beside->recordCount(), plain->recordCount());
            EXPECT_EQ(beside->recordCount(), 1500);
            EXPECT_EQ(beside->sort(), sort);
            // IDs are compared row by row, so the read beside must match the plain read's order
            // and not only its set of rows.
            for (qsizetype r = 0; r < plain->recordCount(); ++r)
                ASSERT_EQ(beside->valueAt(r, beside->fieldIndex(u"ID")), plain->valueAt(r, plain->fieldIndex(u"ID")))
                    << r;
        }
    }
    // The store's connection works again afterwards.
    EXPECT_TRUE(store->CardNumberTaken(QStringLiteral("13910000001")));
    // With stop already set, the read returns nullptr and sets lastError to "stopped".
    const std::atomic<bool> stop{true};
    EXPECT_EQ(store->ReadCardsBeside(
                  dirId("销售"), QStringLiteral("Name"), [] {}, 1, &stop),
              nullptr);
    EXPECT_EQ(store->lastError(), "stopped");
}

// A paste writes its links a chunk at a time with the window turning between them, and the
// result is what one piece gave; stopped (the program quit) it writes nothing.
TEST_F(CardPageTest, APasteInChunksLinksEveryCardAndAStoppedOneNone) {
    QStringList phones;
    for (int i = 1; i <= 7; ++i) {
        phones << QStringLiteral("1360000000%1").arg(i);
        // Card 1 is also in 财务, card 2 also in no directory.
        card(QStringLiteral("卡%1").arg(i), phones.last(), 0,
             i == 1 ? QStringList{"销售", "财务"} : QStringList{"销售"});
    }
    // Card 2 gets an extra GID 0 link, so the paste must also drop a no-directory link.
    ASSERT_TRUE(db().exec(QStringLiteral("INSERT INTO tblCMIdx (GID, CellPhone) VALUES (0, ?1)"), {phones[1]}));
    CardPageController::Deps d{prompter, store};
    // Two rows per chunk, so a paste of six cards needs three chunks with turns between them.
    d.chunkRows = 2;
    QList<qint64> progress;
    // A positive total is recorded as a whole percent, for example 4 done of 6 gives 66. Any other
    // call is recorded as -1, which marks the progress going away.
    d.progress = [&](const QString& label, qint64 done, qint64 total) {
        if (total > 0) {
            EXPECT_FALSE(label.isEmpty());
        }
        progress << (total > 0 ? done * 100 / total : -1);
    };
    CardPageController page(d, tree);
    ASSERT_TRUE(page.LoadCardPage());
    // A zero-interval timer fires on each pass of the event loop, so fired counts the turns.
    // onTick runs once at most because it is exchanged out.
    QTimer ticks;
    int fired = 0;
    std::function<void()> onTick;
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        ++fired;
        if (onTick) std::exchange(onTick, nullptr)();
    });
    ticks.start(0);
    auto gidsOf = [&](const QString& phone) {
        return column(QStringLiteral("SELECT GID FROM tblCMIdx WHERE CellPhone=?1 ORDER BY GID"), {phone});
    };
    const QString sales = QString::number(dirId("销售")), tech = QString::number(dirId("技术")),
                  finance = QString::number(dirId("财务"));

    // Copied from 销售; card 7 is deleted before the paste: it is passed over, with no link.
    // Card 3's number is changed meanwhile (its links follow): it is linked by its new one.
    show(page, "销售");
    page.copyCards(rowsOf(page, {"卡1", "卡2", "卡3", "卡4", "卡5", "卡6", "卡7"}));
    // After the copy, card 7 is deleted and card 3 renumbered, so the paste must go by the cards
    // as they now stand.
    ASSERT_TRUE(db().exec(QStringLiteral("DELETE FROM tblCdDat WHERE CellPhone=?1"), {phones[6]}));
    ASSERT_TRUE(
        db().exec(QStringLiteral("UPDATE tblCdDat SET CellPhone='13600000099' WHERE CellPhone=?1"), {phones[2]}));
    ASSERT_EQ(gidsOf(QStringLiteral("13600000099")), QStringList{sales});
    // phones[2] now holds card 3's new number, and renumbered keeps the old one for the no-link
    // check.
    const QString renumbered = std::exchange(phones[2], QStringLiteral("13600000099"));
    // Quit from inside the paste's turns: nothing is written.
    bool quitGoesOn = false;
    // stopAll is called from the paste's first turn. The paste then writes nothing into 技术, card 2
    // keeps its GID 0 link and the clipboard stays.
    onTick = [&] { WorkScope::stopAll(&ticks, [&] { quitGoesOn = true; }); };
    show(page, "技术");
    fired = 0;
    page.paste();
    EXPECT_GT(fired, 0) << "the window turned during the paste";
    EXPECT_EQ(count("tblCMIdx", "GID=" + tech), 0);
    EXPECT_EQ(gidsOf(phones[1]), (QStringList{"0", sales}));
    EXPECT_TRUE(page.pasteAvailable());
    EXPECT_TRUE(QTest::qWaitFor([&] { return quitGoesOn; }));

    // Again, to the end: every card left is linked once into 技术, card 2 leaves no directory.
    progress.clear();
    fired = 0;
    page.paste();
    // Six cards in chunks of two give more than three turns.
    EXPECT_GT(fired, 3) << "a turn between chunks";
    // Index 1 is card 2, whose GID 0 link is gone after the paste, leaving 销售 and 技术. Card 1 also
    // keeps 财务.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(gidsOf(phones[i]), i == 0 ? (QStringList{sales, tech, finance}) : (QStringList{sales, tech})) << i;
    EXPECT_EQ(count("tblCMIdx", "CellPhone='" + phones[6] + "'"), 0);
    EXPECT_EQ(count("tblCMIdx", "CellPhone='" + renumbered + "'"), 0) << "no link under the old number";
    EXPECT_EQ(shownNames(page).size(), 6);
    // Progress has to rise to 100 and then end with -1.
    ASSERT_GE(progress.size(), 3);
    EXPECT_EQ(progress.last(), -1) << "the progress goes at the end";
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end() - 1));
    EXPECT_EQ(progress[progress.size() - 2], 100);

    // A cut from 技术 into 财务 moves the links, a chunk at a time.
    page.cutCards(rowsOf(page, {"卡1", "卡2", "卡3", "卡4", "卡5"}));
    show(page, "财务");
    page.paste();
    for (int i = 0; i < 5; ++i) EXPECT_EQ(gidsOf(phones[i]), (QStringList{sales, finance})) << i;
    EXPECT_EQ(gidsOf(phones[5]), (QStringList{sales, tech}));
    EXPECT_FALSE(page.pasteAvailable());
    EXPECT_EQ(shownNames(page).size(), 5);

    // Deleting 销售 with the links' statements beside: card 6 keeps 技术, none is lost.
    show(page, "销售");
    prompter.pushAnswer(MsgAnswer::Ok);
    // Deleting 销售 removes its links but no card: six cards remain, each holding the links it had
    // elsewhere.
    page.mnuDelCL();
    EXPECT_EQ(count("tblCMIdx", "GID=" + sales), 0);
    EXPECT_EQ(gidsOf(phones[5]), QStringList{tech});
    EXPECT_EQ(gidsOf(phones[0]), QStringList{finance});
    EXPECT_EQ(count("tblCdDat"), 6);
    EXPECT_EQ(count("tblCdGroup", "ID=" + sales), 0);
}

// Commands given while a copy turns wait for it, then run once each in the order given,
// however many turns the copy takes (one between every two rows here).
TEST_F(CardPageTest, PageCommandsGivenDuringACopyRunInTheirOrder) {
    QStringList names;
    for (int i = 1; i <= 7; ++i) {
        names << QStringLiteral("卡%1").arg(i);
        card(names.last(), QStringLiteral("1360000000%1").arg(i), 0, {"销售"});
    }
    CardPageController::Deps d{prompter, store};
    // One row per chunk makes the copy turn between every two rows.
    d.chunkRows = 1;
    CardPageController page(d, tree);
    ASSERT_TRUE(page.LoadCardPage());
    show(page, "销售");
    ASSERT_TRUE(settled(page));
    for (int rows = 2; rows <= 7; ++rows) {
        for (int commands = 2; commands <= 3; ++commands) {
            SCOPED_TRACE(testing::Message() << rows << " rows, " << commands << " commands");
            QList<int> ran, expected;
            bool cameIn = false;
            // The singleShot runs inside the copy's first turn. It queues 2 or 3 commands through
            // page.command, with k captured by value so each records its own place.
            QTimer::singleShot(0, &page, [&] {
                cameIn = page.working();
                for (int k = 1; k <= commands; ++k) {
                    expected << k;
                    page.command([&, k] {
                        EXPECT_FALSE(page.working());
                        ran << k;
                    });
                }
            });
            page.copyCards(rowsOf(page, names.mid(0, rows)));
            EXPECT_TRUE(cameIn) << "given while the copy turned";
            // The commands haven't run when copyCards returns; they run later from the event loop,
            // each after working() is false.
            EXPECT_TRUE(ran.isEmpty());
            ASSERT_TRUE(QTest::qWaitFor([&] { return !WorkScope::commandsWaiting(); }));
            EXPECT_EQ(ran, expected);
        }
    }
}

TEST_F(CardPageTest, GridShowsNamesInPinyinOrderAndReadsOnlyWhenItMust) {
    card("谢敏", "13500000001", 0, {"销售"});
    card("陈静", "13500000002", 1, {"销售"});
    card("何伟", "13500000003", 2, {"销售"});
    card("7号", "13500000004", 7, {"销售"});
    card("%折扣", "13500000005", 0, {"销售"});
    auto page = open();
    QString caption;
    QObject::connect(page.get(), &CardPageController::countChanged, [&](const QString& c) { caption = c; });
    show(*page, "销售");
    // Names sort with the symbol and the digit ahead of the Chinese names, then by pinyin: 陈, 何,
    // 谢.
    EXPECT_EQ(shownNames(*page), (QStringList{"%折扣", "7号", "陈静", "何伟", "谢敏"}));
    EXPECT_EQ(caption, "名片数:5");
    const int state = page->grid().columnByCaption("状态");
    ASSERT_GT(state, 0);
    QStringList states;
    for (int r = 0; r < page->grid().rowCount(); ++r)
        states << page->grid().data(page->grid().index(r, state)).toString();
    // Read against the rows above, state 0 shows 订阅, 1 shows 退订, 2 shows 无效, and 7, a state with
    // no caption, shows empty.
    EXPECT_EQ(states, (QStringList{"订阅", "", "退订", "无效", "订阅"}));
    // Column 0 holds a running number from 1, so the third row shows 3.
    EXPECT_EQ(page->grid().data(page->grid().index(2, 0)).toInt(), 3);  // running number
    ASSERT_TRUE(gViewRs);
    EXPECT_EQ(gViewRs->recordCount(), 5);

    // A second click on the shown directory reads nothing; a re-show by code reads again.
    const int before = reads;
    // The second argument marks a click. A click on the directory already shown reads nothing,
    // while showSelected reads again.
    page->showDirectory(tree.currentItem(), true);
    EXPECT_EQ(reads, before);
    page->showSelected();
    EXPECT_EQ(reads, before + 1);

    page->find("", "姓名");
    EXPECT_EQ(prompter.texts().last(), "请输入待查找名片【姓名】的查找字");
    // "%" is matched literally: only %折扣 is listed out of five.
    page->find("%", "姓名");
    EXPECT_EQ(shownNames(*page), QStringList{"%折扣"});
    EXPECT_EQ(caption, "名片数:1");
    // A click on the shown directory while a find is listed shows it whole again.
    page->showDirectory(tree.currentItem(), true);
    EXPECT_EQ(page->grid().rowCount(), 5);
    EXPECT_FALSE(page->findFields().contains("状态"));
    EXPECT_TRUE(page->findFields().contains("姓名"));

    // Only subscribed cards with a number go to the send window; the others are named by
    // their count, once, before the window opens.
    page->sendToCards({});
    EXPECT_EQ(prompter.texts().last(), "请先选择要添加的接收者");
    prompter.clear();
    // Only state 0 cards are sent. 谢敏, 陈静 and %折扣 have states 0, 1 and 0, so two are sent and one
    // is reported.
    page->sendToCards(rowsOf(*page, {"谢敏", "陈静", "%折扣"}));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].size(), 2);
    EXPECT_EQ(prompter.texts(), QStringList{"有1个接收者号码为退订或无效，本次不向其发送"});
    prompter.clear();
    page->sendToCards(rowsOf(*page, {"谢敏", "陈静", "何伟", "7号", "%折扣"}));
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[1].size(), 2);
    EXPECT_EQ(prompter.texts(), QStringList{"有3个接收者号码为退订或无效，本次不向其发送"});
    prompter.clear();
    page->sendToCards(rowsOf(*page, {"谢敏"}));
    EXPECT_TRUE(prompter.texts().isEmpty()) << "nothing left out, nothing said";

    // After a header sort a picked row still hands over the card shown in it, whichever way.
    const int nameColumn = page->grid().columnByCaption("姓名");
    ASSERT_GT(nameColumn, 0);
    for (const Qt::SortOrder order : {Qt::DescendingOrder, Qt::AscendingOrder}) {
        // In both sort orders, each sent entry's name and number match the row picked in the view,
        // so picked rows are mapped through the header sort.
        page->grid().sort(nameColumn, order);
        const QList<int> picked = rowsOf(*page, {"%折扣", "谢敏"});
        ASSERT_EQ(picked.size(), 2);
        sent.clear();
        page->sendToCards(picked);
        ASSERT_EQ(sent.size(), 1);
        ASSERT_EQ(sent[0].size(), 2);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(sent[0][i].name, page->grid().textAt(picked[i], "Name")) << order;
            EXPECT_EQ(sent[0][i].number, page->grid().textAt(picked[i], "CellPhone")) << order;
        }
    }
}

TEST_F(CardPageTest, ABirthdayShowsAsADayUnlessItHoldsATime) {
    const struct {
        const char* name;
        QVariant stored;
        const char* shown;
    } cases[] = {
        {"甲", QStringLiteral("1979-11-03 00:00:00"), "1979-11-03"},
        {"乙", QStringLiteral("1980-02-29 08:30:00"), "1980-02-29 08:30:00"},
        {"丙", QVariant(), ""},
    };
    for (const auto& c : cases) {
        // &c - cases is the case's index, so the numbers are 13500000000 to 13500000002.
        card(c.name, QStringLiteral("1350000000") + QString::number(&c - cases), 0, {"销售"});
        ASSERT_TRUE(db().exec(QStringLiteral("UPDATE tblCdDat SET Birthday=?1 WHERE Name=?2"), {c.stored, c.name}));
    }
    auto page = open();
    show(*page, "销售");
    const int birthday = page->grid().columnByCaption("生日");
    ASSERT_GT(birthday, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<int> rows = rowsOf(*page, {c.name});
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(page->grid().data(page->grid().index(rows[0], birthday)).toString(), c.shown);
    }
}

TEST_F(CardPageTest, TheGridsCtrlKeysWinOverTheWindowsShortcuts) {
    card("c1", "13500000001", 0, {"销售"});
    card("c2", "13500000002", 0, {"销售"});
    // The main window binds Ctrl+X to 退出 for the whole window; in the grid it cuts.
    QWidget host;
    int windowShortcuts = 0;
    for (const Qt::Key k : {Qt::Key_X, Qt::Key_C, Qt::Key_V, Qt::Key_A}) {
        auto* action = new QAction(&host);
        action->setShortcut(QKeySequence(QKeyCombination(Qt::ControlModifier, k)));
        action->setShortcutContext(Qt::WindowShortcut);
        host.addAction(action);
        QObject::connect(action, &QAction::triggered, [&] { ++windowShortcuts; });
    }
    auto* view = new CardPage(&host);
    auto* layout = new QVBoxLayout(&host);
    layout->addWidget(view);
    CardPageController::Deps d{prompter, store};
    CardPageController controller(d, *view->tree());
    view->setController(&controller, {});
    ASSERT_TRUE(controller.LoadCardPage());
    view->tree()->expandAll();
    view->tree()->setCurrentItem(view->tree()->node("01K"));
    ASSERT_TRUE(settled(controller));
    host.show();
    QApplication::setActiveWindow(&host);
    view->grid()->setFocus();
    view->grid()->selectRow(0);

    // Ctrl+X marks row 0 cut. The Ctrl+C that follows replaces the cut with a copy, so the mark
    // goes while paste stays available.
    QTest::keyClick(view->grid(), Qt::Key_X, Qt::ControlModifier);
    EXPECT_TRUE(controller.grid().isMarkedCut(controller.grid().idAt(0)));
    EXPECT_TRUE(controller.pasteAvailable());
    QTest::keyClick(view->grid(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(view->selectedRows().size(), 2);
    QTest::keyClick(view->grid(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_FALSE(controller.grid().isMarkedCut(controller.grid().idAt(0))) << "copied now, not cut";
    QTest::keyClick(view->grid(), Qt::Key_V, Qt::ControlModifier);  // into the same directory: nothing
    EXPECT_EQ(windowShortcuts, 0);
}

// Each table row gives the availability expected from the node kind and, for the card menu,
// whether a row is chosen. Field order follows the comment above the cases.
TEST_F(CardPageTest, MenuAvailabilityTables) {
    struct Case {
        bool root, row;
        CardMenuAvailability want;
    };
    // add, edit, del, remove, cut, copy, columns, send
    const Case cases[] = {
        {false, true, {true, true, true, true, true, true, true, true}},
        {false, false, {true, false, false, true, false, false, true, false}},
        {true, true, {false, false, true, false, false, true, true, true}},
        {true, false, {false, false, false, false, false, false, true, false}},
    };
    for (const Case& c : cases) EXPECT_EQ(CardMenuFor(c.root, c.row), c.want) << c.root << c.row;

    struct Move {
        bool root, first, last;
        DirectoryMoveAvailability want;
    };
    // Read from the table, the first flag is false whenever the node is first and the second
    // whenever it is last; both are false at the root.
    const Move moves[] = {{true, true, true, {false, false}},
                          {false, true, true, {false, false}},
                          {false, true, false, {false, true}},
                          {false, false, true, {true, false}},
                          {false, false, false, {true, true}}};
    for (const Move& m : moves) EXPECT_EQ(DirectoryMoveFor(m.root, m.first, m.last), m.want);
}

TEST_F(CardPageTest, AFailedReadEmptiesTheGrid) {
    card("甲", "13500000001", 0, {"销售"});
    CardPageController::Deps d{prompter, store};
    bool fail = false;
    d.readCards = [&](qint64 id, const QString&, const std::function<void()>&,
                      const std::atomic<bool>&) -> RecordsetPtr {
        // A read that yields nullptr empties the grid and sets the caption to 名片数:0 rather than
        // keeping the earlier rows.
        if (fail) return nullptr;
        return store->GetRs(QStringLiteral("CardData"), QString::number(id));
    };
    CardPageController page(d, tree);
    QString caption;
    QObject::connect(&page, &CardPageController::countChanged, [&](const QString& c) { caption = c; });
    ASSERT_TRUE(page.LoadCardPage());
    show(page, "销售");
    EXPECT_EQ(page.grid().rowCount(), 1);
    fail = true;
    page.showSelected();
    EXPECT_EQ(page.grid().rowCount(), 0);
    EXPECT_EQ(caption, "名片数:0");
}

}  // namespace

namespace {

TEST_F(CardPageTest, PickerOffersSubscribedCardsAndReturnsThemInChosenOrder) {
    // 吴 has state 2 and isn't offered. The nameless card is listed by its number.
    card("周", "13500000001", 0, {"销售", "技术"});
    card("", "13500000002", 0, {"销售"});
    card("吴", "13500000003", 2, {"销售"});
    KeyedTree selTree;
    ListModel candidates, chosen;
    candidates.addColumn("Name", "名称", 2000);
    chosen.addColumn("Name", "名称", 2000);
    CardSelection sel(CardSelection::Deps{prompter, store}, selTree, candidates, chosen);
    ASSERT_TRUE(sel.open());
    EXPECT_EQ(KeyedTree::key(selTree.currentItem()), "K");
    // The root has no candidates, so checkAll fails and says so.
    EXPECT_FALSE(sel.checkAll(true));
    EXPECT_EQ(prompter.texts().last(), "当前目录没有可选接收者");

    sel.showDirectory("01K");
    ASSERT_EQ(candidates.count(), 2);
    EXPECT_EQ(candidates.item(0).text, "13500000002");
    EXPECT_EQ(candidates.item(1).text, "周");
    EXPECT_TRUE(sel.checkAll(true));
    sel.add();
    sel.showDirectory("02K");
    ASSERT_EQ(candidates.count(), 1);
    candidates.setChecked(0, true);
    // Adding 周 a second time keeps it chosen once, and add clears the candidates' checks.
    sel.add();  // 周 again: chosen once
    EXPECT_FALSE(candidates.item(0).checked);
    const std::optional<CardSelEntries> picked = sel.confirm();
    ASSERT_TRUE(picked);
    // Each entry pairs the number followed by K with the text shown.
    EXPECT_EQ(*picked, (CardSelEntries{{"13500000002K", "13500000002"}, {"13500000001K", "周"}}));

    sel.add();
    EXPECT_EQ(prompter.texts().last(), "请先选择要添加的接收者");
    // Enter takes the clear question's default, 取消, so the chosen cards stay. A later OK clears
    // them, and confirm then returns nullopt.
    prompter.pushEnter();  // the clear question's default keeps the chosen cards
    sel.clear();
    EXPECT_EQ(prompter.shown().back().defaultButton, MsgDefault::Cancel);
    EXPECT_TRUE(sel.confirm());
    prompter.pushAnswer(MsgAnswer::Ok);
    sel.clear();
    EXPECT_EQ(sel.confirm(), std::nullopt);  // OK with nothing chosen: nothing returned
}

TEST_F(CardPageTest, PickerSaysOnceHowManyNumbersOfDirectoriesTakenWholeItLeftOut) {
    card("周", "13500000001", 0, {"销售", "技术"});
    card("吴", "13500000003", 2, {"销售", "技术"});  // in both: counted once
    card("郑", "13500000004", 1, {"技术"});
    card("王", "13500000005", 0, {"财务"});
    card("孙", "13500000006", 0, {"财务"});
    card("钱", "13500000007", 1, {"财务"});
    frmSel window(CardSelection::Deps{prompter, store});
    CardSelection& sel = window.selection();
    ASSERT_TRUE(sel.open());
    for (const char* dir : {"01K", "02K"}) {
        sel.showDirectory(dir);
        EXPECT_TRUE(sel.checkAll(true));
        sel.add();
    }
    // Both directories were taken whole. 吴, in both, and 郑 are left out, which makes two distinct
    // numbers.
    EXPECT_EQ(sel.passedOver(), 2);
    // One card of a directory picked by hand leaves nothing out.
    sel.showDirectory("03K");
    ASSERT_EQ(window.candidates()->count(), 2);
    // Picking one card of 财务 by hand doesn't count 钱, who has state 1, as left out.
    window.candidates()->setChecked(0, true);
    sel.add();
    EXPECT_EQ(sel.passedOver(), 2);
    prompter.clear();
    // The count is said once, when OK is pressed, and the result holds 周 and the one 财务 card.
    window.xpOk_Click();
    EXPECT_EQ(prompter.texts(), QStringList{"有2个接收者号码为退订或无效，本次不向其发送"});
    ASSERT_TRUE(window.result());
    EXPECT_EQ(window.result()->size(), 2);
}

}  // namespace

namespace {

TEST_F(CardPageTest, CardDialogChecksTheNumberAndLeavesAStoredIdCardAlone) {
    card("甲", "13500000001", 0, {"销售"});
    card("无目录", "13500000009", 0, {});
    Recordset columns = std::move(*store->GetRs("VwCmCd", "tblCdDat"));
    frmAddCd::Deps deps{prompter, [this](const QString& n) { return store->CardNumberTaken(n); }};
    frmAddCd dialog(deps, columns);
    QLineEdit* number = dialog.txtEdit(1);
    auto* required = dialog.findChild<QLabel*>(QStringLiteral("lblRequired"));
    ASSERT_NE(required, nullptr);
    EXPECT_EQ(required->text(), "必填");
    QTest::keyClicks(number, "13a5b");
    // Typing and inserting pass digits only. An insert that would exceed 11 digits is refused
    // whole.
    EXPECT_EQ(number->text(), "135");  // letters are not typed
    number->insert("12xy");
    EXPECT_EQ(number->text(), "135");  // nor pasted
    number->setText("1350000000");
    EXPECT_FALSE(dialog.confirm());
    EXPECT_EQ(prompter.texts().last(), "手机号码必须为11位数字");
    number->clear();
    number->insert("135000000011");  // twelve digits are refused whole
    EXPECT_EQ(number->text(), "");
    // setText bypasses the input filter, so confirm itself checks the length.
    number->setText("135000000011");  // a stored twelve-digit number
    EXPECT_FALSE(dialog.confirm());
    EXPECT_EQ(prompter.texts().last(), "手机号码必须为11位数字");
    // A taken number is refused even for a card in no directory. The test expects ctCd's index
    // back at 0 after each refusal.
    for (const char* taken : {"13500000001", "13500000009"}) {
        dialog.ctCd()->setCurrentIndex(1);
        number->setText(taken);
        EXPECT_FALSE(dialog.confirm());
        EXPECT_EQ(prompter.texts().last(), "输入的手机号码已存在，请重新输入。");
        EXPECT_EQ(dialog.ctCd()->currentIndex(), 0);
    }

    frmAddCd edit(deps, columns);
    edit.load({{"Name", "甲"}, {"CellPhone", "13500000001"}, {"IDCard", "1234567890123456"}, {"State", 1}});
    edit.txtEdit(0)->setText("  甲乙 ");
    // In an edit the card's own number passes. The name is trimmed, and State and the stored
    // 16-character ID card are kept as loaded.
    EXPECT_TRUE(edit.confirm());  // its own number and a stored 16-character ID card pass
    EXPECT_EQ(edit.dctEdit.value("Name"), "甲乙");
    EXPECT_EQ(edit.dctEdit.value("State"), 1);
    EXPECT_EQ(edit.dctEdit.value("IDCard"), "1234567890123456");
}

TEST_F(CardPageTest, DeletingSelectedCardsAsksByCountAndRenumbers) {
    for (int i = 1; i <= 6; ++i)
        card(QStringLiteral("卡%1").arg(i), QStringLiteral("1350000000%1").arg(i), 0, {"销售"});
    auto page = open();
    show(*page, "销售");
    prompter.pushAnswer(MsgAnswer::Ok);
    // Rows 0, 1, 2 and 4 of 卡1 to 卡6 leave 卡4 and 卡6. Running numbers restart (row 1 shows 2), and
    // the deleted cards' links go too.
    page->deleteCards({0, 1, 2, 4});
    EXPECT_EQ(prompter.texts().last(), "您确定要删除选中的4个名片吗？所有其他目录下的这些名片的引用也将一起删除。");
    EXPECT_EQ(shownNames(*page), (QStringList{"卡4", "卡6"}));
    EXPECT_EQ(page->grid().data(page->grid().index(1, 0)).toInt(), 2);
    EXPECT_EQ(count("tblCdDat"), 2);
    EXPECT_EQ(count("tblCMIdx"), 2);

    page->deleteCards({});
    EXPECT_EQ(prompter.texts().last(), "请先选择要删除的名片");
}

// A stray Enter on a card delete question keeps the cards (after a delete the next card is
// chosen, one the user never picked): the question opens on 取消.
TEST_F(CardPageTest, EnterOnADeleteQuestionKeepsTheCards) {
    for (int i = 1; i <= 3; ++i)
        card(QStringLiteral("卡%1").arg(i), QStringLiteral("1350000000%1").arg(i), 0, {"销售"});
    auto page = open();
    show(*page, "销售");
    const struct {
        QList<int> rows;
        QString question;
    } cases[] = {
        {{0}, "您确定要删除当前目录所选择的名片？所有其他目录下的该名片的引用也将一起删除。"},
        {{0, 2}, "您确定要删除选中的2个名片吗？所有其他目录下的这些名片的引用也将一起删除。"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.question.toStdString());
        prompter.clear();
        // Enter takes the question's default, so nothing is deleted. One row and several rows are
        // asked with different wording.
        prompter.pushEnter();
        page->deleteCards(k.rows);
        EXPECT_EQ(prompter.texts(), QStringList{k.question});
        EXPECT_EQ(shownNames(*page), (QStringList{"卡1", "卡2", "卡3"}));
        EXPECT_EQ(count("tblCdDat"), 3);
    }
}

// A card page in a window of its own, over the directory 销售 holding 卡1..卡<n>.
class CardPageViewTest : public CardPageTest {
protected:
    void openView(int cards) {
        for (int i = 1; i <= cards; ++i)
            card(QStringLiteral("卡%1").arg(i), QStringLiteral("1350000000%1").arg(i), 0, {"销售"});
        // Built with the default read, unlike open(). Each call makes a fresh view and controller
        // over 销售.
        view = std::make_unique<CardPage>();
        CardPageController::Deps d{prompter, store};
        controller = std::make_unique<CardPageController>(d, *view->tree());
        view->setController(controller.get(), {});
        ASSERT_TRUE(controller->LoadCardPage());
        view->tree()->expandAll();
        view->tree()->setCurrentItem(view->tree()->node("01K"));
        view->resize(900, 500);
        view->show();
        QApplication::setActiveWindow(view.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    }
    QStringList names() { return shownNames(*controller); }
    QStringList selectedNames() {
        QStringList out;
        for (const int r : view->selectedRows()) out << controller->grid().textAt(r, "Name");
        return out;
    }
    // Selects exactly these rows, the first of them current.
    void choose(const QList<int>& rows) {
        QItemSelectionModel* sel = view->grid()->selectionModel();
        sel->clearSelection();
        for (const int r : rows)
            sel->select(view->grid()->model()->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // NoUpdate makes the first row current without changing the selection just built.
        if (!rows.isEmpty())
            sel->setCurrentIndex(view->grid()->model()->index(rows.first(), 0), QItemSelectionModel::NoUpdate);
    }
    QPushButton* button(const char* name) { return view->findChild<QPushButton*>(QLatin1String(name)); }

    std::unique_ptr<CardPage> view;
    std::unique_ptr<CardPageController> controller;
};

TEST_F(CardPageViewTest, ADeleteLeavesTheNextCardChosenInTheFocusedGrid) {
    struct Case {
        const char* what;
        QList<int> chosen;
        QStringList left, selected;
    };
    const Case cases[] = {
        {"one in the middle: the row now in its place", {1}, {"卡1", "卡3", "卡4", "卡5"}, {"卡3"}},
        {"the last one: the new last row", {4}, {"卡1", "卡2", "卡3", "卡4"}, {"卡4"}},
        {"the first one", {0}, {"卡2", "卡3", "卡4", "卡5"}, {"卡2"}},
        {"several: the first row", {1, 3}, {"卡1", "卡3", "卡5"}, {"卡1"}},
        {"all of them: nothing", {0, 1, 2, 3, 4}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case clears the cards and rebuilds the view, so every case starts from 卡1 to 卡5.
        ASSERT_TRUE(db().exec("DELETE FROM tblCdDat"));
        ASSERT_TRUE(db().exec("DELETE FROM tblCMIdx"));
        view.reset();
        controller.reset();
        openView(5);
        choose(c.chosen);
        // Focus is moved off the grid first, so the check afterwards shows the delete hands focus
        // back to the grid.
        button("xbAddC")->setFocus();
        prompter.pushAnswer(MsgAnswer::Ok);
        button("xbDelC")->click();
        EXPECT_EQ(names(), c.left);
        EXPECT_EQ(selectedNames(), c.selected);
        if (!c.selected.isEmpty()) {
            EXPECT_EQ(controller->grid().textAt(view->currentRow(), "Name"), c.selected.first());
        }
        EXPECT_EQ(QApplication::focusWidget(), view->grid());
    }
}

TEST_F(CardPageViewTest, ARowThatIsOnlyCurrentIsNotChosen) {
    openView(3);
    // After a fill the focus frame sits on the first row, which nobody selected.
    view->grid()->selectionModel()->clearSelection();
    view->grid()->selectionModel()->setCurrentIndex(view->grid()->model()->index(0, 1), QItemSelectionModel::NoUpdate);
    ASSERT_EQ(view->currentRow(), 0);

    button("xbDelC")->click();
    EXPECT_EQ(prompter.texts().last(), "请先选择要删除的名片");
    EXPECT_EQ(count("tblCdDat"), 3);
    EXPECT_EQ(QApplication::focusWidget(), view->grid());

    controller->removeFromDirectory(view->selectedRows(), view->currentRow());
    EXPECT_EQ(prompter.texts().last(), "请先选择，要从当前目录中移除的名片");
    EXPECT_EQ(dirsOf("13500000001"), QStringList{"销售"});

    prompter.clear();
    controller->copyCards(view->selectedRows());
    controller->cutCards(view->selectedRows());
    // Neither the copy nor the cut took anything, so paste stays unavailable.
    EXPECT_FALSE(controller->pasteAvailable());
    controller->sendToCards(view->selectedRows());
    EXPECT_EQ(prompter.texts(), QStringList{"请先选择要添加的接收者"});
    EXPECT_TRUE(sent.isEmpty());

    // Two deletes in a row: the second takes the card the first one left chosen.
    choose({0});
    prompter.pushAnswer(MsgAnswer::Ok);
    // After the first delete, 卡2 is chosen, and the second delete takes it, asking with the
    // single-card wording and leaving 卡3 chosen.
    view->deleteSelected();
    prompter.pushAnswer(MsgAnswer::Ok);
    view->deleteSelected();
    EXPECT_EQ(prompter.texts().last(), "您确定要删除当前目录所选择的名片？所有其他目录下的该名片的引用也将一起删除。");
    EXPECT_EQ(names(), QStringList{"卡3"});
    EXPECT_EQ(selectedNames(), QStringList{"卡3"});
}

TEST_F(CardPageViewTest, TheSortArrowShowsOnlyWhileTheRowsAreInItsOrder) {
    openView(3);
    QHeaderView* header = view->grid()->horizontalHeader();
    const int phone = controller->grid().columnByCaption("手机号码");
    ASSERT_GT(phone, 0);
    view->grid()->sortByColumn(phone, Qt::DescendingOrder);
    ASSERT_EQ(header->sortIndicatorSection(), phone);
    EXPECT_EQ(names(), (QStringList{"卡3", "卡2", "卡1"}));

    // A delete refills the same rows in the same order: the arrow stays.
    choose({0});
    prompter.pushAnswer(MsgAnswer::Ok);
    // The delete refills the same rows in the same order, so the sort indicator stays on the phone
    // column.
    view->deleteSelected();
    EXPECT_EQ(names(), (QStringList{"卡2", "卡1"}));
    EXPECT_EQ(header->sortIndicatorSection(), phone);

    // The directory read again comes in its own order.
    controller->showSelected();
    EXPECT_EQ(names(), (QStringList{"卡1", "卡2"}));
    EXPECT_EQ(header->sortIndicatorSection(), -1);

    // Also when the directory shown is empty.
    view->grid()->sortByColumn(phone, Qt::AscendingOrder);
    ASSERT_EQ(header->sortIndicatorSection(), phone);
    // Switching to the empty 技术 clears the indicator as well.
    view->tree()->setCurrentItem(view->tree()->node("02K"));
    ASSERT_TRUE(settled(*controller));
    EXPECT_EQ(controller->grid().rowCount(), 0);
    EXPECT_EQ(header->sortIndicatorSection(), -1);
}

TEST_F(CardPageViewTest, ArrowingThroughTheTreeKeepsTheKeyboard) {
    openView(2);
    view->tree()->setCurrentItem(view->tree()->node("K"));
    view->tree()->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), view->tree());
    // Each step shows another directory, with the window disabled while it is read.
    for (const char* key : {"01K", "02K", "03K"}) {
        // Keys go to whatever has focus, so the loop also shows the tree keeps the keyboard after
        // each read.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        EXPECT_EQ(KeyedTree::key(view->tree()->currentItem()), key);
        EXPECT_TRUE(view->isEnabled());
        EXPECT_EQ(QApplication::focusWidget(), view->tree());
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    EXPECT_EQ(KeyedTree::key(view->tree()->currentItem()), "02K");
}

TEST_F(CardPageViewTest, TheFindLabelTakesTheCaretToTheFindBox) {
    openView(1);
    auto* label = view->findChild<QLabel*>(QStringLiteral("lblContains"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->buddy(), view->findKey());
    view->grid()->setFocus();
    QTest::keyClick(view.get(), Qt::Key_I, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), view->findKey());
}

}  // namespace

namespace {

TEST_F(CardPageTest, CardPageWithAFewHundredCardsACustomColumnAndACutSelection) {
    // A custom column "部门".
    RecordsetPtr cols = store->GetRs("VwCmCst");
    // A custom column is saved first. Its generated field name is then used directly in the INSERT
    // below.
    cols->addNew();
    cols->setValue(u"vwName", QStringLiteral("部门"));
    ASSERT_TRUE(store->DatSave("VwCmCst", cols));
    const QString custom = cols->text(u"fldName");
    static const char* family[] = {"王", "李", "张", "刘", "陈", "杨", "黄", "赵"};
    // One transaction for the 600 inserts. Every seventh card (i % 7 == 0) gets state 1.
    ASSERT_TRUE(db().exec("BEGIN"));
    for (int i = 0; i < 300; ++i) {
        const QString phone = QStringLiteral("139%1").arg(10000000 + i);
        ASSERT_TRUE(db().exec(
            QStringLiteral("INSERT INTO tblCdDat (Name, CellPhone, State, %1) VALUES (?1, ?2, ?3, ?4)").arg(custom),
            {QString::fromUtf8(family[i % 8]) + QString::number(i), phone, i % 7 == 0 ? 1 : 0,
             QStringLiteral("部门%1").arg(i % 5)}));
        ASSERT_TRUE(
            db().exec(QStringLiteral("INSERT INTO tblCMIdx (GID, CellPhone) VALUES (?1, ?2)"), {dirId("销售"), phone}));
    }
    ASSERT_TRUE(db().exec("COMMIT"));

    CardPage view;
    CardPageController::Deps d{prompter, store};
    CardPageController controller(d, *view.tree());
    view.setController(&controller, {});
    ASSERT_TRUE(controller.LoadCardPage());
    view.fillFindFields();
    view.tree()->expandAll();
    view.tree()->setCurrentItem(view.tree()->node("01K"));
    ASSERT_TRUE(settled(controller));
    EXPECT_EQ(view.countLabel()->text(), "名片数:300");
    EXPECT_GT(controller.grid().columnByCaption("部门"), 0);
    view.grid()->selectRow(2);
    // Rows 2 and 3 are selected and cut, so the grab shows rows marked as cut.
    view.grid()->selectionModel()->select(view.grid()->model()->index(3, 0),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    controller.cutCards(view.selectedRows());
    EXPECT_TRUE(controller.grid().isMarkedCut(controller.grid().idAt(2)));
    view.resize(900, 520);
    view.show();
    QApplication::processEvents();
    const QImage shot = view.grab().toImage();
    EXPECT_FALSE(shot.isNull());
    // The grab is written to the working directory as card-page.png.
    shot.save(QDir::current().filePath(QStringLiteral("card-page.png")));
}

}  // namespace

namespace {

TEST_F(CardPageTest, TheCardDialogOpensWithTheCaretInTheName) {
    Recordset columns = std::move(*store->GetRs("VwCmCd", "tblCdDat"));
    frmAddCd::Deps deps{prompter, [](const QString&) { return false; }};
    for (const bool edit : {false, true}) {
        SCOPED_TRACE(edit ? "edit" : "add");
        frmAddCd dialog(deps, columns);
        if (edit) dialog.load({{"Name", "甲"}, {"CellPhone", "13500000001"}});
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        EXPECT_EQ(QApplication::focusWidget(), dialog.txtEdit(0));
        QTest::keyClicks(QApplication::focusWidget(), "Li");
        // endsWith because in the edit case the name field already holds 甲 and the typing appends
        // to it.
        EXPECT_TRUE(dialog.txtEdit(0)->text().endsWith("Li"));
        dialog.reject();
    }
}

}  // namespace

namespace {

TEST_F(CardPageTest, AfterTheStoreIsReplacedTheClipboardNamesNoCard) {
    card("c1", "13500000001", 0, {"销售"});
    auto page = open();
    show(*page, "销售");
    page->copyCards(rowsOf(*page, {"c1"}));
    ASSERT_TRUE(page->pasteAvailable());
    bool pasteOffered = true;
    QObject::connect(page.get(), &CardPageController::pasteAvailabilityChanged, [&](bool on) { pasteOffered = on; });

    // A restore brings another person under the copied card's ID.
    const qint64 id = scalar(QStringLiteral("SELECT ID FROM tblCdDat WHERE CellPhone='13500000001'")).toLongLong();
    // The restore is imitated by putting another card under the copied ID and linking it to GID 0.
    ASSERT_TRUE(db().exec("DELETE FROM tblCMIdx; DELETE FROM tblCdDat"));
    ASSERT_TRUE(db().exec(QStringLiteral("INSERT INTO tblCdDat (ID, Name, CellPhone, State) VALUES (?1, '别人', "
                                         "'13600000000', 0)"),
                          {id}));
    ASSERT_TRUE(db().exec("INSERT INTO tblCMIdx (GID, CellPhone) VALUES (0, '13600000000')"));
    // storeReplaced empties the clipboard and emits pasteAvailabilityChanged(false). A paste into
    // 技术 afterwards links nothing, and the new card keeps only its GID 0 link.
    page->storeReplaced();
    EXPECT_FALSE(page->pasteAvailable());
    EXPECT_FALSE(pasteOffered);

    show(*page, "技术");
    page->paste();
    EXPECT_EQ(dirsOf("13600000000"), QStringList{"0"});
    EXPECT_TRUE(shownNames(*page).isEmpty());
}

}  // namespace
