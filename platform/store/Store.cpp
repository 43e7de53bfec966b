/*
 * Creates, checks and upgrades the program's SQLite store file. CreateStore builds a complete
 * store under a temporary name beside the target and only then links it into place. CheckStoreFile
 * and StoreNeedsUpgrade read nothing but the 100-byte SQLite header: the application_id at offset
 * 68 marks the file as ours, and the user_version at offset 60 gives its layout.
 * UpgradeStoreLayout runs the index builds inside one transaction. It does so on the lent
 * connection while a Pacer turns the caller's event loop and reports progress.
 */
#include "platform/store/Store.h"

#include "StoreSql.h"
#include "platform/store/Sqlite.h"
#include "platform/store/WebHost.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <atomic>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace tavo {

QString StoreSchemaSql() {
    return QString::fromUtf8(generated::kSchemaSql);
}
QString StoreSeedSql() {
    return QString::fromUtf8(generated::kSeedSql);
}

namespace {
void setError(QString* error, const QString& text) {
    if (error) *error = text;
}
}  // namespace

// QFileInfo::exists follows links, so a dangling symlink reads as missing; isSymLink catches that
// case too, and nothing at path is ever touched.
bool CreateStore(const QString& path, QString* error) {
    const QFileInfo target(path);
    if (target.exists() || target.isSymLink()) {
        setError(error, QStringLiteral("数据库文件已存在，未作改动：") + QDir::toNativeSeparators(path));
        return false;
    }
    if (!target.absoluteDir().exists()) {
        setError(error, QStringLiteral("数据库文件夹不存在：") + QDir::toNativeSeparators(target.absolutePath()));
        return false;
    }
    // Built beside the target under a temporary name, created 0600 from the start, and
    // moved into place only when complete.
    QByteArray tmpl = QFile::encodeName(target.absoluteFilePath() + QStringLiteral(".new-XXXXXX"));
    // mkstemp rewrites the XXXXXX in tmpl in place, so from here tmpl holds the real temporary
    // name used for the open, the link and every removal.
    const int fd = ::mkstemp(tmpl.data());
    if (fd < 0) {
        setError(error, QStringLiteral("无法创建数据库文件：") + QDir::toNativeSeparators(path) + QStringLiteral("：") +
                            QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    ::fchmod(fd, S_IRUSR | S_IWUSR);
    ::close(fd);
    const QString tmp = QFile::decodeName(tmpl);
    // Removes the temporary file and its rollback journal, so a failed creation leaves nothing
    // beside the target.
    auto fail = [&](const QString& why) {
        QFile::remove(tmp);
        QFile::remove(tmp + QStringLiteral("-journal"));
        setError(error,
                 QStringLiteral("无法创建数据库文件：") + QDir::toNativeSeparators(path) + QStringLiteral("：") + why);
        return false;
    };
    {
        SqliteDb db;
        if (!db.open(tmp, SqliteDb::Mode::ReadWrite)) return fail(db.lastError());
        // These are the header fields that CheckStoreFile and StoreNeedsUpgrade later read back.
        const QString pragmas = QStringLiteral("PRAGMA application_id=%1; PRAGMA user_version=%2;")
                                    .arg(kStoreApplicationId)
                                    .arg(kStoreSchemaVersion);
        if (!db.exec(pragmas)) return fail(db.lastError());
        // Schema, seed rows and the Server row go in one transaction; on any early return, tx's
        // destructor rolls back before fail removes the file.
        SqliteTransaction tx(db);
        if (!tx.isActive() || !db.exec(generated::kSchemaSql) || !db.exec(generated::kSeedSql))
            return fail(db.lastError());
        // The Server row is written at run time from secureServiceBase(), so a TAVOSMS_WEBHOST
        // setting reaches new stores.
        if (!db.exec(QStringLiteral("UPDATE tblOpt SET Content=?1 WHERE Title='Server'"), {secureServiceBase()}))
            return fail(db.lastError());
        if (!tx.commit()) return fail(db.lastError());
        db.close();
    }
    // link() refuses an existing name, so a file that appeared meanwhile is never replaced.
    if (::link(tmpl.constData(), QFile::encodeName(target.absoluteFilePath()).constData()) != 0) {
        // link can fail for reasons other than an existing name. In that case rename is tried, but
        // only while path is still free, and the message uses link's errno.
        const int err = errno;
        if (err == EEXIST) return fail(QStringLiteral("文件已存在"));
        if (QFileInfo::exists(path) || !QFile::rename(tmp, path))
            return fail(QString::fromLocal8Bit(std::strerror(err)));
        return true;
    }
    // After the link the store has two names; dropping the temporary one leaves only the target.
    QFile::remove(tmp);
    return true;
}

bool IsRegularFile(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

StoreCheck CheckStoreFile(const QString& path, QString* error) {
    const QString shown = QDir::toNativeSeparators(path);
    const QFileInfo info(path);
    if (!info.exists()) {
        setError(error, QStringLiteral("数据库文件不存在：") + shown);
        return StoreCheck::Missing;
    }
    QFile f(path);
    if (!IsRegularFile(path) || !f.open(QIODevice::ReadOnly)) {
        setError(error, QStringLiteral("无法读取数据库文件：") + shown);
        return StoreCheck::Unreadable;
    }
    const QByteArray head = f.read(100);
    // sizeof kMagic counts the terminating zero, so all 16 bytes of the header's signature are
    // compared.
    static const char kMagic[] = "SQLite format 3";  // 16 bytes with its terminating zero
    if (head.size() < 100 || std::memcmp(head.constData(), kMagic, sizeof kMagic) != 0) {
        setError(error, QStringLiteral("不是本程序的数据库文件（不是SQLite数据库），文件未作改动：") + shown);
        return StoreCheck::NotSqlite;
    }
    // Decodes a 4-byte big-endian integer from the header; offset 68 holds the application_id.
    auto be32 = [&](int at) {
        const auto* p = reinterpret_cast<const unsigned char*>(head.constData() + at);
        return int((quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]));
    };
    if (be32(68) != kStoreApplicationId) {
        setError(error, QStringLiteral("不是本程序的数据库文件（属于其他程序），文件未作改动：") + shown);
        return StoreCheck::Foreign;
    }
    return StoreCheck::Ok;
}

bool StoreNeedsUpgrade(const QString& path) {
    // Example: bytes 00 00 00 01 at offset 60 give version 1, and 1 < 2 means true; a store made
    // by CreateStore holds 2 and gives false.
    if (CheckStoreFile(path) != StoreCheck::Ok) return false;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QByteArray head = f.read(100);
    if (head.size() < 100) return false;
    // The user version is the 4-byte big-endian field at offset 60 of the header.
    const auto* p = reinterpret_cast<const unsigned char*>(head.constData() + 60);
    const qint32 version = qint32((quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]));
    return version < kStoreSchemaVersion;
}

bool UpgradeStoreLayout(SqliteDb& db, QString* error, const StoreUpgradeOptions& options) {
    // Inside a caller's transaction this only counts a level, and the commits below do not end it.
    SqliteTransaction tx(db);
    if (!tx.isActive()) {
        setError(error, db.lastError());
        return false;
    }
    // Already current: the commit below only closes this level, or the real transaction when this
    // one is outermost.
    const qint64 version = db.scalar(QStringLiteral("PRAGMA user_version")).toLongLong();
    if (version >= kStoreSchemaVersion) {
        if (tx.commit()) return true;
        setError(error, db.lastError());
        return false;
    }
    // The bar follows the index builds by the statements' steps: reading, sorting and writing
    // the entries take about a dozen a record for each index.
    const qint64 records = db.scalar(QStringLiteral("SELECT count(*) FROM tblSendSM")).toLongLong();
    // Example: 5000 records give 120000 expected steps, and 60000 counted steps show 50%. qMax
    // avoids a division by zero on an empty table.
    const qint64 expected = qMax<qint64>(1, records * 24);
    std::atomic<qint64> steps{0};
    static constexpr int kStepsPerCall = 1000;
    int shown = 0;
    // Passes on only rising values; the yield path caps them at 99, so 100 is shown only after the
    // commit succeeds.
    const auto show = [&](int percent) {
        if (percent <= shown) return;
        shown = percent;
        if (options.progress) options.progress(percent);
    };
    // Without options.yield the Pacer stays inactive, and RunLent runs the builds on this thread.
    std::function<void()> yield;
    if (options.yield)
        yield = [&] {
            show(int(qMin<qint64>(99, steps.load(std::memory_order_relaxed) * 100 / expected)));
            options.yield();
        };
    Pacer pacer(yield, options.yieldEveryMs);
    QString why;
    // The user_version bump runs in the same script as the builds, so it commits or rolls back
    // together with them.
    const QByteArray build = QStringLiteral(
                                 "CREATE INDEX IF NOT EXISTS ixSendSMSmID ON tblSendSM (SmID);"
                                 "CREATE INDEX IF NOT EXISTS ixSendSMSendDate ON tblSendSM (SendDate, SmID, State);"
                                 "PRAGMA user_version = %1;")
                                 .arg(kStoreSchemaVersion)
                                 .toUtf8();
    const bool built = RunLent(
        db, pacer,
        [&](sqlite3* connection, QString* failure) {
            // The handler counts the builds' steps for the bar, on the worker's side only.
            sqlite3_progress_handler(
                connection, kStepsPerCall,
                [](void* counter) {
                    // The counter is atomic because the worker's handler adds to it while the
                    // yield on this thread reads it; returning 0 lets the statement go on.
                    static_cast<std::atomic<qint64>*>(counter)->fetch_add(kStepsPerCall, std::memory_order_relaxed);
                    return 0;
                },
                &steps);
            char* err = nullptr;
            const int rc = sqlite3_exec(connection, build.constData(), nullptr, nullptr, &err);
            // Removed before returning, so the handler never keeps a pointer to the local steps
            // counter.
            sqlite3_progress_handler(connection, 0, nullptr, nullptr);
            if (rc != SQLITE_OK) *failure = err ? QString::fromUtf8(err) : QString::fromUtf8(sqlite3_errstr(rc));
            sqlite3_free(err);
            return rc == SQLITE_OK;
        },
        &why);
    if (!built) {
        setError(error, why);
        return false;
    }
    // When this transaction is outermost, the real COMMIT also runs on the lent connection while
    // the pacer keeps turning the loop.
    const bool committed = tx.commit(
        [&](const char* sql, QString* failure) { return ExecBeside(db, QString::fromLatin1(sql), pacer, failure); });
    if (!committed) {
        setError(error, db.lastError());
        return false;
    }
    show(100);
    return true;
}

}  // namespace tavo
