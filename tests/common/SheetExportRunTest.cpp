// The streamed export: what reaches the file, how far the progress says it is, what a stop
// leaves, and the workbook finished beside the window's thread while it turns.
#include "client/common/SheetExportRun.h"
#include "client/common/WorkScope.h"
#include "platform/sheets/Workbook.h"
#include "tests/support/SheetReadBack.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace tavo {
namespace {

using test::readBack;

QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Rows of a text, a number, a date and a date-time, made from the row number as asked.
ExportRows sample(qint64 count) {
    ExportRows rows;
    rows.header = {QStringLiteral("文字"), QStringLiteral("数"), QStringLiteral("日期"), QStringLiteral("时间")};
    rows.count = count;
    rows.fill = [](qint64 r, QVariantList* cells) {
        const QDate day = QDate(2026, 1, 1).addDays(r % 400);
        *cells = {QStringLiteral("第%1行_x0041_").arg(r), r, day,
                  QDateTime(day, QTime(int(1 + r % 23), int(r % 60), int(r % 59)), Qt::UTC)};
        return true;
    };
    return rows;
}

TEST(SheetExportRun, RowsComeOutWholeAndInOrderAndTheProgressSaysHowFar) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.xlsx"));
    const qint64 n = 3000;
    QStringList said;
    SheetExport how;
    how.progress = [&](const QString& text, qint64, qint64, const std::function<void()>&) { said << text; };
    int closed = 0;
    how.closeProgress = [&] { ++closed; };
    how.yield = [] {};
    QString error;
    {
        WorkScope work(nullptr);
        ASSERT_EQ(RunSheetExport(work, how, OpenExportSheet(how, path), sample(n), &error), ExportEnd::Written)
            << error.toStdString();
    }
    EXPECT_EQ(closed, 1);
    ASSERT_GE(said.size(), 2);
    EXPECT_EQ(said.first(), QStringLiteral("正在导出数据，请稍候... 已导出 0/3000 行"));
    EXPECT_EQ(said.last(), QStringLiteral("正在导出数据，请稍候... 已导出 3000/3000 行"));

    const sheets::SheetRows back = readBack(path);
    ASSERT_EQ(back.rowCount(), n + 1);
    EXPECT_EQ(back.row(0), sample(0).header);
    QVariantList cells;
    const ExportRows want = sample(n);
    for (qint64 r = 0; r < n; ++r) {
        want.fill(r, &cells);
        const QStringList expected{cells[0].toString(), QString::number(r),
                                   cells[2].toDate().toString(QStringLiteral("yyyy-MM-dd")),
                                   cells[3].toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))};
        ASSERT_EQ(back.row(int(r) + 1), expected) << r;
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("out.xlsx")});
}

// However the export is stopped (the user's 取消 at a turn, before or after the rows, its rows
// let go of), nothing is written: no new file, the old one as it was, no temporary. Rows let go
// of fail the export with its reason, not as if the user had pressed 取消.
TEST(SheetExportRun, AStoppedExportLeavesNoFileAndTheOldOneWhole) {
    struct Case {
        const char* what;
        int stopAtTurn;     // 0: never
        qint64 rowsGoneAt;  // -1: never
        ExportEnd end;
    };
    const QList<Case> cases = {
        {"取消 at the first turn", 1, -1, ExportEnd::Stopped},
        {"取消 after the last row", -1, -1, ExportEnd::Stopped},
        {"the rows let go of", 0, 7, ExportEnd::Failed},
    };
    for (const Case& c : cases) {
        for (const bool existing : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (existing ? " over a file" : ""));
            QTemporaryDir dir;
            const QString path = dir.filePath(QStringLiteral("out.xlsx"));
            if (existing) {
                QFile old(path);
                ASSERT_TRUE(old.open(QIODevice::WriteOnly));
                old.write("the user's file");
            }
            ExportRows rows = sample(20);
            const auto fill = rows.fill;
            rows.fill = [&](qint64 r, QVariantList* cells) { return r != c.rowsGoneAt && fill(r, cells); };
            SheetExport how;
            std::function<void()> stop;
            how.progress = [&](const QString&, qint64, qint64, const std::function<void()>& s) { stop = s; };
            int turns = 0;
            int turnsInAll = 0;
            how.yield = [&] {
                ++turnsInAll;
                // The turn after the rows is the second one: 20 rows take no turn between.
                if (++turns == (c.stopAtTurn > 0 ? c.stopAtTurn : 2) && c.stopAtTurn != 0) stop();
            };
            QString error;
            ExportEnd end;
            {
                WorkScope work(nullptr);
                end = RunSheetExport(work, how, OpenExportSheet(how, path), rows, &error);
            }
            EXPECT_EQ(end, c.end);
            EXPECT_EQ(error, c.end == ExportEnd::Failed ? kExportRowsGoneText : QString());
            EXPECT_GE(turnsInAll, c.rowsGoneAt >= 0 ? 1 : c.stopAtTurn > 0 ? c.stopAtTurn : 2);
            EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                      existing ? QStringList{QStringLiteral("out.xlsx")} : QStringList{});
            if (existing) {
                EXPECT_EQ(contents(path), QByteArray("the user's file"));
            }
        }
    }
}

// A failure of the writer is told with the writer's reason, and leaves no file either.
TEST(SheetExportRun, AFailedExportSaysWhyAndLeavesNoFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.xlsx"));
    ExportRows rows;
    rows.header = {QStringLiteral("a"), QStringLiteral("b")};
    rows.count = 3;
    rows.fill = [](qint64 r, QVariantList* cells) {
        *cells = {QStringLiteral("x"), r == 1 ? QString(40000, QLatin1Char('z')) : QStringLiteral("y")};
        return true;
    };
    SheetExport how;
    how.yield = [] {};
    QString error;
    {
        WorkScope work(nullptr);
        EXPECT_EQ(RunSheetExport(work, how, OpenExportSheet(how, path), rows, &error), ExportEnd::Failed);
    }
    EXPECT_TRUE(error.contains(QStringLiteral("B3"))) << error.toStdString();
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// Finishing the workbook (zipping it) runs on a thread of its own while the window's thread
// turns; the file is put in place only once it has returned.
TEST(SheetExportRun, TheWorkbookIsFinishedBesideTheWindowWhichTurnsMeanwhile) {
    struct Seen {
        std::atomic<int> turns{0};
        bool offThread = false;
        bool turnedMeanwhile = false;
        bool placed = false;
        bool placedInATurn = false;
    } seen;
    class SlowFinish final : public ExportSheet {
    public:
        explicit SlowFinish(Seen& seen) : m_seen(seen) {}
        bool start(const QStringList&) override { return true; }
        bool write(const QVariantList&) override { return true; }
        bool finish() override {
            m_seen.offThread = QThread::currentThread() != QCoreApplication::instance()->thread();
            // Waits for a turn of the window's thread (bounded, so a fault cannot hang the run).
            const int before = m_seen.turns.load();
            for (int i = 0; i < 20000 && m_seen.turns.load() == before; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            m_seen.turnedMeanwhile = m_seen.turns.load() > before;
            return true;
        }
        bool place() override {
            m_seen.placed = true;
            return true;
        }
        QString errorString() const override { return {}; }

    private:
        Seen& m_seen;
    };
    SheetExport how;
    how.yield = [&] {
        ++seen.turns;
        seen.placedInATurn = seen.placedInATurn || seen.placed;
    };
    QString error;
    WorkScope work(nullptr);
    EXPECT_EQ(RunSheetExport(work, how, std::make_unique<SlowFinish>(seen), sample(3), &error), ExportEnd::Written);
    EXPECT_TRUE(seen.offThread);
    EXPECT_TRUE(seen.turnedMeanwhile);
    EXPECT_TRUE(seen.placed);
    EXPECT_FALSE(seen.placedInATurn);
}

// A list's time is spelled from its stored parts as a local date-time spells it.
TEST(SheetExportRun, TimesAreSpelledAsTheListsShowThem) {
    const QList<QDateTime> times = {
        QDateTime(QDate(2026, 5, 4), QTime(9, 7, 30)),    QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59)),
        QDateTime(QDate(2000, 1, 1), QTime(0, 0)),        QDateTime(QDate(9999, 12, 31), QTime(12, 0, 1)),
        QDateTime(QDate(1000, 2, 3), QTime(4, 5, 6)),     QDateTime(QDate(999, 2, 3), QTime(4, 5, 6)),
        QDateTime(QDate(2024, 2, 29), QTime(10, 11, 12)),
    };
    for (const QDateTime& t : times) {
        EXPECT_EQ(ExportTimeText(t.date(), t.time(), false), t.toString(QStringLiteral("yyyy-MM-dd HH:mm")));
        EXPECT_EQ(ExportTimeText(t.date(), t.time(), true), t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    }
    EXPECT_TRUE(ExportTimeText(QDate(), QTime(1, 2), true).isEmpty());
}

}  // namespace
}  // namespace tavo
