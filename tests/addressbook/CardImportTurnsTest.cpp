// The card import window while its work turns the event loop: what the user does from inside a
// turn (another pick, another sheet, "确定", closing the window) ends the work cleanly, and the
// store holds exactly what the user last confirmed.
#include "client/addressbook/CardImportController.h"
#include "client/addressbook/CardImportPlan.h"
#include "client/addressbook/FrmAddMpDr.h"
#include "client/common/WorkScope.h"
#include "platform/core/Prompter.h"
#include "tests/store/StoreFixture.h"
#include "tests/support/TurningWorkbook.h"

#include <QCoreApplication>
#include <QPushButton>

#include <algorithm>
#include <functional>

using namespace tavo;
using namespace tavo::test;

namespace {

// Records the boxes and checks, as each opens, what the store holds meanwhile.
class ProbingPrompter final : public IPrompter {
public:
    MsgAnswer message(const QString& text, const QString&, MsgIcon, MsgButtons) override {
        texts.append(text);
        if (probe) probe();
        return MsgAnswer::Ok;
    }
    MsgAnswer messageWithDefault(const QString& text, const QString& title, MsgIcon icon, MsgButtons buttons,
                                 MsgDefault) override {
        return message(text, title, icon, buttons);
    }
    QString openFileName(const QString&, const QString&, const QString&) override {
        return files.isEmpty() ? QString() : files.takeFirst();
    }
    QString saveFileName(const QString&, const QString&, const QString&) override { return {}; }
    QString existingDirectory(const QString&, const QString&) override { return {}; }

    QStringList texts;
    QStringList files;
    std::function<void()> probe;
};

QList<QStringList> cards(const char* name, qint64 first, int n) {
    QList<QStringList> rows{{QStringLiteral("手机号码"), QStringLiteral("姓名")}};
    for (int i = 0; i < n; ++i) rows.append({QString::number(first + i), QString::fromUtf8(name)});
    return rows;
}

class CardImportTurnsTest : public StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        store = std::make_shared<DataSets>(&clock);
        ASSERT_TRUE(db().exec("DELETE FROM tblCdGroup"));
        ASSERT_TRUE(db().exec("INSERT INTO tblCdGroup (GpID, Name) VALUES ('01', '客户')"));
        columns = store->GetRs(QStringLiteral("VwCmCd"), QStringLiteral("tblCdDat"));
        dirs = store->GetRs(QStringLiteral("CataLog"));
        ASSERT_TRUE(columns && dirs);
        bookA = touch("a.xls");
        bookB = touch("b.xlsx");
        TurningWorkbook::readsOnFreedBooks() = 0;
    }
    QString touch(const char* name) {
        const QString p = dir.filePath(QString::fromLatin1(name));
        QFile f(p);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        return p;
    }
    QString text(const char* name, qint64 first, int n) {
        const QString p = dir.filePath(QString::fromLatin1(name));
        QFile f(p);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        for (int i = 0; i < n; ++i) f.write(QByteArray::number(first + i) + "\r\n");
        return p;
    }
    // A window whose reads turn the loop: opening a workbook turns 3 times, a sheet read 3
    // times, a text read at every step of its reader, an import every 30 steps of its bar;
    // each turn counts in `turns`, then runs `onTurn`.
    CardImportController::Deps deps() {
        CardImportController::Deps d{prompter, store};
        d.open = turningOpener({{bookA,
                                 {{QStringLiteral("甲"), cards("甲", 15900000001LL, 3)},
                                  {QStringLiteral("乙"), cards("乙", 15900000011LL, 2)}}},
                                {bookB, {{QStringLiteral("丙"), cards("丙", 15800000001LL, 2)}}}},
                               3, 3);
        d.yield = [this] {
            ++turns;
            if (onTurn) onTurn();
        };
        d.yieldEveryMs = 0;
        return d;
    }
    QStringList stored() {
        return column(
            QStringLiteral("SELECT d.CellPhone || ':' || COALESCE(d.Name, '') || ':' || m.GID FROM tblCdDat d "
                           "JOIN tblCMIdx m ON m.CellPhone = d.CellPhone ORDER BY d.CellPhone"));
    }

    std::shared_ptr<DataSets> store;
    ProbingPrompter prompter;
    RecordsetPtr columns, dirs;
    QString bookA, bookB;
    int turns = 0;
    std::function<void()> onTurn;
};

// Another file or sheet chosen from inside a read: the read under way ends on the book it
// began with (never one let go of under it), leaves the window to the later choice, and "确定"
// stores that choice's rows alone.
TEST_F(CardImportTurnsTest, AChoiceMadeDuringAReadWinsAndTheReadEndsOnItsOwnBook) {
    const QString textFile = text("many.txt", 15000000000LL, 20000);
    const QString gid = scalar(QStringLiteral("SELECT ID FROM tblCdGroup WHERE GpID = '01'")).toString();
    const QStringList bRows{"15800000001:丙:" + gid, "15800000002:丙:" + gid};
    struct Case {
        const char* what;
        QString first;
        int at;  // the turn the second choice is made in
        std::function<void(CardImportController&)> second;
        QString path;
        QStringList rows;
    };
    const Case cases[] = {
        {"a book picked while another opens", bookA, 2, [&](CardImportController& c) { c.load(bookB); }, bookB, bRows},
        {"a book picked during a sheet read", bookA, 5, [&](CardImportController& c) { c.load(bookB); }, bookB, bRows},
        {"a text file picked during a sheet read", bookA, 5,
         [&](CardImportController& c) { c.load(text("two.txt", 15700000001LL, 2)); }, dir.filePath("two.txt"),
         QStringList{"15700000001::" + gid, "15700000002::" + gid}},
        {"another sheet chosen during a sheet read", bookA, 5, [](CardImportController& c) { c.chooseSheet(1); }, bookA,
         QStringList{"15900000011:乙:" + gid, "15900000012:乙:" + gid}},
        {"a book picked during a text read", textFile, 1, [&](CardImportController& c) { c.load(bookB); }, bookB,
         bRows},
        {"the same book picked again during its sheet read", bookA, 5, [&](CardImportController& c) { c.load(bookA); },
         bookA, QStringList{"15900000001:甲:" + gid, "15900000002:甲:" + gid, "15900000003:甲:" + gid}},
    };
    for (const Case& k : cases) {
        turns = 0;
        bool imported = true;
        CardImportController window(deps(), *columns, *dirs, QStringLiteral("01"));
        onTurn = [&] {
            if (turns != k.at) return;
            // "确定" waits for the read; then the second choice.
            imported = window.import();
            k.second(window);
        };
        window.load(k.first);
        onTurn = nullptr;
        EXPECT_GE(turns, k.at) << k.what;
        EXPECT_FALSE(imported) << k.what;
        EXPECT_EQ(TurningWorkbook::readsOnFreedBooks(), 0) << k.what;
        EXPECT_FALSE(window.reading()) << k.what;
        EXPECT_EQ(window.path(), k.path) << k.what;
        EXPECT_EQ(window.preview().rowCount(), k.rows.size()) << k.what;
        EXPECT_TRUE(prompter.texts.isEmpty()) << k.what << " " << prompter.texts.join('|').toStdString();
        ASSERT_TRUE(window.import()) << k.what;
        EXPECT_EQ(stored(), k.rows) << k.what;
        ASSERT_TRUE(db().exec("DELETE FROM tblCMIdx"));
        ASSERT_TRUE(db().exec("DELETE FROM tblCdDat"));
        prompter.texts.clear();
    }
}

// Closed from inside a read: the read stops at that turn and leaves nothing to import.
TEST_F(CardImportTurnsTest, ClosingTheWindowDuringAReadLeavesNothing) {
    for (const int at : {2, 5}) {
        turns = 0;
        CardImportController window(deps(), *columns, *dirs, QStringLiteral("01"));
        onTurn = [&] {
            if (turns == at) window.cancel();
        };
        window.load(bookA);
        EXPECT_EQ(turns, at) << at;
        EXPECT_EQ(TurningWorkbook::readsOnFreedBooks(), 0) << at;
        EXPECT_EQ(window.sheetIndex(), -1) << at;
        EXPECT_EQ(window.preview().rowCount(), ImportPreviewModel::kEmptyRows) << at;
        EXPECT_FALSE(window.reading()) << at;
    }
}

// From inside the import's turns: a second "确定", another pick, another sheet and a mapping
// edit change nothing (the window is disabled; the controller refuses them as well); the
// import then stores the preview it began with, once.
TEST_F(CardImportTurnsTest, TheImportRefusesEverythingElseFromItsTurns) {
    const QString path = text("many.txt", 15000000000LL, 3000);
    CardImportController window(deps(), *columns, *dirs, QStringLiteral("01"));
    window.load(path);
    ASSERT_EQ(window.preview().rowCount(), 3000);
    turns = 0;
    bool again = false;
    onTurn = [&] {
        again = again || window.import();
        window.load(bookB);
        window.chooseSheet(1);
        window.setMapping(1, QStringLiteral("姓名"));
    };
    ASSERT_TRUE(window.import());
    EXPECT_GT(turns, 0);
    EXPECT_FALSE(again);
    EXPECT_EQ(window.path(), path);
    EXPECT_EQ(window.mapping(), QStringList(ImportColumns));
    EXPECT_EQ(count("tblCdDat"), 3000);
    EXPECT_EQ(count("tblCMIdx"), 3000);
    EXPECT_EQ(prompter.texts, QStringList{"成功导入名片数：[3000]，失败或重复名片数：[0]"});
}

// Closed from inside the import's turns: the import stops there and is undone, without a box;
// the window gives no result.
TEST_F(CardImportTurnsTest, ClosingTheWindowDuringTheImportUndoesIt) {
    const QString path = text("many.txt", 15000000000LL, 3000);
    for (const int at : {1, 20}) {
        FrmAddMpDr window(deps(), *columns, *dirs, QStringLiteral("01"));
        window.show();
        window.controller().load(path);
        turns = 0;
        int turnsAfter = 0;
        onTurn = [&] {
            if (turns == at) window.reject();
            if (turns > at) ++turnsAfter;
        };
        window.findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
        onTurn = nullptr;
        EXPECT_GE(turns, at) << at;
        EXPECT_EQ(turnsAfter, 0) << at;
        EXPECT_FALSE(window.controller().result()) << at;
        EXPECT_FALSE(window.isVisible()) << at;
        EXPECT_TRUE(prompter.texts.isEmpty()) << at;
        EXPECT_EQ(count("tblCdDat"), 0) << at;
        EXPECT_EQ(count("tblCMIdx"), 0) << at;
        EXPECT_FALSE(db().inTransaction()) << at;
    }
}

// Quitting the program during a read or the import stops it at its next turn: nothing is
// stored, no box opens, and the quit goes on only once the work has unwound.
TEST_F(CardImportTurnsTest, QuittingDuringAReadOrTheImportStopsItWithoutABox) {
    const QString path = text("many.txt", 15000000000LL, 3000);
    for (const bool duringImport : {false, true}) {
        FrmAddMpDr window(deps(), *columns, *dirs, QStringLiteral("01"));
        window.show();
        if (duringImport) window.controller().load(path);
        bool quitGoesOn = false;
        int runningAtQuit = 0;
        turns = 0;
        onTurn = [&] {
            if (turns != 2) return;
            runningAtQuit = WorkScope::running();
            WorkScope::stopAll(&window, [&] { quitGoesOn = true; });
            EXPECT_FALSE(quitGoesOn) << duringImport;
        };
        if (duringImport)
            window.findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
        else
            window.controller().load(bookA);
        onTurn = nullptr;
        EXPECT_EQ(runningAtQuit, 1) << duringImport;
        EXPECT_EQ(WorkScope::running(), 0) << duringImport;
        QCoreApplication::processEvents();
        EXPECT_TRUE(quitGoesOn) << duringImport;
        EXPECT_FALSE(window.controller().result()) << duringImport;
        EXPECT_TRUE(prompter.texts.isEmpty()) << prompter.texts.join(u'|').toStdString();
        EXPECT_EQ(count("tblCdDat"), 0) << duringImport;
        EXPECT_FALSE(db().inTransaction()) << duringImport;
    }
}

// A save that fails is undone before its box opens: the box waits on the user, the store
// does not.
TEST_F(CardImportTurnsTest, TheFailureBoxOpensOnceTheSaveIsUndone) {
    const QString path = text("many.txt", 15000000000LL, 10000);
    ASSERT_TRUE(
        db().exec("CREATE TRIGGER trFail BEFORE INSERT ON tblCMIdx WHEN new.CellPhone = '15000009000' "
                  "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    int probes = 0;
    prompter.probe = [&] {
        ++probes;
        EXPECT_FALSE(db().inTransaction());
    };
    CardImportController window(deps(), *columns, *dirs, QStringLiteral("01"));
    window.load(path);
    EXPECT_FALSE(window.import());
    EXPECT_EQ(probes, 1);
    EXPECT_EQ(prompter.texts, QStringList{"EXCEL文件导入发生错误：未知的错误，导入失败"});
    EXPECT_EQ(count("tblCdDat"), 0);
}

// "确定" waits, greyed, while a file is read, and comes back when the read ends however it ends.
TEST_F(CardImportTurnsTest, ConfirmIsGreyedWhileAFileIsRead) {
    QList<bool> seen;
    FrmAddMpDr window(deps(), *columns, *dirs, QStringLiteral("01"));
    onTurn = [&] {
        if (turns == 2) seen.append(window.findChild<QPushButton*>(QStringLiteral("btnOK"))->isEnabled());
    };
    window.show();
    window.controller().load(bookA);
    EXPECT_EQ(seen, QList<bool>{false});
    EXPECT_TRUE(window.findChild<QPushButton*>(QStringLiteral("btnOK"))->isEnabled());
}

}  // namespace

namespace {

// The long steps of "确定" turn the loop as they go: the look-up of the file's numbers in the
// store a part at a time, then the save a row at a time (every turn counted, the clock left
// out: the window turns at each step it may).
TEST_F(CardImportTurnsTest, ConfirmTurnsDuringTheLookUpAndTheSave) {
    const QString path = text("many.txt", 15000000000LL, 10000);
    ASSERT_TRUE(db().exec("INSERT INTO tblCdDat (CellPhone, Name) VALUES ('15000000007', '旧')"));
    CardImportController window(deps(), *columns, *dirs, QStringLiteral("01"));
    window.load(path);
    ASSERT_EQ(window.preview().rowCount(), 10000);
    int shown = 0, lookUpTurns = 0, saveTurns = 0;
    QList<int> values;
    QObject::connect(&window, &CardImportController::progressValue, [&](int v) {
        shown = v;
        values.append(v);
    });
    turns = 0;
    onTurn = [&] { ++(shown < 200 ? lookUpTurns : saveTurns); };
    ASSERT_TRUE(window.import());
    EXPECT_GE(lookUpTurns, 10000 / 2048);
    EXPECT_GE(saveTurns, 10000);
    EXPECT_EQ(count("tblCdDat"), 10000);
    EXPECT_EQ(count("tblCMIdx"), 10000);
    // The bar (out of 1000) moves only when its whole percent does: each move repaints it at
    // once and is announced to assistive tools, so thousands of them would leave a screen
    // reader far behind the import.
    ASSERT_FALSE(values.isEmpty());
    EXPECT_EQ(values.last(), 1000);
    EXPECT_TRUE(std::adjacent_find(values.begin(), values.end(), std::greater_equal<int>()) == values.end());
    EXPECT_LE(values.size(), 2 + 80);
}

}  // namespace
