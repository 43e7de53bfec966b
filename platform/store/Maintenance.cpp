#include "platform/store/Maintenance.h"

#include "platform/store/Sqlite.h"
#include "platform/store/Store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QTemporaryFile>
#include <QUrl>

#include <cmath>
#include <cstdio>

#include <unistd.h>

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

bool BackupStore(SqliteDb& live, const QString& target, const QStringList& keys, QString* error,
                 const BackupOptions& options) {
    if (!live.isOpen()) {
        fail(error, QStringLiteral("本地数据库没有打开"));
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

    // An empty file of our own beside the target (mode 0600 from the start), for VACUUM INTO.
    QFileInfo fi(target);
    QTemporaryFile tmpFile(QDir(fi.absolutePath()).filePath(QStringLiteral(".%1.XXXXXX.tmp").arg(fi.fileName())));
    tmpFile.setAutoRemove(true);
    if (!tmpFile.open()) {
        fail(error, QStringLiteral("无法在目标文件夹中写入：%1").arg(tmpFile.errorString()));
        return false;
    }
    const QString tmp = tmpFile.fileName();
    tmpFile.close();

    bool ok = live.exec(QStringLiteral("VACUUM INTO ?1"), {tmp});
    if (!ok) fail(error, live.lastError());
    ok = ok && step("copy");
    if (ok) {
        SqliteDb copy;
        ok = copy.open(tmp, SqliteDb::Mode::ReadWrite);
        QStringList drops = BackupAlwaysDropped();
        for (const auto& c : DataCategories()) {
            if (c.key == QLatin1String("4K") || keys.contains(c.key)) continue;
            drops += c.tables;
            if (c.key == QLatin1String("1K")) drops += kColDef;  // the definitions travel with the cards
        }
        for (const QString& t : drops) {
            if (!ok) break;
            ok = copy.exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(quoted(t)));
        }
        ok = ok && step("drop");
        // No page of a dropped table may stay readable in the file. The copy is ours alone and
        // is thrown away on any failure, so its VACUUM needs no rollback journal; the finished
        // file is synced once below instead.
        ok = ok && copy.exec("PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; VACUUM");
        if (!ok && error && error->isEmpty()) *error = copy.lastError();
        copy.close();
        ok = ok && step("vacuum");
    }
    if (ok) {
        QFile done(tmp);
        ok = done.open(QIODevice::ReadWrite) && ::fsync(done.handle()) == 0;
        if (!ok) fail(error, QStringLiteral("无法写入文件 %1").arg(QDir::toNativeSeparators(tmp)));
    }
    ok = ok && QFile::setPermissions(tmp, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    ok = ok && step("rename");
    if (ok && std::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(target).constData()) != 0) {
        fail(error, QStringLiteral("无法写入文件 %1").arg(QDir::toNativeSeparators(target)));
        ok = false;
    }
    if (!ok) {
        if (error && error->isEmpty()) *error = QStringLiteral("写入备份文件失败");
        QFile::remove(tmp);
    }
    tmpFile.setAutoRemove(false);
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

BackupFileCheck CheckBackupFile(const QString& path, const QString& livePath, QStringList* offered, QString* error) {
    if (!livePath.isEmpty() && resolved(path) == resolved(livePath)) {
        fail(error, QStringLiteral("所选文件是正在使用的数据库"));
        return BackupFileCheck::IsLiveStore;
    }
    if (CheckStoreFile(path, error) != StoreCheck::Ok) return BackupFileCheck::BadFormat;
    SqliteDb db;
    if (!db.open(path, SqliteDb::Mode::ReadOnly) ||
        db.scalar(QStringLiteral("PRAGMA quick_check")).toString() != QLatin1String("ok")) {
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

struct Restorer {
    SqliteDb& db;
    const RestoreOptions& options;
    QString* error;
    int ticked = 0;
    int done = 0;
    int shown = 10;

    bool exec(const QString& sql, const QVariantList& binds = {}) {
        if (db.exec(sql, binds)) return true;
        fail(error, db.lastError());
        return false;
    }

    bool copyTable(const QString& table, const QString& where = QString()) {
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
        const QString cond = where.isEmpty() ? QString() : QStringLiteral(" AND (%1)").arg(where);
        const qint64 rows =
            db.scalar(QStringLiteral("SELECT count(*) FROM bak.%1 WHERE 1%2").arg(quoted(table), cond)).toLongLong();
        const QString chunk = QStringLiteral("SELECT rowid AS r FROM bak.%1 WHERE rowid > ?1%2 ORDER BY rowid LIMIT ?2")
                                  .arg(quoted(table), cond);
        const QString insert = QStringLiteral("INSERT INTO main.%1 (%2) SELECT %2 FROM bak.%1 WHERE rowid IN (%3)")
                                   .arg(quoted(table), list, chunk);
        const QString span = QStringLiteral("SELECT count(*), max(r) FROM (%1)").arg(chunk);
        const int size = qMax(1, options.chunkRows);
        qint64 last = std::numeric_limits<qint64>::min();
        qint64 position = 0;
        while (position < rows) {
            SqliteStatement st(db, span);
            st.bind(1, last);
            st.bind(2, qint64(size));
            if (!st.step()) {
                fail(error, st.error());
                return false;
            }
            const qint64 n = st.int64(0);
            const qint64 upTo = st.int64(1);
            st = SqliteStatement();
            if (n == 0) break;
            if (!exec(insert, {last, qint64(size)})) return false;
            last = upTo;
            position += n;
            const int value = RestoreProgress(ticked, done, position, rows);
            if (value > shown) {
                shown = value;
                if (options.progress) options.progress(value);
            }
            if (options.yield) options.yield();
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
        return exec(QStringLiteral("INSERT INTO main.tblColDef (%1) SELECT %1 FROM bak.tblColDef WHERE %2 ORDER BY ID")
                        .arg(list, mine));
    }

    bool run(const QStringList& keys) {
        ticked = int(keys.size());
        for (const QString& key : keys) {
            const DataCategory* c = FindCategory(key);
            if (!c) continue;
            for (const QString& t : c->tables)
                if (!exec(QStringLiteral("DELETE FROM main.%1").arg(quoted(t)))) return false;
            for (const QString& t : c->tables)
                if (!copyTable(t)) return false;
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
    const QString uri =
        QStringLiteral("file:%1?mode=ro")
            .arg(QString::fromLatin1(QUrl::toPercentEncoding(QFileInfo(backupPath).absoluteFilePath(), "/")));
    if (!live.exec(QStringLiteral("ATTACH DATABASE ?1 AS bak"), {uri})) {
        fail(error, live.lastError());
        return false;
    }
    bool ok = false;
    {
        SqliteTransaction tx(live);
        if (!tx.isActive()) {
            fail(error, live.lastError());
        } else {
            Restorer r{live, options, error};
            ok = r.run(keys) && tx.commit();
            if (!ok && error && error->isEmpty()) *error = live.lastError();
        }
    }
    live.exec("DETACH DATABASE bak");
    return ok;
}

}  // namespace tavo
