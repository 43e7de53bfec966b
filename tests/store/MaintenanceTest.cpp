/*
 * Tests the store's maintenance functions against a seeded fixture store: backing up selected
 * category keys, clearing, checking a backup file and restoring from one. Each backup is written
 * into the fixture's directory. The tests read it back through a separate read-only connection or
 * as raw bytes, and restores load it into the fixture's own store. Most failure tests take a
 * storeDump before the call and compare it afterwards, so any partial write would show. Restore
 * and check options supply progress, yield, interval and chunk hooks, which the tests use to watch
 * the percentages and to call into the store mid-restore. CountingVfs measures the file operations
 * between two yields.
 */
#include "platform/store/Maintenance.h"
#include "tests/store/CountingVfs.h"
#include "tests/store/StoreFixture.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <sys/types.h>

using namespace tavo;
using namespace tavo::test;

namespace {

// Lists the user tables of the file by name, leaving out SQLite's own sqlite-prefixed tables. A
// file that cannot be opened yields an empty list.
QStringList tablesOf(const QString& path) {
    SqliteDb db;
    QStringList out;
    if (!db.open(path, SqliteDb::Mode::ReadOnly)) return out;
    SqliteStatement st(db,
                       "SELECT name FROM sqlite_schema WHERE type='table' AND name NOT LIKE 'sqlite%' ORDER BY name");
    while (st.step()) out.append(st.text(0));
    return out;
}

// Adds seeded rows to the common store fixture, plus helpers for backup targets, large send tables
// and whole-store snapshots.
class MaintenanceTest : public StoreFixture {
protected:
    // Seeds each table a category can touch. Group codes nest two digits per level, so 0101 sits
    // under 01, and the clear tests rely on this. The account name and option value are marker
    // strings that the backup test then looks for in the raw file bytes.
    void SetUp() override {
        StoreFixture::SetUp();
        ASSERT_TRUE(db().exec(
            "DELETE FROM tblCdGroup;"
            "INSERT INTO tblCdGroup (ID, GpID, Name) VALUES (1,'01','家庭'),(2,'0101','朋友'),(3,'02','客户'),"
            "(4,'03','供应商'),(5,'0301','同事'),(6,'04','杂项');"
            "INSERT INTO tblCdDat (Name, CellPhone) VALUES ('甲','13900000001'),('乙','13900000002');"
            "INSERT INTO tblCMIdx (GID, CellPhone) VALUES (2,'13900000001'),(3,'13900000002');"
            "INSERT INTO tblSendSM (ID, Content, State) VALUES (7,'a',1),(9,'b',0),(12,'c',2);"
            "INSERT INTO tblRevSM (SendCode, Content) VALUES ('139','hi');"
            "INSERT INTO tblSendPlan (Content) VALUES ('提醒');"
            "INSERT INTO tblUser (Name, Psw, LB, Note) VALUES ('secretaccount','','E1','1');"
            "UPDATE tblOpt SET Content='optionvalue42' WHERE Title=(SELECT Title FROM tblOpt LIMIT 1);"))
            << db().lastError().toStdString();
    }
    // Every backup goes into the fixture's directory, so the tests can check that directory for
    // leftover temporary files.
    QString target(const QString& name = QStringLiteral("out.bak")) { return dir.filePath(name); }
    // n send records of a realistic length (60,000 make a store of about 16 MB).
    void fillSends(int n) {
        // The recursive CTE counts i from 1 to n. SmID changes only every 50 rows, since i / 50 is
        // the same for i = 50..99. RevCode is unique per row, while the date and a State of 1 or 2
        // cycle with i.
        ASSERT_TRUE(
            db().exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                                     "INSERT INTO tblSendSM (SmID, RevCode, UserNames, Content, SendDate, State) "
                                     "SELECT printf('24%010d', i / 50), printf('139%08d', i), '张伟', "
                                     "'尊敬的客户您好，本店周年庆全场八折，欢迎光临选购。详情请致电客服热线。' || i, "
                                     "printf('2024-%02d-%02d 10:00:00', 1 + i % 12, 1 + i % 28), 1 + i % 2 FROM n")
                          .arg(n)))
            << db().lastError().toStdString();
    }
    // Each row becomes its rowid plus a JSON array of all its columns, so comparing two dumps
    // catches any added, removed or changed row or value.
    QByteArray storeDump() {
        QStringList rows;
        for (const char* t : {"tblCdDat", "tblCdGroup", "tblCMIdx", "tblSendSM", "tblRevSM", "tblSendPlan", "tblDctLB",
                              "tblDiction", "tblColDef", "tblOpt", "tblUser"})
            rows += column(QStringLiteral("SELECT quote(t.rowid) || '|' || json_array(t.*) FROM %1 t").arg(t));
        return rows.join('\n').toUtf8();
    }
};

TEST_F(MaintenanceTest, BackupKeepsTickedCategoriesAndNeverSecrets) {
    QString error;
    // With keys 1K and 3K the file must hold every table of the first list below and none of the
    // second.
    ASSERT_TRUE(BackupStore(db(), target(), {"1K", "3K"}, &error)) << error.toStdString();
    const QStringList tables = tablesOf(target());
    for (const char* t : {"tblCdDat", "tblCdGroup", "tblCMIdx", "tblColDef", "tblSendSM", "tblVote"})
        EXPECT_TRUE(tables.contains(t)) << t;
    for (const char* t : {"tblDctLB", "tblDiction", "tblSendPlan", "tblOpt", "tblUser", "tblIndex", "tblRevSM"})
        EXPECT_FALSE(tables.contains(t)) << t;
    QFile f(target());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // Neither seeded marker may appear anywhere in the file, not even in its unused pages.
    EXPECT_FALSE(bytes.contains("secretaccount"));
    EXPECT_FALSE(bytes.contains("optionvalue42"));
    // The backup must be readable and writable by its owner only, checked as mode bits 0600.
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(target()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // No *.tmp file may be left in the directory after a successful backup, hidden ones included.
    EXPECT_EQ(QDir(dir.path()).entryList({"*.tmp"}, QDir::Files | QDir::Hidden).size(), 0);

    QStringList offered;
    // Reading the file back offers exactly the keys that were backed up.
    ASSERT_EQ(CheckBackupFile(target(), path, &offered, &error), BackupFileCheck::Ok) << error.toStdString();
    EXPECT_EQ(offered, QStringList({"1K", "3K"}));

    // Without 1K the column-definition table is not copied, so tblColDef goes with that key.
    ASSERT_TRUE(BackupStore(db(), target("nocards.bak"), {"3K"}, &error));
    EXPECT_FALSE(tablesOf(target("nocards.bak")).contains("tblColDef"));
}

TEST_F(MaintenanceTest, BackupRefusesTheLiveStoreAndFailsWithoutLeftovers) {
    const QByteArray before = storeDump();
    // A symbolic link to the live store; it must be refused too, and must still be a link
    // afterwards.
    QFile::link(path, target("link.bak"));
    QString error;
    // The live file, the link, and the journal, WAL and shared-memory names beside the store are
    // each refused with a non-empty error.
    for (const QString& t : {path, target("link.bak"), path + "-journal", path + "-wal", path + "-shm"}) {
        error.clear();
        EXPECT_FALSE(BackupStore(db(), t, {"1K"}, &error)) << t.toStdString();
        EXPECT_FALSE(error.isEmpty());
    }
    // None of those refused attempts may change the live store.
    EXPECT_EQ(storeDump(), before);
    EXPECT_TRUE(QFileInfo(target("link.bak")).isSymLink());

    // A target that exists stays as it was when the writer fails at any step.
    for (const char* failAt : {"copy", "drop", "vacuum", "rename"}) {
        QFile old(target());
        ASSERT_TRUE(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
        old.write("previous");
        old.close();
        BackupOptions options;
        // The checkpoint hook gets each step's name, and returning false stops the backup there;
        // here it stops at copy, drop, vacuum and rename in turn.
        options.checkpoint = [&](const QString& step) { return step != QLatin1String(failAt); };
        EXPECT_FALSE(BackupStore(db(), target(), {"1K"}, &error, options)) << failAt;
        QFile check(target());
        ASSERT_TRUE(check.open(QIODevice::ReadOnly));
        EXPECT_EQ(check.readAll(), QByteArray("previous")) << failAt;
        // The failed attempt must not leave its temporary file behind either.
        EXPECT_EQ(QDir(dir.path()).entryList({"*.tmp"}, QDir::Files | QDir::Hidden).size(), 0) << failAt;
    }
    // When no file existed at the target beforehand, a failure at vacuum must not leave one there.
    QFile::remove(target());
    BackupOptions options;
    options.checkpoint = [](const QString& step) { return step != QLatin1String("vacuum"); };
    EXPECT_FALSE(BackupStore(db(), target(), {"1K"}, &error, options));
    EXPECT_FALSE(QFile::exists(target()));
}

TEST_F(MaintenanceTest, ClearKeepsNamedDirectoriesAtTheTopAndPhrasesOptionsLogins) {
    const qint64 phrases = count("tblDiction"), dirs = count("tblDctLB"), opts = count("tblOpt");
    QString error;
    // Of the six groups only 朋友, 客户 and 同事 may remain. They move to the top level with new codes
    // 01, 02 and 03, in the order of their old codes 0101, 02 and 0301, and keep their IDs. Cards,
    // index rows, sends, received records and plans are emptied.
    ASSERT_TRUE(ClearStore(db(), &error)) << error.toStdString();
    EXPECT_EQ(column("SELECT ID || ':' || GpID || ':' || Name FROM tblCdGroup ORDER BY GpID"),
              QStringList({"2:01:朋友", "3:02:客户", "5:03:同事"}));
    for (const char* t : {"tblCdDat", "tblCMIdx", "tblSendSM", "tblRevSM", "tblSendPlan"}) EXPECT_EQ(count(t), 0) << t;
    EXPECT_EQ(count("tblDiction"), phrases);
    EXPECT_EQ(count("tblDctLB"), dirs);
    EXPECT_EQ(count("tblOpt"), opts);
    EXPECT_EQ(count("tblUser"), 1);
}

TEST_F(MaintenanceTest, ClearKeepsAKeptChildUnderAKeptParent) {
    ASSERT_TRUE(
        db().exec("DELETE FROM tblCdGroup; INSERT INTO tblCdGroup (ID, GpID, Name) VALUES "
                  "(1,'01','杂项'),(2,'02','客户'),(3,'0201','其他'),(4,'0202','朋友'),(5,'0301','同事')"));
    QString error;
    ASSERT_TRUE(ClearStore(db(), &error)) << error.toStdString();
    // 客户 (02) is kept and becomes 01. 朋友 (0202), its child, stays under it as 0101. 同事 (0301) has
    // no group with code 03 above it, so it goes to the top as 02. 杂项 and 其他 are removed.
    EXPECT_EQ(column("SELECT GpID || ':' || Name FROM tblCdGroup ORDER BY GpID"),
              QStringList({"01:客户", "0101:朋友", "02:同事"}));
}

TEST_F(MaintenanceTest, ClearFailingStatementRollsEverythingBack) {
    // A trigger that aborts any delete from tblSendPlan makes one statement of the clear fail with
    // the message boom.
    ASSERT_TRUE(db().exec("CREATE TRIGGER trFail BEFORE DELETE ON tblSendPlan BEGIN SELECT RAISE(ABORT,'boom'); END"));
    const QByteArray before = storeDump();
    QString error;
    EXPECT_FALSE(ClearStore(db(), &error));
    EXPECT_TRUE(error.contains("boom")) << error.toStdString();
    // Every statement of the clear must be undone, and no transaction may stay open on the
    // connection.
    EXPECT_EQ(storeDump(), before);
    EXPECT_FALSE(db().inTransaction());
}

// Each case gives the number of ticked categories, how many are done, the position and row count
// within the current one, and the percentage expected. Both cases that end the last category read
// 100.
TEST(RestoreProgressTest, FollowsTheBarFormula) {
    struct Case {
        int ticked, done;
        qint64 pos, rows;
        int expected;
    } cases[] = {{4, 2, 1, 10, 57},  {4, 2, 5, 10, 66}, {4, 2, 10, 10, 77}, {2, 0, 100, 100, 55},
                 {2, 0, 1, 100, 10}, {1, 0, 1, 1, 100}, {3, 2, 3, 3, 100}};
    for (const auto& c : cases)
        EXPECT_EQ(RestoreProgress(c.ticked, c.done, c.pos, c.rows), c.expected)
            << c.ticked << " " << c.done << " " << c.pos << "/" << c.rows;
}

TEST(RestoreErrorTextTest, PutsSqlitesEnglishIntoWordsAndKeepsOurOwn) {
    const struct {
        const char* error;
        const char* shown;
    } cases[] = {
        {"UNIQUE constraint failed: tblCdDat.CellPhone", "备份文件中表 tblCdDat 的字段 CellPhone 有重复的值"},
        {"UNIQUE constraint failed: tblCMIdx.GID, tblCMIdx.CellPhone",
         "备份文件中表 tblCMIdx 的字段 GID、CellPhone 组合有重复的值"},
        {"NOT NULL constraint failed: tblCdGroup.GpID", "备份文件中表 tblCdGroup 的字段 GpID 有空值"},
        {"FOREIGN KEY constraint failed", "备份文件中有记录引用了不存在的数据"},
        {"database or disk is full", "磁盘空间不足"},
        {"database is locked", "本地数据库正被其他程序使用"},
        {"database disk image is malformed", "所选备份文件的文件格式不正确或文件已经损坏"},
        {"备份文件中表 tblSendSM 的字段 fld9 在本地数据库中不存在",
         "备份文件中表 tblSendSM 的字段 fld9 在本地数据库中不存在"},
        {"数据库正在维护，请稍后再试", "数据库正在维护，请稍后再试"},
        {"boom", "备份文件中的数据无法写入本地数据库"},
    };
    // SQLite's English constraint, disk-full, lock and corruption messages become Chinese text
    // naming the table and fields; two unique fields are joined with 、. Messages already in
    // Chinese pass through unchanged. Any other text, such as boom, becomes the generic message
    // that the backup data cannot be written.
    for (const auto& c : cases)
        EXPECT_EQ(RestoreErrorText(QString::fromUtf8(c.error)), QString::fromUtf8(c.shown)) << c.error;
}

TEST_F(MaintenanceTest, CheckBackupFileRefusesForeignAndLiveFiles) {
    QString error;
    QStringList offered;
    QFile text(target("text.bak"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("just some text\n");
    text.close();
    // A plain text file is no database at all and is refused as BadFormat.
    EXPECT_EQ(CheckBackupFile(target("text.bak"), path, &offered, &error), BackupFileCheck::BadFormat);
    {
        // A real SQLite file holding only a stray tblSendSM lacks the store's layout. The block
        // closes it before it is checked.
        SqliteDb foreign;
        ASSERT_TRUE(foreign.open(target("foreign.bak"), SqliteDb::Mode::Create));
        ASSERT_TRUE(foreign.exec("CREATE TABLE tblSendSM (ID INTEGER)"));
    }
    EXPECT_EQ(CheckBackupFile(target("foreign.bak"), path, &offered, &error), BackupFileCheck::BadFormat);
    // Naming the live store itself as the backup gives IsLiveStore, never Ok.
    EXPECT_EQ(CheckBackupFile(path, path, &offered, &error), BackupFileCheck::IsLiveStore);

    // A plain copy of the store offers received records too, in the order of the last tables.
    ASSERT_TRUE(db().exec("VACUUM INTO ?1", {target("copy.bak")}));
    // A whole-store copy offers all five keys, received records (4K) among them, unlike the
    // selective backup.
    ASSERT_EQ(CheckBackupFile(target("copy.bak"), path, &offered, &error), BackupFileCheck::Ok);
    EXPECT_EQ(offered.size(), 5);
    EXPECT_TRUE(offered.contains("4K"));
}

TEST_F(MaintenanceTest, RestoreReplacesOnlyTheTickedCategoryIdsIncluded) {
    QString error;
    // After the backup the live sends become a single row with ID 50 and a third card is added.
    // Restoring 3K alone must bring back the old sends and leave all three cards.
    ASSERT_TRUE(BackupStore(db(), target(), {"1K", "3K"}, &error));
    const QStringList sendBefore = column("SELECT ID || Content || State FROM tblSendSM ORDER BY ID");
    ASSERT_TRUE(
        db().exec("DELETE FROM tblSendSM; INSERT INTO tblSendSM (ID, Content) VALUES (50,'new');"
                  "INSERT INTO tblCdDat (Name, CellPhone) VALUES ('丙','13900000003')"));
    RestoreOptions options;
    // Two rows per chunk splits the three backed-up sends into two chunks.
    options.chunkRows = 2;
    QVector<int> values;
    options.progress = [&](int v) { values.append(v); };
    ASSERT_TRUE(RestoreStore(db(), target(), {"3K"}, &error, options)) << error.toStdString();
    EXPECT_EQ(column("SELECT ID || Content || State FROM tblSendSM ORDER BY ID"), sendBefore);
    EXPECT_EQ(count("tblCdDat"), 3);                         // cards untouched
    EXPECT_EQ(values, QVector<int>({34, 46, 64, 82, 100}));  // rows, then each of the three indexes
    // No database named bak may stay attached to the connection after the restore.
    EXPECT_EQ(db().scalar("SELECT count(*) FROM pragma_database_list WHERE name='bak'").toInt(), 0);
}

TEST_F(MaintenanceTest, RestoreFailureInALaterCategoryChangesNothing) {
    QString error;
    ASSERT_TRUE(BackupStore(db(), target(), {"1K", "3K", "5K"}, &error));
    ASSERT_TRUE(
        db().exec("DELETE FROM tblSendSM; INSERT INTO tblSendSM (Content) VALUES ('live');"
                  "CREATE TRIGGER trFail BEFORE INSERT ON tblSendPlan BEGIN SELECT RAISE(ABORT,'boom'); END"));
    const QByteArray before = storeDump();
    // Both categories share one transaction: when the plan insert of 5K hits the trigger, the
    // sends already replaced for 3K are undone as well.
    EXPECT_FALSE(RestoreStore(db(), target(), {"3K", "5K"}, &error));
    EXPECT_TRUE(error.contains("boom")) << error.toStdString();
    EXPECT_EQ(storeDump(), before);
    EXPECT_FALSE(db().inTransaction());
}

TEST_F(MaintenanceTest, RestoreOfCardsKeepsLiveCustomColumnDefinitions) {
    QString error;
    ASSERT_TRUE(BackupStore(db(), target(), {"1K"}, &error));
    // A custom column added after the backup: the card table and its definition.
    ASSERT_TRUE(
        db().exec("ALTER TABLE tblCdDat ADD COLUMN fld9 TEXT;"
                  "INSERT INTO tblColDef (fldName, fldType, vwName, tblName) VALUES ('fld9',1,'爱好','tblCdDat');"
                  "DELETE FROM tblCdDat;"));
    // The card table's column definitions are taken before the restore, with fld9 among them.
    const QStringList fields = column("SELECT fldName FROM tblColDef WHERE tblName='tblCdDat' ORDER BY fldName");
    ASSERT_TRUE(RestoreStore(db(), target(), {"1K"}, &error)) << error.toStdString();
    // Restoring 1K keeps the live definitions, fld9 included, while cards and index rows come back
    // from the backup, two of each.
    EXPECT_EQ(column("SELECT fldName FROM tblColDef WHERE tblName='tblCdDat' ORDER BY fldName"), fields);
    EXPECT_EQ(count("tblCdDat"), 2);
    EXPECT_EQ(count("tblCMIdx"), 2);

    // The other way: a backup field the live card table lacks fails as a whole.
    ASSERT_TRUE(BackupStore(db(), target("wide.bak"), {"1K"}, &error));
    ASSERT_TRUE(db().exec("ALTER TABLE tblCdDat DROP COLUMN fld9; DELETE FROM tblColDef WHERE fldName='fld9'"));
    const QByteArray before = storeDump();
    // Now the backup has fld9 but the live card table does not, so the error must name the field.
    EXPECT_FALSE(RestoreStore(db(), target("wide.bak"), {"1K"}, &error));
    EXPECT_TRUE(error.contains("fld9")) << error.toStdString();
    EXPECT_EQ(storeDump(), before);
}

// Whenever the restore turns the loop, a save is refused: between chunks the store still
// answers reads (the restore's transaction holds it), during a long step it refuses them too.
TEST_F(MaintenanceTest, StoreRefusesSavesWhileARestoreRuns) {
    QString error;
    ASSERT_TRUE(BackupStore(db(), target(), {"3K"}, &error));
    const QString busy = QStringLiteral("数据库正在维护，请稍后再试");
    // A plan row that is added but not saved, used to try a save from inside the restore's yields.
    RecordsetPtr pending = ds->GetRs("TaskPlan");
    ASSERT_TRUE(pending);
    pending->addNew();
    pending->setValue(u"Content", QStringLiteral("x"));
    int betweenChunks = 0;
    RestoreOptions options;
    options.chunkRows = 1;
    options.yield = [&] {
        EXPECT_FALSE(ds->DatSave("TaskPlan", *pending));
        EXPECT_EQ(ds->lastError(), busy);
        const RecordsetPtr rs = ds->GetRs("TaskPlan");
        // While a long step holds the connection even reads are refused. Between chunks a read
        // still answers and sees the one seeded row.
        if (db().isLent()) {
            EXPECT_FALSE(rs);
            EXPECT_EQ(ds->lastError(), busy);
            return;
        }
        ++betweenChunks;
        ASSERT_TRUE(rs);
        EXPECT_EQ(rs->recordCount(), 1);
    };
    ASSERT_TRUE(RestoreStore(db(), target(), {"3K"}, &error, options)) << error.toStdString();
    EXPECT_EQ(betweenChunks, 3);  // one turn after each record copied
    // The refused save wrote nothing and kept its pending row, so saving it after the restore
    // succeeds.
    EXPECT_EQ(count("tblSendPlan"), 1);
    EXPECT_EQ(pending->pendingRows().size(), 1);
    ASSERT_TRUE(ds->DatSave("TaskPlan", *pending)) << ds->lastError().toStdString();
}

// Work is counted in file operations of the calling thread, not in time: 2000 of them (about
// 8 MB of pages) are far less than 100 ms. The store is large enough that emptying its send
// records alone takes more than that, so every long step has to run beside the hook.
TEST_F(MaintenanceTest, RestoreAndFileCheckTurnTheirHookWhileTheLongStepsRun) {
    constexpr qint64 kBudget = 2000;
    fillSends(60000);
    QString error;
    ASSERT_TRUE(BackupStore(db(), target(), {"3K"}, &error)) << error.toStdString();
    // The count, ID sum and largest content of the sends act as a signature, compared after the
    // restore.
    const QStringList sent = column("SELECT count(*) || ':' || sum(ID) || ':' || max(Content) FROM tblSendSM");

    // The counting VFS is set up before the second connection opens on the store file.
    CountingVfs counting;
    SqliteDb live;
    ASSERT_TRUE(live.open(path));
    {
        // Deleting every send inside a transaction takes more file operations than the budget, so
        // the restore can only stay within it by yielding during that step.
        SqliteTransaction tx(live);
        const qint64 from = CountingVfs::operationsHere();
        ASSERT_TRUE(live.exec("DELETE FROM tblSendSM"));
        ASSERT_GT(CountingVfs::operationsHere() - from, kBudget);
    }
    qint64 mark = 0, longest = 0;
    int turns = 0;
    // Records the most file operations seen between two yields and counts the yields.
    const auto hook = [&] {
        longest = qMax(longest, CountingVfs::operationsHere() - mark);
        mark = CountingVfs::operationsHere();
        ++turns;
    };
    RestoreOptions options;
    options.yield = hook;
    options.yieldEveryMs = 1;
    mark = CountingVfs::operationsHere();
    ASSERT_TRUE(RestoreStore(live, target(), {"3K"}, &error, options)) << error.toStdString();
    // One last call measures the stretch from the final yield to the end of the restore.
    hook();
    EXPECT_LE(longest, kBudget);
    EXPECT_GT(turns, 10);
    EXPECT_EQ(column("SELECT count(*) || ':' || sum(ID) || ':' || max(Content) FROM tblSendSM"), sent);

    QStringList offered;
    longest = 0;
    mark = CountingVfs::operationsHere();
    // The file check is given the same hook and a 1 ms interval, and must keep the same budget.
    ASSERT_EQ(CheckBackupFile(target(), path, &offered, &error, hook, 1), BackupFileCheck::Ok);
    hook();
    EXPECT_LE(longest, kBudget);
    EXPECT_EQ(offered, QStringList({"3K"}));
}

// While a long step has the store, whatever runs in the hook is refused and touches nothing;
// the restore goes on and commits.
TEST_F(MaintenanceTest, CallsOnTheStoreDuringALongStepAreRefused) {
    fillSends(30000);
    QString error;
    ASSERT_TRUE(BackupStore(db(), target(), {"3K"}, &error)) << error.toStdString();
    int refused = 0, answered = 0;
    RestoreOptions options;
    options.yieldEveryMs = 1;
    options.yield = [&] {
        // Only yields made while a long step holds the connection are checked here.
        if (!db().isLent()) return;
        const RecordsetPtr rs = ds->GetRs("TaskPlan");
        EXPECT_FALSE(rs);
        EXPECT_EQ(ds->lastError(), QStringLiteral("数据库正在维护，请稍后再试"));
        EXPECT_FALSE(db().exec("SELECT 1"));
        EXPECT_FALSE(db().scalar("SELECT 1").isValid());
        (rs ? answered : refused)++;
    };
    ASSERT_TRUE(RestoreStore(db(), target(), {"3K"}, &error, options)) << error.toStdString();
    EXPECT_GT(refused, 0);
    EXPECT_EQ(answered, 0);
    EXPECT_EQ(count("tblSendSM"), 30003);  // and the three of the fixture
    // Once the restore commits, the connection is back with the caller and no transaction is left
    // open.
    EXPECT_FALSE(db().isLent());
    EXPECT_FALSE(db().inTransaction());
}

// A pipe or a device picked as a backup is refused before anything opens it (a pipe would
// never answer).
TEST_F(MaintenanceTest, APipeOrDeviceIsNoBackup) {
    const QString pipe = target("x.bak");
    // A named pipe with owner-only mode, placed where a backup file would be.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    QString error;
    QStringList offered;
    for (const QString& file : {pipe, QStringLiteral("/dev/zero")}) {
        EXPECT_EQ(CheckBackupFile(file, path, &offered, &error), BackupFileCheck::BadFormat) << file.toStdString();
        EXPECT_FALSE(RestoreStore(db(), file, {"3K"}, &error));
        EXPECT_EQ(error, QStringLiteral("所选备份文件的文件格式不正确或文件已经损坏"));
        // CheckStoreFile gives Unreadable for both the pipe and the device.
        EXPECT_EQ(CheckStoreFile(file, &error), StoreCheck::Unreadable);
    }
}

TEST_F(MaintenanceTest, RestoreRefusesValuesOfTheWrongTypeAndChangesNothing) {
    struct Case {
        const char* key;
        const char* change;  // run on the backup file
        bool taken;
    };
    // Refused values are text, real or blob in State, dates that are not YYYY-MM-DD HH:MM:SS or
    // are out of range, and text in numeric fields. An integer in the text field Name, and NULL
    // dates and counts, are taken.
    const Case cases[] = {
        {"3K", "UPDATE tblSendSM SET State='sent' WHERE ID=7", false},
        {"3K", "UPDATE tblSendSM SET State=1.5 WHERE ID=7", false},
        {"3K", "UPDATE tblSendSM SET State=x'01' WHERE ID=7", false},
        {"3K", "UPDATE tblSendSM SET SendDate='yesterday' WHERE ID=7", false},
        {"3K", "UPDATE tblSendSM SET SendDate='2024-13-40 08:00:00' WHERE ID=7", false},
        {"3K", "UPDATE tblSendSM SET SendDate=20240301 WHERE ID=7", false},
        {"3K", "UPDATE tblSendSM SET Num='many' WHERE ID=12", false},
        {"1K", "UPDATE tblCdDat SET State='x'", false},
        {"1K", "UPDATE tblCdDat SET Birthday='someday'", false},
        {"1K", "UPDATE tblCMIdx SET GID='root'", false},
        {"1K", "UPDATE tblColDef SET isHide='yes' WHERE tblName='tblCdDat'", false},
        {"5K", "UPDATE tblSendPlan SET PlanDate='soon'", false},
        // What the program itself writes is taken.
        {"3K", "UPDATE tblSendSM SET SendDate='2024-03-01 08:00:00', Num=3 WHERE ID=7", true},
        {"3K", "UPDATE tblSendSM SET SendDate=NULL, Num=NULL WHERE ID=7", true},
        {"1K", "UPDATE tblCdDat SET Birthday='1990-05-06 00:00:00', Name=12345", true},
    };
    QString error;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        // Each case starts from a fresh backup of all three keys.
        ASSERT_TRUE(BackupStore(db(), target(), {"1K", "3K", "5K"}, &error)) << error.toStdString();
        {
            SqliteDb bak;
            ASSERT_TRUE(bak.open(target()));
            // The change is made on the backup file through its own connection, which the block
            // closes.
            ASSERT_TRUE(bak.exec(c.change)) << bak.lastError().toStdString();
        }
        QStringList offered;
        // The edited file still passes the file check, so a refusal below comes from the restore
        // itself.
        ASSERT_EQ(CheckBackupFile(target(), path, &offered, &error), BackupFileCheck::Ok);
        const QByteArray before = storeDump();
        error.clear();
        EXPECT_EQ(RestoreStore(db(), target(), {c.key}, &error), c.taken) << error.toStdString();
        if (!c.taken) {
            EXPECT_EQ(error, QStringLiteral("所选备份文件的文件格式不正确或文件已经损坏"));
            EXPECT_EQ(storeDump(), before);
        }
        EXPECT_FALSE(db().inTransaction());
    }
}

TEST_F(MaintenanceTest, BackupKeepsTheStoreLayoutIndexesTriggersAndCounters) {
    // Counters above the highest ID (rows deleted), and the header fields of our store.
    ASSERT_TRUE(
        db().exec("INSERT INTO tblSendSM (ID, Content, State) VALUES (90,'gone',1); "
                  "DELETE FROM tblSendSM WHERE ID=90;"));
    QString error;
    ASSERT_TRUE(BackupStore(db(), target(), {"1K", "3K"}, &error)) << error.toStdString();
    SqliteDb bak;
    ASSERT_TRUE(bak.open(target(), SqliteDb::Mode::ReadOnly));
    // The application ID, user version and page size in the backup's header must match the live
    // store.
    EXPECT_EQ(bak.scalar("PRAGMA application_id").toLongLong(), scalar("PRAGMA application_id").toLongLong());
    EXPECT_EQ(bak.scalar("PRAGMA user_version").toLongLong(), scalar("PRAGMA user_version").toLongLong());
    EXPECT_EQ(bak.scalar("PRAGMA page_size").toLongLong(), scalar("PRAGMA page_size").toLongLong());
    EXPECT_EQ(bak.scalar("PRAGMA integrity_check").toString(), QStringLiteral("ok"));
    // A counter of 90 can only come from the copied sqlite_sequence, because the row with ID 90
    // was deleted above.
    EXPECT_EQ(bak.scalar("SELECT seq FROM sqlite_sequence WHERE name='tblSendSM'").toLongLong(), 90);
    // Tables left out of the backup must leave no counters in it.
    EXPECT_EQ(bak.scalar("SELECT count(*) FROM sqlite_sequence WHERE name NOT IN "
                         "('tblCdDat','tblCdGroup','tblCMIdx','tblColDef','tblSendSM','tblVote')")
                  .toInt(),
              0);
    // Every index and trigger of a kept table, as the store defines it.
    const QString objects = QStringLiteral(
        "SELECT type || ' ' || name || ' ' || sql FROM sqlite_schema WHERE type IN ('index','trigger') AND sql "
        "IS NOT NULL AND tbl_name IN ('tblCdDat','tblCdGroup','tblCMIdx','tblColDef','tblSendSM','tblVote') "
        "ORDER BY name");
    QStringList inBackup;
    SqliteStatement st(bak, objects);
    while (st.step()) inBackup.append(st.text(0));
    // The index and trigger definitions of the kept tables must match the live schema's SQL text
    // exactly.
    EXPECT_EQ(inBackup, column(objects));
    EXPECT_TRUE(inBackup.join(' ').contains("ixSendSMSendDate"));
    EXPECT_TRUE(inBackup.join(' ').contains("trCdDatDelete"));
    // The rows, as the store holds them.
    for (const char* t : {"tblCdDat", "tblCdGroup", "tblCMIdx", "tblColDef", "tblSendSM"}) {
        // Rows are compared in rowid order, as JSON arrays of all their columns.
        const QString rows = QStringLiteral("SELECT json_array(t.*) FROM %1 t ORDER BY rowid").arg(t);
        QStringList copied;
        SqliteStatement r(bak, rows);
        while (r.step()) copied.append(r.text(0));
        EXPECT_EQ(copied, column(rows)) << t;
    }
}

}  // namespace
