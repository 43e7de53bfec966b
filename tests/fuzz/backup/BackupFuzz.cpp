// A backup file the user picks for "数据恢复": the file check and the restore must refuse
// whatever is not a backup of ours without changing the store, and what they take must leave
// the store holding values of its columns' types, with every table outside the restored
// categories as it was.
//
// The first byte chooses how the file is made from the rest:
//   0  the bytes are the file;
//   1  a real backup with byte patches: (offset: 2 bytes scaled to the file, length, bytes)...;
//   2  a real backup edited through SQL: values of any type set into any column, tables and
//      columns dropped or added, rows added or deleted.
// The next byte ticks the categories to restore (those the check offers); its bit 0x20 runs the
// long steps beside a caller that turns its event loop.

#include "platform/store/Maintenance.h"
#include "platform/store/RowStore.h"
#include "platform/store/Sqlite.h"
#include "platform/store/Store.h"
#include "tests/fuzz/support/FuzzCheck.h"
#include "tests/fuzz/support/FuzzInput.h"
#include "tests/support/SqliteTestAccess.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstring>
#include <memory>

using namespace tavo;

namespace {

struct Fixture {
    QTemporaryDir dir;
    QString livePath;    // the store the backup was made from
    QString backupPath;  // the real backup every edit starts from
    QString pickedPath;  // the file the user picks, rewritten for each input
    QByteArray liveBytes;
    QByteArray backupBytes;
};

Fixture* gFix = nullptr;

const char* const kTables[] = {"tblCdDat",   "tblCdGroup", "tblCMIdx",    "tblColDef", "tblDctLB",
                               "tblDiction", "tblSendSM",  "tblSendPlan", "tblVote",   "tblRevSM"};

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Every row of a table as one text, in rowid order.
QString dumpTable(SqliteDb& db, const char* table) {
    QString out;
    SqliteStatement st(db, QStringLiteral("SELECT quote(rowid) || '|' || json_array(t.*) FROM %1 t ORDER BY rowid")
                               .arg(QLatin1String(table)));
    while (st.step()) out += st.text(0) + QLatin1Char('\n');
    return out;
}

QString dumpAll(SqliteDb& db) {
    QString out;
    for (const char* t : kTables) out += QLatin1String(t) + QLatin1Char(':') + dumpTable(db, t);
    for (const char* t : {"tblOpt", "tblUser", "tblIndex", "sqlite_sequence"})
        out += QLatin1String(t) + QLatin1Char(':') + dumpTable(db, t);
    return out;
}

// Opens the live store in memory from its pristine bytes.
bool openLive(SqliteDb& live) {
    if (!live.open(QStringLiteral(":memory:"), SqliteDb::Mode::ReadWrite)) return false;
    const auto n = sqlite3_int64(gFix->liveBytes.size());
    auto* buf = static_cast<unsigned char*>(sqlite3_malloc64(sqlite3_uint64(n)));
    std::memcpy(buf, gFix->liveBytes.constData(), size_t(n));
    return sqlite3_deserialize(SqliteTestAccess::connection(live), "main", buf, n, n,
                               SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_RESIZEABLE) == SQLITE_OK;
}

QString pristineDump() {
    static const QString dump = [] {
        SqliteDb live;
        return openLive(live) ? dumpAll(live) : QString();
    }();
    return dump;
}

void fill(SqliteDb& db) {
    db.exec(
        "INSERT INTO tblCdGroup (GpID, Name) VALUES ('04','杂项'),('0401','朋友');"
        "INSERT INTO tblCdDat (Name, CellPhone, Birthday, State) VALUES ('甲','13900000001','1990-05-06 00:00:00',0),"
        "('乙','13900000002',NULL,1);"
        "INSERT INTO tblCMIdx (GID, CellPhone) VALUES (1,'13900000001'),(0,'13900000002');"
        "INSERT INTO tblDctLB (LBID, Name) VALUES ('01','问候');"
        "INSERT INTO tblDiction (LBID, Content, Note) VALUES (1,'您好','n');"
        "INSERT INTO tblSendSM (SmID, RevCode, UserNames, Content, SendDate, Note, State, Num) VALUES "
        "('240301080000','13900000001','甲','内容','2024-03-01 08:00:00','批次',1,NULL),"
        "('240301080000','13900000002','乙','内容','2024-03-01 08:00:01','批次',2,3),"
        "('240302080000','13900000002','乙','定时','2024-03-09 08:00:00','批次',3,9000);"
        "INSERT INTO tblSendPlan (PlanDate, Content, UpdateDate) VALUES ('2024-04-01 09:00:00','提醒',NULL);"
        "INSERT INTO tblRevSM (SendCode, Content, RevDate) VALUES ('13900000001','收到','2024-03-01 09:00:00');");
}

// Applies SQL edits read from the input to a copy of the real backup.
QByteArray editedBackup(fuzz::FuzzInput& in) {
    const QString path = gFix->dir.filePath(QStringLiteral("edit.bak"));
    if (!writeAll(path, gFix->backupBytes)) return {};
    {
        SqliteDb db;
        if (!db.open(path, SqliteDb::Mode::ReadWrite)) return {};
        const int edits = in.takeInt(1, 4);
        for (int e = 0; e < edits && in.remaining() > 0; ++e) {
            const int op = in.takeInt(0, 5);
            const QString table = QLatin1String(kTables[in.takeInt(0, int(std::size(kTables)) - 1)]);
            QStringList cols;
            {
                SqliteStatement st(db, QStringLiteral("SELECT name FROM pragma_table_info(?1)"));
                st.bind(1, table);
                while (st.step()) cols.append(st.text(0));
            }
            const QString col = cols.isEmpty() ? QStringLiteral("x") : cols.at(in.takeByte() % cols.size());
            const int row = in.takeByte() % 4;
            const int kind = in.takeInt(0, 4);
            const std::string_view raw = in.takeUntilZero().substr(0, 64);
            const QByteArray bytes(raw.data(), qsizetype(raw.size()));
            QVariant value;
            switch (kind) {
                case 0:
                    value = bytes.toLongLong();
                    break;
                case 1:
                    value = bytes.toDouble() + 0.5;
                    break;
                case 2:
                    value = QString::fromUtf8(bytes);
                    break;
                case 3:
                    value = bytes;  // a blob
                    break;
                default:
                    break;  // null
            }
            const QString q = QLatin1Char('"') + table + QLatin1Char('"');
            const QString c = QLatin1Char('"') + col + QLatin1Char('"');
            switch (op) {
                case 0:
                case 1:
                    db.exec(QStringLiteral("UPDATE %1 SET %2 = ?1 WHERE rowid = (SELECT rowid FROM %1 ORDER BY rowid "
                                           "LIMIT 1 OFFSET ?2)")
                                .arg(q, c),
                            {value, row});
                    break;
                case 2:
                    db.exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (?1)").arg(q, c), {value});
                    break;
                case 3:
                    db.exec(QStringLiteral("DELETE FROM %1 WHERE rowid = (SELECT rowid FROM %1 ORDER BY rowid LIMIT 1 "
                                           "OFFSET ?1)")
                                .arg(q),
                            {row});
                    break;
                case 4:
                    db.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN fld%2 TEXT").arg(q).arg(row));
                    break;
                default:
                    db.exec(row == 0 ? QStringLiteral("DROP TABLE %1").arg(q)
                                     : QStringLiteral("ALTER TABLE %1 DROP COLUMN %2").arg(q, c));
                    break;
            }
        }
    }
    return readAll(path);
}

QByteArray patchedBackup(fuzz::FuzzInput& in) {
    QByteArray bytes = gFix->backupBytes;
    while (in.remaining() > 0 && !bytes.isEmpty()) {
        const qsizetype at = qsizetype((quint64(in.takeInt(0, 65535)) * quint64(bytes.size())) >> 16);
        const std::string_view patch = in.takeBytes(in.takeInt(1, 16));
        for (size_t i = 0; i < patch.size() && at + qsizetype(i) < bytes.size(); ++i)
            bytes[at + qsizetype(i)] = patch[i];
    }
    return bytes;
}

// A restored table's values are of its columns' declared types.
void checkTypes(SqliteDb& live, const char* table) {
    SqliteStatement cols(live, QStringLiteral("SELECT name, upper(type) FROM pragma_table_info(?1)"));
    cols.bind(1, QString::fromLatin1(table));
    while (cols.step()) {
        const QString name = cols.text(0);
        const QString type = cols.text(1);
        const bool whole = type.startsWith(QLatin1String("INT")) || type.startsWith(QLatin1String("BOOL"));
        const bool date = type.startsWith(QLatin1String("DATE"));
        if (!whole && !date) continue;
        SqliteStatement st(
            live, QStringLiteral("SELECT \"%1\" FROM %2 WHERE \"%1\" IS NOT NULL").arg(name, QLatin1String(table)));
        while (st.step()) {
            const int t = st.columnType(0);
            if (whole) {
                FUZZ_CHECK_MSG(t == SQLITE_INTEGER, std::string(table) + "." + name.toStdString());
            } else {
                qint64 packed = 0;
                int size = 0;
                const char* text = st.utf8(0, &size);
                FUZZ_CHECK_MSG(t == SQLITE_TEXT && detail::parseDateTime(text, size, &packed),
                               std::string(table) + "." + name.toStdString());
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Static, so its folder is removed when the run ends.
    static Fixture fixture;
    gFix = &fixture;
    gFix->livePath = gFix->dir.filePath(QStringLiteral("StanDard.mdb"));
    gFix->backupPath = gFix->dir.filePath(QStringLiteral("real.bak"));
    gFix->pickedPath = gFix->dir.filePath(QStringLiteral("picked.bak"));
    QString error;
    if (!CreateStore(gFix->livePath, &error)) {
        std::fprintf(stderr, "cannot make the store: %s\n", qPrintable(error));
        std::abort();
    }
    {
        SqliteDb live;
        live.open(gFix->livePath);
        fill(live);
        if (!BackupStore(live, gFix->backupPath, {"1K", "2K", "3K", "5K"}, &error)) {
            std::fprintf(stderr, "cannot make the backup: %s\n", qPrintable(error));
            std::abort();
        }
    }
    gFix->liveBytes = readAll(gFix->livePath);
    gFix->backupBytes = readAll(gFix->backupPath);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FuzzInput in(data, size);
    const int mode = in.takeByte() % 3;
    const int ticks = in.takeByte();
    QByteArray file;
    if (mode == 1) {
        file = patchedBackup(in);
    } else if (mode == 2) {
        file = editedBackup(in);
    } else {
        const std::string_view rest = in.rest();
        file = QByteArray(rest.data(), qsizetype(rest.size()));
    }
    if (!writeAll(gFix->pickedPath, file)) return 0;

    SqliteDb live;
    FUZZ_CHECK(openLive(live));
    QStringList offered;
    QString error;
    // Half the inputs run the long steps beside a caller whose every turn tries the store: it is
    // refused while a step has it, and the outcome is the same as without the turns.
    const bool beside = (ticks & 0x20) != 0;
    const auto turn = [&live] {
        if (live.isLent()) FUZZ_CHECK_MSG(!live.exec("SELECT 1"), "the store answered while a long step had it");
    };
    const BackupFileCheck check =
        CheckBackupFile(gFix->pickedPath, QString(), &offered, &error, beside ? turn : std::function<void()>(), 1);
    if (check != BackupFileCheck::Ok) {
        FUZZ_CHECK(check == BackupFileCheck::BadFormat);
        return 0;
    }
    static const char* const kKeys[] = {"1K", "2K", "3K", "4K", "5K"};
    QStringList keys;
    for (int k = 0; k < 5; ++k)
        if ((ticks >> k) & 1 && offered.contains(QLatin1String(kKeys[k]))) keys.append(QLatin1String(kKeys[k]));
    if (keys.isEmpty()) return 0;

    RestoreOptions options;
    options.chunkRows = 1 + ticks % 3;
    if (beside) {
        options.yield = turn;
        options.yieldEveryMs = 1;
    }
    const bool restored = RestoreStore(live, gFix->pickedPath, keys, &error, options);
    FUZZ_CHECK(!live.inTransaction());
    FUZZ_CHECK_MSG(
        live.scalar(QStringLiteral("SELECT count(*) FROM pragma_database_list WHERE name='bak'")).toInt() == 0,
        "the backup stays attached");
    if (!restored) {
        FUZZ_CHECK_MSG(dumpAll(live) == pristineDump(), "a refused restore changed the store: " + error.toStdString());
        return 0;
    }
    FUZZ_CHECK(live.scalar(QStringLiteral("PRAGMA quick_check")).toString() == QLatin1String("ok"));
    // Restored tables hold values of their types; the others are as they were.
    SqliteDb pristine;
    FUZZ_CHECK(openLive(pristine));
    for (const char* t : kTables) {
        bool inKeys = false;
        for (const QString& k : keys) {
            const DataCategory* c = FindCategory(k);
            inKeys = inKeys || (c && c->tables.contains(QLatin1String(t)));
        }
        const bool cardColumns = std::strcmp(t, "tblColDef") == 0 && keys.contains(QLatin1String("1K"));
        if (inKeys || cardColumns)
            checkTypes(live, t);
        else
            FUZZ_CHECK_MSG(dumpTable(live, t) == dumpTable(pristine, t), std::string("restore touched ") + t);
    }
    for (const char* t : {"tblOpt", "tblUser", "tblIndex"})
        FUZZ_CHECK_MSG(dumpTable(live, t) == dumpTable(pristine, t), std::string("restore touched ") + t);
    return 0;
}
