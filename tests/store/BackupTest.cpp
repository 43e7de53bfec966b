// The backup beside the event loop: how much of its work the calling thread does between two
// turns, what the turns may do to the store meanwhile, and the bar.
#include "platform/store/Maintenance.h"
#include "tests/store/CountingVfs.h"
#include "tests/store/StoreFixture.h"

#include <QDir>
#include <QFile>

using namespace tavo;
using namespace tavo::test;

namespace {

class BackupTest : public StoreFixture {
protected:
    QString target(const QString& name = QStringLiteral("out.bak")) { return dir.filePath(name); }
    // n send records of a realistic length (60,000 make a store of about 16 MB).
    void fillSends(int n) {
        ASSERT_TRUE(
            db().exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                                     "INSERT INTO tblSendSM (SmID, RevCode, UserNames, Content, SendDate, State) "
                                     "SELECT printf('24%010d', i / 50), printf('139%08d', i), '张伟', "
                                     "'尊敬的客户您好，本店周年庆全场八折，欢迎光临选购。详情请致电客服热线。' || i, "
                                     "printf('2024-%02d-%02d 10:00:00', 1 + i % 12, 1 + i % 28), 1 + i % 2 FROM n")
                          .arg(n)))
            << db().lastError().toStdString();
    }
    static QString sendsIn(SqliteDb& db) {
        return db
            .scalar(
                "SELECT count(*) || ':' || sum(ID) || ':' || max(Content) || ':' || "
                "(SELECT seq FROM sqlite_sequence WHERE name = 'tblSendSM') FROM tblSendSM")
            .toString();
    }
    QStringList leftovers() { return QDir(dir.path()).entryList({"*.tmp"}, QDir::Files | QDir::Hidden); }
};

// Work is counted in file operations of the calling thread, not in time: 2000 of them (about
// 8 MB of pages) are far less than 100 ms, and far less than a backup of this store made on
// the calling thread. With a hook, the copy, the commit and the sync run beside it: the
// calling thread never does more than that between two turns, the hook is turned while the
// copy runs (the bar between its ends), and every call a turn makes on the store is refused.
TEST_F(BackupTest, TheHookTurnsWhileTheCopyRunsAndTheStoreRefusesCallsMeanwhile) {
    constexpr qint64 kBudget = 2000;
    fillSends(60000);
    const QString live = sendsIn(db());

    CountingVfs counting;
    QString error;
    {
        const qint64 from = CountingVfs::operationsHere();
        ASSERT_TRUE(BackupStore(db(), target("plain.bak"), {"3K"}, &error)) << error.toStdString();
        ASSERT_GT(CountingVfs::operationsHere() - from, 2 * kBudget) << "the store is too small to show anything";
    }

    qint64 mark = 0, longest = 0;
    int turns = 0, turnsWhileCopying = 0, refused = 0, answered = 0;
    int bar = -1;
    QList<int> values;
    const auto stretch = [&] {
        longest = qMax(longest, CountingVfs::operationsHere() - mark);
        mark = CountingVfs::operationsHere();
    };
    BackupOptions options;
    options.yieldEveryMs = 1;
    options.yield = [&] {
        stretch();
        ++turns;
        if (bar > 0 && bar < 95) ++turnsWhileCopying;
        (ds->GetRs("TaskPlan") ? answered : refused)++;
        EXPECT_FALSE(db().exec("INSERT INTO tblSendPlan (Content) VALUES ('tick')"));
        EXPECT_EQ(db().lastError(), QStringLiteral("数据库正在维护，请稍后再试"));
    };
    options.progress = [&](int value) {
        EXPECT_GT(value, bar);
        bar = value;
        values.append(value);
    };
    mark = CountingVfs::operationsHere();
    ASSERT_TRUE(BackupStore(db(), target(), {"3K"}, &error, options)) << error.toStdString();
    stretch();  // the stretch after the last turn counts too

    EXPECT_LE(longest, kBudget);
    EXPECT_GT(turnsWhileCopying, 0) << "turns: " << turns;
    EXPECT_GT(refused, 0);
    EXPECT_EQ(answered, 0);
    EXPECT_EQ(values.first(), 0);
    EXPECT_EQ(values.last(), 100);
    EXPECT_FALSE(db().isLent());
    EXPECT_EQ(count("tblSendPlan", "Content = 'tick'"), 0);

    SqliteDb copy;
    ASSERT_TRUE(copy.open(target(), SqliteDb::Mode::ReadOnly));
    EXPECT_EQ(sendsIn(copy), live);
    EXPECT_TRUE(leftovers().isEmpty());
}

// A store that a save or another upkeep step holds is not backed up (the copy would wait on
// it, or the holder would find its store lent): refused at once, nothing written, nothing
// left lent.
TEST_F(BackupTest, AHeldStoreIsRefusedAndNothingIsWritten) {
    QString error;
    {
        SqliteTransaction tx(db());
        ASSERT_TRUE(tx.isActive());
        EXPECT_FALSE(BackupStore(db(), target(), {"3K"}, &error));
        EXPECT_EQ(error, QStringLiteral("数据库正在维护，请稍后再试"));
        EXPECT_TRUE(db().inTransaction());
    }
    {
        const SqliteLoan held(db());
        error.clear();
        EXPECT_FALSE(BackupStore(db(), target(), {"3K"}, &error));
        EXPECT_TRUE(db().isLent()) << "the lender's hold stays as it was";
    }
    EXPECT_FALSE(db().isLent());
    EXPECT_EQ(error, QStringLiteral("数据库正在维护，请稍后再试"));
    EXPECT_FALSE(QFile::exists(target()));
    EXPECT_TRUE(leftovers().isEmpty());

    // A failure while the copy is beside the hook leaves the store free and no file behind.
    BackupOptions options;
    options.yield = [] {};
    options.checkpoint = [](const QString& step) { return step != QLatin1String("copy"); };
    EXPECT_FALSE(BackupStore(db(), target(), {"3K"}, &error, options));
    EXPECT_FALSE(db().isLent());
    EXPECT_FALSE(QFile::exists(target()));
    EXPECT_TRUE(leftovers().isEmpty());
}

}  // namespace
