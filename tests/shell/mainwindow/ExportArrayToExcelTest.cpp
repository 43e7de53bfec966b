// The main window's table export: what is written, the progress window, and the messages.
#include "client/shell/mainwindow/ExportArrayToExcel.h"
#include "platform/core/Prompter.h"
#include "platform/sheets/Workbook.h"
#include "tests/support/AwkwardCellTexts.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TempHome.h"

#include "client/widgets/frmPbar.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

namespace tavo {
namespace {

// Five rows mixing text, a double and a QDate go to the path the prompter answers with. Success
// ends with one done message and the window enabled.
TEST(ExportArrayToExcel, WritesHeadersAndRowsAndSaysSo) {
    test::TempHome home;
    ScriptedPrompter prompter;
    QWidget window;
    const QString path = home.file(QStringLiteral("导出.xlsx"));
    // pushFile queues the answer the export's save-file question will receive.
    prompter.pushFile(path);
    QList<QVariantList> data;
    for (int i = 0; i < 5; ++i)
        data.append(
            {QStringLiteral("1390000000%1").arg(i), QStringLiteral("名%1").arg(i), i * 1.5, QDate(2024, 1, 1 + i)});
    // The call is expected to return 0 on this successful export.
    EXPECT_EQ(ExportArrayToExcel(
                  prompter, &window,
                  {QStringLiteral("号码"), QStringLiteral("姓名"), QStringLiteral("金额"), QStringLiteral("日期")},
                  data, 2, 1000, 3, 100),
              0);
    EXPECT_EQ(prompter.texts(), QStringList{kExportExcelDone});
    EXPECT_TRUE(window.isEnabled());

    auto book = sheets::Workbook::open(path, sheets::BookKind::Xlsx);
    ASSERT_TRUE(book);
    sheets::SheetRows rows;
    ASSERT_TRUE(book->readSheet(0, &rows));
    // One header row plus the five data rows.
    ASSERT_EQ(rows.rowCount(), 6);
    EXPECT_EQ(rows.row(0), (QStringList{QStringLiteral("号码"), QStringLiteral("姓名"), QStringLiteral("金额"),
                                        QStringLiteral("日期")}));
    // The last row has i = 4: 4 × 1.5 = 6 is read back as "6", and QDate(2024, 1, 5) as
    // "2024-01-05".
    EXPECT_EQ(rows.row(5), (QStringList{QStringLiteral("13900000004"), QStringLiteral("名4"), QStringLiteral("6"),
                                        QStringLiteral("2024-01-05")}));
}

// Texts XML cannot hold as they are come back whole; a text no cell can hold is refused with
// its cell named, never said to have been exported.
TEST(ExportArrayToExcel, TextsAreWrittenWholeOrTheCellIsNamed) {
    test::TempHome home;
    ScriptedPrompter prompter;
    const QStringList texts = test::AwkwardCellTexts();
    QList<QVariantList> data;
    // Each awkward text goes in column A with 1 in column B. The first text also serves as the
    // header.
    for (const QString& t : texts) data.append({t, 1});
    const QString path = home.file(QStringLiteral("texts.xlsx"));
    prompter.pushFile(path);
    ExportArrayToExcel(prompter, nullptr, {texts.first(), QStringLiteral("n")}, data, 10, 100, 1, 0);
    EXPECT_EQ(prompter.texts(), QStringList{kExportExcelDone});
    auto book = sheets::Workbook::open(path, sheets::BookKind::Xlsx);
    ASSERT_TRUE(book);
    sheets::SheetRows rows;
    ASSERT_TRUE(book->readSheet(0, &rows));
    // Every awkward text must come back in its own row, after the header.
    ASSERT_EQ(rows.rowCount(), texts.size() + 1);
    EXPECT_EQ(rows.cell(0, 0), texts.first());
    for (int i = 0; i < texts.size(); ++i) EXPECT_EQ(rows.cell(i + 1, 0), texts.at(i)) << i;

    // Data row 1, column 1 lands in sheet row 3 (the header takes row 1), column B, hence "B3".
    // 32768 characters is one more than an xlsx cell can hold.
    data[1][1] = QString(32768, QLatin1Char('x'));
    prompter.clear();
    prompter.pushFile(home.file(QStringLiteral("long.xlsx")));
    ExportArrayToExcel(prompter, nullptr, {texts.first(), QStringLiteral("n")}, data, 10, 100, 1, 0);
    ASSERT_EQ(prompter.texts().size(), 1);
    EXPECT_TRUE(prompter.texts()[0].startsWith(QStringLiteral("EXCEL文件导出发生错误：")));
    EXPECT_TRUE(prompter.texts()[0].contains(QStringLiteral("B3"))) << prompter.texts()[0].toStdString();
    // The refused export must not leave even a partial file behind.
    EXPECT_FALSE(QFile::exists(home.file(QStringLiteral("long.xlsx"))));
}

// The progress window names the rows written of the rows, and its 取消, pressed while the
// export turns the event loop, stops it: no file, the window given back, and a box says so.
TEST(ExportArrayToExcel, ItsProgressCountsRowsAndItsCancelLeavesNoFile) {
    test::TempHome home;
    ScriptedPrompter prompter;
    QWidget window;
    const QString path = home.file(QStringLiteral("stopped.xlsx"));
    QList<QVariantList> data;
    // Fifty rows give the progress label its "0/50" total.
    for (int i = 0; i < 50; ++i) data.append({QStringLiteral("行%1").arg(i), i});
    QString label;
    bool stopShown = false;
    // A zero-delay single shot runs only when the export turns the event loop. If the progress
    // window is not loaded by then, nothing is captured and the checks below fail.
    QTimer::singleShot(0, [&] {
        if (!frmPbar::isLoaded()) return;
        label = frmPbar::instance()->lblTil()->text();
        stopShown = frmPbar::instance()->xbStop()->isVisible();
        frmPbar::instance()->xbStop()->click();
    });
    prompter.pushFile(path);
    ExportArrayToExcel(prompter, &window, {QStringLiteral("a"), QStringLiteral("b")}, data, 10, 100, 1, 0);
    EXPECT_EQ(label, QStringLiteral("正在导出数据，请稍候... 已导出 0/50 行"));
    EXPECT_TRUE(stopShown);
    EXPECT_EQ(prompter.texts(), QStringList{QStringLiteral("EXCEL文件导出已取消，没有保存文件")});
    EXPECT_FALSE(QFile::exists(path));
    // No leftover file, hidden or not, whose name contains "stopped" may stay in the program
    // folder.
    EXPECT_TRUE(QDir(home.program()).entryList({QStringLiteral("*stopped*")}, QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_TRUE(window.isEnabled());
    // The cancel also unloads the progress window.
    EXPECT_FALSE(frmPbar::isLoaded());
}

TEST(ExportArrayToExcel, CancelIsQuietAndFailureIsTold) {
    test::TempHome home;
    ScriptedPrompter prompter;
    // With no file pushed, the prompter answers the save question as cancelled, and nothing is
    // said.
    ExportArrayToExcel(prompter, nullptr, {QStringLiteral("a")}, {{1}}, 10, 100, 1, 0);  // no file chosen
    EXPECT_TRUE(prompter.texts().isEmpty());

    // A file where the folder should be.
    QFile blocker(home.file(QStringLiteral("f")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    prompter.pushFile(home.file(QStringLiteral("f/out.xlsx")));
    ExportArrayToExcel(prompter, nullptr, {QStringLiteral("a")}, {{1}}, 10, 100, 1, 0);
    ASSERT_EQ(prompter.texts().size(), 1);
    EXPECT_TRUE(prompter.texts()[0].startsWith(QStringLiteral("EXCEL文件导出发生错误：")));
    // A failure message starts with the error prefix and ends with the failure suffix, with the
    // cause between them.
    EXPECT_TRUE(prompter.texts()[0].endsWith(QStringLiteral("，导出失败")));
}

}  // namespace
}  // namespace tavo
