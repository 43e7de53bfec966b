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
    // fill captures rows by reference, so the returned ExportRows must not outlive the caller's
    // vector. Each call clears cells, appends row r's texts as variants and reports success.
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

// The five column titles that every exported or archived sheet must carry as its row 0.
const QStringList kHeader{QStringLiteral("状态"), QStringLiteral("时间"), QStringLiteral("姓名"),
                          QStringLiteral("手机号码"), QStringLiteral("短信内容")};

class ArchiveTest : public test::RecordsFixture {
protected:
    // The clock is fixed to 2026-05-04 08:30, so the archive writes 备份/2026-05-04.xlsx under the
    // temporary folder. The open callback only records the path it was given and reports success,
    // so no folder is really opened.
    void SetUp() override {
        RecordsFixture::SetUp();
        clock.set(QDateTime(QDate(2026, 5, 4), QTime(8, 30)));
        archive = std::make_unique<HistoryArchive>(
            HistoryArchive::Deps{prompter, clock, *ds, folder.path(), SheetExport{}, [this](const QString& f) {
                                     opened.append(f);
                                     return true;
                                 }});
    }
    // The one file the archive writes for the fixed day, as both the archive and the tests build
    // its path.
    QString file() const { return QDir(folder.path()).filePath(QStringLiteral("备份/2026-05-04.xlsx")); }

    QTemporaryDir folder;
    std::unique_ptr<HistoryArchive> archive;
    QStringList opened;
};

// Records with states 0 to 5 are added. Only the state 2 record (shown as 发送失败) and the state 1
// record (已发送) reach the sheet, in time order. The state 1 number matches the added card, so its
// name column is filled; the state 2 row has no card, so its name is empty.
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

    // Before any archive file exists, asking for the history only prompts that there is none and
    // opens nothing.
    archive->mnuHis_Click();
    EXPECT_EQ(prompter.texts(), QStringList{QStringLiteral("没有历史纪录")});
    prompter.clear();

    EXPECT_TRUE(archive->BackupHistoryToExcel());
    EXPECT_EQ(prompter.texts(), (QStringList{QStringLiteral("系统将进行历史记录备份，请稍候..."),
                                             QStringLiteral("历史记录备份成功完成")}));
    sheets::SheetRows rows = readBack(file());
    // A header plus two rows: the records in states 0, 3, 4 and 5 are left out.
    ASSERT_EQ(rows.rowCount(), 3);
    EXPECT_EQ(rows.row(0), kHeader);
    EXPECT_EQ(rows.row(1), (QStringList{QStringLiteral("发送失败"), QStringLiteral("2026-05-01 09:00:00"), QString(),
                                        QStringLiteral("13900000001"), QStringLiteral("第一")}));
    EXPECT_EQ(rows.row(2),
              (QStringList{QStringLiteral("已发送"), QStringLiteral("2026-05-02 10:11:12"), QStringLiteral("吴敏"),
                           QStringLiteral("13911112222"), QStringLiteral("第二")}));

    // A second run the same day replaces the file.
    ASSERT_TRUE(db().exec(QStringLiteral("DELETE FROM tblSendSM WHERE SmID='A'")));
    // With the A records deleted, a second run on the same day overwrites 2026-05-04.xlsx. It
    // leaves a header and B's one row, and still just one file in the folder.
    EXPECT_TRUE(archive->BackupHistoryToExcel());
    EXPECT_EQ(readBack(file()).rowCount(), 2);
    EXPECT_EQ(QDir(QDir(folder.path()).filePath(QStringLiteral("备份"))).entryList(QDir::Files).size(), 1);

    // Once the folder holds a file, the menu action hands the folder's path to the open callback
    // instead of prompting.
    archive->mnuHis_Click();
    EXPECT_EQ(opened, QStringList{QDir(folder.path()).filePath(QStringLiteral("备份"))});
}

// Texts XML cannot hold as they are (a store brought in by a restore may have them) are
// archived whole, every character read back.
TEST_F(ArchiveTest, TextsXmlCannotHoldAreArchivedWhole) {
    // Each awkward text becomes the content of its own state 1 record, so it should come back in
    // column 4 of data row i + 1.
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
    // Twenty records give the writer something to stop part way through.
    for (int i = 0; i < 20; ++i) addRecord(QStringLiteral("A"), 1, QStringLiteral("2026-05-01 09:00:00"));
    QObject quit;
    bool quitGoesOn = false;
    // The same archive is stopped twice: first by calling the stop function that the progress
    // report hands over, as a user's cancel does, and then by WorkScope::stopAll, as the program's
    // quit does.
    for (const bool quitting : {false, true}) {
        SCOPED_TRACE(quitting);
        SheetExport how;
        std::function<void()> stop;
        // progress keeps the stop function it is given, and yield, called while the sheet is being
        // written, uses it. stopAll's callback sets quitGoesOn, and the final expectation requires
        // it to have run.
        how.progress = [&](const QString&, qint64, qint64, const std::function<void()>& s) { stop = s; };
        how.yield = [&] {
            if (quitting)
                WorkScope::stopAll(&quit, [&] { quitGoesOn = true; });
            else
                stop();
        };
        // An empty open callback: this archive never opens the folder.
        HistoryArchive stopped({prompter, clock, *ds, folder.path(), how, {}});
        prompter.clear();
        EXPECT_FALSE(stopped.BackupHistoryToExcel());
        QCoreApplication::processEvents();
        // A cancel adds the failure text naming the cancelled export. A quit adds nothing after
        // the start text.
        const QStringList told =
            quitting ? QStringList{QStringLiteral("系统将进行历史记录备份，请稍候...")}
                     : QStringList{QStringLiteral("系统将进行历史记录备份，请稍候..."),
                                   QStringLiteral("历史记录备份失败：\nEXCEL文件导出已取消，没有保存文件")};
        EXPECT_EQ(prompter.texts(), told);
        // Hidden entries are listed too, so a left-over temporary would also fail the check, not
        // just a finished workbook.
        EXPECT_TRUE(
            QDir(QDir(folder.path()).filePath(QStringLiteral("备份"))).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }
    EXPECT_TRUE(quitGoesOn);
}

// An empty store still gives a one-row workbook holding the header.
TEST_F(ArchiveTest, NothingToArchiveStillWritesTheHeader) {
    EXPECT_TRUE(archive->BackupHistoryToExcel());
    EXPECT_EQ(readBack(file()).rowCount(), 1);
}

TEST_F(ArchiveTest, AFolderThatCannotBeMadeOrAQueryThatCannotRunFails) {
    addRecord(QStringLiteral("A"), 1, QStringLiteral("2026-05-01 09:00:00"));
    {
        // A regular file named 备份 takes the folder's path, so the folder cannot be made. The file
        // is closed at the end of this block.
        QFile blocker(QDir(folder.path()).filePath(QStringLiteral("备份")));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    EXPECT_FALSE(archive->BackupHistoryToExcel());
    // Two prompts: the start text and a failure that begins with the archive's failure words.
    ASSERT_EQ(prompter.texts().size(), 2);
    EXPECT_TRUE(prompter.texts().last().startsWith(QStringLiteral("历史记录备份失败：\n")));

    prompter.clear();
    QFile::remove(QDir(folder.path()).filePath(QStringLiteral("备份")));
    // The blocker is gone, but the data set and the process store are closed, so the query cannot
    // run. The archive fails and writes no file, and the records are kept.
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
        // A work scope with no owner.
        WorkScope work(nullptr);
        EXPECT_EQ(frmOutExcel::OutExcel(work, SheetExport{}, path, rowsOf(rows, kHeader), &error), ExportEnd::Written);
        // An empty path also returns Written. Only the file at path is read back below.
        EXPECT_EQ(frmOutExcel::OutExcel(work, SheetExport{}, QString(), rowsOf(rows, kHeader), &error),
                  ExportEnd::Written);
    }
    const sheets::SheetRows back = readBack(path);
    // Five rows plus the header.
    ASSERT_EQ(back.rowCount(), 6);
    EXPECT_EQ(back.row(0), kHeader);
    // The leading zero survives, so the number was written as text, not as a numeric cell.
    EXPECT_EQ(back.cell(1, 3), QStringLiteral("01390000000")) << "numbers stay text";

    // A target below a regular file cannot be created (even as root).
    QFile plain(dir.filePath(QStringLiteral("plain")));
    // An empty regular file named plain. A target path below it cannot be created.
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    ScriptedPrompter prompter;
    prompter.pushFile(dir.filePath(QStringLiteral("plain/out.xlsx")));
    // ExportList takes the scripted file from the prompter and reports the result in exactly one
    // message.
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
    // Each awkward text fills the name, number and content columns of one row.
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

    // A 40000-character text in row 2, column 4 of the data is one a cell cannot hold. With the
    // header in sheet row 1, data row 2 is sheet row 4, and column 4 counted from zero is E, so
    // the error must name E4.
    rows[2][4] = QString(40000, QLatin1Char('z'));
    prompter.clear();
    prompter.pushFile(dir.filePath(QStringLiteral("long.xlsx")));
    ExportList(prompter, SheetExport{}, nullptr, rowsOf(rows, kHeader));
    ASSERT_EQ(prompter.texts().size(), 1);
    EXPECT_TRUE(prompter.texts()[0].startsWith(QStringLiteral("EXCEL文件导出发生错误：")));
    EXPECT_TRUE(prompter.texts()[0].contains(QStringLiteral("E4"))) << prompter.texts()[0].toStdString();
    // The refused export leaves no file at its path.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("long.xlsx"))));
}

// Where a write can fail (the sheet's temporary rows, the zip, the rename) by each cause, for a
// record export and for the archive: the export ends Failed with the cause and the file named
// in Chinese, the older file is left byte for byte, no temporary is left, no record is purged.
class WriteFailureTest : public ArchiveTest {
protected:
    // Builds a SheetExport whose sheets use an XlsxWriter fault hook. The hook returns error at
    // the given write place and 0 everywhere else, so exactly one stage fails, with that errno.
    static SheetExport failingAt(sheets::XlsxWriter::WritePlace place, int error) {
        SheetExport how;
        how.open = [place, error](const QString& path) {
            sheets::XlsxWriter::Options o;
            o.fault = [place, error](sheets::XlsxWriter::WritePlace at) { return at == place ? error : 0; };
            return std::make_unique<XlsxExportSheet>(path, QStringLiteral("Sheet1"), o);
        };
        return how;
    }
    // Returns -1 when no recordset comes back, so a failed query cannot pass as a count.
    qint64 records() {
        RecordsetPtr rs = ds->GetRs(QStringLiteral("SendList"), QStringLiteral("1,2"));
        return rs ? rs->recordCount() : -1;
    }
};

TEST_F(WriteFailureTest, AFailedWriteAnywhereIsToldAndLeavesTheOlderFileAndEveryRecord) {
    using P = sheets::XlsxWriter::WritePlace;
    // Rows enough for the sheet's temporary to take several blocks before it fails.
    ASSERT_TRUE(db().exec(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
        "INSERT INTO tblSendSM (SmID, RevCode, UserNames, Content, SendDate, Note, State) "
        "SELECT 'A', printf('139%08d', i), '', printf('第%d条短信', i), '2026-05-01 09:00:00', '', 1 + i % 2 FROM n")));
    // 3000 rows for the record export, as large as the store's 3000 records, so the list's write
    // also runs long before it fails.
    QVector<QStringList> list;
    for (int i = 0; i < 3000; ++i)
        list.append({QStringLiteral("已发送"), QStringLiteral("2026-05-04 09:00"), QStringLiteral("名%1").arg(i),
                     QStringLiteral("139%1").arg(i, 8, 10, QLatin1Char('0')), QStringLiteral("内容%1").arg(i)});
    // Each errno paired with the Chinese cause that the error message must carry.
    const std::pair<int, QString> causes[] = {{ENOSPC, QStringLiteral("磁盘空间不足")},
                                              {EFBIG, QStringLiteral("文件太大，超过了允许的大小")},
                                              {EIO, QStringLiteral("读写错误")},
                                              {EACCES, QStringLiteral("没有写入权限")}};
    const QString archiveDir = QDir(folder.path()).filePath(QStringLiteral("备份"));
    // The folder is made first so that an older file of the day can be put in it before each run.
    ASSERT_TRUE(QDir().mkpath(archiveDir));
    // Three places times four causes gives twelve runs. Each run checks both the record export and
    // the archive.
    for (const P place : {P::SheetData, P::Zip, P::Rename}) {
        for (const auto& [error, words] : causes) {
            SCOPED_TRACE(testing::Message() << "place " << int(place) << ", errno " << error);
            const SheetExport how = failingAt(place, error);

            // The record export, as the query page's 导出记录 runs it.
            QTemporaryDir dir;
            const QString path = dir.filePath(QStringLiteral("记录.xlsx"));
            {
                // An older file at the target, whose bytes must survive the failed export
                // unchanged.
                QFile old(path);
                ASSERT_TRUE(old.open(QIODevice::WriteOnly));
                old.write("older records");
            }
            prompter.clear();
            prompter.pushFile(path);
            ExportList(prompter, how, nullptr, rowsOf(list, kHeader));
            EXPECT_EQ(
                prompter.texts(),
                QStringList{QStringLiteral("EXCEL文件导出发生错误：无法写入文件“%1”：%2，导出失败").arg(path, words)});
            QFile back(path);
            ASSERT_TRUE(back.open(QIODevice::ReadOnly));
            EXPECT_EQ(back.readAll(), QByteArray("older records"));
            // Only the older file is left: the failed write left no temporary beside it.
            EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("记录.xlsx")});

            // The archive at start: told, its older file of the day whole, every record kept.
            {
                QFile old(file());
                ASSERT_TRUE(old.open(QIODevice::WriteOnly));
                old.write("older archive");
            }
            // A fresh archive with the failing sheet and no open callback.
            HistoryArchive failing({prompter, clock, *ds, folder.path(), how, {}});
            prompter.clear();
            EXPECT_FALSE(failing.BackupHistoryToExcel());
            EXPECT_EQ(prompter.texts(),
                      (QStringList{kArchiveStartText, kArchiveFailedText + QLatin1Char('\n') +
                                                          QStringLiteral("无法写入文件“%1”：%2").arg(file(), words)}));
            QFile kept(file());
            ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
            EXPECT_EQ(kept.readAll(), QByteArray("older archive"));
            EXPECT_EQ(QDir(archiveDir).entryList(QDir::Files | QDir::Hidden),
                      QStringList{QStringLiteral("2026-05-04.xlsx")});
            // The failed archive purged nothing: all 3000 records of states 1 and 2 remain.
            EXPECT_EQ(records(), 3000);
        }
    }
}

// The archive reads the store a part at a time: records over several parts all come out, in
// order, and a record written while it runs (the purge would delete it unarchived) fails it.
TEST_F(ArchiveTest, RecordsOverManyPartsComeOutWholeAndALaterRecordFailsTheArchive) {
    // Two full parts plus 7 records, so the read spans three parts, the last one partial.
    const qint64 n = 2 * kArchivePartRecords + 7;
    ASSERT_TRUE(db().exec(
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                       "INSERT INTO tblSendSM (SmID, RevCode, UserNames, Content, SendDate, Note, State) "
                       "SELECT 'A', printf('139%08d', i), '', printf('第%d条', i), '2026-05-01 09:00:00', '', "
                       "CASE WHEN i % 50 = 0 THEN 3 ELSE 1 END FROM n")
            .arg(n)));
    // This card's number is that of record 7. Since 7 is below 50, record 7 is archived and
    // becomes data row 7.
    addCard(QStringLiteral("吴敏"), QStringLiteral("13900000007"));
    EXPECT_TRUE(archive->BackupHistoryToExcel());
    const sheets::SheetRows rows = readBack(file());
    qint64 want = 0;
    // Records whose index is a multiple of 50 were stored with state 3, which the archive leaves
    // out. Only the others are counted.
    for (qint64 i = 1; i <= n; ++i) want += i % 50 != 0;
    ASSERT_EQ(rows.rowCount(), want + 1);
    EXPECT_EQ(rows.cell(1, 3), QStringLiteral("13900000001"));
    EXPECT_EQ(rows.cell(7, 2), QStringLiteral("吴敏"));
    // The last data row holds record n's content, so the order held across the parts.
    EXPECT_EQ(rows.cell(int(want), 4), QStringLiteral("第%1条").arg(n));

    SheetExport how;
    bool added = false;
    // yield adds exactly one new record during the write; added stops it from adding more.
    how.yield = [&] {
        if (!added) added = addRecord(QStringLiteral("B"), 1, QStringLiteral("2026-05-04 08:00:00")) > 0;
    };
    HistoryArchive racing({prompter, clock, *ds, folder.path(), how, {}});
    prompter.clear();
    EXPECT_FALSE(racing.BackupHistoryToExcel());
    // The archive fails with the text saying the store changed while it ran.
    EXPECT_EQ(prompter.texts().last(), kArchiveFailedText + QLatin1Char('\n') + kArchiveChangedText);
}

}  // namespace
}  // namespace tavo
