/*
 * Tests the card export against the store fixture. Each test links cards to the one directory, ID
 * 7, and reads the column definitions and that directory's cards through DataSets. CardExport then
 * writes them to the .xlsx that the scripted prompter returns from the save dialog. Each test
 * reopens the written file with the sheets reader and checks its sheet names and cells. It also
 * compares the messages the prompter recorded and the busy states the export reported. Exports
 * into an existing workbook, refusals, stops and the progress signals are checked against the
 * file's bytes as well.
 */
#include "client/addressbook/CardExport.h"
#include "platform/sheets/Workbook.h"
#include "platform/sheets/XlsxWriter.h"
#include "tests/store/StoreFixture.h"
#include "tests/support/AwkwardCellTexts.h"
#include "tests/support/ScriptedPrompter.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QSignalSpy>

using namespace tavo;
using namespace tavo::test;

namespace {

class CardExportTest : public StoreFixture {
protected:
    // Leaves exactly one directory, ID 7, whose name becomes the start of the sheet name. Adds a
    // hidden custom column fld1 whose caption has blanks around it; the header expected below
    // shows it trimmed to 部门.
    void SetUp() override {
        StoreFixture::SetUp();
        store = std::make_shared<DataSets>(&clock);
        ASSERT_TRUE(db().exec("DELETE FROM tblCdGroup"));
        ASSERT_TRUE(db().exec("INSERT INTO tblCdGroup (ID, GpID, Name) VALUES (7, '01', '客户')"));
        // A hidden custom column is exported too.
        ASSERT_TRUE(
            db().exec("INSERT INTO tblColDef (fldName, fldType, vwName, isHide, vwWidth, vwIco, tblName) "
                      "VALUES ('fld1', 1, ' 部门 ', 1, 1200, 0, 'tblCdDat')"));
        // The column that the definition row names must exist in tblCdDat before card() inserts
        // into fld1.
        ASSERT_TRUE(db().exec("ALTER TABLE tblCdDat ADD COLUMN fld1 TEXT(255)"));
    }
    // Inserts one card with sex 男, state 1 and an empty note, then links its phone to directory 7;
    // the link is what makes CardData for "7" list the card. A failed ASSERT here ends only this
    // helper, not the calling test.
    void card(const QString& name, const QString& phone, const QVariant& birthday = {}, const QString& dept = {}) {
        ASSERT_TRUE(db().exec(QStringLiteral("INSERT INTO tblCdDat (Name, CellPhone, Sex, Birthday, State, Note, "
                                             "fld1) VALUES (?1, ?2, '男', ?3, 1, '', ?4)"),
                              {name, phone, birthday, dept}));
        ASSERT_TRUE(db().exec(QStringLiteral("INSERT INTO tblCMIdx (GID, CellPhone) VALUES (7, ?1)"), {phone}));
    }
    // Reads definitions and directory 7's cards afresh and queues path as the save dialog's
    // answer. It runs the given exporter, or else a local one whose busy callback appends to busy
    // and whose turn callback does nothing. The recordset's own count is passed as the number of
    // cards shown.
    bool exportTo(const QString& path, CardExport* e = nullptr) {
        RecordsetPtr defs = store->GetRs(QStringLiteral("VwCmCd"), QStringLiteral("tblCdDat"));
        RecordsetPtr cards = store->GetRs(QStringLiteral("CardData"), QStringLiteral("7"));
        EXPECT_TRUE(defs && cards);
        prompter.pushFile(path);
        if (e) return e->run(*defs, cards, cards->recordCount());
        CardExport own({prompter, [this](bool b) { busy << b; }, [] {}});
        return own.run(*defs, cards, cards->recordCount());
    }
    // Opens path as xlsx and reads the named sheet by its index in the sheet list. On any failure
    // the expectation is recorded and an empty SheetRows is returned, so the callers' row-count
    // asserts fail instead of reading past the end.
    sheets::SheetRows sheet(const QString& path, const QString& name) {
        sheets::SheetRows rows;
        auto book = sheets::Workbook::open(path, sheets::BookKind::Xlsx);
        EXPECT_TRUE(book);
        if (!book) return rows;
        const int at = static_cast<int>(book->sheetNames().indexOf(name));
        EXPECT_GE(at, 0) << name.toStdString();
        if (at >= 0) {
            EXPECT_TRUE(book->readSheet(at, &rows));
        }
        return rows;
    }
    QStringList sheetNames(const QString& path) {
        auto book = sheets::Workbook::open(path, sheets::BookKind::Xlsx);
        return book ? book->sheetNames() : QStringList{};
    }
    // SHA-256 of the whole file, or an empty array when the file cannot be opened; used to show
    // that a refused export left the bytes as they were.
    QByteArray digest(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256)
                                           : QByteArray();
    }

    std::shared_ptr<DataSets> store;
    ScriptedPrompter prompter;
    QList<bool> busy;
};

// The cards are inserted as 庞, 安, 白 but expected as 安, 白, 庞. The stored birthday text "1985-04-05
// 00:00:00" comes out as the date alone, and a missing birthday as an empty cell.
TEST_F(CardExportTest, NewWorkbookHoldsTheCardsInNameOrder) {
    card(QStringLiteral("庞"), QStringLiteral("15600000003"), QStringLiteral("1985-04-05 00:00:00"), "财务");
    card(QStringLiteral("安"), QStringLiteral("15600000001"));
    card(QStringLiteral("白"), QStringLiteral("15600000002"), QStringLiteral("1990-12-31 00:00:00"), "O'Neil, Jr");
    // Given no extension, the export writes path plus ".xlsx" and leaves nothing at the bare path.
    const QString path = dir.filePath(QStringLiteral("cards"));  // the extension is added
    ASSERT_TRUE(exportTo(path));
    EXPECT_EQ(prompter.texts(), QStringList{"EXCEL文件导出成功"});
    // The success message is shown with the warning kind.
    EXPECT_EQ(prompter.shown().back().kind, "warning");
    // The busy callback gets true once before writing and false once after.
    EXPECT_EQ(busy, (QList<bool>{true, false}));
    EXPECT_FALSE(QFile::exists(path));
    const QString written = path + QStringLiteral(".xlsx");
    EXPECT_EQ(sheetNames(written), QStringList{"客户-名片资料"});
    const sheets::SheetRows rows = sheet(written, QStringLiteral("客户-名片资料"));
    ASSERT_EQ(rows.rowCount(), 4);
    // Twelve header cells: the eleven fixed captions, then the custom column's trimmed caption
    // last.
    EXPECT_EQ(rows.row(0), (QStringList{"姓名", "手机号码", "性别", "生日", "城市", "公司", "职务", "身份证号", "状态",
                                        "备注", "称呼", "部门"}));
    EXPECT_EQ(rows.row(1), (QStringList{"安", "15600000001", "男", "", "", "", "", "", "1", "", "", ""}));
    EXPECT_EQ(rows.row(2),
              (QStringList{"白", "15600000002", "男", "1990-12-31", "", "", "", "", "1", "", "", "O'Neil, Jr"}));
    EXPECT_EQ(rows.cell(3, 0), "庞");
    EXPECT_EQ(rows.cell(3, 3), "1985-04-05");
}

// An existing workbook gains the card sheet after its own sheets, which read back unchanged. The
// number 42 reads back as the text "42".
TEST_F(CardExportTest, ExistingWorkbookKeepsItsSheetsOrIsLeftWhole) {
    card(QStringLiteral("安"), QStringLiteral("15600000001"));
    const QString other = dir.filePath(QStringLiteral("other.xlsx"));
    {
        sheets::XlsxWriter w(other);
        ASSERT_TRUE(w.addSheet(QStringLiteral("其他"), {"甲", "乙"}));
        w.writeRow({"文字", 42});
        // The empty row reads back as two empty cells, the width set by the header.
        w.writeRow({});
        w.writeRow({"", "末行"});
        ASSERT_TRUE(w.commit());
    }
    ASSERT_TRUE(exportTo(other));
    EXPECT_EQ(sheetNames(other), (QStringList{"其他", "客户-名片资料"}));
    const sheets::SheetRows kept = sheet(other, QStringLiteral("其他"));
    ASSERT_EQ(kept.rowCount(), 4);
    EXPECT_EQ(kept.row(0), (QStringList{"甲", "乙"}));
    EXPECT_EQ(kept.row(1), (QStringList{"文字", "42"}));
    EXPECT_EQ(kept.row(2), (QStringList{"", ""}));
    EXPECT_EQ(kept.row(3), (QStringList{"", "末行"}));
    // A header row plus the single card.
    EXPECT_EQ(sheet(other, QStringLiteral("客户-名片资料")).rowCount(), 2);

    // The sheet is there now: a second export is refused and the file stays byte for byte.
    const QByteArray before = digest(other);
    // Cleared so that only the second run's messages are compared.
    prompter.clear();
    EXPECT_FALSE(exportTo(other));
    EXPECT_EQ(prompter.texts(), QStringList{"EXCEL文件导出发生错误：工作表“客户-名片资料”已经存在，导出失败"});
    EXPECT_EQ(digest(other), before);

    // A file that is no workbook is not overwritten.
    const QString junk = dir.filePath(QStringLiteral("junk.xlsx"));
    {
        QFile f(junk);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a workbook");
    }
    prompter.clear();
    EXPECT_FALSE(exportTo(junk));
    // Only the message's frame is fixed; the middle carries the reader's error text for the junk
    // file.
    ASSERT_EQ(prompter.texts().size(), 1);
    EXPECT_TRUE(prompter.texts()[0].startsWith("EXCEL文件导出发生错误："));
    EXPECT_TRUE(prompter.texts()[0].endsWith("，导出失败"));
    EXPECT_EQ(digest(junk), QCryptographicHash::hash("not a workbook", QCryptographicHash::Sha256));
    EXPECT_EQ(busy.last(), false);
}

// Names an .xls brought in with characters XML cannot hold (U+FFFE, a NUL) are exported whole,
// and so are the sheets an existing workbook keeps; a text no cell can hold is refused with
// its cell named, the file left as it was.
TEST_F(CardExportTest, TextsXmlCannotHoldAreWrittenWholeOrTheCellIsNamed) {
    // Each awkward text is both the name and the department of one card. The names and departments
    // are compared after sorting, since the sheet orders its rows by name, not by the list's
    // order.
    const QStringList texts = test::AwkwardCellTexts();
    for (int i = 0; i < texts.size(); ++i) card(texts.at(i), QStringLiteral("1560000000%1").arg(i), {}, texts.at(i));
    const QString path = dir.filePath(QStringLiteral("cards.xlsx"));
    {
        sheets::XlsxWriter w(path);
        ASSERT_TRUE(w.addSheet(QStringLiteral("其他")));
        for (const QString& t : texts) ASSERT_TRUE(w.writeRow({t}));
        ASSERT_TRUE(w.commit()) << w.errorString().toStdString();
    }
    ASSERT_TRUE(exportTo(path));
    EXPECT_EQ(prompter.texts(), QStringList{"EXCEL文件导出成功"});
    const sheets::SheetRows kept = sheet(path, QStringLiteral("其他"));
    ASSERT_EQ(kept.rowCount(), texts.size());
    for (int i = 0; i < texts.size(); ++i) EXPECT_EQ(kept.cell(i, 0), texts.at(i)) << i;
    const sheets::SheetRows rows = sheet(path, CardExport::kSheet);
    ASSERT_EQ(rows.rowCount(), texts.size() + 1);
    QStringList names, depts;
    for (int r = 1; r < rows.rowCount(); ++r) {
        names << rows.cell(r, 0);
        // Column 11, the twelfth, is the custom fld1 column.
        depts << rows.cell(r, 11);
    }
    QStringList expected = texts;
    std::sort(expected.begin(), expected.end());
    std::sort(names.begin(), names.end());
    std::sort(depts.begin(), depts.end());
    EXPECT_EQ(names, expected);
    EXPECT_EQ(depts, expected);

    // 40000 characters, more than the 32767 that one xlsx cell can hold. The message must name the
    // sheet and a cell of column L, and the target file must not be created.
    ASSERT_TRUE(db().exec(QStringLiteral("UPDATE tblCdDat SET fld1 = ?1 WHERE CellPhone = '15600000000'"),
                          {QString(40000, u'长')}));
    const QString other = dir.filePath(QStringLiteral("other.xlsx"));
    prompter.clear();
    EXPECT_FALSE(exportTo(other));
    ASSERT_EQ(prompter.texts().size(), 1);
    EXPECT_TRUE(prompter.texts()[0].startsWith("EXCEL文件导出发生错误：")) << prompter.texts()[0].toStdString();
    EXPECT_TRUE(prompter.texts()[0].contains(QStringLiteral("客户-名片资料"))) << prompter.texts()[0].toStdString();
    EXPECT_TRUE(prompter.texts()[0].contains(QRegularExpression(QStringLiteral("L[2-5]"))))
        << prompter.texts()[0].toStdString();
    EXPECT_FALSE(QFile::exists(other));
}

// A count of 0 is refused with a message before any dialog. A count of 3 with no queued file name
// means the save dialog was cancelled: nothing is shown and busy is never reported.
TEST_F(CardExportTest, NothingToExportCancelledOrTooManyCards) {
    RecordsetPtr defs = store->GetRs(QStringLiteral("VwCmCd"), QStringLiteral("tblCdDat"));
    RecordsetPtr cards = store->GetRs(QStringLiteral("CardData"), QStringLiteral("7"));
    CardExport e({prompter, [this](bool b) { busy << b; }, [] {}});
    EXPECT_FALSE(e.run(*defs, cards, 0));
    EXPECT_EQ(prompter.texts(), QStringList{"当前目录没有可导出的资料"});
    prompter.clear();
    EXPECT_FALSE(e.run(*defs, cards, 3));  // the save dialog cancelled
    EXPECT_TRUE(prompter.texts().isEmpty());
    EXPECT_TRUE(busy.isEmpty());

    for (int i = 0; i < 3; ++i) card(QStringLiteral("卡%1").arg(i), QStringLiteral("1560000000%1").arg(i));
    // The fourth Deps field is the row bound that the message quotes as [2]; three cards exceed
    // it, so no file is written.
    CardExport small({prompter, {}, [] {}, 2});
    const QString path = dir.filePath(QStringLiteral("three.xlsx"));
    EXPECT_FALSE(exportTo(path, &small));
    EXPECT_EQ(prompter.texts(),
              QStringList{"EXCEL文件导出发生错误：名片数[3]超过了一个工作表能容纳的行数[2]，导出失败"});
    EXPECT_FALSE(QFile::exists(path));
}

// The progress window's 取消 (at the export's first turn or the one after its last card) stops
// it: the box says so, and the workbook chosen stays as it was, its other sheets too.
TEST_F(CardExportTest, AStoppedExportLeavesTheWorkbookAsItWas) {
    // Thirty cards, each with a QDate birthday, so that the export takes more than one turn.
    for (int i = 0; i < 30; ++i)
        card(QStringLiteral("卡%1").arg(i, 2, 10, QChar(u'0')), QString::number(15600000000LL + i), QDate(2001, 2, 3));
    const QString path = dir.filePath(QStringLiteral("book.xlsx"));
    {
        sheets::XlsxWriter w(path);
        ASSERT_TRUE(w.addSheet(QStringLiteral("其他"), {QStringLiteral("甲")}));
        ASSERT_TRUE(w.writeRow({QStringLiteral("乙")}));
        ASSERT_TRUE(w.commit());
    }
    QFile before(path);
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    const QByteArray bytes = before.readAll();
    // at 1 stops at the first turn and at 2 at the second. Both must leave book.xlsx byte for byte
    // as it was.
    for (const int at : {1, 2}) {
        SCOPED_TRACE(at);
        CardExport* running = nullptr;
        int turns = 0;
        // The turn callback needs the exporter it is built into, so running is assigned right
        // after construction, before run() can call it.
        CardExport e({prompter, {}, [&] {
                          if (++turns == at) running->stop();
                      }});
        running = &e;
        prompter.clear();
        EXPECT_FALSE(exportTo(path, &e));
        EXPECT_EQ(prompter.texts(), QStringList{"EXCEL文件导出已取消，没有保存文件"});
        QFile after(path);
        ASSERT_TRUE(after.open(QIODevice::ReadOnly));
        EXPECT_EQ(after.readAll(), bytes);
        // No temporary or hidden file is left beside book.xlsx, so at most book.xlsx itself
        // matches.
        EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*book*")}, QDir::Files | QDir::Hidden),
                  QStringList{QStringLiteral("book.xlsx")});
    }
}

TEST_F(CardExportTest, ProgressWindowAboveTenCards) {
    for (const int n : {10, 11}) {
        ASSERT_TRUE(db().exec("DELETE FROM tblCdDat"));
        for (int i = 0; i < n; ++i)
            card(QStringLiteral("卡%1").arg(i, 2, 10, QChar(u'0')),
                 QStringLiteral("156000000%1").arg(i, 2, 10, QChar(u'0')));
        CardExport e({prompter, {}, [] {}});
        QSignalSpy shown(&e, &CardExport::progressShown);
        QSignalSpy value(&e, &CardExport::progressValue);
        QSignalSpy closed(&e, &CardExport::progressClosed);
        ASSERT_TRUE(exportTo(dir.filePath(QStringLiteral("p%1.xlsx").arg(n)), &e));
        // Compared with the constant itself: at 10 cards neither signal fires, at 11 both do.
        if (n <= CardExport::kProgressCards) {
            EXPECT_EQ(shown.size(), 0);
            EXPECT_EQ(closed.size(), 0);
            continue;
        }
        ASSERT_EQ(shown.size(), 1);
        // The window opens at 0 of 11 with a maximum of 11, and its last value is 11/11 before it
        // closes once.
        EXPECT_EQ(shown[0][0].toString(), "正在导出数据，请稍候... 已导出 0/11 行");
        EXPECT_EQ(shown[0][1].toInt(), 11);
        ASSERT_FALSE(value.isEmpty());
        EXPECT_EQ(value.last()[0].toInt(), 11);
        EXPECT_EQ(value.last()[1].toString(), "正在导出数据，请稍候... 已导出 11/11 行");
        EXPECT_EQ(closed.size(), 1);
    }
}

// From inside the export's turns of the event loop: the main window is held (the page's
// commands cannot be reached), another export is refused, and cards that change in the store
// meanwhile leave the file as it was asked for: every card shown when 导出 was pressed, once.
TEST_F(CardExportTest, TheExportsTurnsTakeNoSecondExportAndWriteWhatWasShown) {
    // Two hundred cards, so the export takes at least two turns of the callback below.
    for (int i = 0; i < 200; ++i)
        card(QStringLiteral("卡%1").arg(i, 3, 10, QChar(u'0')), QString::number(15600000000LL + i));
    RecordsetPtr defs = store->GetRs(QStringLiteral("VwCmCd"), QStringLiteral("tblCdDat"));
    RecordsetPtr cards = store->GetRs(QStringLiteral("CardData"), QStringLiteral("7"));
    ASSERT_TRUE(defs && cards);
    const QString path = dir.filePath(QStringLiteral("cards.xlsx"));
    const QString second = dir.filePath(QStringLiteral("second.xlsx"));
    int turns = 0;
    bool held = false;
    QList<bool> heldInTurns;
    QList<bool> secondRuns;
    CardExport* e = nullptr;
    // held mirrors the busy callback. At the second turn the callback queues second.xlsx and runs
    // the same exporter again, then deletes the first card and its link from the store.
    CardExport exporter({prompter, [&](bool b) { held = b; },
                         [&] {
                             ++turns;
                             heldInTurns << held;
                             if (turns != 2) return;
                             prompter.pushFile(second);
                             secondRuns << e->run(*defs, cards, cards->recordCount());
                             ASSERT_TRUE(db().exec("DELETE FROM tblCMIdx WHERE CellPhone = '15600000000'"));
                             ASSERT_TRUE(db().exec("DELETE FROM tblCdDat WHERE CellPhone = '15600000000'"));
                         }});
    e = &exporter;
    prompter.pushFile(path);
    // The outer run still succeeds and writes all 200 cards read before it began, so 201 rows. Row
    // 1 still holds the deleted card's number, the nested run returned false, second.xlsx was
    // never created, and held is false again afterwards.
    ASSERT_TRUE(exporter.run(*defs, cards, cards->recordCount()));
    EXPECT_GE(turns, 2);
    EXPECT_EQ(heldInTurns, QList<bool>(turns, true));
    EXPECT_EQ(secondRuns, QList<bool>{false});
    EXPECT_FALSE(held);
    EXPECT_FALSE(QFile::exists(second));
    const sheets::SheetRows rows = sheet(path, CardExport::kSheet);
    ASSERT_EQ(rows.rowCount(), 201);
    EXPECT_TRUE(rows.row(1).contains(QStringLiteral("15600000000")));
    EXPECT_EQ(prompter.texts(), QStringList{QStringLiteral("EXCEL文件导出成功")});
}

}  // namespace
