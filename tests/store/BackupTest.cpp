// The backup beside the event loop: how much of its work the calling thread does between two
// turns, what the turns may do to the store meanwhile, and the bar.
#include "platform/store/Maintenance.h"
#include "tests/store/CountingVfs.h"
#include "tests/store/StoreFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

using namespace tavo;
using namespace tavo::test;

namespace {

class BackupTest : public StoreFixture {
protected:
    QString target(const QString& name = QStringLiteral("out.bak")) { return dir.filePath(name); }
    // A backup written before, which a failed one must leave as it was.
    void writePreviousBackup() {
        QFile old(target());
        ASSERT_TRUE(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
        old.write("previous");
    }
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
    // n received records, which no backup carries.
    void fillReceived(int n) {
        ASSERT_TRUE(
            db().exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE "
                                     "i < %1) INSERT INTO tblRevSM (SendCode, Content, RevDate) SELECT "
                                     "printf('139%08d', i), '收到，谢谢。明天上午十点在公司门口见面，请准时到达。"
                                     "如有变化请提前一天告知，我们会重新安排时间和地点。' || i, "
                                     "'2024-03-01 09:00:00' FROM n")
                          .arg(n)))
            << db().lastError().toStdString();
    }
    QStringList leftovers() { return QDir(dir.path()).entryList({"*.tmp"}, QDir::Files | QDir::Hidden); }
    static QByteArray bytesOf(const QString& file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static qint64 pagesOf(const QString& file) {
        SqliteDb copy;
        return copy.open(file, SqliteDb::Mode::ReadOnly) ? copy.scalar("PRAGMA page_count").toLongLong() : -1;
    }
};

// Bytes the calling thread has read and written through system calls so far: the file work a
// thread did, whether through SQLite or not, in a unit that does not depend on the speed of
// the machine or on how the work cuts its reads.
qint64 bytesMovedHere() {
    QFile f(QStringLiteral("/proc/thread-self/io"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    qint64 total = 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("rchar:") || line.startsWith("wchar:")) total += line.mid(6).trimmed().toLongLong();
    return total;
}

// Work is counted in bytes the calling thread reads and writes, not in time: 8 MiB between two
// turns are far less than 100 ms, and far less than a backup of this store made on the calling
// thread. With a hook, the copy (of pages or of rows), the clearing, the commit and the sync
// run beside it: the calling thread never does more than that between two turns, the hook is
// turned while the copy runs (the bar between its ends), and every call a turn makes on the
// store is refused. Both ways of copying: by pages when nearly all of the store is backed up,
// by rows when much of it is left out (here received records).
TEST_F(BackupTest, TheHookTurnsWhileTheCopyRunsAndTheStoreRefusesCallsMeanwhile) {
    constexpr qint64 kBudget = 8 << 20;
    fillSends(60000);
    ASSERT_GE(bytesMovedHere(), 0) << "no per-thread I/O counts on this system";

    for (const bool byPages : {true, false}) {
        SCOPED_TRACE(byPages ? "by pages" : "by rows");
        if (!byPages) fillReceived(90000);
        const QString live = sendsIn(db());
        QFile::remove(target());
        QFile::remove(target("plain.bak"));

        QString error;
        {
            const qint64 from = bytesMovedHere();
            ASSERT_TRUE(BackupStore(db(), target("plain.bak"), {"3K"}, &error)) << error.toStdString();
            ASSERT_GT(bytesMovedHere() - from, 2 * kBudget) << "the store is too small to show anything";
        }
        // The copy by pages keeps the store's page count; the copy by rows makes what it carries.
        EXPECT_EQ(pagesOf(target("plain.bak")) == pagesOf(path), byPages);

        qint64 mark = 0, longest = 0;
        int turns = 0, turnsWhileCopying = 0, refused = 0, answered = 0;
        int bar = -1;
        QList<int> values;
        const auto stretch = [&] {
            longest = qMax(longest, bytesMovedHere() - mark);
            mark = bytesMovedHere();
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
            mark = bytesMovedHere();  // what the turn itself read is not the backup's
        };
        options.progress = [&](int value) {
            EXPECT_GT(value, bar);
            bar = value;
            values.append(value);
        };
        mark = bytesMovedHere();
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
        EXPECT_EQ(copy.scalar("PRAGMA integrity_check").toString(), QStringLiteral("ok"));
        EXPECT_TRUE(leftovers().isEmpty());
    }
}

// A store the program has used for a while holds old bytes outside its rows: a long option
// value or a login shortened or deleted leaves its pages free and unzeroed, and send records
// written later take those pages over, keeping the old bytes in the room their rows do not
// fill; deleted records stay behind in the pages of the rows kept (so with every SQLite built
// without overwriting deleted bytes, as the store may have been written). A bare copy of the store's
// pages, even with the left-out tables dropped and their pages zeroed, carries all of that. A
// backup holds none of it, whichever categories are ticked, and is still a sound store that
// the file check offers and the restore takes, with the ticked categories as they were.
TEST_F(BackupTest, NoByteOfLoginsOptionsOrLeftOutRowsStaysInTheFile) {
    const QByteArray login = "loginsecret7", option = "optionsecret9", received = "receivedsecret3",
                     deleted = "deletedsend5", card = "cardsecret1", phrase = "phrasesecret2";
    const auto repeated = [](const QByteArray& word, int times) { return QString::fromLatin1(word.repeated(times)); };
    ASSERT_TRUE(db().exec("PRAGMA secure_delete = OFF"));
    for (int round = 0; round < 6; ++round) {
        ASSERT_TRUE(db().exec("UPDATE tblOpt SET Content = ?1 WHERE ID = (SELECT min(ID) FROM tblOpt)",
                              {repeated(option, 600)}));
        ASSERT_TRUE(db().exec("INSERT INTO tblUser (Name, LB, PswHash) VALUES (?1, 'E1', ?2)",
                              {QString::fromLatin1(login), repeated(login, 700)}));
        ASSERT_TRUE(
            db().exec("INSERT INTO tblRevSM (SendCode, Content) VALUES ('139', ?1)", {repeated(received, 300)}));
        ASSERT_TRUE(
            db().exec("INSERT INTO tblSendSM (SmID, Content, State) VALUES ('x', ?1, 1)", {repeated(deleted, 20)}));
        ASSERT_TRUE(db().exec("UPDATE tblOpt SET Content = 'short' WHERE ID = (SELECT min(ID) FROM tblOpt)"));
        ASSERT_TRUE(db().exec("DELETE FROM tblUser WHERE Name = ?1", {QString::fromLatin1(login)}));
        fillSends(3000);
    }
    ASSERT_TRUE(db().exec("DELETE FROM tblSendSM WHERE SmID = 'x'"));
    ASSERT_TRUE(db().exec("INSERT INTO tblUser (Name, LB, PswHash) VALUES (?1, 'E1', ?2)",
                          {QString::fromLatin1(login), repeated(login, 700)}));
    ASSERT_TRUE(db().exec("DELETE FROM tblUser WHERE Name = ?1", {QString::fromLatin1(login)}));
    ASSERT_TRUE(db().exec("INSERT INTO tblCdDat (Name, CellPhone, Note) VALUES ('甲', '13900000001', ?1)",
                          {repeated(card, 10)}));
    ASSERT_TRUE(db().exec("INSERT INTO tblDiction (Content) VALUES (?1)", {QString::fromLatin1(phrase)}));

    // What the fixture shows: the store's file holds them, and so does a bare copy of its pages.
    const QByteArray liveBytes = bytesOf(path);
    for (const QByteArray& word : {login, option, received, deleted})
        ASSERT_TRUE(liveBytes.contains(word)) << word.data();
    {
        const QString bare = target("bare.bak");
        ASSERT_TRUE(QFile::copy(path, bare));
        SqliteDb copy;
        ASSERT_TRUE(copy.open(bare));
        ASSERT_TRUE(
            copy.exec("PRAGMA secure_delete = ON; DROP TABLE tblOpt; DROP TABLE tblUser; DROP TABLE tblRevSM;"));
        copy.close();
        const QByteArray bareBytes = bytesOf(bare);
        EXPECT_TRUE(bareBytes.contains(login) || bareBytes.contains(option)) << "no old bytes in the pages kept";
        QFile::remove(bare);
    }

    const QString sends = sendsIn(db());
    const QStringList categories = {"1K", "2K", "3K", "5K"};
    const struct {
        QStringList keys;
        bool byPages;  // most of the store is carried: a copy of its pages
        QList<QByteArray> kept;
    } cases[] = {
        {categories, true, {card, phrase}},
        {{"3K"}, true, {}},
        {{"2K", "5K"}, false, {phrase}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys.join(',').toStdString());
        QString error;
        ASSERT_TRUE(BackupStore(db(), target(), c.keys, &error)) << error.toStdString();
        EXPECT_EQ(pagesOf(target()) == pagesOf(path), c.byPages);
        const QByteArray bytes = bytesOf(target());
        for (const QByteArray& word : {login, option, received, deleted, card, phrase})
            EXPECT_EQ(bytes.contains(word), c.kept.contains(word)) << word.data();

        SqliteDb copy;
        ASSERT_TRUE(copy.open(target(), SqliteDb::Mode::ReadOnly));
        EXPECT_EQ(copy.scalar("PRAGMA integrity_check").toString(), QStringLiteral("ok"));
        EXPECT_EQ(copy.scalar("SELECT count(*) FROM sqlite_schema WHERE name IN ('tblOpt', 'tblUser', 'tblIndex', "
                              "'tblRevSM')")
                      .toLongLong(),
                  0);
        if (c.keys.contains("3K")) {
            EXPECT_EQ(sendsIn(copy), sends);
        }
        copy.close();

        QStringList offered;
        ASSERT_EQ(CheckBackupFile(target(), path, &offered, &error), BackupFileCheck::Ok) << error.toStdString();
        offered.sort();
        EXPECT_EQ(offered, c.keys);
        const QString before = db().scalar("SELECT group_concat(Content, '|') FROM tblDiction").toString();
        ASSERT_TRUE(RestoreStore(db(), target(), c.keys, &error)) << error.toStdString();
        EXPECT_EQ(sendsIn(db()), sends);
        EXPECT_EQ(db().scalar("SELECT group_concat(Content, '|') FROM tblDiction").toString(), before);
        EXPECT_EQ(count("tblCdDat", "Name = '甲'"), 1);
    }
    EXPECT_TRUE(leftovers().isEmpty());
}

// The copy of the store's pages fails at any of its steps with the target as it was, nothing
// beside it and the store free.
TEST_F(BackupTest, AFailedCopyOfPagesLeavesTheTargetAsItWas) {
    fillSends(20000);
    for (const char* failAt : {"copy", "drop", "vacuum", "rename"}) {
        SCOPED_TRACE(failAt);
        ASSERT_NO_FATAL_FAILURE(writePreviousBackup());
        BackupOptions options;
        options.yield = [] {};
        options.checkpoint = [&](const QString& step) { return step != QLatin1String(failAt); };
        QString error;
        EXPECT_FALSE(BackupStore(db(), target(), {"3K"}, &error, options));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(bytesOf(target()), QByteArray("previous"));
        EXPECT_TRUE(leftovers().isEmpty());
        EXPECT_FALSE(db().isLent());
    }
    QString error;
    ASSERT_TRUE(BackupStore(db(), target(), {"3K"}, &error)) << error.toStdString();
    EXPECT_EQ(pagesOf(target()), pagesOf(path)) << "the store was not copied by pages";
}

// A disk with room for the first `room` bytes of the file. A write running past it writes what
// fits and says so by its count alone, errno left as an earlier call left it; a write finding
// no room at all fails with ENOSPC or, as some file systems do, writes 0 bytes. With a room
// past the file's end, and a little written each call: a disk that writes in short pieces.
struct SmallDisk {
    qint64 room;
    bool fullWritesZero = false;
    size_t piece = 0;  // at most this much a call (0: as asked)
    int calls = 0;
    int shortWrites = 0;
    qint64 operator()(int fd, const void* data, size_t size, qint64 at) {
        ++calls;
        size_t n = size;
        if (piece > 0) n = std::min(n, piece);
        if (at + qint64(n) > room) n = size_t(std::max<qint64>(0, room - at));
        if (n == 0) {
            if (fullWritesZero) return 0;
            errno = ENOSPC;
            return -1;
        }
        const ssize_t written = ::pwrite(fd, data, n, off_t(at));
        if (written < qint64(size)) {
            ++shortWrites;
            errno = ENOENT;  // what an earlier call left: nothing to do with this write
        }
        return written;
    }
};

// A copy of pages onto a disk that fills during it fails as a full disk, whether the disk
// says so by ENOSPC or by writing nothing after a write it took only in part; the old backup
// stays as it was and nothing is left beside it. A disk that takes each write in pieces but
// has the room gets the whole backup.
TEST_F(BackupTest, AShortWriteIsWrittenOnAndAFullDiskIsToldAsFull) {
    fillSends(20000);
    const qint64 storeBytes = QFileInfo(path).size();
    ASSERT_GT(storeBytes, 3 << 20);
    struct Case {
        const char* name;
        SmallDisk disk;
        bool written;
    } cases[] = {
        {"the last chunk fits in part, then ENOSPC", {storeBytes - 100000}, false},
        {"the last chunk fits in part, then 0 bytes", {storeBytes - 100000, true}, false},
        {"a chunk in the middle fits in part", {(1 << 20) + 4096 + 17}, false},
        {"room enough, written in short pieces", {std::numeric_limits<qint64>::max() / 2, false, 300000}, true},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(writePreviousBackup());
        BackupOptions options;
        options.yield = [] {};
        options.writeAt = [&c](int fd, const void* data, size_t size, qint64 at) { return c.disk(fd, data, size, at); };
        QString error;
        EXPECT_EQ(BackupStore(db(), target(), {"3K"}, &error, options), c.written) << error.toStdString();
        EXPECT_GT(c.disk.shortWrites, 0) << "the disk never wrote short";
        if (c.written) {
            EXPECT_EQ(pagesOf(target()), pagesOf(path));
            SqliteDb copy;
            ASSERT_TRUE(copy.open(target(), SqliteDb::Mode::ReadOnly));
            EXPECT_EQ(copy.scalar("PRAGMA quick_check").toString(), QStringLiteral("ok"));
            EXPECT_EQ(sendsIn(copy), sendsIn(db()));
        } else {
            EXPECT_TRUE(error.contains(QLatin1String("No space left on device"))) << error.toStdString();
            EXPECT_EQ(bytesOf(target()), QByteArray("previous"));
        }
        EXPECT_TRUE(leftovers().isEmpty());
        EXPECT_FALSE(db().isLent());
    }
}

// The new name is the folder's: the folder is synced once the file is renamed into it, whichever
// way the file was copied, and a failed sync fails the backup with the file left in place.
TEST_F(BackupTest, TheFolderIsSyncedAfterTheRenameAndAFailedSyncFailsTheBackup) {
    fillSends(20000);
    const QString folder = QFileInfo(target()).absolutePath();
    for (const QStringList& keys : {QStringList{"3K"}, QStringList{"2K", "5K"}}) {
        SCOPED_TRACE(keys.join(QLatin1Char(',')).toStdString());
        QFile::remove(target());
        QStringList synced;
        bool renamed = false;
        BackupOptions options;
        options.syncFolder = [&](const QString& f) {
            synced.append(f);
            renamed = QFile::exists(target()) && leftovers().isEmpty();
            return true;
        };
        QString error;
        ASSERT_TRUE(BackupStore(db(), target(), keys, &error, options)) << error.toStdString();
        EXPECT_EQ(synced, QStringList{folder});
        EXPECT_TRUE(renamed) << "the folder was synced before the file had its name";

        options.syncFolder = [](const QString&) { return false; };
        error.clear();
        EXPECT_FALSE(BackupStore(db(), target(), keys, &error, options));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_TRUE(QFile::exists(target()));
        EXPECT_TRUE(leftovers().isEmpty());
        EXPECT_FALSE(db().isLent());
    }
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
