// The number import window: text preview, workbook sheets and columns, "导入" and the result.
#include "client/send/AddClNumController.h"
#include "client/send/AddCstController.h"
#include "client/send/FrmAddClNum.h"
#include "client/widgets/UniformTableView.h"
#include "platform/core/Prompter.h"
#include "platform/sheets/XlsxWriter.h"
#include "tests/support/CraftedFiles.h"
#include "tests/support/FailingWorkbook.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TempHome.h"
#include "tests/support/TurningWorkbook.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>

namespace tavo {
namespace {

// Bytes of the heap in use, mapped chunks included.
size_t heapInUse() {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

struct Fixture {
    test::TempHome home;
    ScriptedPrompter prompter;
    AddClNumController c{AddClNumController::Deps{prompter, [] {}}};

    QString file(const QString& name, const QByteArray& bytes) {
        const QString path = home.file(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }
    QStringList previewNumbers() {
        QStringList out;
        for (int i = 0; i < c.preview()->count(); ++i) out.append(c.preview()->row(i).number);
        return out;
    }
};

TEST(NumberImport, TextPreviewAndImport) {
    Fixture f;
    f.c.browse(f.file(QStringLiteral("n.txt"),
                      " 13912340001 \r\n23912340001\r\n139123400011\r\n1391234000a\r\n1391234.678\r\n"
                      "13912340002\n13912340001\r"));
    EXPECT_EQ(f.previewNumbers(), (QStringList{QStringLiteral("13912340001"), QStringLiteral("1391234.678"),
                                               QStringLiteral("13912340002"), QStringLiteral("13912340001")}));
    EXPECT_EQ(f.c.preview()->data(f.c.preview()->index(3, 0), Qt::DisplayRole).toString(), QStringLiteral("4"));
    EXPECT_TRUE(f.c.xpOK_Click());
    EXPECT_TRUE(f.c.takeConfirmed());
    EXPECT_EQ(f.c.dctAddClNum().entries(), (CardPickEntries{{QStringLiteral("13912340001K"), QString()},
                                                            {QStringLiteral("13912340002K"), QString()}}));
    // Four lines held no mobile number (the repeated number is no such line).
    EXPECT_EQ(f.c.dctAddClNum().invalidRows(), 4);
}

TEST(NumberImport, WorkbookSheetsAndColumns) {
    Fixture f;
    const QString path = f.home.file(QStringLiteral("book.xlsx"));
    {
        sheets::XlsxWriter w(path);
        w.addSheet(QStringLiteral("客户"), {QStringLiteral("手机号码"), QStringLiteral("姓名")});
        w.writeRow({13612345678.0, QStringLiteral("王五")});
        w.writeRow({QStringLiteral("05512345678"), QString()});
        w.writeRow({QString(), QStringLiteral("无号码")});
        w.writeRow({QStringLiteral("13612345678"), QStringLiteral("重复")});
        w.addSheet(QStringLiteral("空"), {QStringLiteral("号码")});
        ASSERT_TRUE(w.commit());
    }
    f.c.browse(path);
    EXPECT_EQ(f.c.sheetNames(), (QStringList{QStringLiteral("客户"), QStringLiteral("空")}));
    EXPECT_EQ(f.c.columnNames(), (QStringList{QStringLiteral("手机号码"), QStringLiteral("姓名")}));
    EXPECT_TRUE(f.c.columnListsEnabled());
    EXPECT_EQ(f.c.preview()->count(), 0);  // nothing until a column is chosen

    f.c.CmbPhone_Click(0);
    EXPECT_EQ(f.previewNumbers(), (QStringList{QStringLiteral("13612345678"), QStringLiteral("05512345678"), QString(),
                                               QStringLiteral("13612345678")}));
    f.c.CmbUserName_Click(1);  // records without a name drop out
    EXPECT_EQ(f.previewNumbers(),
              (QStringList{QStringLiteral("13612345678"), QString(), QString(), QStringLiteral("13612345678")}));
    EXPECT_EQ(f.c.preview()->row(1).index, 0);  // no name: a blank row
    EXPECT_EQ(f.c.preview()->row(2).name, QStringLiteral("无号码"));

    // A sheet without records leaves the earlier preview, which "导入" then takes.
    f.c.CmbSheelName_Click(1);
    f.c.CmbPhone_Click(0);
    EXPECT_EQ(f.c.preview()->count(), 4);
    EXPECT_TRUE(f.c.xpOK_Click());
    EXPECT_EQ(f.c.dctAddClNum().entries(), (CardPickEntries{{QStringLiteral("13612345678K"), QStringLiteral("王五")}}));
}

// Numbers of a workbook come back as they were written: leading zeros kept, values that are
// not numbers shown as they are; "导入" takes the 11-digit ones, the first of each with its name.
TEST(NumberImport, WorkbookValuesKeepTheirFormAndTheFirstOfEachWins) {
    Fixture f;
    const QString path = f.home.file(QStringLiteral("forms.xlsx"));
    {
        sheets::XlsxWriter w(path);
        w.addSheet(QStringLiteral("号码"), {QStringLiteral("号码"), QStringLiteral("姓名")});
        for (const QVariantList& row : QList<QVariantList>{{QStringLiteral("01012345678"), QStringLiteral("零")},
                                                           {13612345678.0, QString()},
                                                           {QStringLiteral("1391234.678"), QStringLiteral("点")},
                                                           {QStringLiteral("+8613612345678"), QStringLiteral("加")},
                                                           {QStringLiteral("136123456789"), QStringLiteral("长")},
                                                           {QStringLiteral("1012345678"), QStringLiteral("短")},
                                                           {QStringLiteral("13612345678"), QStringLiteral("后")},
                                                           {QStringLiteral("01012345678"), QStringLiteral("重")}})
            w.writeRow(row);
        ASSERT_TRUE(w.commit());
    }
    f.c.browse(path);
    f.c.CmbPhone_Click(0);
    f.c.CmbUserName_Click(1);
    EXPECT_EQ(f.previewNumbers(), (QStringList{QStringLiteral("01012345678"), QString(), QStringLiteral("1391234.678"),
                                               QStringLiteral("+8613612345678"), QStringLiteral("136123456789"),
                                               QStringLiteral("1012345678"), QStringLiteral("13612345678"),
                                               QStringLiteral("01012345678")}));
    EXPECT_EQ(f.c.preview()->data(f.c.preview()->index(3, 2), Qt::DisplayRole).toString(), QStringLiteral("加"));
    EXPECT_EQ(f.c.preview()->data(f.c.preview()->index(1, 0), Qt::DisplayRole).toString(), QString());
    EXPECT_EQ(f.c.preview()->data(f.c.preview()->index(7, 0), Qt::DisplayRole).toString(), QStringLiteral("8"));
    EXPECT_TRUE(f.c.xpOK_Click());
    EXPECT_EQ(f.c.dctAddClNum().entries(), (CardPickEntries{{QStringLiteral("01012345678K"), QStringLiteral("零")},
                                                            {QStringLiteral("13612345678K"), QStringLiteral("后")}}));
}

// A new pick forgets the file before it, whatever that was and however the new one fares:
// nothing of a file that is no longer chosen can be imported, and the lists say so.
TEST(NumberImport, ANewPickClearsWhatTheFileBeforeItGave) {
    test::TempHome home;
    const test::CraftedFileSet files(home.program());
    ASSERT_TRUE(files.make());
    const QString text = home.file(QStringLiteral("good.txt"));
    {
        QFile t(text);
        ASSERT_TRUE(t.open(QIODevice::WriteOnly));
        t.write("13912340001\r\n13912340002\r\n");
    }
    const QString book = home.file(QStringLiteral("good.xlsx"));
    {
        sheets::XlsxWriter w(book);
        w.addSheet(QStringLiteral("客户"), {QStringLiteral("手机号码")});
        w.writeRow({QStringLiteral("13612345678")});
        ASSERT_TRUE(w.commit());
    }
    const QString upper = home.file(QStringLiteral("upper.TXT"));
    QFile::copy(text, upper);
    const QString then[] = {files.damagedXls, home.file(QStringLiteral("gone.xls")), QString(), upper};
    for (const QString& first : {text, book}) {
        for (const QString& next : then) {
            ScriptedPrompter prompter;
            FrmAddClNum window({prompter, [] {}});
            AddClNumController& c = window.controller();
            c.browse(first);
            if (first == book) c.CmbPhone_Click(0);
            ASSERT_GT(c.preview()->count(), 0);
            c.browse(next);
            const std::string what = (first + QStringLiteral(" then ") + next).toStdString();
            EXPECT_EQ(c.preview()->count(), 0) << what;
            EXPECT_EQ(window.vfgView->model()->rowCount(), 0) << what;
            EXPECT_TRUE(c.sheetNames().isEmpty()) << what;
            EXPECT_EQ(window.CmbSheelName->count(), 0) << what;
            EXPECT_EQ(window.CmbPhone->count(), 0) << what;
            EXPECT_FALSE(window.CmbPhone->isEnabled()) << what;
            EXPECT_FALSE(window.CmbUserName->isEnabled()) << what;
            EXPECT_EQ(window.FedtFileName->text(), next) << what;
            c.CmbPhone_Click(0);  // a column of the old sheet is no longer there to choose
            EXPECT_EQ(c.preview()->count(), 0) << what;
            EXPECT_FALSE(c.xpOK_Click()) << what;
            EXPECT_FALSE(c.takeConfirmed()) << what;
        }
    }
}

// Another file chosen while a long text is still read (the window turns its event loop): the
// earlier read stops, and the preview holds the later file's rows alone.
TEST(NumberImport, AnotherPickStopsTheReadUnderWay) {
    Fixture f;
    QByteArray many;
    for (int i = 0; i < 200000; ++i) many += QByteArray::number(13000000000LL + i) + "\r\n";
    const QString first = f.file(QStringLiteral("many.txt"), many);
    const QString second = f.file(QStringLiteral("two.txt"), "13912340001\r\n13912340002");
    AddClNumController* c = nullptr;
    int turns = 0;
    AddClNumController window{AddClNumController::Deps{f.prompter,
                                                       [&] {
                                                           if (++turns == 1) c->browse(second);
                                                       },
                                                       {},
                                                       0}};
    c = &window;
    window.browse(first);
    ASSERT_EQ(window.preview()->count(), 2);
    EXPECT_EQ(window.preview()->number(0), QStringLiteral("13912340001"));
    EXPECT_EQ(window.preview()->number(1), QStringLiteral("13912340002"));
    EXPECT_EQ(window.path(), second);
}

// A sheet wider than the window lays out is said in the words of the custom import window; the
// first columns are still offered.
TEST(NumberImport, ASheetWiderThanTheColumnsOfferedIsSaid) {
    for (const int width : {kMostSheetColumns, kMostSheetColumns + 1}) {
        Fixture f;
        const QString path = f.home.file(QStringLiteral("wide%1.xlsx").arg(width));
        {
            sheets::XlsxWriter w(path);
            QStringList header{QStringLiteral("号码")};
            for (int i = 1; i < width; ++i) header << QStringLiteral("列%1").arg(i);
            w.addSheet(QStringLiteral("宽"), header);
            w.writeRow({QStringLiteral("13912340001")});
            ASSERT_TRUE(w.commit());
        }
        f.c.browse(path);
        EXPECT_EQ(f.prompter.texts(),
                  width > kMostSheetColumns ? QStringList{kAddCstTooManyColumnsText} : QStringList{})
            << width;
        EXPECT_EQ(f.c.columnNames().size(), kMostSheetColumns) << width;
        f.c.CmbPhone_Click(0);
        EXPECT_EQ(f.previewNumbers(), QStringList{QStringLiteral("13912340001")}) << width;
    }
}

// The file window opens on a filter that lists every kind of file the window reads.
TEST(NumberImport, TheFirstFilterListsEveryKindRead) {
    struct FilterPrompter final : IPrompter {
        QString filter;
        MsgAnswer message(const QString&, const QString&, MsgIcon, MsgButtons) override { return MsgAnswer::Ok; }
        QString openFileName(const QString&, const QString&, const QString& f) override {
            filter = f;
            return {};
        }
        QString saveFileName(const QString&, const QString&, const QString&) override { return {}; }
        QString existingDirectory(const QString&, const QString&) override { return {}; }
        void status(const QString&) override {}
    } prompter;
    AddClNumController c{AddClNumController::Deps{prompter, [] {}}};
    c.xpBrowse_Click();
    const QStringList filters = prompter.filter.split(QStringLiteral(";;"));
    ASSERT_GE(filters.size(), 3);
    for (const char* kind : {"*.txt", "*.xls", "*.xlsx"})
        EXPECT_TRUE(filters.first().contains(QLatin1String(kind) + QLatin1Char(' ')) ||
                    filters.first().contains(QLatin1String(kind) + QLatin1Char(')')))
            << kind;
    EXPECT_EQ(filters.mid(1),
              (QStringList{QStringLiteral("Excel文件(*.xls *.xlsx)"), QStringLiteral("文本文档(*.txt)")}));
}

TEST(NumberImport, NothingToTakeAndFilesThatAreNot) {
    Fixture f;
    f.c.browse(f.file(QStringLiteral("nums.TXT"), "13912340001"));
    EXPECT_EQ(f.c.preview()->count(), 0);
    EXPECT_TRUE(f.prompter.texts().isEmpty());
    f.c.browse(f.file(QStringLiteral("junk.xlsx"), "junk"));  // quietly nothing
    EXPECT_TRUE(f.c.sheetNames().isEmpty());
    const QString missing = f.home.file(QStringLiteral("gone.txt"));
    f.c.browse(missing);
    EXPECT_EQ(f.prompter.texts(), QStringList{QStringLiteral("文件“") + missing + QStringLiteral("”不存在")});
    EXPECT_FALSE(f.c.xpOK_Click());  // header only: closes without a result
    EXPECT_FALSE(f.c.takeConfirmed());

    f.c.browse(f.file(QStringLiteral("bad.txt"), "1391234.678"));
    EXPECT_TRUE(f.c.xpOK_Click());  // rows, none valid: a result that is empty
    EXPECT_TRUE(f.c.dctAddClNum().isEmpty());
}

TEST(NumberImport, WindowClosedByItsCloseBoxGivesFalse) {
    test::TempHome home;
    ScriptedPrompter prompter;
    const QString path = home.file(QStringLiteral("n.txt"));
    {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("13912340001\r\n13912340002");
    }
    prompter.pushFile(path);
    NumberPicks result;
    result.append(QStringLiteral("x"));
    QTimer::singleShot(0, [] {
        auto* w = qobject_cast<FrmAddClNum*>(QApplication::activeModalWidget());
        ASSERT_TRUE(w);
        w->xpBrowse->click();
        EXPECT_EQ(w->vfgView->model()->rowCount(), 2);
        if (const QString dir = qEnvironmentVariable("TAVO_SCREENSHOT_DIR"); !dir.isEmpty())
            w->grab().save(dir + QStringLiteral("/number-import.png"));
        w->close();
    });
    EXPECT_FALSE(FrmAddClNum::SelCardMP({prompter, [] {}}, nullptr, &result));
    EXPECT_EQ(result.size(), 1);  // untouched

    prompter.pushFile(path);
    QTimer::singleShot(0, [] {
        auto* w = qobject_cast<FrmAddClNum*>(QApplication::activeModalWidget());
        ASSERT_TRUE(w);
        w->xpBrowse->click();
        w->xpOK->click();
    });
    EXPECT_TRUE(FrmAddClNum::SelCardMP({prompter, [] {}}, nullptr, &result));
    EXPECT_EQ(result.size(), 2);
}

// A workbook too big for the memory left: the window says so (where it passes over a file it
// cannot open in silence), holds nothing of it and stays usable.
TEST(NumberImport, AllocationFailureIsToldAndNothingOfTheFileIsHeld) {
    Fixture f;
    AddClNumController c{AddClNumController::Deps{f.prompter, [] {}, test::badAllocOpener()}};
    const QString book = f.file(QStringLiteral("big.xlsx"), "x");
    c.browse(book);
    EXPECT_EQ(f.prompter.texts(), QStringList{loadFailureText(book, kOutOfMemoryCause)});
    EXPECT_EQ(c.preview()->count(), 0);
    EXPECT_TRUE(c.columnNames().isEmpty());
    EXPECT_FALSE(c.xpOK_Click());
    c.browse(f.file(QStringLiteral("n.txt"), "13912340001\r\n"));
    EXPECT_EQ(c.preview()->count(), 1);
}

// Files made to hurt the reader: a damaged .xls is passed over in silence as any file that does
// not open; a cell past a small injected limit is told; a far column does not widen the table
// past what the window lays out, and the window says so; a megabyte line does not hide the
// number after it.
TEST(NumberImport, CraftedFilesGiveAClearMessageOrACorrectPreview) {
    Fixture f;
    const test::CraftedFileSet files(f.home.program());
    ASSERT_TRUE(files.make());
    const QString &damaged = files.damagedXls, &far = files.farColumnXlsx, &cell = files.longCellXlsx,
                  &line = files.longLineText;
    struct Case {
        const char* what;
        QString path;
        QStringList told;
        int columns;
        int previewRows;  // after choosing column 0 as the number
    } cases[] = {
        {"damaged .xls", damaged, {}, 0, 0},
        {"an .xls the library faults on", files.faultingXls, {}, 0, 0},
        {"a value in column XFD", far, {kAddCstTooManyColumnsText}, kMostSheetColumns, 3000},
        {"a cell past the limit", cell, {loadFailureText(cell, sheetErrorText(sheets::SheetError::TooLarge))}, 0, 0},
        {"a line of a megabyte", line, {}, 0, 1},
    };
    for (const Case& k : cases) {
        AddClNumController c{AddClNumController::Deps{f.prompter, [] {}, test::limitedOpener(files.limits())}};
        f.prompter.clear();
        c.browse(k.path);
        EXPECT_EQ(f.prompter.texts(), k.told) << k.what;
        EXPECT_EQ(c.columnNames().size(), k.columns) << k.what;
        if (k.columns > 0) c.CmbPhone_Click(0);
        EXPECT_EQ(c.preview()->count(), k.previewRows) << k.what;
    }
}

// The window closed while a long text is read: the read stops at the next turn of the event
// loop; a later file reads whole.
TEST(NumberImport, ClosingTheWindowStopsARead) {
    Fixture f;
    QByteArray text;
    for (int i = 0; i < 200000; ++i) text += QByteArray::number(13000000000LL + i) + "\r\n";
    const QString path = f.file(QStringLiteral("many.txt"), text);
    AddClNumController* c = nullptr;
    bool close = true;
    AddClNumController window{AddClNumController::Deps{f.prompter,
                                                       [&] {
                                                           if (close) c->cancel();
                                                       },
                                                       {},
                                                       0}};
    c = &window;
    window.browse(path);
    EXPECT_LT(window.preview()->count(), 200000);
    close = false;
    window.browse(path);
    EXPECT_EQ(window.preview()->count(), 200000);
    EXPECT_TRUE(f.prompter.texts().isEmpty());
}

// What the user does from inside a read's turn: "导入" and the column lists wait for the read
// (a column of the sheet before would fill the preview with rows the new choice does not hold);
// another file or sheet wins, the read under way ending on the book it began with; "导入" then
// takes the later choice's numbers alone.
TEST(NumberImport, AChoiceMadeDuringAReadWinsAndTheReadEndsOnItsOwnBook) {
    Fixture f;
    const QString bookA = f.file(QStringLiteral("a.xls"), {});
    const QString bookB = f.file(QStringLiteral("b.xlsx"), {});
    const QString two = f.file(QStringLiteral("two.txt"), "13912340001\r\n13912340002");
    const auto sheet = [](qint64 first, int n) {
        QList<QStringList> rows{{QStringLiteral("号码"), QStringLiteral("姓名")}};
        for (int i = 0; i < n; ++i) rows.append({QString::number(first + i), QStringLiteral("名")});
        return rows;
    };
    const OpenWorkbook open = test::turningOpener(
        {{bookA, {{QStringLiteral("甲"), sheet(13700000001LL, 3)}, {QStringLiteral("乙"), sheet(13700000011LL, 2)}}},
         {bookB, {{QStringLiteral("丙"), sheet(13800000001LL, 2)}}}},
        3, 3);
    struct Case {
        const char* what;
        int at;  // the turn (from 1): opening 1-3, the first sheet's read 4-6
        std::function<void(AddClNumController&)> choose;
        QStringList numbers;
    };
    const Case cases[] = {
        {"a book picked while another opens",
         2,
         [&](AddClNumController& c) { c.browse(bookB); },
         {"13800000001", "13800000002"}},
        {"a book picked during a sheet read",
         5,
         [&](AddClNumController& c) { c.browse(bookB); },
         {"13800000001", "13800000002"}},
        {"another sheet chosen during a sheet read",
         5,
         [](AddClNumController& c) { c.CmbSheelName_Click(1); },
         {"13700000011", "13700000012"}},
        {"a text file picked during a sheet read",
         5,
         [&](AddClNumController& c) { c.browse(two); },
         {"13912340001", "13912340002"}},
    };
    for (const Case& k : cases) {
        test::TurningWorkbook::readsOnFreedBooks() = 0;
        int turns = 0;
        bool imported = true;
        AddClNumController* at = nullptr;
        AddClNumController c{AddClNumController::Deps{f.prompter,
                                                      [&] {
                                                          if (++turns != k.at) return;
                                                          EXPECT_TRUE(at->reading()) << k.what;
                                                          imported = at->xpOK_Click();
                                                          at->CmbPhone_Click(0);
                                                          k.choose(*at);
                                                      },
                                                      open, 0}};
        at = &c;
        c.browse(bookA);
        EXPECT_GE(turns, k.at) << k.what;
        EXPECT_FALSE(imported) << k.what;
        EXPECT_FALSE(c.takeConfirmed()) << k.what;
        EXPECT_FALSE(c.reading()) << k.what;
        EXPECT_EQ(test::TurningWorkbook::readsOnFreedBooks(), 0) << k.what;
        c.CmbPhone_Click(0);
        ASSERT_TRUE(c.xpOK_Click()) << k.what;
        QStringList numbers;
        for (const auto& [key, name] : c.takeResult().entries()) numbers << key.chopped(1);
        EXPECT_EQ(numbers, k.numbers) << k.what;
        EXPECT_TRUE(f.prompter.texts().isEmpty()) << k.what;
    }
}

// From inside "导入"'s turns every other control is refused (another "导入", another file,
// sheet or column); closing the window then abandons the import: no result.
TEST(NumberImport, ImportRefusesEverythingElseFromItsTurnsAndClosingAbandonsIt) {
    Fixture f;
    const QString many = f.file(QStringLiteral("many.txt"), [] {
        QByteArray text;
        for (int i = 0; i < 20000; ++i) text += QByteArray::number(13000000000LL + i) + "\r\n";
        return text;
    }());
    const QString other = f.file(QStringLiteral("two.txt"), "13912340001\r\n13912340002");
    for (const bool close : {false, true}) {
        int turns = 0;
        bool importing = false;
        FrmAddClNum* window = nullptr;
        FrmAddClNum w({f.prompter,
                       [&] {
                           if (!importing) return;
                           ++turns;
                           EXPECT_FALSE(window->controller().xpOK_Click());
                           window->controller().browse(other);
                           window->controller().CmbSheelName_Click(0);
                           window->controller().CmbPhone_Click(0);
                           window->controller().CmbUserName_Click(0);
                           if (close && turns == 2) window->reject();
                       },
                       {},
                       0});
        window = &w;
        w.show();
        w.controller().browse(many);
        ASSERT_EQ(w.controller().preview()->count(), 20000);
        importing = true;
        w.xpOK->click();
        importing = false;
        EXPECT_GE(turns, close ? 2 : 1) << close;
        EXPECT_EQ(w.controller().path(), many) << close;
        EXPECT_FALSE(w.isVisible()) << close;
        EXPECT_EQ(w.controller().takeConfirmed(), !close) << close;
        EXPECT_EQ(w.controller().takeResult().size(), close ? 0 : 20000) << close;
    }
}

// "导入" and the column lists are greyed while a file is read, and come back after it.
TEST(NumberImport, ImportAndTheColumnListsWaitForARead) {
    Fixture f;
    const QString book = f.file(QStringLiteral("a.xls"), {});
    QList<bool> seen;
    FrmAddClNum* window = nullptr;
    int turns = 0;
    FrmAddClNum w({f.prompter,
                   [&] {
                       if (++turns == 5)
                           seen << window->xpOK->isEnabled() << window->CmbPhone->isEnabled()
                                << window->CmbUserName->isEnabled();
                   },
                   test::turningOpener({{book, {{QStringLiteral("甲"), {{"号码"}, {"13700000001"}}}}}}, 3, 3), 0});
    window = &w;
    w.show();
    w.controller().browse(book);
    EXPECT_EQ(seen, (QList<bool>{false, false, false}));
    EXPECT_TRUE(w.xpOK->isEnabled());
    EXPECT_TRUE(w.CmbPhone->isEnabled());
    EXPECT_TRUE(w.CmbUserName->isEnabled());
}

// "导入" over a long preview turns the event loop all along, also while it makes the table that
// keeps the first row of each number: counted, the turns cover the table's pieces as well as
// the rows.
TEST(NumberImport, ImportTurnsWhileItMakesItsTableAndTakesTheRows) {
    Fixture f;
    const int n = 300000;
    QByteArray text;
    for (int i = 0; i < n; ++i) text += QByteArray::number(13000000000LL + i % (n - 1000)) + "\r\n";
    int turns = 0;
    AddClNumController c{AddClNumController::Deps{f.prompter, [&] { ++turns; }, {}, 0}};
    c.browse(f.file(QStringLiteral("many.txt"), text));
    ASSERT_EQ(c.preview()->count(), n);
    turns = 0;
    ASSERT_TRUE(c.xpOK_Click());
    // 2^19 slots for 300,000 rows, cleared 2^16 at a time; then a turn every 4,096 rows.
    EXPECT_GE(turns, (1 << 19) / (1 << 16) + n / 4096);
    const NumberPicks picks = c.takeResult();
    ASSERT_EQ(picks.size(), n - 1000);
    EXPECT_EQ(picks.number(0), QStringLiteral("13000000000"));
    EXPECT_EQ(picks.number(n - 1001), QString::number(13000000000LL + n - 1001));
}

// The preview of a long text in the shown window: the read turns the event loop all along and
// the grid shows the rows read so far at every turn (counted), while the grid keeps nothing per
// row, so painting after rows are appended never walks the rows held: the heap grows by the
// preview's own 8 bytes a row and not a per-row record of the view's on top.
TEST(NumberImport, ShownPreviewTurnsAsItReadsAndItsGridKeepsNothingPerRow) {
    Fixture f;
    const int n = 500000;
    QByteArray text;
    text.reserve(n * 13);
    for (int i = 0; i < n; ++i) text += QByteArray::number(13000000000LL + i) + "\r\n";
    const QString path = f.file(QStringLiteral("many.txt"), text);
    text = {};
    FrmAddClNum* window = nullptr;
    int turns = 0;
    QList<int> shown;  // the rows the grid had at each turn
    FrmAddClNum w({f.prompter,
                   [&] {
                       ++turns;
                       shown.append(window->vfgView->model()->rowCount());
                       QCoreApplication::processEvents();  // the grid lays out and paints here
                   },
                   {},
                   0});
    window = &w;
    w.show();
    QCoreApplication::processEvents();
    const size_t before = heapInUse();
    w.controller().browse(path);
    QCoreApplication::processEvents();
    w.vfgView->scrollTo(w.vfgView->model()->index(n - 1, 1));
    w.vfgView->repaint();
    const double perRow = double(heapInUse() - before) / n;
    ASSERT_EQ(w.vfgView->model()->rowCount(), n);
    EXPECT_GE(turns, 3);
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_TRUE(std::is_sorted(shown.cbegin(), shown.cend()));
    EXPECT_GT(shown.last(), 0);
    EXPECT_LT(shown.first(), n);
    EXPECT_LT(perRow, 11.0);
    EXPECT_EQ(w.vfgView->indexAt(w.vfgView->visualRect(w.vfgView->model()->index(n - 1, 1)).center()).row(), n - 1);
}

}  // namespace
}  // namespace tavo
