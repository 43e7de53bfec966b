#include "client/addressbook/CardExport.h"
#include "client/addressbook/CardImportController.h"
#include "client/addressbook/CardImportPlan.h"
#include "client/addressbook/CardPage.h"
#include "client/addressbook/CardPageController.h"
#include "client/addressbook/FrmAddMpDr.h"
#include "client/common/PackedNumber.h"
#include "client/widgets/KeyedTree.h"
#include "platform/sheets/XlsxWriter.h"
#include "tests/store/StoreFixture.h"
#include "tests/support/CraftedFiles.h"
#include "tests/support/FailingWorkbook.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/XlsFixture.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidgetItem>

#include <array>

using namespace tavo;
using namespace tavo::test;

namespace {

QStringList row(std::initializer_list<const char*> cells) {
    QStringList out;
    for (const char* c : cells) out << QString::fromUtf8(c);
    return out;
}

TEST(CardImportPlan, RowsBecomeNewCardsLinksOrFailures) {
    // Known cards: 13800000001 linked here already, 13800000002 in another directory,
    // 13800000003 in no directory.
    const QSet<QString> known{"13800000001", "13800000002", "13800000003"};
    const QSet<QString> linked{"13800000001"};
    const QSet<QString> rooted{"13800000003"};
    const QList<QStringList> rows{
        row({"13800000001", "已在"}),    // linked already
        row({"13800000002", "别处"}),    // gains the link
        row({"13800000003", "无目录"}),  // gains the link, loses the root one
        row({"15900000001", "新", "女", "1979-11-03", "退订", " 备 注 "}),
        row({"15900000001", "又一次"}),                              // the same new number again
        row({"1590000'001"}),                                        // apostrophe
        row({"1590000000"}),                                         // ten digits
        row({"159000000011"}),                                       // twelve
        row({" 15900000002"}),                                       // a blank counts as a character
        row({"05900000003", "零", "男", "1988-02-30", "无效", ""}),  // a workbook number may start with 0
        row({""}),                                                   // empty
        QStringList(),                                               // an empty preview row
        row({"15900000004", "", "x", "Null", "订阅"}),
        row({"13800000002", "别处又一次"}),  // a known card's repeat
        row({"05900000003", "零又一次"}),    // a repeat that differs from its first in no digit
        row({"059000000030"}),               // one that differs by a digit
    };
    const auto number = [&rows](qsizetype i) { return rows[i].isEmpty() ? QString() : rows[i][ImportNumber]; };
    std::vector<quint8> flags;
    for (qsizetype i = 0; i < rows.size(); ++i)
        flags.push_back(quint8((known.contains(number(i)) ? NumberKnown : 0) |
                               (linked.contains(number(i)) ? NumberLinked : 0) |
                               (rooted.contains(number(i)) ? NumberRooted : 0)));
    // Read from the texts, and from the codes a text file's rows hold.
    for (const bool codes : {false, true}) {
        const CardImportPlan plan = PlanCardImport(
            rows.size(), number, [&](qsizetype i) { return codes ? packed::pack(number(i)) : 0; }, flags.data());
        EXPECT_EQ(plan.successes, 5) << codes;
        EXPECT_EQ(plan.failures, 11) << codes;
        EXPECT_EQ(plan.links, (QList<qsizetype>{1, 2, 3, 9, 12})) << codes;
        EXPECT_EQ(plan.unrooted, QList<qsizetype>{2}) << codes;
        ASSERT_EQ(plan.cards, (QList<qsizetype>{3, 9, 12})) << codes;
    }
    EXPECT_EQ(ImportedCard(rows[3]), (QVariantList{"15900000001", "新", "女", QDate(1979, 11, 3), 1, " 备 注 "}));
    EXPECT_EQ(ImportedCard(rows[9]), (QVariantList{"05900000003", "零", "男", QVariant(), 2, ""}));
    EXPECT_EQ(ImportedCard(rows[12]), (QVariantList{"15900000004", "", "", QVariant(), 0, ""}));
}

TEST(CardImportPlan, TurnsEveryFewRowsAndStopsWhenAsked) {
    QStringList numbers;
    for (int i = 0; i < 10; ++i) numbers << QStringLiteral("1590000001%1").arg(i);
    const std::vector<quint8> flags(numbers.size(), 0);
    const auto number = [&numbers](qsizetype i) { return numbers[i]; };
    const auto noCode = [](qsizetype) { return quint64(0); };
    int turns = 0;
    // Turning changes nothing of the plan: a turn after rows 3, 6 and 9.
    const CardImportPlan whole = PlanCardImport(
        numbers.size(), number, noCode, flags.data(), [&] { return ++turns > 0; }, 3);
    EXPECT_EQ(turns, 3);
    EXPECT_FALSE(whole.stopped);
    EXPECT_EQ(whole.cards.size(), 10);
    EXPECT_EQ(whole.successes, 10);
    // Asked to stop at the second turn: stopped, with no more than the rows before it.
    turns = 0;
    const CardImportPlan cut = PlanCardImport(
        numbers.size(), number, noCode, flags.data(), [&] { return ++turns < 2; }, 3);
    EXPECT_EQ(turns, 2);
    EXPECT_TRUE(cut.stopped);
    EXPECT_EQ(cut.cards.size(), 6);
}

TEST(CardImportPlan, DatesAndTextNumbers) {
    const std::pair<const char*, QDate> dates[] = {
        {"1979-11-03", QDate(1979, 11, 3)},
        {"1979/1/3", QDate(1979, 1, 3)},
        {"1979-11-03 08:30:00", QDate(1979, 11, 3)},
        {"1988-02-30", QDate()},
        {"Null", QDate()},
        {"", QDate()},
        {"29117", QDate()},
        {"1979-11-03x", QDate()},
        {" 1979-1-3 ", QDate(1979, 1, 3)},
        {"1979/11-03T8:30", QDate(1979, 11, 3)},
        {"1979-11-03 08:30:00x", QDate()},
        {"1979-11-03 08:3", QDate()},
        {"1979-11-03  08:30", QDate()},
        {"1979-123-1", QDate()},
        {"197-11-03", QDate()},
        {"19790-11-03", QDate()},
        {"1979-11-03 ", QDate(1979, 11, 3)},
    };
    for (const auto& [text, date] : dates) EXPECT_EQ(ImportedDate(QString::fromUtf8(text)), date) << text;
    const std::pair<const char*, bool> numbers[] = {
        {"15900000001", true},  {"05900000001", false},  {"1590000000", false},
        {"1590000000a", false}, {"159000000011", false}, {"", false},
    };
    for (const auto& [text, taken] : numbers) EXPECT_EQ(IsImportTextNumber(QString::fromUtf8(text)), taken) << text;
    // The texts a user writes and the numbers the export writes; anything else subscribes.
    const std::pair<const char*, int> states[] = {
        {"订阅", 0}, {"退订", 1}, {"无效", 2}, {"0", 0},   {"1", 1},  {"2", 2},
        {"3", 0},    {"-1", 0},   {" 1", 0},   {"1.5", 0}, {"01", 0}, {"", 0},
    };
    for (const auto& [text, state] : states) EXPECT_EQ(ImportedState(QString::fromUtf8(text)), state) << text;
}

class CardImportTest : public StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        store = std::make_shared<DataSets>(&clock);
        ASSERT_TRUE(db().exec("DELETE FROM tblCdGroup"));
        ASSERT_TRUE(db().exec("INSERT INTO tblCdGroup (GpID, Name) VALUES ('01', '客户'), ('02', '同事')"));
        columns = store->GetRs(QStringLiteral("VwCmCd"), QStringLiteral("tblCdDat"));
        dirs = store->GetRs(QStringLiteral("CataLog"));
        ASSERT_TRUE(columns && dirs);
    }
    std::unique_ptr<CardImportController> window(const QString& code = QStringLiteral("01")) {
        CardImportController::Deps d{prompter, store};
        d.yield = [this] { ++yields; };
        return std::make_unique<CardImportController>(d, *columns, *dirs, code);
    }
    QString file(const QString& name, const QByteArray& bytes) {
        const QString p = dir.filePath(name);
        QFile f(p);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return p;
    }
    QStringList previewColumn(CardImportController& c, int column) {
        QStringList out;
        for (int r = 0; r < c.preview().rowCount(); ++r) out << c.preview().text(r, column);
        return out;
    }
    // "name|sex|birthday|state|note" of the card with that number.
    QString cardText(const QString& phone) {
        return scalar(QStringLiteral("SELECT COALESCE(Name, '') || '|' || COALESCE(Sex, '') || '|' || "
                                     "COALESCE(substr(Birthday, 1, 10), 'NULL') || '|' || State || '|' || "
                                     "COALESCE(Note, '') FROM tblCdDat WHERE CellPhone=?1"),
                      {phone})
            .toString();
    }
    QStringList dirsOf(const QString& phone) {
        return column(QStringLiteral("SELECT COALESCE(g.Name, m.GID) FROM tblCMIdx m LEFT JOIN tblCdGroup g ON "
                                     "g.ID = m.GID WHERE m.CellPhone = ?1 ORDER BY m.GID"),
                      {phone});
    }

    std::shared_ptr<DataSets> store;
    ScriptedPrompter prompter;
    RecordsetPtr columns, dirs;
    int yields = 0;
};

// A text file joined from files that each began with a byte-order mark holds U+FEFF at the
// start of a line: the numbers beside it, and beside the other invisible format characters,
// are taken as those beside blanks are.
TEST_F(CardImportTest, NumbersBesideAByteOrderMarkInATextFileAreTaken) {
    const QByteArray bom = "\xEF\xBB\xBF";
    auto c = window();
    c->load(file(QStringLiteral("joined.txt"),
                 bom + "15900000011\n15900000012\n" + bom + "15900000013\n15900000014" + bom + "\n" +
                     QString::fromUtf16(u"\u200B15900000015\u2060\n1590000\uFEFF0016\n").toUtf8()));
    EXPECT_EQ(previewColumn(*c, 1),
              (QStringList{"15900000011", "15900000012", "15900000013", "15900000014", "15900000015"}));
}

TEST_F(CardImportTest, TextFileOfNumbers) {
    const QString path =
        file(QStringLiteral("nums.txt"), "15900000001\n 15900000002 \r\n15900000001\r15900000002\n05900000003\n");
    {
        auto c = window();
        c->load(path);
        EXPECT_EQ(previewColumn(*c, 0), (QStringList{"1", "2", "3", "4"}));
        EXPECT_EQ(previewColumn(*c, 1), (QStringList{"15900000001", "15900000002", "15900000001", "15900000002"}));
        ASSERT_TRUE(c->import());
        EXPECT_TRUE(c->result());
    }
    EXPECT_EQ(prompter.texts(), QStringList{"成功导入名片数：[2]，失败或重复名片数：[2]"});
    EXPECT_EQ(prompter.shown().back().kind, "warning");
    EXPECT_EQ(cardText("15900000001"), "||NULL|0|");
    EXPECT_EQ(dirsOf("15900000002"), QStringList{"客户"});
    prompter.clear();
    {
        auto c = window();
        c->load(path);
        ASSERT_TRUE(c->import());
    }
    EXPECT_EQ(prompter.texts(), QStringList{"成功导入名片数：[0]，失败或重复名片数：[4]"});
    EXPECT_EQ(count("tblCdDat"), 2);
    EXPECT_EQ(count("tblCMIdx"), 2);
}

// A directory written out by the export and read back in keeps every card's state, opted-out
// and invalid cards included.
TEST_F(CardImportTest, ExportedDirectoryReadsBackWithItsStates) {
    ASSERT_TRUE(
        db().exec("INSERT INTO tblCdDat (Name, CellPhone, State) VALUES ('订', '15100000000', 0), "
                  "('退', '15100000001', 1), ('废', '15100000002', 2)"));
    ASSERT_TRUE(
        db().exec("INSERT INTO tblCMIdx (GID, CellPhone) SELECT g.ID, d.CellPhone FROM tblCdGroup g, "
                  "tblCdDat d WHERE g.GpID = '01'"));
    const QString book = dir.filePath(QStringLiteral("out.xlsx"));
    {
        RecordsetPtr shown =
            store->GetRs(QStringLiteral("CardData"), scalar("SELECT ID FROM tblCdGroup WHERE GpID='01'").toString());
        ASSERT_TRUE(shown);
        CardExport e({prompter, {}, [] {}});
        ASSERT_TRUE(e.writeTo(book, *columns, shown));
    }
    ASSERT_TRUE(db().exec("DELETE FROM tblCMIdx"));
    ASSERT_TRUE(db().exec("DELETE FROM tblCdDat"));
    prompter.clear();
    auto c = window(QStringLiteral("02"));
    c->load(book);
    EXPECT_EQ(c->mapping().at(ImportState), "状态");
    ASSERT_TRUE(c->import());
    EXPECT_EQ(prompter.texts(), QStringList{"成功导入名片数：[3]，失败或重复名片数：[0]"});
    EXPECT_EQ(cardText("15100000000"), "订||NULL|0|");
    EXPECT_EQ(cardText("15100000001"), "退||NULL|1|");
    EXPECT_EQ(cardText("15100000002"), "废||NULL|2|");
}

// A workbook too big for the memory left: the window says so (where it passes over a file it
// cannot open in silence), and "确定" afterwards adds nothing to the store.
TEST_F(CardImportTest, AllocationFailureIsToldAndTheStoreStays) {
    const qint64 cards = count("tblCdDat");
    CardImportController::Deps d{prompter, store, [] {}, test::badAllocOpener()};
    CardImportController c(d, *columns, *dirs, QStringLiteral("01"));
    const QString book = file(QStringLiteral("big.xlsx"), "x");
    c.load(book);
    EXPECT_EQ(prompter.texts(), QStringList{loadFailureText(book, kOutOfMemoryCause)});
    EXPECT_EQ(c.preview().rowCount(), ImportPreviewModel::kEmptyRows);
    EXPECT_EQ(c.preview().text(0, 1), "");
    prompter.clear();
    ASSERT_TRUE(c.import());
    EXPECT_EQ(prompter.texts(), QStringList{"成功导入名片数：[0]，失败或重复名片数：[14]"});
    EXPECT_EQ(count("tblCdDat"), cards);
}

// Files made to hurt the reader end in a clear message or a correct import, and a refused file
// adds nothing to the store: a damaged .xls is passed over in silence as any file that does not
// open; a cell past a small injected limit is told; a far column does not widen the table past
// what the window lays out; a megabyte line does not hide the number after it.
TEST_F(CardImportTest, CraftedFilesGiveAClearMessageOrACorrectImport) {
    const CraftedFileSet files(dir.path());
    ASSERT_TRUE(files.make());
    const QString &damaged = files.damagedXls, &far = files.farColumnXlsx, &cell = files.longCellXlsx,
                  &line = files.longLineText;
    struct Case {
        const char* what;
        QString path;
        QStringList told;
        int columns;
        int added;
    } cases[] = {
        {"damaged .xls", damaged, {}, 0, 0},
        {"an .xls the library faults on", files.faultingXls, {}, 0, 0},
        {"a value in column XFD", far, {}, kMostSheetColumns, 3000},
        {"a cell past the limit", cell, {loadFailureText(cell, sheetErrorText(sheets::SheetError::TooLarge))}, 0, 0},
        {"a line of a megabyte", line, {}, 0, 1},
    };
    for (const Case& k : cases) {
        const qint64 before = count("tblCdDat");
        CardImportController::Deps d{prompter, store, [] {}, limitedOpener(files.limits())};
        CardImportController c(d, *columns, *dirs, QStringLiteral("02"));
        prompter.clear();
        c.load(k.path);
        EXPECT_EQ(prompter.texts(), k.told) << k.what;
        EXPECT_EQ(c.sheetColumns().size(), k.columns) << k.what;
        ASSERT_TRUE(c.import()) << k.what;
        EXPECT_EQ(count("tblCdDat"), before + k.added) << k.what;
    }
}

// The window closed while a long file is read: the read stops at the next turn of the event
// loop, text or workbook, in silence; a later file reads whole.
TEST_F(CardImportTest, ClosingTheWindowStopsARead) {
    QByteArray text;
    for (int i = 0; i < 200000; ++i) text += QByteArray::number(15000000000LL + i) + "\r\n";
    const QString lines = file(QStringLiteral("many.txt"), text);
    const QString book = dir.filePath(QStringLiteral("many.xlsx"));
    {
        sheets::XlsxWriter w(book);
        ASSERT_TRUE(w.addSheet(QStringLiteral("名片"), {"手机号码", "姓名"}));
        for (int i = 0; i < 20000; ++i) ASSERT_TRUE(w.writeRow({QString::number(15100000000LL + i), "名"}));
        ASSERT_TRUE(w.commit());
    }
    CardImportController* c = nullptr;
    bool close = true;
    int turns = 0;
    CardImportController::Deps d{prompter, store};
    d.yield = [&] {
        ++turns;
        if (close) c->cancel();
    };
    d.yieldEveryMs = 0;  // a turn at every step of the reader
    CardImportController window(d, *columns, *dirs, QStringLiteral("01"));
    c = &window;
    window.load(lines);
    EXPECT_GE(turns, 1);
    EXPECT_LT(window.preview().rowCount(), 200000);
    window.load(book);
    EXPECT_EQ(window.sheetIndex(), -1);
    // The text file is no longer the chosen one: none of its rows stays.
    EXPECT_EQ(window.preview().rowCount(), ImportPreviewModel::kEmptyRows);
    EXPECT_TRUE(prompter.texts().isEmpty());
    close = false;
    window.load(book);
    EXPECT_EQ(window.sheetIndex(), 0);
    EXPECT_EQ(window.preview().rowCount(), 20000);
}

TEST_F(CardImportTest, FilesThatLoadNothing) {
    auto c = window();
    const QString capitals = file(QStringLiteral("nums.TXT"), "15900000001\n");
    const QString missing = dir.filePath(QStringLiteral("gone.txt"));
    c->load(capitals);
    c->load(file(QStringLiteral("nums.csv"), "15900000001\n"));
    c->load(file(QStringLiteral("bad.xlsx"), "not a workbook"));
    EXPECT_TRUE(prompter.texts().isEmpty());
    c->load(missing);
    EXPECT_EQ(prompter.texts(), QStringList{"文件“" + missing + "”不存在"});
    EXPECT_EQ(c->path(), missing);
    EXPECT_TRUE(c->sheetNames().isEmpty());
    // Nothing loaded: the 14 empty rows all count as failures.
    EXPECT_EQ(c->preview().rowCount(), ImportPreviewModel::kEmptyRows);
    EXPECT_EQ(c->preview().text(0, 0), "");
    prompter.clear();
    ASSERT_TRUE(c->import());
    EXPECT_EQ(prompter.texts(), QStringList{"成功导入名片数：[0]，失败或重复名片数：[14]"});
}

// A file picked after a good one takes the good one's sheets, mapping and preview away before
// it is read, whether it loads or not: "确定" then finds the empty rows of a fresh window and
// the store stays as it was.
TEST_F(CardImportTest, ANewFileLeavesNothingOfTheOneBefore) {
    const QString book = dir.filePath(QStringLiteral("good.xlsx"));
    {
        sheets::XlsxWriter w(book);
        ASSERT_TRUE(w.addSheet(QStringLiteral("名片"), {"手机号码", "姓名"}));
        ASSERT_TRUE(w.writeRow({"15500000001", "好"}));
        ASSERT_TRUE(w.writeRow({"15500000002", "文件"}));
        ASSERT_TRUE(w.commit());
    }
    const QString text = file(QStringLiteral("good.txt"), "15500000001\r\n15500000002\r\n");
    const QString damaged = file(QStringLiteral("damaged.xls"), QByteArray("\xD0\xCF\x11\xE0 not a workbook"));
    const QString missing = dir.filePath(QStringLiteral("gone.xls"));
    const QString capitals = file(QStringLiteral("cards.XLS"), "15500000003\n");
    struct Case {
        QString picked;
        QStringList told;
    } cases[] = {
        {damaged, {}},
        {missing, {"文件“" + missing + "”不存在"}},
        {capitals, {}},
    };
    const qint64 cards = count("tblCdDat"), links = count("tblCMIdx");
    for (const QString& good : {book, text}) {
        for (const Case& k : cases) {
            const std::string what =
                (QFileInfo(good).fileName() + " then " + QFileInfo(k.picked).fileName()).toStdString();
            auto c = window();
            c->load(good);
            ASSERT_EQ(previewColumn(*c, 1), (QStringList{"15500000001", "15500000002"})) << what;
            prompter.clear();
            c->load(k.picked);
            EXPECT_EQ(prompter.texts(), k.told) << what;
            EXPECT_EQ(c->path(), k.picked) << what;
            EXPECT_TRUE(c->sheetNames().isEmpty()) << what;
            EXPECT_EQ(c->sheetIndex(), -1) << what;
            EXPECT_TRUE(c->sheetColumns().isEmpty()) << what;
            EXPECT_EQ(c->mapping(), QStringList(ImportColumns)) << what;
            EXPECT_EQ(c->preview().rowCount(), ImportPreviewModel::kEmptyRows) << what;
            EXPECT_EQ(c->preview().text(0, 1), "") << what;
            // A sheet of the workbook before can no longer be chosen.
            c->chooseSheet(0);
            EXPECT_EQ(c->preview().text(0, 1), "") << what;
            prompter.clear();
            ASSERT_TRUE(c->import()) << what;
            EXPECT_EQ(prompter.texts(), QStringList{"成功导入名片数：[0]，失败或重复名片数：[14]"}) << what;
            EXPECT_EQ(count("tblCdDat"), cards) << what;
            EXPECT_EQ(count("tblCMIdx"), links) << what;
        }
    }

    // The window shows it: the damaged file's path over an empty sheet list, mapping and preview.
    FrmAddMpDr shown({prompter, store}, *columns, *dirs, QStringLiteral("01"));
    shown.controller().load(book);
    ASSERT_EQ(shown.CmbSheelName()->count(), 1);
    shown.controller().load(damaged);
    EXPECT_EQ(shown.FedtFileName()->text(), damaged);
    EXPECT_EQ(shown.CmbSheelName()->count(), 0);
    EXPECT_EQ(shown.vfgCd()->item(0, 1)->text(), "");
    EXPECT_EQ(shown.vfgView()->model()->rowCount(), ImportPreviewModel::kEmptyRows);
}

// What becomes of each row depends on where its number is in the store: in the directory
// already, in another one, at the root, in none at all, or not there; the store's other cards
// and links stay as they were, and a known card keeps its own fields.
TEST_F(CardImportTest, DecisionsFollowTheNumbersInTheStore) {
    ASSERT_TRUE(db().exec(
        "INSERT INTO tblCdDat (Name, CellPhone, Note, State) VALUES ('在此', '13700000001', '甲', 1), "
        "('在别处', '13700000002', '乙', 2), ('在根', '13700000003', '丙', 0), ('无链接', '13700000004', '丁', 1), "
        "('两处', '13700000005', '戊', 0), ('手填', '13\"7\\0''0\t号', '己', 0)"));
    ASSERT_TRUE(db().exec(
        "INSERT INTO tblCMIdx (GID, CellPhone) SELECT ID, '13700000001' FROM tblCdGroup WHERE GpID='01' UNION ALL "
        "SELECT ID, '13700000002' FROM tblCdGroup WHERE GpID='02' UNION ALL SELECT 0, '13700000003' UNION ALL "
        "SELECT ID, '13700000005' FROM tblCdGroup"));
    // Cards the file does not name, in both directories and at the root.
    const QString others =
        QStringLiteral("WITH RECURSIVE k(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM k WHERE i < 299) ");
    ASSERT_TRUE(db().exec(others + "INSERT INTO tblCdDat (Name, CellPhone) SELECT '别的', 13600000000 + i FROM k"));
    ASSERT_TRUE(db().exec(others +
                          "INSERT INTO tblCMIdx (GID, CellPhone) SELECT CASE i % 3 WHEN 0 THEN 0 WHEN 1 THEN (SELECT "
                          "ID FROM tblCdGroup WHERE GpID = '01') ELSE (SELECT ID FROM tblCdGroup WHERE GpID = '02') "
                          "END, 13600000000 + i FROM k"));
    const QStringList untouched =
        column(QStringLiteral("SELECT GID || ':' || CellPhone FROM tblCMIdx WHERE "
                              "CellPhone LIKE '136%' ORDER BY ID"));
    ASSERT_EQ(untouched.size(), 300);
    const qint64 cards = count("tblCdDat");
    const QString book = dir.filePath(QStringLiteral("mixed.xlsx"));
    {
        sheets::XlsxWriter w(book);
        ASSERT_TRUE(w.addSheet(QStringLiteral("名片"), {"手机号码", "姓名", "备注"}));
        for (const auto& r : std::initializer_list<std::array<const char*, 3>>{
                 {"13700000001", "改一", "x"},   // in the directory already: a duplicate
                 {"13700000002", "改二", "x"},   // in another directory: linked here too
                 {"13700000003", "改三", "x"},   // at the root: linked here, and no longer at the root
                 {"13700000004", "改四", "x"},   // in no directory at all: linked here
                 {"13700000005", "改五", "x"},   // here and elsewhere: a duplicate
                 {"15600000001", "新", "新卡"},  // not in the store: a new card
                 {"13700000002", "再二", "x"},   // linked by this file already: a duplicate
                 {"15600000001", "再新", "x"},   // added by this file already: a duplicate
                 {"1370000000", "短", "x"},      // unknown and ten digits: skipped
                 {"13\"7\\0'0\t号", "改", "x"},  // typed by hand, in no directory: linked here
             })
            ASSERT_TRUE(w.writeRow({r[0], r[1], r[2]}));
        ASSERT_TRUE(w.commit());
    }
    auto c = window();
    c->load(book);
    ASSERT_TRUE(c->import());
    EXPECT_EQ(prompter.texts(), QStringList{"成功导入名片数：[5]，失败或重复名片数：[5]"});
    EXPECT_EQ(count("tblCdDat"), cards + 1);
    EXPECT_EQ(cardText("15600000001"), "新||NULL|0|新卡");
    const std::pair<const char*, QStringList> where[] = {
        {"13700000001", {"客户"}},    {"13700000002", {"客户", "同事"}}, {"13700000003", {"客户"}},
        {"13700000004", {"客户"}},    {"13700000005", {"客户", "同事"}}, {"15600000001", {"客户"}},
        {"13\"7\\0'0\t号", {"客户"}},
    };
    for (const auto& [number, directories] : where) EXPECT_EQ(dirsOf(number), directories) << number;
    const std::pair<const char*, const char*> kept[] = {
        {"13700000001", "在此||NULL|1|甲"}, {"13700000002", "在别处||NULL|2|乙"},
        {"13700000003", "在根||NULL|0|丙"}, {"13700000004", "无链接||NULL|1|丁"},
        {"13700000005", "两处||NULL|0|戊"}, {"13\"7\\0'0\t号", "手填||NULL|0|己"},
    };
    for (const auto& [number, text] : kept) EXPECT_EQ(cardText(number), text) << number;
    EXPECT_EQ(column(QStringLiteral("SELECT GID || ':' || CellPhone FROM tblCMIdx WHERE CellPhone LIKE '136%' "
                                    "ORDER BY ID")),
              untouched);
}

// A save that fails part-way, after chunks of cards went to the store, leaves the store as it
// was; the window stays, and once the cause is gone a second "确定" imports everything.
TEST_F(CardImportTest, ASaveThatFailsPartWayLeavesTheStoreAsItWas) {
    ASSERT_TRUE(db().exec("INSERT INTO tblCdDat (Name, CellPhone) VALUES ('根', '13700000003')"));
    ASSERT_TRUE(db().exec("INSERT INTO tblCMIdx (GID, CellPhone) VALUES (0, '13700000003')"));
    QByteArray text = "13700000003\r\n";
    for (int i = 0; i < 10000; ++i) text += QByteArray::number(15000000000LL + i) + "\r\n";
    const QString path = file(QStringLiteral("many.txt"), text);
    const char* triggers[] = {
        "CREATE TRIGGER trFail BEFORE INSERT ON tblCdDat WHEN new.CellPhone = '15000009000' "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END",
        "CREATE TRIGGER trFail BEFORE INSERT ON tblCMIdx WHEN new.CellPhone = '15000009000' "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END",
        "CREATE TRIGGER trFail BEFORE DELETE ON tblCMIdx BEGIN SELECT RAISE(ABORT, 'refused'); END",
    };
    for (const char* trigger : triggers) {
        ASSERT_TRUE(db().exec(QString::fromLatin1(trigger)));
        auto c = window();
        c->load(path);
        prompter.clear();
        EXPECT_FALSE(c->import()) << trigger;
        EXPECT_FALSE(c->result()) << trigger;
        EXPECT_EQ(prompter.texts(), QStringList{"EXCEL文件导入发生错误：未知的错误，导入失败"}) << trigger;
        EXPECT_EQ(count("tblCdDat"), 1) << trigger;
        EXPECT_EQ(column("SELECT GID || ':' || CellPhone FROM tblCMIdx"), QStringList{"0:13700000003"}) << trigger;
        ASSERT_TRUE(db().exec("DROP TRIGGER trFail"));
        prompter.clear();
        ASSERT_TRUE(c->import()) << trigger;
        EXPECT_EQ(prompter.texts(), QStringList{"成功导入名片数：[10001]，失败或重复名片数：[0]"}) << trigger;
        EXPECT_EQ(count("tblCdDat"), 10001) << trigger;
        EXPECT_EQ(count("tblCMIdx", "GID = 0"), 0) << trigger;
        ASSERT_TRUE(db().exec("DELETE FROM tblCdDat WHERE CellPhone LIKE '150%'"));
        ASSERT_TRUE(db().exec("DELETE FROM tblCMIdx"));
        ASSERT_TRUE(db().exec("INSERT INTO tblCMIdx (GID, CellPhone) VALUES (0, '13700000003')"));
    }
}

// The open dialog lists every kind of file the window reads under its first filter, so a text
// file is not hidden when it opens; the window's own filters follow.
TEST_F(CardImportTest, TheOpenDialogShowsEveryKindItReadsFirst) {
    struct FilterPrompter final : IPrompter {
        QString title, filter;
        MsgAnswer message(const QString&, const QString&, MsgIcon, MsgButtons) override { return MsgAnswer::Ok; }
        QString openFileName(const QString& t, const QString&, const QString& f) override {
            title = t;
            filter = f;
            return {};
        }
        QString saveFileName(const QString&, const QString&, const QString&) override { return {}; }
        QString existingDirectory(const QString&, const QString&) override { return {}; }
    } asked;
    CardImportController c({asked, store}, *columns, *dirs, QStringLiteral("01"));
    c.browse();
    EXPECT_EQ(asked.title, "输入要加载号码的文件名");
    const QStringList filters = asked.filter.split(QStringLiteral(";;"));
    ASSERT_EQ(filters.size(), 3);
    EXPECT_EQ(filters.mid(1), (QStringList{"Excel文件(*.xls *.xlsx)", "文本文档(*.txt)"}));
    const QString first = filters.at(0);
    const QStringList patterns =
        first.mid(first.indexOf(u'(') + 1, first.lastIndexOf(u')') - first.indexOf(u'(') - 1).split(u' ');
    for (const char* name : {"a.xls", "a.xlsx", "a.txt"})
        EXPECT_TRUE(QDir::match(patterns, QString::fromLatin1(name))) << name;
}

// The sheet of the "Must show", as .xlsx (through our writer) and as .xls (through the fixture
// script): header 手机号码 | 姓名 | 性别 | 生日 | 状态 | 备注.
class CardWorkbookImportTest : public CardImportTest, public ::testing::WithParamInterface<const char*> {
protected:
    QString workbook() {
        const QString kind = QString::fromLatin1(GetParam());
        const QString p = dir.filePath(QStringLiteral("cards.") + kind);
        if (kind == QLatin1String("xlsx")) {
            sheets::XlsxWriter w(p);
            EXPECT_TRUE(w.addSheet(QStringLiteral("名片"), {"手机号码", "姓名", "性别", "生日", "状态", "备注"}));
            w.writeRow({15800000001LL, "孙一", "女", QDate(1979, 11, 3), "无效", "a"});
            w.writeRow({15800000002LL, "孙二", "x", "1988-02-30", "订阅", ""});
            w.writeRow({15800000001LL, "重复", "男"});
            w.writeRow({});
            w.writeRow({15800000009LL, "新名字"});
            EXPECT_TRUE(w.commit()) << w.errorString().toStdString();
        } else {
            const QJsonArray rows{
                QJsonArray{"手机号码", "姓名", "性别", "生日", "状态", "备注"},
                QJsonArray{15800000001.0, "孙一", "女", QJsonObject{{"date", "1979-11-03"}}, "无效", "a"},
                QJsonArray{15800000002.0, "孙二", "x", "1988-02-30", "订阅", ""},
                QJsonArray{15800000001.0, "重复", "男"},
                QJsonArray{},
                QJsonArray{15800000009.0, "新名字"},
            };
            QString error;
            EXPECT_TRUE(makeXls(p, QJsonArray{QJsonObject{{"name", "名片"}, {"rows", rows}}}, &error))
                << error.toStdString();
        }
        return p;
    }
};

TEST_P(CardWorkbookImportTest, MappedAutomaticallyPreviewedAndImported) {
    ASSERT_TRUE(db().exec("INSERT INTO tblCdDat (Name, CellPhone, Note) VALUES ('老卡', '15800000009', '旧')"));
    ASSERT_TRUE(db().exec("INSERT INTO tblCMIdx (GID, CellPhone) VALUES (0, '15800000009')"));
    auto c = window();
    c->load(workbook());
    EXPECT_EQ(c->sheetNames(), QStringList{"名片"});
    EXPECT_EQ(c->sheetIndex(), 0);
    EXPECT_EQ(c->mapping(), kImportCaptions);
    EXPECT_EQ(previewColumn(*c, 0), (QStringList{"1", "2", "3", "4", "5"}));
    EXPECT_EQ(previewColumn(*c, 1), (QStringList{"15800000001", "15800000002", "15800000001", "", "15800000009"}));
    EXPECT_EQ(previewColumn(*c, 4), (QStringList{"1979-11-03", "Null", "Null", "Null", "Null"}));
    EXPECT_EQ(previewColumn(*c, 5), (QStringList{"无效", "订阅", "", "", ""}));

    ASSERT_TRUE(c->import());
    EXPECT_EQ(prompter.texts(), QStringList{"成功导入名片数：[3]，失败或重复名片数：[2]"});
    EXPECT_EQ(cardText("15800000001"), "孙一|女|1979-11-03|2|a");
    EXPECT_EQ(cardText("15800000002"), "孙二||NULL|0|");
    EXPECT_EQ(cardText("15800000009"), "老卡||NULL|0|旧");
    EXPECT_EQ(count("tblCdDat"), 3);
    // The known card is in the directory now, and no longer at the root.
    EXPECT_EQ(dirsOf("15800000009"), QStringList{"客户"});
    RecordsetPtr listed =
        store->GetRs(QStringLiteral("CardData"), scalar("SELECT ID FROM tblCdGroup WHERE GpID='01'").toString());
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->recordCount(), 3);
}

INSTANTIATE_TEST_SUITE_P(Kinds, CardWorkbookImportTest, ::testing::Values("xlsx", "xls"));

TEST_F(CardImportTest, MappingEditsFillThePreviewColumn) {
    const QString p = dir.filePath(QStringLiteral("other.xlsx"));
    {
        sheets::XlsxWriter w(p);
        ASSERT_TRUE(w.addSheet(QStringLiteral("空"), {"号码"}));
        ASSERT_TRUE(w.addSheet(QStringLiteral("表二"), {"号码", "名字", "生日", "Sex"}));
        w.writeRow({"15700000001", "O'Neil, Jr", "不是日期", "女"});
        w.writeRow({"15700000002", "钱", "1990-5-6", "男"});
        ASSERT_TRUE(w.commit());
    }
    auto c = window();
    c->load(p);
    EXPECT_EQ(c->sheetNames(), (QStringList{"空", "表二"}));
    // The first sheet has no data rows: the preview stays as it was.
    EXPECT_EQ(c->preview().rowCount(), ImportPreviewModel::kEmptyRows);
    c->chooseSheet(1);
    EXPECT_EQ(c->sheetColumns(), (QStringList{"号码", "名字", "生日", "Sex"}));
    EXPECT_EQ(c->mapping(), (QStringList{"", "", "", "生日", "", ""}));
    EXPECT_EQ(previewColumn(*c, 4), (QStringList{"Null", "1990-5-6"}));
    EXPECT_EQ(previewColumn(*c, 1), (QStringList{"", ""}));

    c->setMapping(0, QStringLiteral("号码"));
    c->setMapping(1, QStringLiteral("名字"));
    c->setMapping(2, QStringLiteral("没有这列"));  // not offered: ignored
    c->setMapping(3, QStringLiteral("生日"));      // the refill shows plain texts
    EXPECT_EQ(c->mapping(), (QStringList{"号码", "名字", "", "生日", "", ""}));
    EXPECT_EQ(previewColumn(*c, 1), (QStringList{"15700000001", "15700000002"}));
    EXPECT_EQ(previewColumn(*c, 4), (QStringList{"不是日期", "1990-5-6"}));
    ASSERT_TRUE(c->import());
    EXPECT_EQ(prompter.texts(), QStringList{"成功导入名片数：[2]，失败或重复名片数：[0]"});
    EXPECT_EQ(cardText("15700000001"), "O'Neil, Jr||NULL|0|");
    EXPECT_EQ(cardText("15700000002"), "钱||1990-05-06|0|");
}

TEST_F(CardImportTest, ProgressBarAboveSixteenRowsAndTheWindowBusyMeanwhile) {
    for (const int n : {16, 17}) {
        QByteArray text;
        for (int i = 0; i < n; ++i) text += QByteArray::number(15000000000LL + n * 100 + i) + "\r\n";
        auto c = window();
        c->load(file(QStringLiteral("n%1.txt").arg(n), text));
        QSignalSpy shown(c.get(), &CardImportController::progressVisible);
        QSignalSpy busy(c.get(), &CardImportController::busyChanged);
        ASSERT_TRUE(c->import());
        EXPECT_EQ(shown.size(), n > 16 ? 1 : 0) << n;
        ASSERT_EQ(busy.size(), 2);
        EXPECT_TRUE(busy[0][0].toBool());
        EXPECT_FALSE(busy[1][0].toBool());
    }
}

TEST_F(CardImportTest, FailedSaveKeepsTheWindowAndAnotherOkStartsAfresh) {
    auto c = window();
    c->load(file(QStringLiteral("two.txt"), "15900000001\n15900000002\n"));
    ASSERT_TRUE(db().exec("BEGIN"));
    EXPECT_FALSE(c->import());
    ASSERT_TRUE(db().exec("ROLLBACK"));
    EXPECT_FALSE(c->result());
    EXPECT_EQ(prompter.texts(), QStringList{"EXCEL文件导入发生错误：未知的错误，导入失败"});
    EXPECT_EQ(count("tblCdDat"), 0);
    prompter.clear();
    ASSERT_TRUE(c->import());
    EXPECT_EQ(prompter.texts(), QStringList{"成功导入名片数：[2]，失败或重复名片数：[0]"});

    // A directory that is gone: OK does nothing.
    prompter.clear();
    auto gone = window(QStringLiteral("09"));
    EXPECT_FALSE(gone->import());
    EXPECT_TRUE(prompter.texts().isEmpty());
}

TEST_F(CardImportTest, CardPageOpensTheWindowBelowTheRootOnlyAndShowsTheDirectoryAfter) {
    CardPage page;
    int opened = 0, reads = 0;
    QString code;
    CardPageController::Deps d{prompter, store};
    d.readCards = [&](qint64 id, const QString&, const std::function<void()>&, const std::atomic<bool>&) {
        ++reads;
        return store->GetRs(QStringLiteral("CardData"), QString::number(id));
    };
    d.importCards = [&](const Recordset&, const Recordset&, const QString& c) {
        ++opened;
        code = c;
    };
    CardPageController controller(d, *page.tree(), &page);
    page.setController(&controller, {});
    ASSERT_TRUE(controller.LoadCardPage());
    controller.importCards();  // the root is selected
    EXPECT_EQ(prompter.texts(), QStringList{"请选择“名片目录”下的分类，再进行导入名片"});
    EXPECT_EQ(opened, 0);
    QTreeWidgetItem* node = page.tree()->topLevelItem(0)->child(1);
    page.tree()->setCurrentItem(node);
    // The tree's own choice is shown from the event loop.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller.working(); }));
    const int before = reads;
    controller.importCards();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(code, "02");
    EXPECT_EQ(reads, before + 1);
}

// The window over a mapped workbook: grabbed for a look, the mapping grid follows the sheet.
TEST_F(CardImportTest, WindowShowsAMappedWorkbook) {
    const QString p = dir.filePath(QStringLiteral("book.xlsx"));
    {
        sheets::XlsxWriter w(p);
        ASSERT_TRUE(w.addSheet(QStringLiteral("客户名单"), {"手机号码", "姓名", "性别", "生日", "状态", "部门"}));
        const char* names[] = {"赵一", "钱二", "孙三", "李四", "周五", "吴六", "郑七", "王八"};
        for (int i = 0; i < 8; ++i)
            w.writeRow({13900000001LL + i, names[i], i % 2 ? "女" : "男", QDate(1980 + i, 1 + i, 10 + i),
                        i == 3 ? "退订" : "订阅", "销售部"});
        ASSERT_TRUE(w.commit());
    }
    FrmAddMpDr window({prompter, store}, *columns, *dirs, QStringLiteral("01"));
    window.show();
    window.controller().load(p);
    EXPECT_EQ(window.FedtFileName()->text(), p);
    EXPECT_EQ(window.CmbSheelName()->currentText(), "客户名单");
    EXPECT_EQ(window.vfgCd()->item(1, 1)->text(), "姓名");
    EXPECT_EQ(window.vfgCd()->item(5, 1)->text(), "");
    EXPECT_EQ(window.vfgView()->model()->rowCount(), 8);
    EXPECT_FALSE(window.pbProc()->isVisible());
    // A mapping chosen in the grid reaches the preview.
    window.vfgCd()->item(5, 1)->setText(QStringLiteral("部门"));
    EXPECT_EQ(window.controller().preview().text(0, 6), "销售部");
    const QString shot = QDir(qEnvironmentVariable("TAVO_BINARY_DIR", QDir::tempPath()))
                             .filePath(QStringLiteral("tests/addressbook/card-import.png"));
    QDir().mkpath(QFileInfo(shot).path());
    EXPECT_TRUE(window.grab().save(shot));
}

// A workbook saved with a password is told, where a file that does not open is passed over in
// silence, and adds nothing.
TEST_F(CardImportTest, AWorkbookSavedWithAPasswordIsTold) {
    const QString locked = dir.filePath(QStringLiteral("locked.xls"));
    ASSERT_TRUE(craftPasswordXls(locked));
    const qint64 before = count("tblCdDat");
    CardImportController::Deps d{prompter, store, [] {}, limitedOpener(CraftedFileSet::limits())};
    CardImportController c(d, *columns, *dirs, QStringLiteral("02"));
    prompter.clear();
    c.load(locked);
    EXPECT_EQ(prompter.texts(), QStringList{loadFailureText(locked, sheetErrorText(sheets::SheetError::Encrypted))});
    ASSERT_TRUE(c.import());
    EXPECT_EQ(count("tblCdDat"), before);
}

// A birthday an .xls workbook holds in a date cell, computed (a formula) or plain, is previewed
// and imported as the date its cell shows, in the next century too.
TEST_F(CardImportTest, ABirthdayAnXlsComputesIsImportedAsItsDate) {
    const QString p = dir.filePath(QStringLiteral("computed.xls"));
    const QJsonObject birthday{{"formula", "DATE(1990,5,6)"}, {"result", 32999}, {"format", "yyyy-mm-dd"}};
    const QJsonObject computedLater{{"formula", "DATE(2101,12,29)"}, {"result", 73778}, {"format", "yyyy-mm-dd"}};
    const QJsonArray rows{QJsonArray{"手机号码", "姓名", "性别", "生日", "状态", "备注"},
                          QJsonArray{15800000007.0, "周七", "男", birthday, "无效", "算"},
                          QJsonArray{15800000008.0, "吴八", "女", QJsonObject{{"date", "2101-12-29"}}, "无效", ""},
                          QJsonArray{15800000009.0, "郑九", "女", computedLater, "无效", ""}};
    QString error;
    ASSERT_TRUE(makeXls(p, QJsonArray{QJsonObject{{"name", "名片"}, {"rows", rows}}}, &error)) << error.toStdString();
    auto c = window();
    c->load(p);
    EXPECT_EQ(c->mapping(), kImportCaptions);
    EXPECT_EQ(previewColumn(*c, 4), (QStringList{"1990-05-06", "2101-12-29", "2101-12-29"}));
    ASSERT_TRUE(c->import());
    EXPECT_EQ(cardText("15800000007"), "周七|男|1990-05-06|2|算");
    EXPECT_EQ(cardText("15800000008"), "吴八|女|2101-12-29|2|");
    EXPECT_EQ(cardText("15800000009"), "郑九|女|2101-12-29|2|");
}

// A birthday column whose cells show a time alone or an elapsed time holds no day: such a
// cell is imported without a birthday in either date system, a date beside it as its date.
TEST_F(CardImportTest, ATimeOrElapsedCellGivesNoBirthdayInEitherSystem) {
    const auto cell = [](double value, const char* format) {
        return QJsonObject{{"number", value}, {"format", QString::fromLatin1(format)}};
    };
    const QJsonArray rows{QJsonArray{"手机号码", "姓名", "性别", "生日", "状态", "备注"},
                          QJsonArray{15800000011.0, "甲", "男", cell(0.75, "hh:mm:ss"), "订阅", ""},
                          QJsonArray{15800000012.0, "乙", "女", cell(1.75, "hh:mm"), "订阅", ""},
                          QJsonArray{15800000013.0, "丙", "男", cell(1.5, "[h]:mm:ss"), "订阅", ""},
                          QJsonArray{15800000014.0, "丁", "女", cell(32999, "yyyy-mm-dd"), "订阅", ""}};
    for (const bool base1904 : {false, true}) {
        const QString p = dir.filePath(base1904 ? QStringLiteral("times1904.xls") : QStringLiteral("times1900.xls"));
        QString error;
        ASSERT_TRUE(makeXls(p, QJsonArray{QJsonObject{{"name", "名片"}, {"rows", rows}}}, &error))
            << error.toStdString();
        if (base1904) {
            // The fixture writes the 1900 system: its DATEMODE record (type 0x22, two bytes) is set to 1.
            QFile f(p);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            QByteArray bytes = f.readAll();
            const qsizetype at = bytes.indexOf(QByteArray("\x22\x00\x02\x00\x00\x00", 6));
            ASSERT_GE(at, 0);
            bytes[at + 4] = 1;
            ASSERT_TRUE(f.seek(0) && f.write(bytes) == bytes.size());
        }
        auto c = window();
        c->load(p);
        ASSERT_TRUE(c->import());
        const QString day = base1904 ? QStringLiteral("1994-05-07") : QStringLiteral("1990-05-06");
        EXPECT_EQ(cardText("15800000011"), "甲|男|NULL|0|") << base1904;
        EXPECT_EQ(cardText("15800000012"), "乙|女|NULL|0|") << base1904;
        EXPECT_EQ(cardText("15800000013"), "丙|男|NULL|0|") << base1904;
        EXPECT_EQ(cardText("15800000014"), QStringLiteral("丁|女|") + day + QStringLiteral("|0|")) << base1904;
        ASSERT_TRUE(db().exec("DELETE FROM tblCMIdx WHERE CellPhone LIKE '1580000001%'"));
        ASSERT_TRUE(db().exec("DELETE FROM tblCdDat WHERE CellPhone LIKE '1580000001%'"));
    }
}

}  // namespace
