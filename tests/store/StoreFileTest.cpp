/*
 * Tests for making and checking the store file. CreateStore must make a new file with mode 0600
 * that passes SQLite's integrity check and CheckStoreFile, must refuse a path that is already
 * taken, and must write the Server option from the web host setting in force when it runs.
 * CheckStoreFile and DataSets::DatQefInit must turn away files that are not a store, naming the
 * file and leaving its bytes and modification time as they were. DatQefInit must also find the
 * file in each form of connection text it accepts.
 */
#include "platform/store/DataSets.h"
#include "platform/store/Sqlite.h"
#include "platform/store/Store.h"
#include "platform/store/WebHost.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace tavo;

namespace {

// Returns only the permission bits: a regular file with st_mode 0100600 gives 0600. It returns -1
// when stat fails, which never equals 0600, so a missing file fails the mode checks.
int modeOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return -1;
    return int(st.st_mode & 0777);
}

// Opens read-only so the check cannot write the file. A failed open returns the driver's error
// text, so the EXPECT shows why it failed; otherwise it returns the first row of integrity_check,
// which is "ok" for a sound file.
QString integrity(const QString& path) {
    SqliteDb db;
    if (!db.open(path, SqliteDb::Mode::ReadOnly)) return db.lastError();
    return db.scalar("PRAGMA integrity_check").toString();
}

// Returns an empty array when the file cannot be opened, so for a file that never exists the
// before and after digests are both empty and compare equal.
QByteArray digest(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// On failure, ASSERT_TRUE inside a void helper returns only from this helper, not from the calling
// test.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

}  // namespace

TEST(StoreFile, AFreshStoreIsSoundPrivateAndOurs) {
    QTemporaryDir dir;
    const QString path = dir.filePath("StanDard.mdb");
    QString error;
    ASSERT_TRUE(CreateStore(path, &error)) << error.toStdString();
    EXPECT_EQ(modeOf(path), 0600);
    EXPECT_EQ(integrity(path), QStringLiteral("ok"));
    EXPECT_EQ(CheckStoreFile(path), StoreCheck::Ok);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"StanDard.mdb"});  // no leftovers

    // Something already at the path is refused and kept.
    const QByteArray before = digest(path);
    EXPECT_FALSE(CreateStore(path, &error));
    EXPECT_TRUE(error.contains("StanDard.mdb"));
    EXPECT_EQ(digest(path), before);
}

// Relies on the build having laid out a store beside the program; it must pass the same checks as
// one made by CreateStore.
TEST(StoreFile, TheBuildMadeAFreshStoreInTheProgramFolder) {
    const QString path = QDir(test::programDir()).filePath("StanDard.mdb");
    ASSERT_TRUE(QFileInfo::exists(path)) << path.toStdString();
    EXPECT_EQ(modeOf(path), 0600);
    EXPECT_EQ(integrity(path), QStringLiteral("ok"));
    EXPECT_EQ(CheckStoreFile(path), StoreCheck::Ok);
}

TEST(StoreFile, TheServerRowFollowsTheWebHostSetting) {
    EXPECT_EQ(QString::fromLatin1(kDefaultWebHost), QStringLiteral("sms.example.net"));
    // Keeps the caller's value so the override lasts only while the store is made.
    const QByteArray old = qgetenv("TAVOSMS_WEBHOST");
    qputenv("TAVOSMS_WEBHOST", "127.0.0.1:8443");
    EXPECT_EQ(secureServiceBase(), QStringLiteral("https://127.0.0.1:8443/SMSService"));
    EXPECT_EQ(plainServiceBase(), QStringLiteral("http://127.0.0.1:8443/UnSecService"));
    QTemporaryDir dir;
    const QString path = dir.filePath("StanDard.mdb");
    ASSERT_TRUE(CreateStore(path));
    // Restored before the row is read, so the https address found there must have been written
    // when the store was created, not looked up while reading.
    if (old.isEmpty())
        qunsetenv("TAVOSMS_WEBHOST");
    else
        qputenv("TAVOSMS_WEBHOST", old);
    SqliteDb db;
    ASSERT_TRUE(db.open(path, SqliteDb::Mode::ReadOnly));
    EXPECT_EQ(db.scalar("SELECT Content FROM tblOpt WHERE Title='Server'").toString(),
              QStringLiteral("https://127.0.0.1:8443/SMSService"));
}

TEST(StoreFile, FilesThatAreNotOurStoreAreRefusedAndLeftUntouched) {
    QTemporaryDir dir;
    struct Case {
        const char* name;
        StoreCheck expected;
    };
    // An old Windows database, an empty file, a short file, and SQLite files of other programs.
    QByteArray jet(4096, '\0');
    // 4096 zero bytes with the marker text at offsets 4 to 18.
    jet.replace(4, 15, "Standard Jet DB");
    writeFile(dir.filePath("jet.mdb"), jet);
    writeFile(dir.filePath("empty.mdb"), QByteArray());
    // The SQLite header text without its closing NUL and nothing after it: too short to be a
    // database.
    writeFile(dir.filePath("short.mdb"), QByteArray("SQLite format 3"));
    {
        SqliteDb other;
        ASSERT_TRUE(other.open(dir.filePath("plain.mdb"), SqliteDb::Mode::Create));
        // A table named like the store's options table is not enough, and nor is some other
        // application_id: both files must come out Foreign.
        ASSERT_TRUE(other.exec("CREATE TABLE tblOpt (Title TEXT, Content TEXT)"));
        SqliteDb tagged;
        ASSERT_TRUE(tagged.open(dir.filePath("tagged.mdb"), SqliteDb::Mode::Create));
        ASSERT_TRUE(tagged.exec("PRAGMA application_id=1234; CREATE TABLE t (a)"));
    }
    const QList<Case> cases = {
        {"jet.mdb", StoreCheck::NotSqlite}, {"empty.mdb", StoreCheck::NotSqlite}, {"short.mdb", StoreCheck::NotSqlite},
        {"plain.mdb", StoreCheck::Foreign}, {"tagged.mdb", StoreCheck::Foreign},  {"missing.mdb", StoreCheck::Missing},
    };
    for (const Case& c : cases) {
        const QString path = dir.filePath(c.name);
        const QByteArray before = digest(path);
        // The modification time is kept as well as the digest, so a write of the same bytes would
        // still be caught.
        const QDateTime modified = QFileInfo(path).lastModified();
        QString error;
        EXPECT_EQ(CheckStoreFile(path, &error), c.expected) << c.name;
        EXPECT_TRUE(error.contains(c.name)) << c.name << ": " << error.toStdString();
        DataSets ds;
        // DatInit accepts any path; the refusal is expected only at DatQefInit.
        EXPECT_TRUE(ds.DatInit(DataSets::ConnectionString(path)));
        EXPECT_FALSE(ds.DatQefInit(DataSets::ConnectionString(path))) << c.name;
        EXPECT_TRUE(ds.lastError().contains(c.name)) << c.name;
        EXPECT_FALSE(ds.isOpen());
        EXPECT_EQ(digest(path), before) << c.name;
        EXPECT_EQ(QFileInfo(path).lastModified(), modified) << c.name;
        // SQLite makes a rollback journal when it writes, so none may appear here.
        EXPECT_FALSE(QFileInfo::exists(path + "-journal")) << c.name;
    }
    // Checking and opening must not create a file that was missing.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("missing.mdb")));
}

TEST(StoreFile, ConnectionTextsNameTheFile) {
    QTemporaryDir dir;
    // The folder name holds ';', the field separator of connection texts, so the path must be
    // taken whole and not split there.
    const QString path = dir.filePath("a;b") + "/StanDard.mdb";
    ASSERT_TRUE(QDir().mkpath(dir.filePath("a;b")));
    ASSERT_TRUE(CreateStore(path));
    for (const QString& conn :
         {DataSets::ConnectionString(path), path, "Provider=x;Data Source=" + path + ";Persist Security Info=False"}) {
        DataSets ds;
        ASSERT_TRUE(ds.DatInit(conn)) << conn.toStdString();
        EXPECT_TRUE(ds.DatQefInit(conn)) << conn.toStdString() << ds.lastError().toStdString();
        EXPECT_EQ(DataSets::processStorePath(), QFileInfo(path).absoluteFilePath());
        // The process store is shared by the whole process, so it is closed before the next form
        // is opened.
        DataSets::closeProcessStore();
    }
}
