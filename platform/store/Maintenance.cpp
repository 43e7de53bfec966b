#include "platform/store/Maintenance.h"

#include "platform/store/MaintenancePages.h"
#include "platform/store/RowStore.h"
#include "platform/store/Sqlite.h"
#include "platform/store/Store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QUrl>

#include <atomic>
#include <cmath>
#include <cstdio>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tavo {

namespace {

const QString kCards = QStringLiteral("tblCdDat");
const QString kColDef = QStringLiteral("tblColDef");

QString quoted(QString name) {
    return QLatin1Char('"') + name.replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
}

void fail(QString* error, const QString& text) {
    if (error) *error = text;
}

// Where a path ends up once links are followed; for a name that does not exist yet, its
// folder's real path and the name (a dangling link: the path it points to).
QString resolved(const QString& path) {
    QFileInfo fi(path);
    if (fi.exists()) return fi.canonicalFilePath();
    if (fi.isSymLink()) return QFileInfo(fi.symLinkTarget()).absoluteFilePath();
    const QString dir = QFileInfo(fi.absolutePath()).canonicalFilePath();
    return dir.isEmpty() ? fi.absoluteFilePath() : QDir(dir).filePath(fi.fileName());
}

// Whether two paths name one file: the same device and inode, whatever the names (a hard link
// is the file itself under another name).
bool sameFile(const QString& a, const QString& b) {
    struct stat sa {};
    struct stat sb {};
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0 && ::stat(QFile::encodeName(b).constData(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool isLiveOrSideFile(const QString& target, const QString& livePath) {
    const QString live = resolved(livePath);
    const QString t = resolved(target);
    for (const char* side : {"", "-journal", "-wal", "-shm"})
        if (t == live + QLatin1String(side)) return true;
    return false;
}

QStringList columnsOf(SqliteDb& db, const QString& schema, const QString& table) {
    QStringList out;
    SqliteStatement st(db, QStringLiteral("SELECT name FROM pragma_table_info(?1, ?2)"));
    st.bind(1, table);
    st.bind(2, schema);
    while (st.step()) out.append(st.text(0));
    return out;
}

using WriteAt = std::function<qint64(int fd, const void* data, size_t size, qint64 at)>;

qint64 writeOnce(const WriteAt& writeAt, int fd, const void* data, size_t size, qint64 at) {
    return writeAt ? writeAt(fd, data, size, at) : ::pwrite(fd, data, size, off_t(at));
}

// Writes all size bytes at offset at: 0, or the error number. A write that takes only part of
// what it is given is no failure (a disk filling up, a signal): the rest is written on, and a
// write that then takes nothing means the disk is full. errno is read only right after a write
// said it failed.
int writeAll(const WriteAt& writeAt, int fd, const void* data, size_t size, qint64 at) {
    const char* from = static_cast<const char*>(data);
    while (size > 0) {
        const qint64 n = writeOnce(writeAt, fd, from, size, at);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno != 0 ? errno : EIO;
        }
        if (n == 0) return ENOSPC;
        from += n;
        size -= size_t(n);
        at += n;
    }
    return 0;
}

QString systemText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

double evenRound(double v) {
    return std::nearbyint(v);  // the default rounding mode takes halves to the even number
}

}  // namespace

const QVector<DataCategory>& DataCategories() {
    static const QVector<DataCategory> categories{
        {QStringLiteral("1K"),
         QStringLiteral("名片资料"),
         {QStringLiteral("tblCdDat"), QStringLiteral("tblCdGroup"), QStringLiteral("tblCMIdx")}},
        {QStringLiteral("2K"), QStringLiteral("日常用语"), {QStringLiteral("tblDctLB"), QStringLiteral("tblDiction")}},
        {QStringLiteral("3K"), QStringLiteral("发送记录"), {QStringLiteral("tblSendSM")}},
        {QStringLiteral("4K"), QStringLiteral("接收记录"), {QStringLiteral("tblRevSM")}},
        {QStringLiteral("5K"), QStringLiteral("任务提醒"), {QStringLiteral("tblSendPlan")}},
    };
    return categories;
}

const DataCategory* FindCategory(const QString& key) {
    for (const auto& c : DataCategories())
        if (c.key == key) return &c;
    return nullptr;
}

QStringList BackupAlwaysDropped() {
    return {QStringLiteral("tblOpt"), QStringLiteral("tblUser"), QStringLiteral("tblIndex"),
            QStringLiteral("tblRevSM")};
}

// ---- Backup ----------------------------------------------------------------------------------

namespace {

struct SchemaEntry {
    QString type;
    QString name;
    QString table;
    QString sql;
};

// Pages the backup's connection has read from disk so far: each page of a copied table or
// index is read once, so against the pages the copy will read this is how far it got. Noted
// by the connection's progress handler on whichever thread runs the copy, read by the turns.
struct PageMeter {
    std::atomic<qint64> read{0};
    static int note(sqlite3* db, void* self) {
        auto* meter = static_cast<PageMeter*>(self);
        int current = 0, highest = 0;
        if (sqlite3_db_status(db, SQLITE_DBSTATUS_CACHE_MISS, &current, &highest, 0) == SQLITE_OK)
            meter->read.store(current, std::memory_order_relaxed);
        return 0;
    }
};

// Writes the kept tables of the store attached as "src" into the empty file open as main, in
// one pass: every kept table and its indexes made as the store has them, in the store's
// order, then each table's rows copied whole (SQLite copies the records and index entries as
// they are, without sorting again), then its triggers and the tables' ID counters. Nothing of
// a table left out is ever written, so no page of it can be found in the file. The copy and
// the commit run beside the event loop (pacer); meter and expected pages move the bar.
class BackupWriter {
public:
    BackupWriter(SqliteDb& out, Pacer& pacer, std::function<bool(const char*)> step, QString* error)
        : m_out(out), m_pacer(pacer), m_step(std::move(step)), m_error(error) {}

    bool write(const QStringList& dropped, const std::function<void()>& started) {
        std::vector<SchemaEntry> entries;
        {
            SqliteStatement st(m_out,
                               QStringLiteral("SELECT type, name, tbl_name, sql FROM src.sqlite_schema WHERE sql IS "
                                              "NOT NULL AND name NOT LIKE 'sqlite!_%' ESCAPE '!' ORDER BY rowid"));
            while (st.step()) entries.push_back({st.text(0), st.text(1), st.text(2), st.text(3)});
            if (!st.ok()) {
                fail(m_error, st.error());
                return false;
            }
        }
        QStringList kept;
        for (const SchemaEntry& e : entries)
            if (e.type == QLatin1String("table") && !dropped.contains(e.name, Qt::CaseInsensitive)) kept.append(e.name);
        const auto keeps = [&](const SchemaEntry& e) { return kept.contains(e.table, Qt::CaseInsensitive); };

        // The header fields that mark the file as our store, and the store's page layout.
        const QVariant pageSize = m_out.scalar(QStringLiteral("PRAGMA src.page_size"));
        const QVariant autoVacuum = m_out.scalar(QStringLiteral("PRAGMA src.auto_vacuum"));
        const QVariant appId = m_out.scalar(QStringLiteral("PRAGMA src.application_id"));
        const QVariant version = m_out.scalar(QStringLiteral("PRAGMA src.user_version"));
        if (!m_out.exec(QStringLiteral("PRAGMA main.page_size = %1; PRAGMA main.auto_vacuum = %2; "
                                       "PRAGMA main.application_id = %3; PRAGMA main.user_version = %4;")
                            .arg(pageSize.toLongLong())
                            .arg(autoVacuum.toLongLong())
                            .arg(appId.toLongLong())
                            .arg(version.toLongLong())))
            return failed();

        SqliteTransaction tx(m_out);
        if (!tx.isActive()) return failed();
        for (const char* type : {"table", "index"}) {
            for (const SchemaEntry& e : entries)
                if (e.type == QLatin1String(type) && keeps(e) && !m_out.exec(e.sql)) return failed();
        }
        started();
        for (const QString& t : kept)
            if (!ExecBeside(m_out, QStringLiteral("INSERT INTO main.%1 SELECT * FROM src.%1").arg(quoted(t)), m_pacer,
                            m_error))
                return false;
        if (!m_step("copy") || !m_step("drop")) return false;
        for (const SchemaEntry& e : entries)
            if ((e.type == QLatin1String("trigger") || e.type == QLatin1String("view")) && keeps(e) &&
                !m_out.exec(e.sql))
                return failed();
        // The ID counters as the store has them (above the highest ID when rows were deleted).
        if (m_out.scalar(QStringLiteral("SELECT count(*) FROM main.sqlite_schema WHERE name = 'sqlite_sequence'"))
                    .toInt() > 0 &&
            m_out.scalar(QStringLiteral("SELECT count(*) FROM src.sqlite_schema WHERE name = 'sqlite_sequence'"))
                    .toInt() > 0) {
            QStringList names;
            for (const QString& t : kept) names.append(QLatin1Char('"') + t + QLatin1Char('"'));
            if (!m_out.exec(QStringLiteral("DELETE FROM main.sqlite_sequence")) ||
                !m_out.exec(QStringLiteral("INSERT INTO main.sqlite_sequence (name, seq) SELECT name, seq FROM "
                                           "src.sqlite_sequence WHERE name IN (SELECT value FROM json_each(?1))"),
                            {QStringLiteral("[") + names.join(QLatin1Char(',')) + QStringLiteral("]")}))
                return failed();
        }
        // What the cache still holds goes to the file with the commit: beside as well.
        if (!tx.commit([&](const char* sql, QString* why) {
                return ExecBeside(m_out, QString::fromLatin1(sql), m_pacer, why);
            })) {
            if (m_error && m_error->isEmpty()) fail(m_error, m_out.lastError());
            return false;
        }
        return true;
    }

private:
    bool failed() {
        fail(m_error, m_out.lastError());
        return false;
    }

    SqliteDb& m_out;
    Pacer& m_pacer;
    std::function<bool(const char*)> m_step;
    QString* m_error;
};

// The store's size as the choice of how to copy it needs it, in pages.
struct StoreSize {
    qint64 pageSize = 0;
    qint64 pages = 0;
    qint64 free = 0;
    qint64 kept = 0;     // of the tables (and their indexes) the backup carries
    qint64 dropped = 0;  // of those it leaves out
    bool autoVacuum = false;
    bool known = false;
};

bool rawExec(sqlite3* db, const char* sql, QString* why) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
    *why = QString::fromUtf8(message ? message : sqlite3_errmsg(db));
    sqlite3_free(message);
    return false;
}

// The pages of a store read through SQLite's own handle of its file (a descriptor of ours
// closed on the file would let go of the locks every connection of the process holds on it).
class VfsPages : public PageFile {
public:
    VfsPages(sqlite3_file* file, quint32 pageSize) : m_file(file), m_size(pageSize) {}
    bool read(quint32 page, unsigned char* into) override {
        return m_file->pMethods->xRead(m_file, into, int(m_size), sqlite3_int64(page - 1) * m_size) == SQLITE_OK;
    }
    bool write(quint32, const unsigned char*) override { return false; }

private:
    sqlite3_file* m_file;
    quint32 m_size;
};

// The file of the store open on connection, or null.
sqlite3_file* storeFile(sqlite3* connection) {
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(connection, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file ||
        !file->pMethods)
        return nullptr;
    return file;
}

// Counts the pages of the kept tables and indexes of the store open on source from their inner
// pages (CountTreePages), in one read transaction; the rest of the pages in use are the dropped
// ones (so a large table left out costs nothing here). Beside the event loop, source lent
// meanwhile. size->known stays false when the store cannot be walked so.
bool measureStore(SqliteDb& source, const QStringList& dropped, Pacer& pacer, StoreSize* size, QString* error) {
    size->pageSize = source.scalar(QStringLiteral("PRAGMA page_size")).toLongLong();
    size->pages = source.scalar(QStringLiteral("PRAGMA page_count")).toLongLong();
    size->free = source.scalar(QStringLiteral("PRAGMA freelist_count")).toLongLong();
    size->autoVacuum = source.scalar(QStringLiteral("PRAGMA auto_vacuum")).toLongLong() != 0;
    if (size->pageSize <= 0 || size->pages <= 0 || size->pages > std::numeric_limits<quint32>::max()) return false;
    std::vector<std::pair<quint32, bool>> roots;  // first page, dropped
    {
        SqliteStatement st(source, "SELECT rootpage, tbl_name FROM sqlite_schema WHERE rootpage > 0");
        while (st.step()) roots.push_back({quint32(st.int64(0)), dropped.contains(st.text(1), Qt::CaseInsensitive)});
        if (!st.ok()) {
            fail(error, st.error());
            return false;
        }
    }
    bool walked = true;
    const bool ok = RunLent(
        source, pacer,
        [&](sqlite3* connection, QString* why) {
            if (!rawExec(connection, "BEGIN; SELECT count(*) FROM sqlite_schema", why)) return false;
            sqlite3_file* file = storeFile(connection);
            if (!file) {
                walked = false;
            } else {
                VfsPages pages(file, quint32(size->pageSize));
                for (const auto& [root, isDropped] : roots) {
                    if (isDropped) continue;
                    const qint64 n = CountTreePages(pages, quint32(size->pageSize), quint32(size->pages), root);
                    if (n < 0) {
                        walked = false;
                        break;
                    }
                    size->kept += n;
                }
            }
            sqlite3_exec(connection, "COMMIT", nullptr, nullptr, nullptr);
            return true;
        },
        error);
    size->known = ok && walked;
    size->dropped = qMax<qint64>(0, size->pages - size->free - size->kept);
    return ok;
}

// The pages of a file through its descriptor, read and written a window of pages at a time
// while the pages asked for run on through the file (a table's leaves mostly lie in order),
// and one by one when they jump about.
class FilePages : public PageFile {
public:
    FilePages(int fd, quint32 pageSize, quint32 pages, WriteAt writeAt)
        : m_fd(fd),
          m_size(pageSize),
          m_pages(pages),
          m_window(size_t(kWindow) * pageSize),
          m_writeAt(std::move(writeAt)) {}
    ~FilePages() override { flush(); }

    bool read(quint32 page, unsigned char* into) override {
        if (!inWindow(page) && page >= m_first + m_count && page < m_first + m_count + kWindow) {
            if (!flush() || !load(page)) return false;
        }
        if (inWindow(page)) {
            std::memcpy(into, slot(page), m_size);
            return true;
        }
        return ::pread(m_fd, into, m_size, off_t(page - 1) * m_size) == ssize_t(m_size);
    }
    bool write(quint32 page, const unsigned char* from) override {
        if (inWindow(page)) {
            std::memcpy(slot(page), from, m_size);
            m_dirty = true;
            return true;
        }
        return noteWrite(writeAll(m_writeAt, m_fd, from, m_size, qint64(page - 1) * m_size));
    }
    // Writes what the window holds changed; false when that fails.
    bool flush() {
        if (!m_dirty) return m_ok;
        m_dirty = false;
        const ssize_t bytes = ssize_t(m_count) * m_size;
        m_ok =
            m_ok && noteWrite(writeAll(m_writeAt, m_fd, m_window.data(), size_t(bytes), qint64(m_first - 1) * m_size));
        return m_ok;
    }
    // The error number of the first write that failed, or 0.
    int writeError() const { return m_writeError; }

private:
    static constexpr quint32 kWindow = 64;
    bool noteWrite(int error) {
        if (error != 0 && m_writeError == 0) m_writeError = error;
        return error == 0;
    }
    bool inWindow(quint32 page) const { return page >= m_first && page < m_first + m_count; }
    unsigned char* slot(quint32 page) { return m_window.data() + size_t(page - m_first) * m_size; }
    bool load(quint32 page) {
        m_first = page;
        m_count = qMin(kWindow, m_pages - page + 1);
        const ssize_t bytes = ssize_t(m_count) * m_size;
        if (::pread(m_fd, m_window.data(), size_t(bytes), off_t(page - 1) * m_size) != bytes) {
            m_count = 0;
            return false;
        }
        return true;
    }

    int m_fd;
    quint32 m_size;
    quint32 m_pages;
    std::vector<unsigned char> m_window;
    quint32 m_first = 1;
    quint32 m_count = 0;
    bool m_dirty = false;
    bool m_ok = true;
    int m_writeError = 0;
    WriteAt m_writeAt;
};

// Writes the backup as a copy of the store's pages: SQLite's page-by-page copy of the store open
// on source (in one read transaction, so one state of it) into the empty file tmp, the dropped
// tables then dropped in the copy with freed bytes overwritten, and finally every byte that no
// kept table or index holds zeroed (ClearUnusedSpace): pages the store had freed, room freed
// inside pages, so nothing a dropped table, a login or an option ever wrote stays anywhere in
// the file. Each part beside the event loop (pacer). done: pages copied, then pages cleared, of
// total. 1: written; 0: failed (error set); -1: this store's layout is not copied this way (tmp
// holds something and is to be emptied for the copy by rows).
struct PageProgress {
    std::atomic<qint64> copied{0};
    std::atomic<qint64> cleared{0};
    std::atomic<qint64> total{0};
};

// fsync of a folder, so that the names it holds are on the disk.
bool syncFolderOf(const QString& folder) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

int copyPages(SqliteDb& source, const QString& tmp, const QStringList& dropped, Pacer& pacer, PageProgress& meter,
              const std::function<bool(const char*)>& step, const WriteAt& writeAt, QString* error) {
    sqlite3* out = nullptr;
    const auto closeOut = qScopeGuard([&] { sqlite3_close(out); });
    const QByteArray tmpName = QFile::encodeName(tmp);
    bool layout = true;  // false: a store whose file is not all of it (a write-ahead log)
    bool ok = RunLent(
        source, pacer,
        [&](sqlite3* src, QString* why) {
            // A read transaction: while it is open no connection can change the file, so the
            // bytes read are the store as it was committed last.
            if (!rawExec(src, "BEGIN; SELECT count(*) FROM sqlite_schema", why)) return false;
            const auto endRead = qScopeGuard([&] { sqlite3_exec(src, "COMMIT", nullptr, nullptr, nullptr); });
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(src, "PRAGMA journal_mode", -1, &st, nullptr);
            layout = sqlite3_step(st) == SQLITE_ROW &&
                     qstricmp(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "wal") != 0;
            sqlite3_finalize(st);
            sqlite3_file* const file = layout ? storeFile(src) : nullptr;
            if (!file) {
                layout = false;
                return true;
            }
            sqlite3_int64 fileSize = 0;
            if (file->pMethods->xFileSize(file, &fileSize) != SQLITE_OK) {
                *why = QString::fromUtf8(sqlite3_errmsg(src));
                return false;
            }
            // The page size and count of the state this read holds, as SQLite itself takes them.
            qint64 pageSize = 0, pages = 0;
            sqlite3_prepare_v2(src,
                               "SELECT (SELECT page_size FROM pragma_page_size), "
                               "(SELECT page_count FROM pragma_page_count)",
                               -1, &st, nullptr);
            if (sqlite3_step(st) == SQLITE_ROW) {
                pageSize = sqlite3_column_int64(st, 0);
                pages = sqlite3_column_int64(st, 1);
            }
            sqlite3_finalize(st);
            if (pageSize < 512 || (pageSize & (pageSize - 1)) != 0 || pages <= 0 || pages * pageSize > fileSize) {
                layout = false;
                return true;
            }
            meter.total.store(pages, std::memory_order_relaxed);
            const int fd = ::open(tmpName.constData(), O_WRONLY | O_CLOEXEC);
            if (fd < 0) {
                *why = QString::fromLocal8Bit(std::strerror(errno));
                return false;
            }
            const auto closeFd = qScopeGuard([&] { ::close(fd); });
            const qint64 chunkPages = qMax<qint64>(1, (1 << 20) / pageSize);
            std::vector<unsigned char> buffer(size_t(chunkPages * pageSize));
            for (qint64 at = 0; at < pages; at += chunkPages) {
                const qint64 n = qMin(chunkPages, pages - at);
                const int bytes = int(n * pageSize);
                if (file->pMethods->xRead(file, buffer.data(), bytes, at * pageSize) != SQLITE_OK) {
                    *why = QString::fromUtf8(sqlite3_errmsg(src));
                    return false;
                }
                if (const int failed = writeAll(writeAt, fd, buffer.data(), size_t(bytes), at * pageSize)) {
                    *why = systemText(failed);
                    return false;
                }
                meter.copied.store(at + n, std::memory_order_relaxed);
            }
            return true;
        },
        error);
    if (ok && !layout) return -1;
    if (!ok || !step("copy")) return 0;

    std::vector<quint32> roots;
    qint64 pageSize = 0, pages = 0;
    RunBeside(
        [&] {
            QString why;
            ok = sqlite3_open_v2(tmpName.constData(), &out, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) ==
                 SQLITE_OK;
            // The copy is ours alone and is thrown away on any failure: no rollback journal (the
            // finished file is synced once); freed bytes of what is dropped are overwritten.
            ok = ok && rawExec(out,
                               "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; PRAGMA secure_delete = ON; "
                               "PRAGMA foreign_keys = OFF; BEGIN",
                               &why);
            for (const QString& t : dropped) {
                if (!ok) break;
                ok = rawExec(out, QStringLiteral("DROP TABLE IF EXISTS main.%1").arg(quoted(t)).toUtf8().constData(),
                             &why);
            }
            ok = ok && rawExec(out, "COMMIT", &why);
            sqlite3_stmt* st = nullptr;
            if (ok && sqlite3_prepare_v2(out,
                                         "SELECT rootpage, (SELECT page_size FROM pragma_page_size), (SELECT "
                                         "page_count FROM pragma_page_count) FROM sqlite_schema WHERE rootpage > 0",
                                         -1, &st, nullptr) == SQLITE_OK) {
                int rc;
                while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
                    roots.push_back(quint32(sqlite3_column_int64(st, 0)));
                    pageSize = sqlite3_column_int64(st, 1);
                    pages = sqlite3_column_int64(st, 2);
                }
                ok = rc == SQLITE_DONE;
            } else {
                ok = false;
            }
            if (!ok && why.isEmpty()) why = QString::fromUtf8(sqlite3_errmsg(out));
            sqlite3_finalize(st);
            if (!ok) fail(error, why);
        },
        pacer);
    sqlite3_close(out);
    out = nullptr;
    if (!ok || !step("drop")) return 0;
    if (pages <= 0 || pageSize <= 0 || pages > std::numeric_limits<quint32>::max()) return -1;

    QFile file(tmp);
    if (!file.open(QIODevice::ReadWrite)) {
        fail(error, QStringLiteral("无法写入文件 %1").arg(QDir::toNativeSeparators(tmp)));
        return 0;
    }
    ClearResult cleared = ClearResult::Failed;
    int writeError = 0;
    meter.total.store(pages, std::memory_order_relaxed);
    RunBeside(
        [&] {
            FilePages io(file.handle(), quint32(pageSize), quint32(pages), writeAt);
            cleared = ClearUnusedSpace(io, quint32(pageSize), quint32(pages), roots,
                                       [&](quint32 done) { meter.cleared.store(done, std::memory_order_relaxed); });
            if (cleared == ClearResult::Done && !io.flush()) cleared = ClearResult::Failed;
            writeError = io.writeError();
        },
        pacer);
    file.close();
    if (writeError != 0) {
        // What the system said goes with our words, for the log and for the words the user reads.
        fail(error, QStringLiteral("无法写入文件 %1：%2").arg(QDir::toNativeSeparators(tmp), systemText(writeError)));
        return 0;
    }
    if (cleared == ClearResult::Unsupported || cleared == ClearResult::Damaged) return -1;
    if (cleared != ClearResult::Done) {
        fail(error, QStringLiteral("无法写入文件 %1").arg(QDir::toNativeSeparators(tmp)));
        return 0;
    }
    return step("vacuum") ? 1 : 0;
}

}  // namespace

bool BackupStore(SqliteDb& live, const QString& target, const QStringList& keys, QString* error,
                 const BackupOptions& options) {
    if (!live.isOpen()) {
        fail(error, QStringLiteral("本地数据库没有打开"));
        return false;
    }
    if (live.isLent() || live.inTransaction()) {
        fail(error, QStringLiteral("数据库正在维护，请稍后再试"));
        return false;
    }
    if (isLiveOrSideFile(target, live.path())) {
        fail(error, QStringLiteral("不能备份到正在使用的数据库文件"));
        return false;
    }
    const auto step = [&](const char* name) {
        if (options.checkpoint && !options.checkpoint(QString::fromLatin1(name))) {
            fail(error, QStringLiteral("写入备份文件失败"));
            return false;
        }
        return true;
    };

    // The bar: the copy moves it to 95 as the store's pages are read (by rows: 95; by pages: 80
    // for the copy, then up to 95 as the unused space is cleared), the sync of the file takes it
    // on, and 100 is the backup in place.
    int shown = -1;
    const auto show = [&](int value) {
        if (value <= shown) return;
        shown = value;
        if (options.progress) options.progress(value);
    };
    PageMeter meter;
    PageProgress pageMeter;
    qint64 expected = 0;
    qint64 readBefore = 0;
    bool copying = false;
    bool byPages = false;
    const auto showCopy = [&] {
        if (byPages) {
            const qint64 total = pageMeter.total.load(std::memory_order_relaxed);
            if (total <= 0) return;
            const qint64 copied = qBound<qint64>(0, pageMeter.copied.load(std::memory_order_relaxed), total);
            const qint64 cleared = qBound<qint64>(0, pageMeter.cleared.load(std::memory_order_relaxed), total);
            show(int(80 * copied / total + 15 * cleared / total));
            return;
        }
        if (!copying || expected <= 0) return;
        const qint64 read = meter.read.load(std::memory_order_relaxed) - readBefore;
        show(int(95 * qBound<qint64>(0, read, expected) / expected));
    };
    std::function<void()> turn;
    if (options.yield) {
        turn = [&] {
            showCopy();
            options.yield();
        };
    }
    Pacer pacer(turn, options.yieldEveryMs);
    show(0);

    // An empty file of our own beside the target (mode 0600 from the start). What is wrong with
    // the folder is told from what the system says of it, never from a text it gave.
    QFileInfo fi(target);
    const QString folder = fi.absolutePath();
    const QString shownFolder = QDir::toNativeSeparators(folder);
    const QByteArray folderName = QFile::encodeName(folder);
    struct stat folderStat {};
    if (::stat(folderName.constData(), &folderStat) != 0) {
        const int why = errno;
        if (why == ENOENT || why == ENOTDIR)
            fail(error, QStringLiteral("目标文件夹“%1”不存在").arg(shownFolder));
        else
            fail(error, QStringLiteral("无法在目标文件夹“%1”中写入：%2").arg(shownFolder, systemText(why)));
        return false;
    }
    if (!S_ISDIR(folderStat.st_mode)) {
        fail(error, QStringLiteral("无法在目标文件夹“%1”中写入：那是一个文件，不是文件夹").arg(shownFolder));
        return false;
    }
    QByteArray tmpTemplate =
        QFile::encodeName(QDir(folder).filePath(QStringLiteral(".%1.XXXXXX.tmp").arg(fi.fileName())));
    const int tmpFd = ::mkostemps(tmpTemplate.data(), 4, O_CLOEXEC);
    if (tmpFd < 0) {
        const int why = errno;
        fail(error, QStringLiteral("无法在目标文件夹“%1”中写入：%2").arg(shownFolder, systemText(why)));
        return false;
    }
    ::close(tmpFd);
    const QString tmp = QFile::decodeName(tmpTemplate);

    QStringList drops = BackupAlwaysDropped();
    for (const auto& c : DataCategories()) {
        if (c.key == QLatin1String("4K") || keys.contains(c.key)) continue;
        drops += c.tables;
        if (c.key == QLatin1String("1K")) drops += kColDef;  // the definitions travel with the cards
    }

    const QString livePath = QFileInfo(live.path()).absoluteFilePath();
    // The live store is held for the time of the backup, so that nothing a turn of the event
    // loop runs can save on it (a save would wait on the copy's read of the same file, then fail).
    const SqliteLoan lent(live);
    bool ok = false;
    int pagesDone = -1;  // the copy by pages: 1 written, 0 failed, -1 not made
    // A copy of a few pages is done in less time than a thread takes to start under load: it is
    // made here, between two turns.
    constexpr qint64 kSmallCopy = 1 << 20;
    Pacer inPlace({}, 0);
    bool small = false;
    {
        // The store's file is read through a connection of its own.
        SqliteDb source;
        StoreSize size;
        // Without the measure (a store whose pages cannot be walked), the copy by rows.
        QString unmeasured;
        const bool measured = source.open(livePath, SqliteDb::Mode::ReadOnly) &&
                              measureStore(source, drops, pacer, &size, &unmeasured) && size.known;
        if (measured) expected = size.kept;
        small = measured && size.kept * size.pageSize <= kSmallCopy;
        ok = true;
        // A page copied and cleared costs about a third of a page of rows copied, but the copy
        // carries every page of the file (what is left out is zeroed, not taken away): the better
        // way while at least half of the file is kept.
        if (measured && !size.autoVacuum && 2 * size.kept >= size.pages) {
            byPages = true;
            pagesDone = copyPages(source, tmp, drops, pacer, pageMeter, step, options.writeAt, error);
            byPages = false;
            ok = pagesDone == 1;
            // A layout the clearing does not walk: the copy by rows into an empty file instead.
            if (pagesDone < 0) ok = QFile::resize(tmp, 0);
        }
    }
    if (pagesDone < 0 && ok) {
        // The copy is ours alone and is thrown away on any failure, so it needs no rollback
        // journal; the finished file is synced once below instead.
        SqliteDb out;
        const QString source =
            QStringLiteral("file:%1?mode=ro").arg(QString::fromLatin1(QUrl::toPercentEncoding(livePath, "/")));
        ok = out.open(tmp, SqliteDb::Mode::ReadWrite) &&
             out.exec("PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF") &&
             out.exec(QStringLiteral("ATTACH DATABASE ?1 AS src"), {source});
        if (!ok) fail(error, out.lastError());
        if (ok) {
            out.setProgressHandler(1000, &PageMeter::note, &meter);
            BackupWriter writer(out, small ? inPlace : pacer, step, error);
            ok = writer.write(drops, [&] {
                readBefore = out.pagesRead();
                meter.read.store(readBefore, std::memory_order_relaxed);
                copying = true;
            });
            copying = false;
            out.setProgressHandler(0, nullptr, nullptr);
        }
        if (out.isOpen()) out.exec("DETACH DATABASE src");
        out.close();
        ok = ok && step("vacuum");
    }
    if (ok) {
        show(96);
        // Syncing a large file can take a while: beside the event loop as well.
        QFile done(tmp);
        ok = done.open(QIODevice::ReadWrite);
        int syncError = 0;
        if (ok) {
            const int fd = done.handle();
            RunBeside(
                [&] {
                    ok = ::fsync(fd) == 0;
                    if (!ok) syncError = errno;
                },
                small ? inPlace : pacer);
        }
        // A disk that fills as the last of the file goes out says so here.
        if (!ok && syncError != 0)
            fail(error,
                 QStringLiteral("无法写入文件 %1：%2").arg(QDir::toNativeSeparators(tmp), systemText(syncError)));
        else if (!ok)
            fail(error, QStringLiteral("无法写入文件 %1").arg(QDir::toNativeSeparators(tmp)));
    }
    if (ok) show(99);
    ok = ok && QFile::setPermissions(tmp, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    ok = ok && step("rename");
    if (ok && std::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(target).constData()) != 0) {
        fail(error, QStringLiteral("无法写入文件 %1").arg(QDir::toNativeSeparators(target)));
        ok = false;
    }
    if (ok) {
        // The new name is an entry of the folder: it is on the disk once the folder is synced.
        bool synced = false;
        RunBeside([&] { synced = options.syncFolder ? options.syncFolder(folder) : syncFolderOf(folder); },
                  small ? inPlace : pacer);
        if (!synced) {
            fail(error, QStringLiteral("无法写入文件 %1").arg(QDir::toNativeSeparators(target)));
            // The backup is in place already, the file before it gone: it stays.
            return false;
        }
    }
    if (!ok) {
        if (error && error->isEmpty()) *error = QStringLiteral("写入备份文件失败");
        QFile::remove(tmp);
    }
    if (ok) show(100);
    return ok;
}

// ---- Clear -----------------------------------------------------------------------------------

bool ClearStore(SqliteDb& live, QString* error) {
    static const QStringList kept{QStringLiteral("客户"), QStringLiteral("同事"), QStringLiteral("朋友")};
    SqliteTransaction tx(live);
    if (!tx.isActive()) {
        fail(error, live.lastError());
        return false;
    }
    struct Dir {
        qint64 id;
        QString code;
    };
    QVector<Dir> keptDirs;
    {
        SqliteStatement st(live, QStringLiteral("SELECT ID, GpID, Name FROM tblCdGroup ORDER BY GpID"));
        while (st.step())
            if (kept.contains(st.text(2))) keptDirs.append({st.int64(0), st.text(1)});
        if (!st.ok()) {
            fail(error, st.error());
            return false;
        }
    }
    // New codes: a kept directory under a kept parent stays under it, any other goes to the
    // top; siblings are numbered from 01 in their old order (parents sort before children).
    QHash<QString, QString> newCode;  // old code -> new code
    QHash<QString, int> childCount;   // new parent code -> children numbered so far
    QVector<QPair<qint64, QString>> moves;
    for (const Dir& d : keptDirs) {
        const QString parent = d.code.left(d.code.size() - 2);
        const QString newParent = newCode.value(parent);
        const QString base = parent.isEmpty() || newParent.isEmpty() ? QString() : newParent;
        const int n = ++childCount[base];
        const QString code = base + QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
        newCode.insert(d.code, code);
        moves.append({d.id, code});
    }

    const QStringList statements{
        QStringLiteral("DELETE FROM tblCdDat"),
        QStringLiteral("DELETE FROM tblCdGroup WHERE Name IS NULL OR Name NOT IN ('客户','同事','朋友')"),
        QStringLiteral("DELETE FROM tblCMIdx"),
        QStringLiteral("DELETE FROM tblSendSM"),
        QStringLiteral("DELETE FROM tblRevSM"),
        QStringLiteral("DELETE FROM tblSendPlan"),
        // Codes are unique: park them on the ID before giving the new ones.
        QStringLiteral("UPDATE tblCdGroup SET GpID = '~' || ID"),
    };
    for (const QString& sql : statements) {
        if (!live.exec(sql)) {
            fail(error, live.lastError());
            return false;
        }
    }
    for (const auto& [id, code] : moves) {
        if (!live.exec(QStringLiteral("UPDATE tblCdGroup SET GpID = ?1 WHERE ID = ?2"), {code, id})) {
            fail(error, live.lastError());
            return false;
        }
    }
    if (!tx.commit()) {
        fail(error, live.lastError());
        return false;
    }
    return true;
}

// ---- Restore ---------------------------------------------------------------------------------

BackupFileCheck CheckBackupFile(const QString& path, const QString& livePath, QStringList* offered, QString* error,
                                const std::function<void()>& yield, int yieldEveryMs) {
    if (!livePath.isEmpty() && (resolved(path) == resolved(livePath) || sameFile(path, livePath))) {
        fail(error, QStringLiteral("所选文件是正在使用的数据库"));
        return BackupFileCheck::IsLiveStore;
    }
    if (!IsRegularFile(path)) {
        fail(error, QStringLiteral("所选文件不是普通文件"));
        return BackupFileCheck::BadFormat;
    }
    if (CheckStoreFile(path, error) != StoreCheck::Ok) return BackupFileCheck::BadFormat;
    SqliteDb db;
    QString verdict;
    if (db.open(path, SqliteDb::Mode::ReadOnly)) {
        // The check reads every page: on a large backup it runs beside the caller's event loop.
        Pacer pacer(yield, yieldEveryMs);
        QVariant first;
        QString why;
        if (QueryBeside(db, QStringLiteral("PRAGMA quick_check"), pacer, &first, &why)) verdict = first.toString();
    }
    if (verdict != QLatin1String("ok")) {
        fail(error, QStringLiteral("文件已经损坏"));
        return BackupFileCheck::BadFormat;
    }
    QStringList names;
    SqliteStatement st(db, QStringLiteral("SELECT name FROM sqlite_schema WHERE type = 'table' ORDER BY rowid"));
    while (st.step()) names.append(st.text(0));
    if (!st.ok()) {
        fail(error, st.error());
        return BackupFileCheck::BadFormat;
    }
    if (offered) {
        offered->clear();
        QSet<QString> seen;
        for (const QString& name : names) {
            seen.insert(name);
            for (const auto& c : DataCategories()) {
                QStringList needed = c.tables;
                if (c.key == QLatin1String("1K")) needed += kColDef;
                if (!needed.contains(name) || offered->contains(c.key)) continue;
                bool complete = true;
                for (const QString& t : needed) complete = complete && seen.contains(t);
                if (complete) offered->append(c.key);
            }
        }
    }
    return BackupFileCheck::Ok;
}

int RestoreProgress(int ticked, int done, qint64 position, qint64 rows) {
    if (ticked <= 0 || rows <= 0) return 10;
    const qint64 part = qint64(evenRound(90.0 / ticked * double(position)));
    return int(evenRound(done * 90.0 / ticked + 10.0 + double(part / rows)));
}

namespace {

// The message of a backup that is not what our program writes.
const char kBadBackup[] = "所选备份文件的文件格式不正确或文件已经损坏";

// What a copied column must hold, by its declared type in the live store: a whole number
// (integers and flags), or a date the store reads (date-time columns); null is always taken.
enum ValueKind { AnyValue = 0, WholeNumber = 1, DateText = 2 };

ValueKind kindOfDeclared(const QString& declared) {
    const QString d = declared.trimmed().toUpper();
    if (d.startsWith(QLatin1String("INT")) || d.startsWith(QLatin1String("BOOL")) || d.startsWith(QLatin1String("BIT")))
        return WholeNumber;
    if (d.startsWith(QLatin1String("DATE")) || d.startsWith(QLatin1String("TIME"))) return DateText;
    return AnyValue;
}

// checked_row(kinds, v1, v2, ...): 1 when every value is of its kind (kinds holds one digit
// per value), else the statement fails. One call per row, in the copy's WHERE clause, so the
// values themselves are copied as they are.
void checkedRow(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    const auto* kinds = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const int n = sqlite3_value_bytes(argv[0]);
    for (int i = 1; i < argc; ++i) {
        sqlite3_value* v = argv[i];
        const int type = sqlite3_value_type(v);
        if (type == SQLITE_NULL) continue;
        const char kind = kinds && i - 1 < n ? kinds[i - 1] : '0';
        bool ok = true;
        if (kind == '0' + WholeNumber) {
            ok = type == SQLITE_INTEGER;
        } else if (kind == '0' + DateText) {
            qint64 packed = 0;
            ok = type == SQLITE_TEXT && detail::parseDateTime(reinterpret_cast<const char*>(sqlite3_value_text(v)),
                                                              sqlite3_value_bytes(v), &packed);
        }
        if (!ok) {
            sqlite3_result_error(ctx, kBadBackup, -1);
            return;
        }
    }
    sqlite3_result_int(ctx, 1);
}

// The live table's declared types by column name (lower case).
QHash<QString, QString> declaredTypes(SqliteDb& db, const QString& table) {
    QHash<QString, QString> out;
    SqliteStatement st(db, QStringLiteral("SELECT name, type FROM pragma_table_info(?1, 'main')"));
    st.bind(1, table);
    while (st.step()) out.insert(st.text(0).toLower(), st.text(1));
    return out;
}

// The condition a copy from the backup adds so that each value of cols is checked against
// its live column's type (empty when no column needs a check).
QString typeCheck(const QStringList& cols, const QHash<QString, QString>& types) {
    QString kinds;
    QStringList checked;
    for (const QString& c : cols) {
        const ValueKind kind = kindOfDeclared(types.value(c.toLower()));
        if (kind == AnyValue) continue;
        kinds += QChar(u'0' + kind);
        checked.append(quoted(c));
    }
    if (checked.isEmpty()) return {};
    return QStringLiteral(" AND checked_row('%1', %2)").arg(kinds, checked.join(QLatin1Char(',')));
}

struct Restorer {
    SqliteDb& db;
    const RestoreOptions& options;
    QString* error;
    Pacer& pacer;
    int ticked = 0;
    int done = 0;
    int shown = 10;

    bool exec(const QString& sql, const QVariantList& binds = {}) {
        if (db.exec(sql, binds)) return true;
        fail(error, db.lastError());
        return false;
    }

    // A statement that may run long (a whole table emptied, an index built): beside the event
    // loop when the caller turns one.
    bool longStep(const QString& sql) { return ExecBeside(db, sql, pacer, error); }

    // A count over a whole table, beside the event loop as a long step is.
    bool count(const QString& sql, qint64* n) {
        QVariant first;
        if (!QueryBeside(db, sql, pacer, &first, error)) return false;
        *n = first.toLongLong();
        return true;
    }

    void show(qint64 position, qint64 units) {
        const int value = RestoreProgress(ticked, done, position, units);
        if (value > shown) {
            shown = value;
            if (options.progress) options.progress(value);
        }
    }

    // Copies the backup's rows in chunks. The bar counts two units a row and then, for each
    // index made afterwards, one unit a row (an index takes about half the time of the copy).
    bool copyTable(const QString& table, int indexes, qint64* copied) {
        const QStringList cols = columnsOf(db, QStringLiteral("bak"), table);
        const QStringList liveCols = columnsOf(db, QStringLiteral("main"), table);
        for (const QString& c : cols) {
            if (!liveCols.contains(c, Qt::CaseInsensitive)) {
                fail(error, QStringLiteral("备份文件中表 %1 的字段 %2 在本地数据库中不存在").arg(table, c));
                return false;
            }
        }
        if (cols.isEmpty()) {
            fail(error, QStringLiteral("备份文件中的表 %1 无法读取").arg(table));
            return false;
        }
        QStringList q;
        for (const QString& c : cols) q.append(quoted(c));
        const QString list = q.join(QLatin1Char(','));
        const QString check = typeCheck(cols, declaredTypes(db, table));
        qint64 rows = 0;
        if (!count(QStringLiteral("SELECT count(*) FROM bak.%1").arg(quoted(table)), &rows)) return false;
        *copied = rows;
        const qint64 units = rows * (2 + indexes);
        // Each chunk is a range of rowids: its end is found on the rowid order alone, then the
        // range is copied by one statement. Both statements are prepared once.
        SqliteStatement span(db, QStringLiteral("SELECT count(*), max(r) FROM (SELECT rowid AS r FROM bak.%1 WHERE "
                                                "rowid > ?1 ORDER BY rowid LIMIT ?2)")
                                     .arg(quoted(table)));
        SqliteStatement insert(db, QStringLiteral("INSERT INTO main.%1 (%2) SELECT %2 FROM bak.%1 WHERE rowid > ?1 "
                                                  "AND rowid <= ?2%3")
                                       .arg(quoted(table), list, check));
        if (!span.isValid() || !insert.isValid()) {
            fail(error, span.isValid() ? insert.error() : span.error());
            return false;
        }
        const int size = qMax(1, options.chunkRows);
        qint64 last = std::numeric_limits<qint64>::min();
        qint64 position = 0;
        while (position < rows) {
            span.reset();
            span.bind(1, last);
            span.bind(2, qint64(size));
            if (!span.step()) {
                fail(error, span.error());
                return false;
            }
            const qint64 n = span.int64(0);
            const qint64 upTo = span.int64(1);
            span.reset();
            if (n == 0) break;
            insert.reset();
            insert.bind(1, last);
            insert.bind(2, upTo);
            insert.step();
            if (!insert.ok()) {
                fail(error, insert.error());
                return false;
            }
            last = upTo;
            position += n;
            show(2 * position, units);
            if (pacer.active()) pacer.turn();
        }
        return true;
    }

    // Copies a table with its own indexes dropped and made again afterwards: one sort per
    // index instead of an index entry put in place for each row (a restore of a million send
    // records takes about two thirds of the time). The constraints' indexes stay, so a
    // duplicate is refused as before; all of it is inside the restore's transaction.
    bool copyWithoutIndexes(const QString& table) {
        QStringList made;
        {
            SqliteStatement st(db, QStringLiteral("SELECT name, sql FROM main.sqlite_schema WHERE type = 'index' AND "
                                                  "tbl_name = ?1 AND sql IS NOT NULL ORDER BY rowid"));
            st.bind(1, table);
            QStringList names;
            while (st.step()) {
                names.append(st.text(0));
                made.append(st.text(1));
            }
            if (!st.ok()) {
                fail(error, st.error());
                return false;
            }
            st = SqliteStatement();
            for (const QString& name : names)
                if (!longStep(QStringLiteral("DROP INDEX main.%1").arg(quoted(name)))) return false;
        }
        qint64 rows = 0;
        if (!copyTable(table, int(made.size()), &rows)) return false;
        const qint64 units = rows * (2 + made.size());
        for (int i = 0; i < made.size(); ++i) {
            if (!longStep(made[i])) return false;
            if (rows > 0) show(rows * (3 + i), units);
        }
        return true;
    }

    // The backup's definitions of its card fields replace the live ones of the same field; a
    // live field without one in the backup keeps its own, so every field keeps one definition.
    bool copyCardColumns() {
        const QString mine = QStringLiteral("tblName = 'tblCdDat'");
        if (!exec(QStringLiteral("DELETE FROM main.tblColDef WHERE %1 AND fldName IN "
                                 "(SELECT fldName FROM bak.tblColDef WHERE %1)")
                      .arg(mine)))
            return false;
        QStringList cols = columnsOf(db, QStringLiteral("bak"), kColDef);
        const QStringList liveCols = columnsOf(db, QStringLiteral("main"), kColDef);
        cols.removeIf([&](const QString& c) {
            return c.compare(QLatin1String("ID"), Qt::CaseInsensitive) == 0 ||
                   !liveCols.contains(c, Qt::CaseInsensitive);
        });
        QStringList q;
        for (const QString& c : cols) q.append(quoted(c));
        const QString list = q.join(QLatin1Char(','));
        return exec(
            QStringLiteral("INSERT INTO main.tblColDef (%1) SELECT %1 FROM bak.tblColDef WHERE %2%3 ORDER BY ID")
                .arg(list, mine, typeCheck(cols, declaredTypes(db, kColDef))));
    }

    bool run(const QStringList& keys) {
        ticked = int(keys.size());
        for (const QString& key : keys) {
            const DataCategory* c = FindCategory(key);
            if (!c) continue;
            for (const QString& t : c->tables)
                if (!longStep(QStringLiteral("DELETE FROM main.%1").arg(quoted(t)))) return false;
            for (const QString& t : c->tables)
                if (!copyWithoutIndexes(t)) return false;
            if (key == QLatin1String("1K") && !copyCardColumns()) return false;
            ++done;
        }
        return true;
    }
};

}  // namespace

bool RestoreStore(SqliteDb& live, const QString& backupPath, const QStringList& keys, QString* error,
                  const RestoreOptions& options) {
    if (!live.isOpen()) {
        fail(error, QStringLiteral("本地数据库没有打开"));
        return false;
    }
    if (live.inTransaction()) {
        fail(error, QStringLiteral("数据库正在维护，请稍后再试"));
        return false;
    }
    if (!IsRegularFile(backupPath)) {
        fail(error, QString::fromUtf8(kBadBackup));
        return false;
    }
    const QString uri =
        QStringLiteral("file:%1?mode=ro")
            .arg(QString::fromLatin1(QUrl::toPercentEncoding(QFileInfo(backupPath).absoluteFilePath(), "/")));
    // The copy checks each value against the type of its live column (see typeCheck).
    if (!live.createFunction("checked_row", checkedRow)) {
        fail(error, live.lastError());
        return false;
    }
    if (!live.exec(QStringLiteral("ATTACH DATABASE ?1 AS bak"), {uri})) {
        fail(error, live.lastError());
        return false;
    }
    bool ok = false;
    {
        Pacer pacer(options.yield, options.yieldEveryMs);
        SqliteTransaction tx(live);
        if (!tx.isActive()) {
            fail(error, live.lastError());
        } else {
            Restorer r{live, options, error, pacer};
            ok = r.run(keys);
            // The commit writes out what the cache still holds and syncs the file: beside the
            // event loop too.
            ok = ok && tx.commit([&](const char* sql, QString* why) {
                return ExecBeside(live, QString::fromLatin1(sql), pacer, why);
            });
            if (!ok && error && error->isEmpty()) *error = live.lastError();
        }
    }
    live.exec("DETACH DATABASE bak");
    return ok;
}

QString RestoreErrorText(const QString& error) {
    // Our own descriptions are Chinese already; only SQLite's English is put into words.
    for (const QChar c : error)
        if (c.unicode() > 0x7f) return error;
    const QString text = error.trimmed();
    // "UNIQUE constraint failed: tblCdDat.CellPhone" and the like name the table and fields.
    static const QRegularExpression constraint(QStringLiteral("^(UNIQUE|NOT NULL) constraint failed: (.+)$"));
    const QRegularExpressionMatch m = constraint.match(text);
    if (m.hasMatch()) {
        QString table;
        QStringList fields;
        for (const QString& part : m.captured(2).split(QLatin1Char(','))) {
            const QString qualified = part.trimmed();
            const int dot = qualified.indexOf(QLatin1Char('.'));
            if (dot <= 0) continue;
            table = qualified.left(dot);
            fields.append(qualified.mid(dot + 1));
        }
        if (!fields.isEmpty()) {
            const QString where =
                QStringLiteral("备份文件中表 %1 的字段 %2").arg(table, fields.join(QStringLiteral("、")));
            return m.captured(1) == QLatin1String("UNIQUE")
                       ? where + (fields.size() > 1 ? QStringLiteral(" 组合有重复的值") : QStringLiteral(" 有重复的值"))
                       : where + QStringLiteral(" 有空值");
        }
    }
    if (text.startsWith(QLatin1String("FOREIGN KEY constraint failed")))
        return QStringLiteral("备份文件中有记录引用了不存在的数据");
    if (text.startsWith(QLatin1String("CHECK constraint failed")))
        return QStringLiteral("备份文件中有不符合本地数据库规则的值");
    // SQLite's texts for its result codes.
    const struct {
        int code;
        const char* words;
    } kCodes[] = {
        {SQLITE_FULL, "磁盘空间不足"},
        {SQLITE_BUSY, "本地数据库正被其他程序使用"},
        {SQLITE_LOCKED, "本地数据库正被其他程序使用"},
        {SQLITE_IOERR, "读写磁盘时出错"},
        {SQLITE_READONLY, "本地数据库文件不能写入"},
        {SQLITE_NOMEM, "内存不足"},
        {SQLITE_CANTOPEN, "无法打开备份文件"},
        {SQLITE_CORRUPT, kBadBackup},
        {SQLITE_NOTADB, kBadBackup},
    };
    for (const auto& c : kCodes)
        if (text == QLatin1String(sqlite3_errstr(c.code))) return QString::fromUtf8(c.words);
    return QStringLiteral("备份文件中的数据无法写入本地数据库");
}

}  // namespace tavo
