/*
 * Maps the named sets of kSets onto SQL over one SQLite store that the whole process shares
 * through process(). DatQefInit opens that store, or reuses it while the file at its path is
 * unchanged, and upgrades its layout before first use. GetRs turns a set name and its text
 * parameter into a checked query with bound values, runs it, and marks the recordset with the
 * set's table. ReadCardsBeside reads a directory's cards on a connection and thread of its own
 * while the store's connection is held. saveImpl writes a recordset's changes in one transaction,
 * with per-set hooks filling defaults, links and password hashes, then the optional tblSendSM
 * purges, and on success accepts the changes and drops purged rows from the caller's set.
 */
#include "platform/store/DataSets.h"

#include "platform/store/DataSetsImpl.h"
#include "platform/store/PasswordHash.h"
#include "platform/store/Store.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sys/stat.h>

namespace tavo {

namespace sets {

// A function-local static, so every DataSets in the process sees the same store, path and file
// identity, made on first call.
ProcessState& process() {
    static ProcessState p;
    return p;
}

// The first flag lets GetRs read the set and the second lets DatSave write it (CdIn, SendRec and
// RevRec are write-only; VwCmCd, SendList, SendMRec, SendSRec, RevSms and RevLast are read-only).
// The last field is the table the rows are marked with and saved to, which several sets share.
constexpr SetDef kSets[] = {
    {"SysOpt", Set::SysOpt, true, true, "tblOpt"},
    {"Login", Set::Login, true, true, "tblUser"},
    {"vote", Set::Vote, true, true, "tblVote"},
    {"CardData", Set::CardData, true, true, "tblCdDat"},
    {"CataLog", Set::CataLog, true, true, "tblCdGroup"},
    {"CMIdx", Set::CMIdx, true, true, "tblCMIdx"},
    {"CdIn", Set::CdIn, false, true, "tblCdDat"},
    {"DtML", Set::DtML, true, true, "tblDctLB"},
    {"DtData", Set::DtData, true, true, "tblDiction"},
    {"VwCmCd", Set::VwCmCd, true, false, "tblColDef"},
    {"VwCmCst", Set::VwCmCst, true, true, "tblColDef"},
    {"TaskPlan", Set::TaskPlan, true, true, "tblSendPlan"},
    {"SendSm", Set::SendSm, true, true, "tblSendSM"},
    {"SendList", Set::SendList, true, false, "tblSendSM"},
    {"SendMRec", Set::SendMRec, true, false, "tblSendSM"},
    {"SendSRec", Set::SendSRec, true, false, "tblSendSM"},
    {"SendRec", Set::SendRec, false, true, "tblSendSM"},
    {"RevSms", Set::RevSms, true, false, "tblRevSM"},
    {"RevRec", Set::RevRec, false, true, "tblRevSM"},
    {"RevLast", Set::RevLast, true, false, "tblRevSM"},
};

// Case-insensitive and linear, so "login" finds Login; an unknown name gives nullptr, which both
// GetRs and saveImpl report as an error.
const SetDef* findSet(const QString& name) {
    for (const SetDef& d : kSets)
        if (name.compare(QLatin1String(d.name), Qt::CaseInsensitive) == 0) return &d;
    return nullptr;
}

}  // namespace sets

using namespace sets;

namespace {

// The cards of a directory (0: the root), in ID order.
void cardsOfDirectory(qint64 dir, QString* sql, QVariantList* binds) {
    // The root has no GID to bind, so only the other branch appends to binds.
    if (dir == 0) {
        // The root shows every card that is in no existing directory: linked with
        // GID 0, not linked at all, or linked only to directories that are gone.
        *sql = QStringLiteral(
            "SELECT c.* FROM tblCdDat c WHERE NOT EXISTS (SELECT 1 FROM tblCMIdx m JOIN tblCdGroup g "
            "ON g.ID = m.GID WHERE m.CellPhone = c.CellPhone) ORDER BY c.ID");
    } else {
        *sql = QStringLiteral(
            "SELECT c.* FROM tblCdDat c WHERE c.CellPhone IN (SELECT CellPhone FROM tblCMIdx WHERE GID = ?1) "
            "ORDER BY c.ID");
        // Bound as ?1 of the IN subquery.
        binds->append(dir);
    }
}

// ---- The process store ----------------------------------------------------------------------------------

// Identity of the file at a path, so a store replaced under the same name (a restore) is
// opened afresh instead of writing on to the old, unlinked file.
quint64 fileIdentity(const QString& path) {
    // A path that cannot be stat'ed gives 0, and DatQefInit never treats 0 as a match.
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return 0;
    // Device and inode folded into one number; e.g. device 3 and inode 42 give (3 << 40) ^ 42. A
    // restored file gets a new inode, so its identity differs.
    return (quint64(st.st_dev) << 40) ^ quint64(st.st_ino);
}

// Brings a store made by an earlier version up to this one's layout (see UpgradeStoreLayout; the
// start-up does it first, in its own window), in one transaction with the counters (the
// store's own, never carried by a restore: made anew when missing).
bool upgradeStore(SqliteDb& db) {
    // Any return before commit leaves the transaction uncommitted, so a failed upgrade keeps the
    // old layout whole.
    SqliteTransaction tx(db);
    if (!tx.isActive()) return false;
    QString error;
    if (!UpgradeStoreLayout(db, &error)) {
        db.setError(error);
        return false;
    }
    return db.exec(kEnsureCounters) && tx.commit();
}

// The State a new TaskPlan row gets when its State is empty.
const QString kWaitingState = QStringLiteral("等待提醒");

// "0", "1,2", "3,4,5": whole numbers only, so a list can never carry anything else.
bool parseStateList(const QString& text, QVariantList* out) {
    // Each comma-separated piece is trimmed; an empty piece ("1,,2", a trailing comma, or empty
    // text) fails the whole list. For example " 1, 2" gives 1 and 2.
    const QStringList parts = text.split(QLatin1Char(','));
    for (const QString& part : parts) {
        const QString t = part.trimmed();
        // At most 9 digits, so every value stays below 10^9.
        if (t.isEmpty() || t.size() > 9) return false;
        for (const QChar ch : t)
            if (!ch.isDigit() || ch.unicode() > '9') return false;
        out->append(t.toLongLong());
    }
    // Earlier pieces may already sit in out when a later one fails; the callers then return
    // without using it.
    return !out->isEmpty();
}

// Up to 18 ASCII digits after trimming, which always fits a qint64; a sign, a space inside or an
// empty text is refused. " 12 " gives 12.
bool parseDirectoryId(const QString& text, qint64* id) {
    const QString t = text.trimmed();
    if (t.isEmpty() || t.size() > 18) return false;
    for (const QChar ch : t)
        if (ch.unicode() < '0' || ch.unicode() > '9') return false;
    *id = t.toLongLong();
    return true;
}

// "Data Source=/a/b.db;Mode=rw" gives "/a/b.db"; text without the key is taken as a plain path;
// any text before the key is ignored.
QString connectionPath(const QString& connection) {
    const QString c = connection.trimmed();
    if (c.isEmpty()) return {};
    const int at = c.indexOf(QLatin1String("Data Source="), 0, Qt::CaseInsensitive);
    if (at < 0) return c;  // a plain path
    const QString rest = c.mid(at + int(qstrlen("Data Source=")));
    // The value runs to the next ";Key=" (a path may itself hold a ';').
    static const QRegularExpression nextKey(QStringLiteral(";\\s*[A-Za-z][A-Za-z0-9 ]*="));
    const QRegularExpressionMatch m = nextKey.match(rest);
    QString path = m.hasMatch() ? rest.left(m.capturedStart()) : rest;
    // A lone trailing ';' with no key after it is dropped, e.g. "Data Source=/a.db;" gives
    // "/a.db".
    if (path.endsWith(QLatin1Char(';'))) path.chop(1);
    return path.trimmed();
}

}  // namespace

// ---- DataSets ---------------------------------------------------------------------------------------------

DataSets::DataSets(const IClock* clock) : d(std::make_unique<Impl>()) {
    // The clock supplies the default dates saveImpl writes.
    d->clock = clock;
}
DataSets::~DataSets() = default;

// Only remembers the connection and checks that it names a path; nothing is opened until
// DatQefInit, which falls back to this connection when given an empty one.
bool DataSets::DatInit(const QString& connection) {
    d->initConnection = connection;
    if (connectionPath(connection).isEmpty()) {
        d->error = QStringLiteral("数据库连接无效");
        return false;
    }
    return true;
}

bool DataSets::DatQefInit(const QString& connection) {
    const QString path = connectionPath(connection.isEmpty() ? d->initConnection : connection);
    if (path.isEmpty()) {
        d->error = QStringLiteral("数据库连接无效");
        return false;
    }
    // Made absolute, so a relative and an absolute name of the same file match the process store's
    // path.
    const QString canonical = QFileInfo(path).absoluteFilePath();
    ProcessState& ps = process();
    // Reused only while the same file still sits at the path; a file replaced under that name is
    // checked and opened afresh.
    if (ps.store && ps.path == canonical && ps.fileId != 0 && ps.fileId == fileIdentity(canonical)) {
        d->own = ps.store;
        return true;
    }
    QString why;
    // The file is checked before SQLite opens it, and a failed check opens nothing.
    if (CheckStoreFile(canonical, &why) != StoreCheck::Ok) {
        d->error = why;
        return false;
    }
    auto db = std::make_shared<SqliteDb>();
    if (!db->open(canonical, SqliteDb::Mode::ReadWrite)) {
        d->error = QStringLiteral("无法打开数据库文件：") + canonical + QStringLiteral("：") + db->lastError();
        return false;
    }
    // A store that cannot be upgraded is never put into the process state; the local shared
    // pointer releases it on return.
    if (!upgradeStore(*db)) {
        d->error = QStringLiteral("无法打开数据库文件：") + canonical + QStringLiteral("：") + db->lastError();
        return false;
    }
    // From here every later DataSets instance opening this path shares this connection.
    ps.store = db;
    ps.path = canonical;
    // The identity is taken after the open and upgrade, i.e. of the file now in use.
    ps.fileId = fileIdentity(canonical);
    d->own = db;
    return true;
}

// Drops only this instance's share; the process store stays until closeProcessStore.
void DataSets::DestroyCom() {
    d->own.reset();
}

bool DataSets::isOpen() const {
    return d->db() != nullptr;
}
quint64 DataSets::changeCount() const {
    const std::shared_ptr<SqliteDb> db = d->db();
    // 0 when no store is reachable.
    return db ? db->writeStamp() : 0;
}
QString DataSets::lastError() const {
    return d->error;
}

QStringList DataSets::DataSetNames() {
    QStringList names;
    for (const SetDef& s : kSets) names.append(QString::fromLatin1(s.name));
    return names;
}

QString DataSets::ConnectionString(const QString& storePath) {
    return QStringLiteral("Data Source=") + storePath;
}

std::shared_ptr<SqliteDb> DataSets::processStore() {
    return process().store;
}
QString DataSets::processStorePath() {
    return process().path;
}

// With fileId back at 0, the next DatQefInit always opens the file anew; instances still holding
// their own pointer keep the old connection alive.
void DataSets::closeProcessStore() {
    process().store.reset();
    process().path.clear();
    process().fileId = 0;
}

RecordsetPtr DataSets::GetRs(const QString& name, const QString& param) {
    // Cleared first, so the error a caller reads after a nullptr belongs to this call.
    d->error.clear();
    const SetDef* def = findSet(name);
    // Write-only sets such as CdIn are refused here as unknown.
    if (!def || !def->read) {
        d->error = QStringLiteral("unknown dataset: ") + name;
        return nullptr;
    }
    const std::shared_ptr<SqliteDb> db = d->beginCall();
    if (!db) return nullptr;
    const QString sendCols = QStringLiteral("ID, SmID, RevCode, UserNames, Content, SendDate, Note, State, Num");
    QString sql;
    QVariantList binds;
    std::vector<TypeOverride> overrides;
    switch (def->set) {
        case Set::SysOpt:
            sql = QStringLiteral("SELECT ID, Title, Content FROM tblOpt ORDER BY ID");
            break;
        case Set::Login:
            sql = QStringLiteral("SELECT ID, Name, Psw, LB, Note FROM tblUser ORDER BY ID");
            break;
        case Set::Vote:
            sql = QStringLiteral("SELECT ID, VtType, Title, Content FROM tblVote ORDER BY ID");
            break;
        case Set::CardData: {
            // Only a null parameter means every card; an empty but non-null one goes to
            // parseDirectoryId and fails.
            if (param.isNull()) {
                sql = QStringLiteral("SELECT * FROM tblCdDat ORDER BY ID");
                break;
            }
            qint64 dir = 0;
            if (!parseDirectoryId(param, &dir)) {
                d->error = QStringLiteral("invalid directory: ") + param;
                return nullptr;
            }
            cardsOfDirectory(dir, &sql, &binds);
            break;
        }
        case Set::CataLog:
            sql = QStringLiteral("SELECT ID, GpID, Name FROM tblCdGroup ORDER BY GpID, ID");
            break;
        case Set::CMIdx:
            sql = QStringLiteral("SELECT ID, GID, CellPhone FROM tblCMIdx ORDER BY ID");
            break;
        case Set::DtML:
            sql = QStringLiteral("SELECT ID, LBID, Name FROM tblDctLB ORDER BY LBID, ID");
            break;
        case Set::DtData:
            sql = QStringLiteral("SELECT ID, LBID, Content, Note FROM tblDiction ORDER BY ID");
            break;
        case Set::VwCmCd:
            sql = QStringLiteral(
                "SELECT ID, fldName, fldType, vwName, isHide, vwWidth, vwIco, tblName FROM tblColDef "
                "WHERE tblName = ?1 ORDER BY ID");
            // The parameter names the table whose column definitions are listed, trimmed before
            // binding.
            binds.append(param.trimmed());
            break;
        case Set::VwCmCst:
            sql = QStringLiteral(
                "SELECT ID, fldType, fldName, vwName, isHide, vwWidth, tblName, Note FROM tblColDef "
                "WHERE tblName = 'tblCdDat' AND fldType IN (0, 1) ORDER BY ID");
            break;
        case Set::TaskPlan:
            sql = QStringLiteral("SELECT ID, PlanDate, Content, State, UpdateDate FROM tblSendPlan ORDER BY ID");
            break;
        case Set::SendSm:
        case Set::SendList: {
            const QString cols = def->set == Set::SendSm
                                     ? sendCols
                                     : QStringLiteral(
                                           "s.ID, s.SmID, s.RevCode, s.UserNames, s.Content, s.SendDate, "
                                           "s.Note, s.State, s.Num, c.Name");
            const QString from = def->set == Set::SendSm
                                     ? QStringLiteral("tblSendSM")
                                     : QStringLiteral("tblSendSM s LEFT JOIN tblCdDat c ON c.CellPhone = s.RevCode");
            const QString state = def->set == Set::SendSm ? QStringLiteral("State") : QStringLiteral("s.State");
            const QString order = def->set == Set::SendSm ? QStringLiteral("ID") : QStringLiteral("s.ID");
            // A null SendSm parameter gives the columns and no rows, a recordset ready for new
            // rows.
            if (param.isNull()) {
                // SendSm without a list is a set to append to; SendList lists every record.
                sql = def->set == Set::SendSm ? QStringLiteral("SELECT %1 FROM %2 WHERE 0").arg(cols, from)
                                              : QStringLiteral("SELECT %1 FROM %2 ORDER BY %3").arg(cols, from, order);
                break;
            }
            // Example: "0,3" binds 0 as ?1 and 3 as ?2, with one placeholder per listed state.
            if (!parseStateList(param, &binds)) {
                d->error = QStringLiteral("invalid state list: ") + param;
                return nullptr;
            }
            // Sent and failed records are the bulk of the table: a list holding them reads
            // the table in order (a "+" keeps the planner off the state index), which is
            // several times faster than the index plus a sort of most of the rows. Pending
            // and timed records are few and come through the index.
            const bool bulk = binds.contains(QVariant(qint64(1))) || binds.contains(QVariant(qint64(2)));
            // For SendList with "1,2" the condition reads "+s.State IN (...)": the unary plus
            // stops SQLite from using an index on the column.
            sql = QStringLiteral("SELECT %1 FROM %2 WHERE %3%4 IN (%5) ORDER BY %6")
                      .arg(cols, from, bulk ? QStringLiteral("+") : QString(), state,
                           placeholders(1, int(binds.size())), order);
            break;
        }
        case Set::SendMRec: {
            // One row per batch of sent and failed records, newest batch first: the batch's
            // latest date, and the Note of its first record of that date. The list shows the
            // newest few unless the user asks for all of them.
            overrides.push_back({"SendDate", FieldType::DateTime});
            if (param.isNull()) {
                // Every batch: the whole table grouped, visited on the batch index so that a
                // batch's records come in the order they were written.
                sql = QStringLiteral(
                    "SELECT SmID, MAX(SendDate) AS SendDate, Note FROM tblSendSM INDEXED BY ixSendSMSmID "
                    "WHERE State IN (1, 2) GROUP BY SmID ORDER BY MAX(SendDate) DESC, SmID DESC");
                break;
            }
            // The parameter is the number of newest batches, parsed like a directory ID, so "20"
            // gives 20.
            qint64 limit = 0;
            if (!parseDirectoryId(param, &limit)) {
                d->error = QStringLiteral("invalid batch count: ") + param;
                return nullptr;
            }
            QString rows;
            if (!newestBatchRows(*db, limit, &rows, &d->error)) return nullptr;
            sql = QStringLiteral(
                "SELECT SmID, SendDate, Note FROM tblSendSM WHERE ID IN (SELECT value FROM json_each(?1)) "
                "ORDER BY SendDate DESC, SmID DESC");
            // json_each reads the bound text, so newestBatchRows leaves a JSON array of row IDs in
            // rows.
            binds.append(rows);
            break;
        }
        case Set::SendSRec:
            // The sent and failed records of one batch: deleting them from the detail list
            // can never take a pending or timed record of the same batch.
            sql = QStringLiteral(
                "SELECT s.ID, s.SmID, s.State, s.SendDate, c.Name, s.RevCode, s.Content, s.UserNames, s.Note, s.Num "
                "FROM tblSendSM s LEFT JOIN tblCdDat c ON c.CellPhone = s.RevCode "
                "WHERE s.SmID = ?1 AND s.State IN (1, 2) ORDER BY s.ID");
            // The batch ID is bound unparsed; a value matching no SmID simply gives no rows.
            binds.append(param);
            break;
        case Set::RevSms:
            sql = QStringLiteral("SELECT ID, SendCode, Content, RevDate FROM tblRevSM ORDER BY RevDate, ID");
            break;
        case Set::RevLast:
            // The newest local reply alone (the last row of RevSms), on the date index.
            sql = QStringLiteral(
                "SELECT ID, SendCode, Content, RevDate FROM tblRevSM ORDER BY RevDate DESC, ID DESC LIMIT 1");
            break;
        default:
            d->error = QStringLiteral("unknown dataset: ") + name;
            return nullptr;
    }
    // Query errors land in d->error; the unique table is set only on a recordset that was
    // returned.
    RecordsetPtr rs = runQuery(*db, sql, binds, &d->error, overrides);
    if (rs) rs->setUniqueTable(QString::fromLatin1(def->table));
    return rs;
}

RecordsetPtr DataSets::ReadCardsBeside(qint64 directoryId, const QString& sort, const std::function<void()>& yield,
                                       int yieldEveryMs, const std::atomic<bool>* stop) {
    d->error.clear();
    // 0 is the root, so only negative IDs are refused.
    if (directoryId < 0) {
        d->error = QStringLiteral("invalid directory: ") + QString::number(directoryId);
        return nullptr;
    }
    const std::shared_ptr<SqliteDb> db = d->beginCall();
    if (!db) return nullptr;
    QString sql;
    QVariantList binds;
    cardsOfDirectory(directoryId, &sql, &binds);
    auto sorted = [&sort](RecordsetPtr rs) {
        if (rs) {
            rs->setUniqueTable(QStringLiteral("tblCdDat"));
            if (!sort.isEmpty()) rs->setSort(sort);
        }
        return rs;
    };
    // Without turns, or with a transaction open on the store (whose rows a connection of
    // our own would not see), the read runs here on the store's own connection.
    const QString path = db->path();
    // The fallback also covers a store with no file path; it runs on the calling thread and never
    // yields.
    if (!yield || db->inTransaction() || path.isEmpty()) return sorted(runQuery(*db, sql, binds, &d->error));
    // The store's connection is held for the read, so nothing writes meanwhile; the rows are
    // read through a read-only connection of the read's own, on a thread of its own.
    const SqliteLoan loan(*db);
    // When the connection cannot be held, the call fails at once with kBusy rather than waiting.
    if (!loan.taken()) {
        d->error = kBusy;
        return nullptr;
    }
    RecordsetPtr rs;
    QString error;
    Pacer pacer(yield, yieldEveryMs);
    RunBeside(
        [&] {
            SqliteDb own;
            if (!own.open(path, SqliteDb::Mode::ReadOnly)) {
                error = own.lastError();
                return;
            }
            // Every 1000 SQLite steps the handler reads the stop flag; a nonzero return makes
            // SQLite interrupt the query. The cast only fits the handler's void*; the flag is only
            // loaded.
            if (stop)
                own.setProgressHandler(
                    1000,
                    [](sqlite3*, void* flag) { return static_cast<const std::atomic<bool>*>(flag)->load() ? 1 : 0; },
                    const_cast<std::atomic<bool>*>(stop));
            rs = sorted(runQuery(own, sql, binds, &error));
        },
        pacer);
    // A stop requested at any point reports "stopped" and discards the rows, even when the read
    // had finished.
    if (stop && stop->load()) {
        d->error = QStringLiteral("stopped");
        return nullptr;
    }
    // The error is set on the read's own string and copied only after RunBeside returns.
    if (!rs) d->error = error;
    return rs;
}

bool DataSets::DatSave(const QString& name, Recordset& rs, const QString& extra) {
    return saveImpl(name, &rs, nullptr, extra);
}

bool DataSets::DatSave(const QString& name, const RecordsetPtr& rs, const QString& extra) {
    return saveImpl(name, rs.get(), nullptr, extra);
}

bool DataSets::DatSave(const QString& name, Recordset& rs, Recordset& extra) {
    return saveImpl(name, &rs, &extra, QString());
}

bool DataSets::DatSave(const QString& name, const RecordsetPtr& rs, const RecordsetPtr& extra) {
    // A null links pointer is refused here; passed on, saveImpl would take it as a save without
    // links.
    if (!extra) {
        d->error = QStringLiteral("no links given");
        return false;
    }
    return saveImpl(name, rs.get(), extra.get(), QString());
}

bool DataSets::saveImpl(const QString& name, Recordset* rs, Recordset* links, const QString& extra) {
    d->error.clear();
    const SetDef* def = findSet(name);
    if (!def || !def->save) {
        d->error = QStringLiteral("dataset cannot be saved: ") + name;
        return false;
    }
    const std::shared_ptr<SqliteDb> db = d->beginCall();
    if (!db) return false;
    // A save inside a transaction opened elsewhere is refused rather than nested.
    if (db->inTransaction()) {
        d->error = kBusy;
        return false;
    }
    const QString table = QString::fromLatin1(def->table);
    const Set set = def->set;
    // Links go with CdIn and CdIn must bring them; every other set must not.
    if ((set == Set::CdIn) != (links != nullptr)) {
        d->error = QStringLiteral("links are saved with CdIn only");
        return false;
    }

    // The extras each set knows; anything else is refused before anything is written.
    enum class Purge { None, All, Timed, Pending } purge = Purge::None;
    qint64 linkDir = 0;
    // SendSm takes "All", "Ds" or "Df" in any case, CardData a directory ID for new cards; any
    // other set must pass an empty extra, so nothing is written on a bad extra.
    if (set == Set::SendSm && !extra.isEmpty()) {
        if (extra.compare(QLatin1String("All"), Qt::CaseInsensitive) == 0)
            purge = Purge::All;
        else if (extra.compare(QLatin1String("Ds"), Qt::CaseInsensitive) == 0)
            purge = Purge::Timed;
        else if (extra.compare(QLatin1String("Df"), Qt::CaseInsensitive) == 0)
            purge = Purge::Pending;
        else {
            d->error = QStringLiteral("unknown extra: ") + extra;
            return false;
        }
    } else if (set == Set::CardData && !extra.isEmpty()) {
        if (!parseDirectoryId(extra, &linkDir)) {
            d->error = QStringLiteral("invalid directory: ") + extra;
            return false;
        }
    } else if (!extra.isEmpty()) {
        d->error = QStringLiteral("unknown extra: ") + extra;
        return false;
    }
    // Only a SendSm purge may run without a recordset; every other path below dereferences rs.
    if (!rs && purge == Purge::None) {
        d->error = QStringLiteral("no recordset");
        return false;
    }

    const QDateTime now = d->clockRef().now();
    // Default dates are written to the second, as the lists show them.
    SaveRun run(*db,
                detail::packDateTime(now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second())));
    RowId lastInserted = kNoRow;
    bool ok = true;
    SqliteTransaction tx(*db);
    if (!tx.isActive()) {
        d->error = db->lastError();
        return false;
    }

    switch (set) {
        case Set::SendSm:
        case Set::SendRec: {
            // With no recordset (a purge alone) nothing is written before the purge.
            if (!rs) break;
            Hooks h;
            h.beforeInsert = [&](RowId r) {
                // New rows with no State get 0 and with no SendDate get the save's time; updated
                // rows keep theirs.
                defaultIfNull(run, *rs, r, u"State", 0);
                dateIfNull(run, *rs, r, u"SendDate");
                return true;
            };
            ok = writeRows(run, *rs, table, h, &lastInserted);
            break;
        }
        case Set::TaskPlan: {
            Hooks h;
            h.beforeInsert = [&](RowId r) {
                defaultIfEmpty(run, *rs, r, u"State", kWaitingState);
                dateIfNull(run, *rs, r, u"UpdateDate");
                return true;
            };
            ok = writeRows(run, *rs, table, h, &lastInserted);
            break;
        }
        case Set::CardData:
        case Set::CdIn: {
            // Cards get State 0 when it is null; the link statement is prepared once and reset
            // before each insert.
            Hooks h = zeroIfNullHooks(run, *rs, u"State");
            SqliteStatement link(*db,
                                 QStringLiteral("INSERT OR IGNORE INTO tblCMIdx (GID, CellPhone) VALUES (?1, ?2)"));
            const int phoneF = rs->fieldIndex(u"CellPhone");
            if (set == Set::CardData) {
                // A new card is linked to the directory it was made in (GID 0: no directory).
                h.afterInsert = [&](RowId r, qint64) {
                    link.reset();
                    link.bind(1, linkDir);
                    link.bind(2, rs->valueOf(r, phoneF));
                    link.step();
                    // run.fail keeps the statement's error, and its result stops the write.
                    return link.ok() || run.fail(link.error());
                };
            }
            ok = writeRows(run, *rs, table, h, &lastInserted);
            // CdIn writes its links after the cards, in the same transaction, with GID 0 when it
            // is null.
            if (ok && links) {
                const Hooks lh = zeroIfNullHooks(run, *links, u"GID");
                RowId lastLink = kNoRow;
                ok = writeRows(run, *links, QStringLiteral("tblCMIdx"), lh, &lastLink);
            }
            break;
        }
        case Set::CMIdx:
            ok = writeRows(run, *rs, table, zeroIfNullHooks(run, *rs, u"GID"), &lastInserted);
            break;
        case Set::DtData:
            ok = writeRows(run, *rs, table, zeroIfNullHooks(run, *rs, u"LBID"), &lastInserted);
            break;
        case Set::Login: {
            // Psw is never stored: a password given with the row becomes a salted hash beside it.
            const int pswF = rs->fieldIndex(u"Psw"), noteF = rs->fieldIndex(u"Note");
            QHash<RowId, QString> hashes;
            // A row gets a hash when it brings a password, or when it is new and its Note is not
            // "1" (then even an empty password is hashed). Psw is cleared to an empty text when it
            // held a password or was null, so the plain password is never written.
            auto takePassword = [&](RowId r, bool added) {
                if (pswF < 0) return true;
                const QString psw = rs->valueOf(r, pswF).toString();
                const bool remember = noteF < 0 || rs->valueOf(r, noteF).toString() != QLatin1String("1");
                if (!psw.isEmpty() || (added && remember)) {
                    const QString hash = makePasswordHash(psw);
                    if (hash.isEmpty()) return run.fail(QStringLiteral("the password could not be hashed"));
                    hashes.insert(r, hash);
                }
                if (!psw.isEmpty() || rs->valueOf(r, pswF).isNull()) run.set(*rs, r, pswF, QString(QLatin1String("")));
                return true;
            };
            // Runs after the row is written, since the hash is stored by the row's ID; rows
            // without a hash are left alone.
            auto storeHash = [&](RowId r, qint64 id) {
                const auto it = hashes.constFind(r);
                if (it == hashes.constEnd()) return true;
                return db->exec(QStringLiteral("UPDATE tblUser SET PswHash=?1 WHERE ID=?2"), {it.value(), id}) ||
                       run.fail(db->lastError());
            };
            Hooks h;
            h.beforeInsert = [&](RowId r) { return takePassword(r, true); };
            h.beforeUpdate = [&](RowId r) { return takePassword(r, false); };
            h.afterInsert = storeHash;
            h.afterUpdate = storeHash;
            ok = writeRows(run, *rs, table, h, &lastInserted);
            break;
        }
        case Set::VwCmCst:
            ok = saveColumnDefs(run, *rs, &lastInserted);
            break;
        default:
            ok = writeRows(run, *rs, table, Hooks(), &lastInserted);
            break;
    }

    if (ok && purge != Purge::None) {
        // Runs after the writes in the same transaction, so rows just written with a purged state
        // are deleted as well: Ds removes states 3 and 5, Df state 0, All every row.
        const char* sql = purge == Purge::All     ? "DELETE FROM tblSendSM"
                          : purge == Purge::Timed ? "DELETE FROM tblSendSM WHERE State IN (3, 5)"
                                                  : "DELETE FROM tblSendSM WHERE State = 0";
        ok = db->exec(sql) || run.fail(db->lastError());
    }
    if (ok && !tx.commit()) ok = run.fail(db->lastError());
    // The run's undoValues is called before reporting, and the run's own error is preferred over
    // the store's last error.
    if (!ok) {
        run.undoValues();
        d->error = run.error.isEmpty() ? db->lastError() : run.error;
        return false;  // the transaction object rolls back
    }

    // Changes are accepted only after the commit succeeded, so a failed save leaves them pending.
    for (Recordset* saved : {rs, links}) {
        if (saved) saved->acceptChanges();
    }
    if (rs && purge != Purge::None) {
        // The rows the extra deleted leave the caller's set as well.
        const int stateF = rs->fieldIndex(u"State");
        QList<RowId> gone;
        // All drops every live row; otherwise a row goes only when its State is set and matches
        // the purge, and without a State field nothing goes.
        for (const RowId r : rs->liveRows()) {
            if (purge == Purge::All) {
                gone.append(r);
                continue;
            }
            if (stateF < 0 || rs->valueOf(r, stateF).isNull()) continue;
            const qint64 s = rs->valueOf(r, stateF).toLongLong();
            if ((purge == Purge::Timed && (s == 3 || s == 5)) || (purge == Purge::Pending && s == 0)) gone.append(r);
        }
        rs->dropRows(gone);
    }
    // The caller's current row becomes the last inserted one, when any row was inserted.
    if (rs && lastInserted != kNoRow) rs->moveTo(lastInserted);
    return true;
}

}  // namespace tavo
