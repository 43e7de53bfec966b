// The history archive and the export of record lists, written through the spreadsheet
// layer and read back.
#include "client/common/WorkScope.h"
#include "client/records/HistoryArchive.h"
#include "client/records/RecordQuery.h"
#include "client/records/frmOutExcel.h"
#include "platform/sheets/Workbook.h"
#include "tests/records/RecordsFixture.h"
#include "tests/support/AwkwardCellTexts.h"
#include "tests/support/SheetReadBack.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace tavo {
namespace {

using test::readBack;

// Rows the test holds, given to the export as a list's rows are.
ExportRows rowsOf(const QVector<QStringList>& rows, const QStringList& header) {
    ExportRows out;
    out.header = header;
    out.count = rows.size();
    out.fill = [&rows](qint64 r, QVariantList* cells) {
        cells->clear();
        for (const QString& t : rows.at(r)) cells->append(t);
        return true;
    };
    return out;
}

const QStringList kHeader{QStringLiteral("状态"), QStringLiteral("时间"), QStringLiteral("姓名"),
                          QStringLiteral("手机号码"), QStringLiteral("短信内容")};

class ArchiveTest : public test::RecordsFixture {
protected:
    void SetUp() override {
        RecordsFixture::SetUp();
        clock.set(QDateTime(QDate(2026, 5, 4), QTime(8, 30)));
        archive = std::make_unique<HistoryArchive>(
            HistoryArchive::Deps{prompter, clock, *ds, folder.path(), SheetExport{}, [this](const QString& f) {
                                     opened.append(f);
                                     return true;
                                 }});
    }
    QString file() const { return QDir(folder.path()).filePath(QStringLiteral("备份/2026-05-04.xlsx")); }

    QTemporaryDir folder;
    std::unique_ptr<HistoryArchive> archive;
    QStringList opened;
};

TEST_F(ArchiveTest, WritesSentAndFailedRecordsWithCardNamesAndReplacesTheDaysFile) {
    addCard(QStringLiteral("吴敏"), QStringLiteral("13911112222"));
    addRecord(QStringLiteral("A"), 0, QStringLiteral("2026-05-01 09:00:00"));
    const qint64 first = addRecord(QStringLiteral("A"), 2, QStringLiteral("2026-05-01 09:00:00"),
                                   QStringLiteral("13900000001"), QStringLiteral("第一"));
    addRecord(QStringLiteral("A"), 3, QStringLiteral("2026-05-01 09:00:00"));
    addRecord(QStringLiteral("B"), 1, QStringLiteral("2026-05-02 10:11:12"), QStringLiteral("13911112222"),
              QStringLiteral("第二"));
    addRecord(QStringLiteral("B"), 4, QStringLiteral("2026-05-02 10:11:12"));
    addRecord(QStringLiteral("B"), 5, QStringLiteral("2026-05-02 10:11:12"));
    (void)first;

    archive->mnuHis_Click();
    EXPECT_EQ(prompter.texts(), QStringList{QStringLiteral("没有历史纪录")});
    prompter.clear();

    EXPECT_TRUE(archive->BackupHistoryToExcel());
    EXPECT_EQ(prompter.texts(), (QStringList{QStringLiteral("系统将进行历史记录备份，请稍候..."),
                                             QStringLiteral("历史记录备份成功完成")}));
    sheets::SheetRows rows = readBack(file());
    ASSERT_EQ(rows.rowCount(), 3);
    EXPECT_EQ(rows.row(0), kHeader);
    EXPECT_EQ(rows.row(1), (QStringList{QStringLiteral("发送失败"), QStringLiteral("2026-05-01 09:00:00"), QString(),
                                        QStringLiteral("13900000001"), QStringLiteral("第一")}));
    EXPECT_EQ(rows.row(2),
              (QStringList{QStringLiteral("已发送"), QStringLiteral("2026-05-02 10:11:12"), QStringLiteral("吴敏"),
                           QStringLiteral("13911112222"), QStringLiteral("第二")}));

    // A second run the same day replaces the file.
    ASSERT_TRUE(db().exec(QStringLiteral("DELETE FROM tblSendSM WHERE SmID='A'")));
    EXPECT_TRUE(archive->BackupHistoryToExcel());
    EXPECT_EQ(readBack(file()).rowCount(), 2);
    EXPECT_EQ(QDir(QDir(folder.path()).filePath(QStringLiteral("备份"))).entryList(QDir::Files).size(), 1);

    archive->mnuHis_Click();
    EXPECT_EQ(opened, QStringList{QDir(folder.path()).filePath(QStringLiteral("备份"))});
}

// Texts XML cannot hold as they are (a store brought in by a restore may have them) are
// archived whole, every character read back.
TEST_F(ArchiveTest, TextsXmlCannotHoldAreArchivedWhole) {
    const QStringList texts = test::AwkwardCellTexts();
    for (int i = 0; i < texts.size(); ++i)
        addRecord(QStringLiteral("A"), 1, QStringLiteral("2026-05-01 09:00:0%1").arg(i),
                  QStringLiteral("1390000000%1").arg(i), texts.at(i));
    EXPECT_TRUE(archive->BackupHistoryToExcel());
    EXPECT_EQ(prompter.texts().last(), QStringLiteral("历史记录备份成功完成"));
    const sheets::SheetRows rows = readBack(file());
    ASSERT_EQ(rows.rowCount(), texts.size() + 1);
    for (int i = 0; i < texts.size(); ++i) EXPECT_EQ(rows.cell(i + 1, 4), texts.at(i)) << i;
}

// The archive's 取消 (the purge then keeps the records) leaves no workbook and says so; the
// quit stops it without a box.
TEST_F(ArchiveTest, AStoppedArchiveLeavesNoFileAndKeepsTheRecords) {
    for (int i = 0; i < 20; ++i) addRecord(QStringLiteral("A"), 1, QStringLiteral("2026-05-01 09:00:00"));
    QObject quit;
    bool quitGoesOn = false;
    for (const bool quitting : {false, true}) {
        SCOPED_TRACE(quitting);
        SheetExport how;
        std::function<void()> stop;
        how.progress = [&](const QString&, qint64, qint64, const std::function<void()>& s) { stop = s; };
        how.yield = [&] {
            if (quitting)
                WorkScope::stopAll(&quit, [&] { quitGoesOn = true; });
            else
                stop();
        };
        HistoryArchive stopped({prompter, clock, *ds, folder.path(), how, {}});
        prompter.clear();
        EXPECT_FALSE(stopped.BackupHistoryToExcel());
        QCoreApplication::processEvents();
        const QStringList told =
            quitting ? QStringList{QStringLiteral("系统将进行历史记录备份，请稍候...")}
                     : QStringList{QStringLiteral("系统将进行历史记录备份，请稍候..."),
                                   QStringLiteral("历史记录备份失败：\nEXCEL文件导出已取消，没有保存文件")};
        EXPECT_EQ(prompter.texts(), told);
        EXPECT_TRUE(
            QDir(QDir(folder.path()).filePath(QStringLiteral("备份"))).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }
    EXPECT_TRUE(quitGoesOn);
}

TEST_F(ArchiveTest, NothingToArchiveStillWritesTheHeader) {
    EXPECT_TRUE(archive->BackupHistoryToExcel());
    EXPECT_EQ(readBack(file()).rowCount(), 1);
}

TEST_F(ArchiveTest, AFolderThatCannotBeMadeOrAQueryThatCannotRunFails) {
    addRecord(QStringLiteral("A"), 1, QStringLiteral("2026-05-01 09:00:00"));
    {
        QFile blocker(QDir(folder.path()).filePath(QStringLiteral("备份")));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    EXPECT_FALSE(archive->BackupHistoryToExcel());
    ASSERT_EQ(prompter.texts().size(), 2);
    EXPECT_TRUE(prompter.texts().last().startsWith(QStringLiteral("历史记录备份失败：\n")));

    prompter.clear();
    QFile::remove(QDir(folder.path()).filePath(QStringLiteral("备份")));
    ds->DestroyCom();
    DataSets::closeProcessStore();
    EXPECT_FALSE(archive->BackupHistoryToExcel()) << "no store: the records are kept";
    EXPECT_FALSE(QFile::exists(file()));
}

TEST(ExportTest, ListsGoToAWorkbookWithTheirHeader) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.xlsx"));
    QVector<QStringList> rows;
    for (int i = 0; i < 5; ++i)
        rows.append({QStringLiteral("已发送"), QStringLiteral("2026-05-04 09:0%1").arg(i),
                     QStringLiteral("名%1").arg(i), QStringLiteral("0139000000%1").arg(i), QStringLiteral("内容")});
    QString error;
    {
        WorkScope work(nullptr);
        EXPECT_EQ(frmOutExcel::OutExcel(work, SheetExport{}, path, rowsOf(rows, kHeader), &error), ExportEnd::Written);
        EXPECT_EQ(frmOutExcel::OutExcel(work, SheetExport{}, QString(), rowsOf(rows, kHeader), &error),
                  ExportEnd::Written);
    }
    const sheets::SheetRows back = readBack(path);
    ASSERT_EQ(back.rowCount(), 6);
    EXPECT_EQ(back.row(0), kHeader);
    EXPECT_EQ(back.cell(1, 3), QStringLiteral("01390000000")) << "numbers stay text";

    // A target below a regular file cannot be created (even as root).
    QFile plain(dir.filePath(QStringLiteral("plain")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    ScriptedPrompter prompter;
    prompter.pushFile(dir.filePath(QStringLiteral("plain/out.xlsx")));
    ExportList(prompter, SheetExport{}, nullptr, rowsOf(rows, kHeader));
    ASSERT_EQ(prompter.texts().size(), 1);
    EXPECT_TRUE(prompter.texts()[0].startsWith(QStringLiteral("EXCEL文件导出发生错误：")));
    EXPECT_TRUE(prompter.texts()[0].endsWith(QStringLiteral("，导出失败")));

    prompter.clear();
    prompter.pushFile(dir.filePath(QStringLiteral("fine.xlsx")));
    ExportList(prompter, SheetExport{}, nullptr, rowsOf(rows, kHeader));
    EXPECT_EQ(prompter.texts(), QStringList{QStringLiteral("EXCEL文件导出成功")});
}

// A record list with texts XML cannot hold is exported whole; one a cell cannot hold is
// refused with its cell named, and nothing is said to have succeeded.
TEST(ExportTest, ListsAreWrittenWholeOrRefusedWithTheCellNamed) {
    QTemporaryDir dir;
    QVector<QStringList> rows;
    for (const QString& text : test::AwkwardCellTexts())
        rows.append({QStringLiteral("已发送"), QStringLiteral("2026-05-04 09:00"), text, text, text});
    ScriptedPrompter prompter;
    const QString path = dir.filePath(QStringLiteral("list.xlsx"));
    prompter.pushFile(path);
    ExportList(prompter, SheetExport{}, nullptr, rowsOf(rows, kHeader));
    EXPECT_EQ(prompter.texts(), QStringList{QStringLiteral("EXCEL文件导出成功")});
    const sheets::SheetRows back = readBack(path);
    ASSERT_EQ(back.rowCount(), rows.size() + 1);
    for (int r = 0; r < rows.size(); ++r) EXPECT_EQ(back.row(r + 1), rows.at(r)) << r;

    rows[2][4] = QString(40000, QLatin1Char('z'));
    prompter.clear();
    prompter.pushFile(dir.filePath(QStringLiteral("long.xlsx")));
    ExportList(prompter, SheetExport{}, nullptr, rowsOf(rows, kHeader));
    ASSERT_EQ(prompter.texts().size(), 1);
    EXPECT_TRUE(prompter.texts()[0].startsWith(QStringLiteral("EXCEL文件导出发生错误：")));
    EXPECT_TRUE(prompter.texts()[0].contains(QStringLiteral("E4"))) << prompter.texts()[0].toStdString();
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("long.xlsx"))));
}

}  // namespace
}  // namespace tavo
