// The number import window: text preview, workbook sheets and columns, "导入" and the result.
#include "client/send/AddClNumController.h"
#include "client/send/FrmAddClNum.h"
#include "platform/core/Prompter.h"
#include "platform/sheets/XlsxWriter.h"
#include "tests/support/CraftedFiles.h"
#include "tests/support/FailingWorkbook.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TempHome.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

#include <gtest/gtest.h>

namespace tavo {
namespace {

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
    EXPECT_EQ(f.c.dctAddClNum(), (CardPickEntries{{QStringLiteral("13912340001K"), QString()},
                                                  {QStringLiteral("13912340002K"), QString()}}));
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
    EXPECT_EQ(f.c.dctAddClNum(), (CardPickEntries{{QStringLiteral("13612345678K"), QStringLiteral("王五")}}));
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
    CardPickEntries result{{QStringLiteral("x"), QString()}};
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
// past what the window lays out; a megabyte line does not hide the number after it.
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
        {"a value in column XFD", far, {}, kMostSheetColumns, 3000},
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

}  // namespace
}  // namespace tavo
