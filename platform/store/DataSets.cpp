#include "platform/store/DataSets.h"

#include "platform/core/Clock.h"
#include "platform/store/PasswordHash.h"
#include "platform/store/RowStore.h"
#include "platform/store/Sqlite.h"
#include "platform/store/Store.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QStringEncoder>

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>

namespace tavo {

using detail::RecordsetAccess;
using detail::RowStore;

namespace {

// ---- The process store ----------------------------------------------------------------------------------

struct ProcessState {
    std::shared_ptr<SqliteDb> store;
    QString path;
    quint64 fileId = 0;  // device and inode of the file when it was opened
    const IClock* clock = nullptr;
};

// Identity of the file at a path, so a store replaced under the same name (a restore) is
// opened afresh instead of writing on to the old, unlinked file.
quint64 fileIdentity(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return 0;
    return (quint64(st.st_dev) << 40) ^ quint64(st.st_ino);
}

const char kEnsureCounters[] =
    "CREATE TABLE IF NOT EXISTS tblIndex (Name TEXT(50) PRIMARY KEY, Value INTEGER NOT NULL DEFAULT 0);"
    "INSERT OR IGNORE INTO tblIndex (Name, Value) VALUES ('CustomField', 0);";

// Brings a store made by an earlier version up to this one's layout (see UpgradeStoreLayout; the
// start-up does it first, in its own window), in one transaction with the counters (the
// store's own, never carried by a restore: made anew when missing).
bool upgradeStore(SqliteDb& db) {
    SqliteTransaction tx(db);
    if (!tx.isActive()) return false;
    QString error;
    if (!UpgradeStoreLayout(db, &error)) {
        db.setError(error);
        return false;
    }
    return db.exec(kEnsureCounters) && tx.commit();
}

ProcessState& process() {
    static ProcessState p;
    return p;
}

// ---- The registry of datasets ---------------------------------------------------------------------------

enum class Set {
    SysOpt,
    Login,
    Vote,
    CardData,
    CataLog,
    CMIdx,
    CdIn,
    DtML,
    DtData,
    VwCmCd,
    VwCmCst,
    TaskPlan,
    SendSm,
    SendList,
    SendMRec,
    SendSRec,
    SendRec,
    RevSms,
    RevRec,
    RevLast,
};

struct SetDef {
    const char* name;
    Set set;
    bool read;
    bool save;
    const char* table;
};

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

const SetDef* findSet(const QString& name) {
    for (const SetDef& d : kSets)
        if (name.compare(QLatin1String(d.name), Qt::CaseInsensitive) == 0) return &d;
    return nullptr;
}

// Text columns with a UNIQUE constraint: a save that swaps two values (two directories
// changing places, two cards exchanging numbers) parks the changed rows first.
QStringList uniqueTextColumns(const QString& table) {
    if (table == QLatin1String("tblOpt")) return {QStringLiteral("Title")};
    if (table == QLatin1String("tblCdDat")) return {QStringLiteral("CellPhone")};
    if (table == QLatin1String("tblCdGroup")) return {QStringLiteral("GpID")};
    if (table == QLatin1String("tblDctLB")) return {QStringLiteral("LBID")};
    if (table == QLatin1String("tblCMIdx")) return {QStringLiteral("CellPhone")};
    return {};
}

const QString kWaitingState = QStringLiteral("等待提醒");
const QString kBusy = QStringLiteral("数据库正在维护，请稍后再试");
const QRegularExpression kCustomField(QStringLiteral("^fld([0-9]{1,9})$"), QRegularExpression::CaseInsensitiveOption);

QString quoteIdent(const QString& name) {
    QString q = name;
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

// "0", "1,2", "3,4,5": whole numbers only, so a list can never carry anything else.
bool parseStateList(const QString& text, QVariantList* out) {
    const QStringList parts = text.split(QLatin1Char(','));
    for (const QString& part : parts) {
        const QString t = part.trimmed();
        if (t.isEmpty() || t.size() > 9) return false;
        for (const QChar ch : t)
            if (!ch.isDigit() || ch.unicode() > '9') return false;
        out->append(t.toLongLong());
    }
    return !out->isEmpty();
}

bool parseDirectoryId(const QString& text, qint64* id) {
    const QString t = text.trimmed();
    if (t.isEmpty() || t.size() > 18) return false;
    for (const QChar ch : t)
        if (ch.unicode() < '0' || ch.unicode() > '9') return false;
    *id = t.toLongLong();
    return true;
}

QString placeholders(int first, int count) {
    QStringList p;
    for (int i = 0; i < count; ++i) p.append(QLatin1Char('?') + QString::number(first + i));
    return p.join(QLatin1Char(','));
}

// Texts as one JSON array of strings, bound as a single value where a statement takes a list
// of any length (json_each).
QByteArray jsonTexts(const QStringList& texts) {
    QByteArray out;
    out.reserve(texts.size() * 16 + 2);
    out += '[';
    for (const QString& text : texts) {
        if (out.size() > 1) out += ',';
        out += '"';
        for (const char c : text.toUtf8()) {
            const auto u = static_cast<unsigned char>(c);
            if (c == '"' || c == '\\') {
                out += '\\';
                out += c;
            } else if (u < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
                out += escaped;
            } else {
                out += c;
            }
        }
        out += '"';
    }
    out += ']';
    return out;
}

// ---- Reading ---------------------------------------------------------------------------------------------

FieldType typeFromDecl(const char* decl, int* size) {
    *size = 0;
    if (!decl) return FieldType::Text;
    const QByteArray d = QByteArray(decl).toUpper();
    const int open = d.indexOf('(');
    if (open >= 0) *size = d.mid(open + 1, d.indexOf(')') - open - 1).trimmed().toInt();
    if (d.startsWith("INT")) return FieldType::Integer;
    if (d.startsWith("BOOL") || d.startsWith("BIT")) return FieldType::Boolean;
    if (d.startsWith("DATE") || d.startsWith("TIME")) return FieldType::DateTime;
    if (d.startsWith("REAL") || d.startsWith("DOUBLE") || d.startsWith("FLOAT") || d.startsWith("NUM"))
        return FieldType::Double;
    return FieldType::Text;
}

struct TypeOverride {
    const char* field;
    FieldType type;
};

// Fills a new recordset from one or more runs of statements of the same columns, each value
// straight from SQLite into its column: no row object, no per-cell allocation.
class RowReader {
public:
    RowReader(sqlite3_stmt* h, const std::vector<TypeOverride>& overrides) {
        const int n = sqlite3_column_count(h);
        QList<FieldDef> fields;
        for (int c = 0; c < n; ++c) {
            FieldDef f;
            f.name = QString::fromUtf8(sqlite3_column_name(h, c));
            f.type = typeFromDecl(sqlite3_column_decltype(h, c), &f.size);
            for (const TypeOverride& o : overrides)
                if (f.name == QLatin1String(o.field)) f.type = o.type;
            fields.append(f);
        }
        m_rs = std::make_shared<Recordset>(fields);
    }

    // Steps st to its end, appending each row; false when the statement failed.
    bool readAll(SqliteStatement& st) {
        while (st.step()) append(st.handle());
        return st.ok();
    }

    // Room for this many rows, so that no column is copied to a larger block while it fills.
    void reserve(qint64 rows) { RecordsetAccess::store(*m_rs).reserve(qsizetype(rows)); }

    RecordsetPtr finish() {
        RecordsetAccess::loaded(*m_rs);
        return std::move(m_rs);
    }

private:
    void append(sqlite3_stmt* h) {
        RowStore& store = RecordsetAccess::store(*m_rs);
        const int n = int(store.cols.size());
        const RowId r = store.rowCount++;
        store.states.push_back(detail::kUnchanged);
        const bool newWord = (size_t(r) & 63) == 0;
        const quint64 bit = quint64(1) << (size_t(r) & 63);
        for (int c = 0; c < n; ++c) {
            RowStore::Column& col = store.cols[size_t(c)];
            if (newWord) col.nulls.push_back(0);
            const int t = sqlite3_column_type(h, c);
            bool null = t == SQLITE_NULL;
            switch (col.def.type) {
                case FieldType::Integer:
                case FieldType::Boolean:
                    col.ints.push_back(null ? 0 : sqlite3_column_int64(h, c));
                    break;
                case FieldType::Double:
                    col.reals.push_back(null ? 0 : sqlite3_column_double(h, c));
                    break;
                case FieldType::DateTime: {
                    qint64 packed = 0;
                    if (!null) {
                        const char* s = reinterpret_cast<const char*>(sqlite3_column_text(h, c));
                        null = t != SQLITE_TEXT || !detail::parseDateTime(s, sqlite3_column_bytes(h, c), &packed);
                    }
                    col.ints.push_back(packed);
                    break;
                }
                case FieldType::Text:
                    if (null) {
                        col.cells.emplace_back();
                    } else {
                        const char* s = reinterpret_cast<const char*>(sqlite3_column_text(h, c));
                        col.cells.push_back(store.arena.appendUtf8(s, sqlite3_column_bytes(h, c)));
                    }
                    break;
            }
            if (null) col.nulls.back() |= bit;
        }
    }

    RecordsetPtr m_rs;
};

// Runs a query into a new recordset.
RecordsetPtr runQuery(SqliteDb& db, const QString& sql, const QVariantList& binds, QString* error,
                      const std::vector<TypeOverride>& overrides = {}) {
    SqliteStatement st(db, sql);
    if (!st.isValid()) {
        *error = st.error();
        return nullptr;
    }
    st.bindAll(binds);
    RowReader reader(st.handle(), overrides);
    if (!reader.readAll(st)) {
        *error = st.error();
        return nullptr;
    }
    return reader.finish();
}

// One read lock held over a run of short statements: on its own each statement takes and drops
// the file lock, which costs more than a look-up by ID. Nothing is written under it, and a
// transaction already open is left to its owner.
class ReadLock {
public:
    explicit ReadLock(SqliteDb& db) : m_db(db), m_own(sqlite3_get_autocommit(db.handle()) != 0 && db.exec("BEGIN")) {}
    ~ReadLock() {
        if (m_own) m_db.exec("COMMIT");
    }
    ReadLock(const ReadLock&) = delete;
    ReadLock& operator=(const ReadLock&) = delete;

private:
    SqliteDb& m_db;
    bool m_own;
};

// The newest `limit` batches of sent and failed records without grouping the whole table.
// The date index (date, batch, state) is walked from its newest end one (date, batch) pair at
// a time, each step a seek past every record of the pair just met, so the cost follows the
// number of pairs and not the size of the batches. A pair counts when it holds a sent or
// failed record; a batch is first met at its latest such date, so the batches come in the
// order of the full grouping: date descending, ties to the greater batch, the records without
// a batch after those with one, undated records last. Each batch gives the ID of its first
// record of that latest date (the last record when none is dated), as the grouping, which
// visits a batch's records in the order written, takes its Note from. rows: those IDs, a JSON
// array.
class BatchWalk {
public:
    explicit BatchWalk(SqliteDb& db)
        : m_first(db,
                  "SELECT SendDate, SmID FROM tblSendSM INDEXED BY ixSendSMSendDate WHERE SendDate IS NOT NULL "
                  "ORDER BY SendDate DESC, SmID DESC LIMIT 1"),
          m_sameDate(db,
                     "SELECT SendDate, SmID FROM tblSendSM INDEXED BY ixSendSMSendDate "
                     "WHERE SendDate = ?1 AND SmID < ?2 ORDER BY SmID DESC LIMIT 1"),
          m_noBatch(db,
                    "SELECT SendDate FROM tblSendSM INDEXED BY ixSendSMSendDate "
                    "WHERE SendDate IS ?1 AND SmID IS NULL LIMIT 1"),
          m_older(db,
                  "SELECT SendDate, SmID FROM tblSendSM INDEXED BY ixSendSMSendDate WHERE SendDate < ?1 "
                  "ORDER BY SendDate DESC, SmID DESC LIMIT 1"),
          m_undated(db,
                    "SELECT SendDate, SmID FROM tblSendSM INDEXED BY ixSendSMSendDate "
                    "WHERE SendDate IS NULL AND SmID < ?1 ORDER BY SmID DESC LIMIT 1"),
          m_undatedFirst(db,
                         "SELECT SendDate, SmID FROM tblSendSM INDEXED BY ixSendSMSendDate "
                         "WHERE SendDate IS NULL ORDER BY SmID DESC LIMIT 1"),
          m_firstId(db,
                    "SELECT ID FROM tblSendSM INDEXED BY ixSendSMSendDate "
                    "WHERE SendDate IS ?1 AND SmID IS ?2 AND State = ?3 ORDER BY ID LIMIT 1"),
          m_lastId(db,
                   "SELECT ID FROM tblSendSM INDEXED BY ixSendSMSendDate "
                   "WHERE SendDate IS ?1 AND SmID IS ?2 AND State = ?3 ORDER BY ID DESC LIMIT 1") {}

    struct Pair {
        QVariant date;  // null: undated
        QVariant smId;  // null: no batch
    };

    // The first pair of the walk; false at the end or on a failure (see failed()).
    bool first(Pair* p) {
        if (seek(m_first, {}, p)) return true;
        return !failed() && seek(m_undatedFirst, {}, p);
    }

    // The pair after p in the walk's order.
    bool next(Pair* p) {
        const Pair at = *p;
        if (!at.date.isNull()) {
            // Past the pair: its date with a lesser batch, then its date without a batch (last
            // within a date), then an older date. Each is a seek on both leading columns; a
            // row-value bound would seek on the date alone and step through the whole pair.
            if (!at.smId.isNull()) {
                if (seek(m_sameDate, {at.date, at.smId}, p)) return true;
                if (failed()) return false;
                if (seek(m_noBatch, {at.date}, nullptr)) {
                    *p = {at.date, QVariant()};
                    return true;
                }
                if (failed()) return false;
            }
            if (seek(m_older, {at.date}, p)) return true;
            return !failed() && seek(m_undatedFirst, {}, p);
        }
        if (at.smId.isNull()) return false;
        if (seek(m_undated, {at.smId}, p)) return true;
        if (failed() || !seek(m_noBatch, {QVariant()}, nullptr)) return false;
        *p = {QVariant(), QVariant()};
        return true;
    }

    // The record whose Note stands for the batch at pair p: its first sent or failed record
    // there (its last when p is undated); 0 when the pair holds none.
    qint64 recordOf(const Pair& p) {
        SqliteStatement& st = p.date.isNull() ? m_lastId : m_firstId;
        qint64 best = 0;
        for (const int state : {1, 2}) {
            st.reset();
            st.bind(1, p.date);
            st.bind(2, p.smId);
            st.bind(3, state);
            if (!st.step()) {
                if (!st.ok()) m_error = st.error();
                continue;
            }
            const qint64 id = st.int64(0);
            if (best == 0 || (p.date.isNull() ? id > best : id < best)) best = id;
        }
        return best;
    }

    bool failed() const { return !m_error.isEmpty(); }
    QString error() const { return m_error; }
    bool valid() {
        for (SqliteStatement* st :
             {&m_first, &m_sameDate, &m_noBatch, &m_older, &m_undated, &m_undatedFirst, &m_firstId, &m_lastId})
            if (!st->isValid()) {
                m_error = st->error();
                return false;
            }
        return true;
    }

private:
    bool seek(SqliteStatement& st, const QVariantList& binds, Pair* out) {
        st.reset();
        st.bindAll(binds);
        if (!st.step()) {
            if (!st.ok()) m_error = st.error();
            return false;
        }
        if (out) *out = {st.value(0), st.columnCount() > 1 ? st.value(1) : QVariant()};
        return true;
    }

    SqliteStatement m_first, m_sameDate, m_noBatch, m_older, m_undated, m_undatedFirst, m_firstId, m_lastId;
    QString m_error;
};

bool newestBatchRows(SqliteDb& db, qint64 limit, QString* rows, QString* error) {
    QByteArray list = "[";
    if (limit > 0) {
        const ReadLock lock(db);
        BatchWalk walk(db);
        if (!walk.valid()) {
            *error = walk.error();
            return false;
        }
        QSet<QString> seen;
        bool noBatchSeen = false;
        qint64 found = 0;
        BatchWalk::Pair p;
        for (bool more = walk.first(&p); more && found < limit; more = walk.next(&p)) {
            const bool noBatch = p.smId.isNull();
            const QString smId = noBatch ? QString() : p.smId.toString();
            if (noBatch ? noBatchSeen : seen.contains(smId)) continue;
            const qint64 id = walk.recordOf(p);
            if (walk.failed()) break;
            if (id == 0) continue;  // pending or timed records only
            if (noBatch)
                noBatchSeen = true;
            else
                seen.insert(smId);
            if (list.size() > 1) list += ',';
            list += QByteArray::number(id);
            ++found;
        }
        if (walk.failed()) {
            *error = walk.error();
            return false;
        }
    }
    list += ']';
    *rows = QString::fromLatin1(list);
    return true;
}

// ---- Writing ---------------------------------------------------------------------------------------------

// One save: the transaction's connection, the moment used for default dates, and a log of
// the values the save wrote into recordsets (IDs, defaults), undone when it fails.
struct SaveRun {
    SaveRun(SqliteDb& database, qint64 moment) : db(database), now(moment) {}
    SqliteDb& db;
    qint64 now;  // packed naive date-time, to the second
    QString error;
    struct Undo {
        Recordset* rs;
        RowId row;
        int field;
        QVariant old;
    };
    std::vector<Undo> undo;

    void set(Recordset& rs, RowId r, int field, const QVariant& v) {
        if (field < 0) return;
        const RowStore& st = RecordsetAccess::store(rs);
        undo.push_back({&rs, r, field, st.isNull(field, r) ? QVariant() : rs.valueOf(r, field)});
        rs.storeValue(r, field, v);
    }
    // IDs given to added rows: undone by clearing them again (a light log, one per row).
    struct NewId {
        Recordset* rs;
        RowId row;
        int field;
    };
    std::vector<NewId> newIds;
    void setNewId(Recordset& rs, RowId r, int field, qint64 id) {
        if (field < 0) return;
        newIds.push_back({&rs, r, field});
        RecordsetAccess::store(rs).setIntCell(field, r, id);
    }

    void undoValues() {
        for (const NewId& n : newIds) RecordsetAccess::store(*n.rs).setNullCell(n.field, n.row);
        newIds.clear();
        for (auto it = undo.rbegin(); it != undo.rend(); ++it) it->rs->storeValue(it->row, it->field, it->old);
        undo.clear();
    }
    bool fail(const QString& why) {
        if (error.isEmpty()) error = why;
        return false;
    }
};

struct Hooks {
    std::function<bool(RowId)> beforeInsert;
    std::function<bool(RowId, qint64)> afterInsert;
    std::function<bool(RowId)> beforeUpdate;
    std::function<bool(RowId, qint64)> afterUpdate;
};

// Texts are handed to SQLite as UTF-8 from buffers reused row after row, so a save of many
// rows makes no conversion allocation per cell.
// One buffer per parameter, made before any is bound: growing the list later would move
// short strings that statements already point into.
struct TextBuffers {
    explicit TextBuffers(size_t params) : bufs(params + 1) {}
    std::vector<std::string> bufs;
    std::string& at(int pos) { return bufs.at(size_t(pos)); }
};

void bindCell(sqlite3_stmt* h, int pos, const RowStore& st, int c, RowId r, TextBuffers& tb) {
    if (st.isNull(c, r)) {
        sqlite3_bind_null(h, pos);
        return;
    }
    switch (st.cols[size_t(c)].def.type) {
        case FieldType::Integer:
        case FieldType::Boolean:
            sqlite3_bind_int64(h, pos, st.intAt(c, r));
            break;
        case FieldType::Double:
            sqlite3_bind_double(h, pos, st.realAt(c, r));
            break;
        case FieldType::DateTime: {
            char buf[32];
            const int n = detail::formatDateTimeUtf8(st.intAt(c, r), buf);
            sqlite3_bind_text(h, pos, buf, n, SQLITE_TRANSIENT);
            break;
        }
        case FieldType::Text: {
            const QStringView v = st.textView(c, r);
            if (v.isEmpty()) {
                sqlite3_bind_text(h, pos, "", 0, SQLITE_STATIC);
                break;
            }
            thread_local QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
            std::string& b = tb.at(pos);
            b.resize(size_t(v.size()) * 3);
            char* end = encoder.appendToBuffer(b.data(), v);
            // The buffer stays untouched until the statement has run.
            sqlite3_bind_text(h, pos, b.data(), int(end - b.data()), SQLITE_STATIC);
            break;
        }
    }
}

QStringList tableColumns(SqliteDb& db, const QString& table) {
    QStringList cols;
    SqliteStatement st(db, QStringLiteral("SELECT name FROM pragma_table_info(?1)"));
    st.bind(1, table);
    while (st.step()) cols.append(st.text(0));
    return cols;
}

// Writes the pending rows of rs to table: deletions, then changes, then additions.
bool writeRows(SaveRun& run, Recordset& rs, const QString& table, const Hooks& hooks, RowId* lastInserted) {
    const QList<RowId> pending = rs.pendingRows();
    if (pending.isEmpty()) return true;
    RowStore& st = RecordsetAccess::store(rs);
    const int idField = rs.fieldIndex(u"ID");

    // The recordset's fields that are columns of the table (a joined name column is not).
    const QStringList tcols = tableColumns(run.db, table);
    if (tcols.isEmpty()) return run.fail(QStringLiteral("no table ") + table);
    std::vector<int> fields;
    QStringList names;
    for (int f = 0; f < rs.fieldCount(); ++f) {
        if (f == idField) continue;
        const QString& fname = rs.field(f).name;
        for (const QString& tc : tcols) {
            if (tc.compare(fname, Qt::CaseInsensitive) == 0 &&
                tc.compare(QLatin1String("ID"), Qt::CaseInsensitive) != 0) {
                fields.push_back(f);
                names.append(tc);
                break;
            }
        }
    }
    const std::vector<int>& updFields = fields;
    const QStringList& updNames = names;

    TextBuffers buffers(fields.size() + 1);
    run.newIds.reserve(run.newIds.size() + size_t(pending.size()));
    auto idOf = [&](RowId r, qint64* id) {
        if (idField < 0) return false;
        const QVariant v = rs.originalValueOf(r, idField);
        bool ok = false;
        *id = v.toLongLong(&ok);
        return v.isValid() && ok;
    };

    // Deletions.
    {
        SqliteStatement del(run.db, QStringLiteral("DELETE FROM %1 WHERE ID=?1").arg(quoteIdent(table)));
        for (const RowId r : pending) {
            if (rs.rowState(r) != RowState::Deleted) continue;
            qint64 id = 0;
            if (!idOf(r, &id)) return run.fail(QStringLiteral("a deleted row has no ID"));
            del.reset();
            del.bind(1, id);
            del.step();
            if (!del.ok()) return run.fail(del.error());
        }
    }

    // Changes. Rows whose unique text changes are parked on a value of their own first.
    {
        const QStringList unique = uniqueTextColumns(table);
        for (const QString& u : unique) {
            const int f = rs.fieldIndex(u);
            if (f < 0 || !updNames.contains(u, Qt::CaseInsensitive)) continue;
            SqliteStatement park(
                run.db,
                QStringLiteral("UPDATE %1 SET %2=char(1)||ID WHERE ID=?1").arg(quoteIdent(table), quoteIdent(u)));
            for (const RowId r : pending) {
                if (rs.rowState(r) != RowState::Modified || rs.valueOf(r, f) == rs.originalValueOf(r, f)) continue;
                qint64 id = 0;
                if (!idOf(r, &id)) return run.fail(QStringLiteral("a changed row has no ID"));
                park.reset();
                park.bind(1, id);
                park.step();
                if (!park.ok()) return run.fail(park.error());
            }
        }
        if (!updFields.empty()) {
            QStringList sets;
            for (int i = 0; i < updNames.size(); ++i)
                sets.append(quoteIdent(updNames[i]) + QLatin1String("=?") + QString::number(i + 1));
            SqliteStatement upd(run.db, QStringLiteral("UPDATE %1 SET %2 WHERE ID=?%3")
                                            .arg(quoteIdent(table), sets.join(QLatin1Char(',')))
                                            .arg(updNames.size() + 1));
            if (!upd.isValid()) return run.fail(upd.error());
            for (const RowId r : pending) {
                if (rs.rowState(r) != RowState::Modified) continue;
                qint64 id = 0;
                if (!idOf(r, &id)) return run.fail(QStringLiteral("a changed row has no ID"));
                if (hooks.beforeUpdate && !hooks.beforeUpdate(r)) return false;
                upd.reset();
                for (size_t i = 0; i < updFields.size(); ++i)
                    bindCell(upd.handle(), int(i + 1), st, updFields[i], r, buffers);
                upd.bind(int(updFields.size() + 1), id);
                upd.step();
                if (!upd.ok()) return run.fail(upd.error());
                if (hooks.afterUpdate && !hooks.afterUpdate(r, id)) return false;
            }
        }
    }

    // Additions.
    {
        QStringList quoted;
        for (const QString& n : names) quoted.append(quoteIdent(n));
        const QString sql = names.isEmpty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quoteIdent(table))
                                            : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                                  .arg(quoteIdent(table), quoted.join(QLatin1Char(',')),
                                                       placeholders(1, int(names.size())));
        SqliteStatement ins(run.db, sql);
        if (!ins.isValid()) return run.fail(ins.error());
        for (const RowId r : pending) {
            if (rs.rowState(r) != RowState::Added) continue;
            if (hooks.beforeInsert && !hooks.beforeInsert(r)) return false;
            ins.reset();
            for (size_t i = 0; i < fields.size(); ++i) bindCell(ins.handle(), int(i + 1), st, fields[i], r, buffers);
            ins.step();
            if (!ins.ok()) return run.fail(ins.error());
            const qint64 id = run.db.lastInsertId();
            run.setNewId(rs, r, idField, id);
            if (lastInserted) *lastInserted = r;
            if (hooks.afterInsert && !hooks.afterInsert(r, id)) return false;
        }
    }
    return true;
}

bool cellIsNull(const Recordset& rs, RowId r, int f) {
    return RecordsetAccess::store(rs).isNull(f, r);
}

// Default of a field of a new row, when the caller left it null.
void defaultIfNull(SaveRun& run, Recordset& rs, RowId r, QStringView field, const QVariant& v) {
    const int f = rs.fieldIndex(field);
    if (f >= 0 && cellIsNull(rs, r, f)) run.set(rs, r, f, v);
}

// A date-time field of a new row left null takes the moment of the save.
void dateIfNull(SaveRun& run, Recordset& rs, RowId r, QStringView field) {
    const int f = rs.fieldIndex(field);
    if (f < 0 || !cellIsNull(rs, r, f)) return;
    if (rs.field(f).type == FieldType::DateTime) {
        run.undo.push_back({&rs, r, f, QVariant()});
        RecordsetAccess::store(rs).setIntCell(f, r, run.now);
    } else {
        run.set(rs, r, f, detail::formatDateTime(run.now));
    }
}

void defaultIfEmpty(SaveRun& run, Recordset& rs, RowId r, QStringView field, const QVariant& v) {
    const int f = rs.fieldIndex(field);
    if (f >= 0 && rs.valueOf(r, f).toString().isEmpty()) run.set(rs, r, f, v);
}

// The hooks of a table whose only default is 0 in one field of a new row left null.
Hooks zeroIfNullHooks(SaveRun& run, Recordset& rs, QStringView field) {
    Hooks h;
    h.beforeInsert = [&run, &rs, field](RowId r) {
        defaultIfNull(run, rs, r, field, 0);
        return true;
    };
    return h;
}

qint64 highestCustomField(SqliteDb& db) {
    qint64 k = db.scalar(QStringLiteral("SELECT Value FROM tblIndex WHERE Name='CustomField'")).toLongLong();
    auto consider = [&](const QString& name) {
        const QRegularExpressionMatch m = kCustomField.match(name);
        if (m.hasMatch()) k = std::max(k, m.captured(1).toLongLong());
    };
    for (const QString& c : tableColumns(db, QStringLiteral("tblCdDat"))) consider(c);
    SqliteStatement st(db, QStringLiteral("SELECT fldName FROM tblColDef WHERE tblName='tblCdDat'"));
    while (st.step()) consider(st.text(0));
    return k;
}

// The editable card columns: renames, widths and hide flags; a new row becomes a new custom
// card field; a deleted custom column takes its card field with it.
bool saveColumnDefs(SaveRun& run, Recordset& rs, RowId* lastInserted) {
    const int idF = rs.fieldIndex(u"ID"), nameF = rs.fieldIndex(u"fldName"), typeF = rs.fieldIndex(u"fldType"),
              tblF = rs.fieldIndex(u"tblName"), vwNameF = rs.fieldIndex(u"vwName"), hideF = rs.fieldIndex(u"isHide"),
              widthF = rs.fieldIndex(u"vwWidth"), noteF = rs.fieldIndex(u"Note"), icoF = rs.fieldIndex(u"vwIco");
    if (idF < 0 || nameF < 0 || vwNameF < 0 || hideF < 0 || widthF < 0)
        return run.fail(QStringLiteral("not a set of column definitions"));
    const QList<RowId> pending = rs.pendingRows();
    QStringList cardColumns = tableColumns(run.db, QStringLiteral("tblCdDat"));
    if (!run.db.exec(kEnsureCounters)) return run.fail(run.db.lastError());

    for (const RowId r : pending) {
        if (rs.rowState(r) != RowState::Deleted) continue;
        const qint64 id = rs.originalValueOf(r, idF).toLongLong();
        SqliteStatement q(run.db, QStringLiteral("SELECT fldName, fldType, tblName FROM tblColDef WHERE ID=?1"));
        q.bind(1, id);
        if (!q.step()) {
            if (!q.ok()) return run.fail(q.error());
            continue;  // gone already
        }
        const QString name = q.text(0);
        if (q.int64(1) != 1 || q.text(2) != QLatin1String("tblCdDat") || !kCustomField.match(name).hasMatch())
            return run.fail(QStringLiteral("系统默认列不能删除"));
        if (!run.db.exec(QStringLiteral("DELETE FROM tblColDef WHERE ID=?1"), {id}))
            return run.fail(run.db.lastError());
        if (cardColumns.contains(name, Qt::CaseInsensitive)) {
            if (!run.db.exec(QStringLiteral("ALTER TABLE tblCdDat DROP COLUMN %1").arg(quoteIdent(name))))
                return run.fail(run.db.lastError());
            cardColumns.removeAll(name);
        }
    }

    for (const RowId r : pending) {
        if (rs.rowState(r) != RowState::Modified) continue;
        for (const int f : {nameF, typeF, tblF})
            if (f >= 0 && rs.valueOf(r, f) != rs.originalValueOf(r, f))
                return run.fail(QStringLiteral("the field, kind and table of a column cannot change"));
        QVariantList v{rs.valueOf(r, vwNameF),
                       rs.valueOf(r, hideF),
                       rs.valueOf(r, widthF),
                       noteF >= 0 ? rs.valueOf(r, noteF) : QVariant(),
                       icoF >= 0 ? rs.valueOf(r, icoF) : QVariant(),
                       rs.originalValueOf(r, idF)};
        if (!run.db.exec(QStringLiteral("UPDATE tblColDef SET vwName=COALESCE(?1,''), isHide=COALESCE(?2,isHide), "
                                        "vwWidth=COALESCE(?3,vwWidth), Note=COALESCE(?4,Note), "
                                        "vwIco=COALESCE(?5,vwIco) WHERE ID=?6"),
                         v))
            return run.fail(run.db.lastError());
    }

    // New columns: the number is above the counter and every fld<k> the store holds, so a
    // deleted column's number is never given again, also for several new columns at once.
    qint64 k = -1;
    for (const RowId r : pending) {
        if (rs.rowState(r) != RowState::Added) continue;
        if (k < 0) k = highestCustomField(run.db);
        ++k;
        const QString name = QStringLiteral("fld") + QString::number(k);
        run.set(rs, r, nameF, name);
        run.set(rs, r, typeF, 1);
        run.set(rs, r, tblF, QStringLiteral("tblCdDat"));
        defaultIfNull(run, rs, r, u"vwName", QString(QLatin1String("")));
        defaultIfNull(run, rs, r, u"isHide", false);
        defaultIfNull(run, rs, r, u"vwWidth", 1200);
        defaultIfNull(run, rs, r, u"vwIco", 0);
        defaultIfNull(run, rs, r, u"Note", QString(QLatin1String("")));
        const QVariantList v{name,
                             rs.valueOf(r, vwNameF),
                             rs.valueOf(r, hideF),
                             rs.valueOf(r, widthF),
                             icoF >= 0 ? rs.valueOf(r, icoF) : QVariant(0),
                             noteF >= 0 ? rs.valueOf(r, noteF) : QVariant(QString(QLatin1String("")))};
        if (!run.db.exec(QStringLiteral("INSERT INTO tblColDef (fldName, fldType, vwName, isHide, vwWidth, vwIco, "
                                        "tblName, Note) VALUES (?1, 1, ?2, ?3, ?4, ?5, 'tblCdDat', ?6)"),
                         v))
            return run.fail(run.db.lastError());
        run.set(rs, r, idF, run.db.lastInsertId());
        *lastInserted = r;
        if (!run.db.exec(QStringLiteral("ALTER TABLE tblCdDat ADD COLUMN %1 TEXT(255)").arg(quoteIdent(name))))
            return run.fail(run.db.lastError());
    }
    if (k >= 0 && !run.db.exec(QStringLiteral("INSERT INTO tblIndex (Name, Value) VALUES ('CustomField', ?1) "
                                              "ON CONFLICT(Name) DO UPDATE SET Value=excluded.Value"),
                               {k}))
        return run.fail(run.db.lastError());
    return true;
}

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
    if (path.endsWith(QLatin1Char(';'))) path.chop(1);
    return path.trimmed();
}

}  // namespace

// ---- DataSets ---------------------------------------------------------------------------------------------

struct DataSets::Impl {
    const IClock* clock = nullptr;
    QString initConnection;
    std::shared_ptr<SqliteDb> own;
    QString error;

    std::shared_ptr<SqliteDb> db() const { return own ? own : process().store; }
    // Every call starts with a clean error and needs an open store; null (with the error
    // set) when DatInit/DatQefInit has not opened one.
    std::shared_ptr<SqliteDb> beginCall() {
        error.clear();
        std::shared_ptr<SqliteDb> store = db();
        if (!store) error = QStringLiteral("数据库未打开");
        return store;
    }
    // One delete of send records in its own transaction; never inside a maintenance one.
    bool deleteSent(const QString& sql, const QVariantList& binds, qint64* removed) {
        const std::shared_ptr<SqliteDb> store = beginCall();
        if (!store) return false;
        if (store->inTransaction()) {
            error = kBusy;
            return false;
        }
        SqliteTransaction tx(*store);
        if (!tx.isActive() || !store->exec(sql, binds)) {
            error = store->lastError();
            return false;
        }
        const qint64 n = store->changes();
        if (!tx.commit()) {
            error = store->lastError();
            return false;
        }
        if (removed) *removed = n;
        return true;
    }
    const IClock& clockRef() const {
        if (clock) return *clock;
        return SystemClock::instance();
    }
};

DataSets::DataSets(const IClock* clock) : d(std::make_unique<Impl>()) {
    d->clock = clock;
}
DataSets::~DataSets() = default;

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
    const QString canonical = QFileInfo(path).absoluteFilePath();
    ProcessState& ps = process();
    if (ps.store && ps.path == canonical && ps.fileId != 0 && ps.fileId == fileIdentity(canonical)) {
        d->own = ps.store;
        return true;
    }
    QString why;
    if (CheckStoreFile(canonical, &why) != StoreCheck::Ok) {
        d->error = why;
        return false;
    }
    auto db = std::make_shared<SqliteDb>();
    if (!db->open(canonical, SqliteDb::Mode::ReadWrite)) {
        d->error = QStringLiteral("无法打开数据库文件：") + canonical + QStringLiteral("：") + db->lastError();
        return false;
    }
    if (!upgradeStore(*db)) {
        d->error = QStringLiteral("无法打开数据库文件：") + canonical + QStringLiteral("：") + db->lastError();
        return false;
    }
    ps.store = db;
    ps.path = canonical;
    ps.fileId = fileIdentity(canonical);
    d->own = db;
    return true;
}

void DataSets::DestroyCom() {
    d->own.reset();
}

bool DataSets::isOpen() const {
    return d->db() != nullptr;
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

void DataSets::closeProcessStore() {
    process().store.reset();
    process().path.clear();
    process().fileId = 0;
}

RecordsetPtr DataSets::GetRs(const QString& name, const QString& param) {
    d->error.clear();
    const SetDef* def = findSet(name);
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
            if (param.isNull()) {
                sql = QStringLiteral("SELECT * FROM tblCdDat ORDER BY ID");
                break;
            }
            qint64 dir = 0;
            if (!parseDirectoryId(param, &dir)) {
                d->error = QStringLiteral("invalid directory: ") + param;
                return nullptr;
            }
            if (dir == 0) {
                // The root shows every card that is in no existing directory: linked with
                // GID 0, not linked at all, or linked only to directories that are gone.
                sql = QStringLiteral(
                    "SELECT c.* FROM tblCdDat c WHERE NOT EXISTS (SELECT 1 FROM tblCMIdx m JOIN tblCdGroup g "
                    "ON g.ID = m.GID WHERE m.CellPhone = c.CellPhone) ORDER BY c.ID");
            } else {
                sql = QStringLiteral(
                    "SELECT c.* FROM tblCdDat c WHERE c.CellPhone IN (SELECT CellPhone FROM tblCMIdx WHERE GID = ?1) "
                    "ORDER BY c.ID");
                binds.append(dir);
            }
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
            if (param.isNull()) {
                // SendSm without a list is a set to append to; SendList lists every record.
                sql = def->set == Set::SendSm ? QStringLiteral("SELECT %1 FROM %2 WHERE 0").arg(cols, from)
                                              : QStringLiteral("SELECT %1 FROM %2 ORDER BY %3").arg(cols, from, order);
                break;
            }
            if (!parseStateList(param, &binds)) {
                d->error = QStringLiteral("invalid state list: ") + param;
                return nullptr;
            }
            // Sent and failed records are the bulk of the table: a list holding them reads
            // the table in order (a "+" keeps the planner off the state index), which is
            // several times faster than the index plus a sort of most of the rows. Pending
            // and timed records are few and come through the index.
            const bool bulk = binds.contains(QVariant(qint64(1))) || binds.contains(QVariant(qint64(2)));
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
    RecordsetPtr rs = runQuery(*db, sql, binds, &d->error, overrides);
    if (rs) rs->setUniqueTable(QString::fromLatin1(def->table));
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
    if (db->inTransaction()) {
        d->error = kBusy;
        return false;
    }
    const QString table = QString::fromLatin1(def->table);
    const Set set = def->set;
    if ((set == Set::CdIn) != (links != nullptr)) {
        d->error = QStringLiteral("links are saved with CdIn only");
        return false;
    }

    // The extras each set knows; anything else is refused before anything is written.
    enum class Purge { None, All, Timed, Pending } purge = Purge::None;
    qint64 linkDir = 0;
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
            if (!rs) break;
            Hooks h;
            h.beforeInsert = [&](RowId r) {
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
                    return link.ok() || run.fail(link.error());
                };
            }
            ok = writeRows(run, *rs, table, h, &lastInserted);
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
        const char* sql = purge == Purge::All     ? "DELETE FROM tblSendSM"
                          : purge == Purge::Timed ? "DELETE FROM tblSendSM WHERE State IN (3, 5)"
                                                  : "DELETE FROM tblSendSM WHERE State = 0";
        ok = db->exec(sql) || run.fail(db->lastError());
    }
    if (ok && !tx.commit()) ok = run.fail(db->lastError());
    if (!ok) {
        run.undoValues();
        d->error = run.error.isEmpty() ? db->lastError() : run.error;
        return false;  // the transaction object rolls back
    }

    for (Recordset* saved : {rs, links}) {
        if (saved) saved->acceptChanges();
    }
    if (rs && purge != Purge::None) {
        // The rows the extra deleted leave the caller's set as well.
        const int stateF = rs->fieldIndex(u"State");
        QList<RowId> gone;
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
    if (rs && lastInserted != kNoRow) rs->moveTo(lastInserted);
    return true;
}

// ---- Appending in chunks ---------------------------------------------------------------------------------------

struct RecordAppender::Impl {
    std::shared_ptr<SqliteDb> db;
    SqliteTransaction tx;
    SaveRun run;
    QString table;
    QList<FieldDef> fields;
    Recordset chunk;
    qint64 written = 0;
    bool failed = false;
    bool cards = false;  // "CdIn": new cards (State 0 when left null), then links

    Impl(std::shared_ptr<SqliteDb> store, qint64 now, QString tableName, QList<FieldDef> defs)
        : db(std::move(store)),
          tx(*db),
          run(*db, now),
          table(std::move(tableName)),
          fields(std::move(defs)),
          chunk(fields) {}

    // Runs sql once over the numbers, bound as a JSON array in ?1, with gid as ?2 where it asks.
    bool withNumbers(const QString& sql, const QStringList& numbers, qint64 gid) {
        if (!cards) return run.fail(QStringLiteral("links are appended with CdIn only"));
        if (!write()) return false;
        if (numbers.isEmpty()) return true;
        SqliteStatement st(*db, sql);
        const QByteArray json = jsonTexts(numbers);
        sqlite3_bind_text(st.handle(), 1, json.constData(), int(json.size()), SQLITE_STATIC);
        if (sqlite3_bind_parameter_count(st.handle()) >= 2) st.bind(2, gid);
        st.step();
        if (!st.ok()) {
            failed = true;
            return run.fail(st.error());
        }
        return true;
    }

    bool write() {
        if (failed) return false;
        if (chunk.recordCount() == 0) return true;
        Hooks h;
        h.beforeInsert = [this](RowId r) {
            defaultIfNull(run, chunk, r, u"State", 0);
            if (!cards) dateIfNull(run, chunk, r, u"SendDate");
            return true;
        };
        RowId last = kNoRow;
        if (!writeRows(run, chunk, table, h, &last)) {
            failed = true;
            return false;
        }
        written += chunk.recordCount();
        // The rows are in the transaction now: nothing of them is kept, not even the undo log.
        run.undo.clear();
        run.newIds.clear();
        chunk = Recordset(fields);
        return true;
    }
};

RecordAppender::RecordAppender(std::unique_ptr<Impl> impl) : d(std::move(impl)) {}
RecordAppender::~RecordAppender() = default;  // an open transaction rolls back

Recordset& RecordAppender::rows() {
    return d->chunk;
}

bool RecordAppender::append() {
    return d->write();
}

bool RecordAppender::commit() {
    if (!d->write()) return false;
    if (!d->tx.commit()) {
        d->failed = true;
        d->run.fail(d->db->lastError());
        return false;
    }
    return true;
}

bool RecordAppender::link(qint64 gid, const QStringList& numbers) {
    // In the order given (json_each walks the array in order), so the links' IDs follow it.
    return d->withNumbers(
        QStringLiteral("INSERT OR IGNORE INTO tblCMIdx (GID, CellPhone) SELECT ?2, value FROM json_each(?1)"), numbers,
        gid);
}

bool RecordAppender::dropRootLinks(const QStringList& numbers) {
    return d->withNumbers(
        QStringLiteral("DELETE FROM tblCMIdx WHERE GID = 0 AND CellPhone IN (SELECT value FROM json_each(?1))"),
        numbers, 0);
}

qint64 RecordAppender::written() const {
    return d->written;
}

QString RecordAppender::error() const {
    return d->run.error.isEmpty() && d->failed ? d->db->lastError() : d->run.error;
}

std::unique_ptr<RecordAppender> DataSets::BeginAppend(const QString& name) {
    const bool cards = name.compare(QLatin1String("CdIn"), Qt::CaseInsensitive) == 0;
    if (!cards && name.compare(QLatin1String("SendSm"), Qt::CaseInsensitive) != 0) {
        d->error = QStringLiteral("dataset cannot be appended to: ") + name;
        return nullptr;
    }
    const std::shared_ptr<SqliteDb> db = d->beginCall();
    if (!db) return nullptr;
    // The empty set to append to: a card has every field that "CardData" reads.
    const RecordsetPtr shape = cards ? runQuery(*db, QStringLiteral("SELECT * FROM tblCdDat WHERE 0"), {}, &d->error)
                                     : GetRs(QStringLiteral("SendSm"));
    if (!shape) return nullptr;
    if (db->inTransaction()) {
        d->error = kBusy;
        return nullptr;
    }
    QList<FieldDef> fields;
    for (int f = 0; f < shape->fieldCount(); ++f) fields.append(shape->field(f));
    const QDateTime now = d->clockRef().now();
    auto impl = std::make_unique<RecordAppender::Impl>(
        db, detail::packDateTime(now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second())),
        QString::fromLatin1(cards ? "tblCdDat" : "tblSendSM"), fields);
    impl->cards = cards;
    if (!impl->tx.isActive()) {
        d->error = db->lastError();
        return nullptr;
    }
    return std::make_unique<RecordAppender>(std::move(impl));
}

// ---- Named operations -----------------------------------------------------------------------------------------

bool DataSets::PurgeSentRecords(qint64* removed) {
    return d->deleteSent(QStringLiteral("DELETE FROM tblSendSM WHERE State IN (1, 2)"), {}, removed);
}

bool DataSets::DeleteSentRecordsOfBatch(const QString& smId, qint64* removed) {
    return d->deleteSent(QStringLiteral("DELETE FROM tblSendSM WHERE SmID = ?1 AND State IN (1, 2)"), {smId}, removed);
}

bool DataSets::DeleteSentRecords(const QList<qint64>& ids, qint64* removed) {
    // The IDs travel as one bound JSON array, so any number of them is still one statement.
    QByteArray list = "[";
    for (qsizetype i = 0; i < ids.size(); ++i) {
        if (i) list += ',';
        list += QByteArray::number(ids.at(i));
    }
    list += ']';
    return d->deleteSent(
        QStringLiteral("DELETE FROM tblSendSM WHERE State IN (1, 2) AND ID IN (SELECT value FROM json_each(?1))"),
        {QString::fromLatin1(list)}, removed);
}

RecordsetPtr DataSets::QuerySentRecords(const SentRecordQuery& query) {
    d->error.clear();
    const std::shared_ptr<SqliteDb> db = d->beginCall();
    if (!db) return nullptr;
    if (!query.begin.isValid() || !query.end.isValid()) {
        d->error = QStringLiteral("invalid date range");
        return nullptr;
    }
    const bool oneState = query.state == 1 || query.state == 2;
    const QVariantList binds{QDateTime(query.begin, QTime(0, 0)), QDateTime(query.end.addDays(1), QTime(0, 0)),
                             oneState ? query.state : 0, query.name, query.number};
    // Names and numbers are literal parts (instr, not LIKE), so "%", "_", "*" and "'" are
    // ordinary characters; the range takes the begin day from its midnight on. The same
    // filter is checked on every row whichever way the rows are found.
    QString filter = QStringLiteral("SendDate >= ?1 AND SendDate < ?2 AND ") +
                     (oneState ? QStringLiteral("+State = ?3") : QStringLiteral("+State IN (1, 2)"));
    if (!query.name.isEmpty()) filter += QStringLiteral(" AND instr(lower(UserNames), lower(?4)) > 0");
    if (!query.number.isEmpty()) filter += QStringLiteral(" AND instr(RevCode, ?5) > 0");
    const QString cols = QStringLiteral("ID, SmID, RevCode, UserNames, Content, SendDate, Note, State, Num");

    // The IDs the table spans: a scan in ID order visits the rows between them. (Each of min
    // and max alone is one look-up at an end of the table; together in one select they would
    // make a scan.)
    qint64 low = 0, high = 0;
    std::vector<qint64> ids;
    bool narrow = true;
    {
        const ReadLock lock(*db);
        SqliteStatement span(*db, "SELECT (SELECT min(ID) FROM tblSendSM), (SELECT max(ID) FROM tblSendSM)");
        if (span.step()) {
            low = span.int64(0);
            high = span.int64(1);
        }
        if (!span.ok()) {
            d->error = span.error();
            return nullptr;
        }
        // A narrow range is found on the date index and its rows looked up by ID; a wide one is
        // read by one pass over the table in ID order, which beats a look-up per row once the
        // range holds more than a fifth of the table. The IDs in the range are counted on the
        // index up to that share, and kept when the range stays below it.
        const qint64 indexLimit = (high - low + 1) / kQueryIndexShare;
        SqliteStatement inRange(
            *db, QStringLiteral("SELECT ID FROM tblSendSM INDEXED BY ixSendSMSendDate WHERE SendDate >= ?1 AND "
                                "SendDate < ?2 AND State %1 LIMIT ?4")
                     .arg(oneState ? QStringLiteral("= ?3") : QStringLiteral("IN (1, 2)")));
        inRange.bindAll({binds[0], binds[1], binds[2], indexLimit + 1});
        while (inRange.step()) ids.push_back(inRange.int64(0));
        if (!inRange.ok()) {
            d->error = inRange.error();
            return nullptr;
        }
        narrow = qint64(ids.size()) <= indexLimit;
    }

    // The rows are read in chunks of at most kQueryChunkRows rows visited, each its own run
    // of a statement: between chunks no statement is open, so the caller may let its window
    // repaint (and anything else use the store) in the progress hook.
    SqliteStatement rows(*db, narrow ? QStringLiteral("SELECT %1 FROM tblSendSM WHERE ID = ?6 AND %2").arg(cols, filter)
                                     : QStringLiteral("SELECT %1 FROM tblSendSM NOT INDEXED WHERE ID > ?6 AND ID <= ?7 "
                                                      "AND %2 ORDER BY ID")
                                           .arg(cols, filter));
    if (!rows.isValid()) {
        d->error = rows.error();
        return nullptr;
    }
    RowReader reader(rows.handle(), {});
    rows.bindAll(binds);  // kept by each run: only the IDs change
    sqlite3_stmt* const h = rows.handle();
    const auto run = [&](qint64 from, qint64 to) {
        sqlite3_reset(h);
        sqlite3_bind_int64(h, 6, from);
        if (!narrow) sqlite3_bind_int64(h, 7, to);
        if (reader.readAll(rows)) return true;
        d->error = rows.error();
        return false;
    };
    // Room for every row that can come: all of them are moved at once otherwise each time the
    // columns grow, a long stretch without a progress call. Memory is only used as the rows are
    // written, so a bound far above the rows found costs nothing.
    reader.reserve(narrow ? qint64(ids.size()) : high - low + 1);
    const auto stop = [&] {
        if (!query.stopped || !query.stopped()) return false;
        d->error = QStringLiteral("stopped");
        return true;
    };
    // The look at the range is a stretch of its own.
    if (query.progress) query.progress(0, narrow ? qint64(ids.size()) : high - low + 1);
    if (stop()) return nullptr;
    if (narrow) {
        std::sort(ids.begin(), ids.end());
        const qint64 total = qint64(ids.size());
        for (qint64 done = 0; done < total;) {
            const qint64 chunkEnd = std::min(total, done + kQueryChunkRows);
            {
                const ReadLock lock(*db);
                for (; done < chunkEnd; ++done)
                    if (!run(ids[size_t(done)], 0)) return nullptr;
            }
            if (query.progress) query.progress(done, total);
            if (stop()) return nullptr;
        }
    } else {
        ids = {};
        const qint64 total = high - low + 1;
        for (qint64 from = low - 1; from < high;) {
            const qint64 to = std::min(high, from + kQueryChunkRows);
            if (!run(from, to)) return nullptr;
            from = to;
            if (query.progress) query.progress(from - low + 1, total);
            if (stop()) return nullptr;
        }
    }
    RecordsetPtr rs = reader.finish();
    rs->setUniqueTable(QStringLiteral("tblSendSM"));
    return rs;
}

bool DataSets::DeleteCardDirectory(Recordset& dirs, qint64 directoryId) {
    return saveTogether(QStringLiteral("CataLog"), dirs, nullptr, [directoryId](SqliteDb& db) {
        // Links elsewhere keep the card listed; a card with no other link goes to the root.
        return db.exec(QStringLiteral("DELETE FROM tblCMIdx WHERE GID=?1 AND EXISTS (SELECT 1 FROM tblCMIdx o "
                                      "WHERE o.CellPhone=tblCMIdx.CellPhone AND o.GID<>?1)"),
                       {directoryId}) &&
               db.exec(QStringLiteral("UPDATE tblCMIdx SET GID=0 WHERE GID=?1"), {directoryId});
    });
}

namespace {

// Runs a prepared statement once with these values bound from ?1.
bool runWith(SqliteStatement& st, const QVariantList& values) {
    st.reset();
    for (int i = 0; i < values.size(); ++i) st.bind(i + 1, values[i]);
    st.step();
    return st.ok();
}

bool linkEach(SqliteDb& db, qint64 gid, const QStringList& numbers) {
    SqliteStatement add(db, QStringLiteral("INSERT OR IGNORE INTO tblCMIdx (GID, CellPhone) VALUES (?1, ?2)"));
    SqliteStatement root(db, QStringLiteral("DELETE FROM tblCMIdx WHERE GID=0 AND CellPhone=?1"));
    for (const QString& n : numbers)
        if (!runWith(add, {gid, n}) || !runWith(root, {n})) return false;
    return true;
}

bool unlinkEach(SqliteDb& db, qint64 gid, const QStringList& numbers) {
    SqliteStatement drop(db, QStringLiteral("DELETE FROM tblCMIdx WHERE GID=?1 AND CellPhone=?2 AND EXISTS (SELECT 1 "
                                            "FROM tblCMIdx o WHERE o.CellPhone=?2 AND o.GID<>?1)"));
    SqliteStatement keep(db, QStringLiteral("UPDATE tblCMIdx SET GID=0 WHERE GID=?1 AND CellPhone=?2"));
    for (const QString& n : numbers)
        if (!runWith(drop, {gid, n}) || !runWith(keep, {gid, n})) return false;
    return true;
}

}  // namespace

bool DataSets::CardNumberTaken(const QString& number) {
    const std::shared_ptr<SqliteDb> db = d->beginCall();
    if (!db) return false;
    SqliteStatement st(*db, QStringLiteral("SELECT 1 FROM tblCdDat WHERE CellPhone=?1 LIMIT 1"));
    st.bind(1, number);
    const bool taken = st.step();
    if (!st.ok()) d->error = st.error();
    return taken;
}

bool DataSets::ReadCardImportNumbers(const CardImportQuery& query, CardImportNumbers* out) {
    d->error.clear();
    *out = {};
    const std::shared_ptr<SqliteDb> db = d->beginCall();
    if (!db) return false;
    // One statement over the numbers handed in as a JSON array: an indexed look-up of the
    // card's unique number, and for a card found, two of the links' (GID, CellPhone) key.
    // Each answer comes back by its place in the list, so the caller's own texts fill the sets.
    SqliteStatement st(*db,
                       QStringLiteral("SELECT j.key, EXISTS (SELECT 1 FROM tblCMIdx WHERE GID = ?2 AND CellPhone = "
                                      "j.value), EXISTS (SELECT 1 FROM tblCMIdx WHERE GID = 0 AND CellPhone = "
                                      "j.value) FROM json_each(?1) j WHERE EXISTS (SELECT 1 FROM tblCdDat WHERE "
                                      "CellPhone = j.value)"));
    if (!st.isValid()) {
        d->error = st.error();
        return false;
    }
    const QByteArray json = jsonTexts(query.numbers);
    sqlite3_bind_text(st.handle(), 1, json.constData(), int(json.size()), SQLITE_STATIC);
    st.bind(2, query.directoryId);
    while (st.step()) {
        const qint64 at = st.int64(0);
        if (at < 0 || at >= query.numbers.size()) continue;
        const QString& number = query.numbers.at(at);
        out->known.insert(number);
        if (st.int64(1)) out->linked.insert(number);
        if (st.int64(2)) out->rooted.insert(number);
    }
    if (!st.ok()) {
        d->error = st.error();
        *out = {};
        return false;
    }
    return true;
}

bool DataSets::LinkCards(qint64 gid, const QStringList& numbers) {
    return linksTransaction([&](SqliteDb& db) { return linkEach(db, gid, numbers); });
}

bool DataSets::UnlinkCards(qint64 gid, const QStringList& numbers) {
    return linksTransaction([&](SqliteDb& db) { return unlinkEach(db, gid, numbers); });
}

bool DataSets::MoveCards(qint64 fromGid, qint64 toGid, const QStringList& numbers) {
    if (fromGid == toGid) return true;
    return linksTransaction([&](SqliteDb& db) {
        if (!linkEach(db, toGid, numbers)) return false;
        SqliteStatement drop(db, QStringLiteral("DELETE FROM tblCMIdx WHERE GID=?1 AND CellPhone=?2"));
        for (const QString& n : numbers)
            if (!runWith(drop, {fromGid, n})) return false;
        return true;
    });
}

bool DataSets::linksTransaction(const std::function<bool(SqliteDb&)>& work) {
    const std::shared_ptr<SqliteDb> db = d->beginCall();
    if (!db) return false;
    if (db->inTransaction()) {
        d->error = kBusy;
        return false;
    }
    SqliteTransaction tx(*db);
    if (!tx.isActive() || !work(*db) || !tx.commit()) {
        d->error = db->lastError();
        return false;
    }
    return true;
}

bool DataSets::DeletePhraseDirectory(Recordset& dirs, Recordset& phrases) {
    return saveTogether(QStringLiteral("DtML"), dirs, &phrases, {});
}

bool DataSets::saveTogether(const QString& dirSet, Recordset& dirs, Recordset* phrases,
                            const std::function<bool(SqliteDb&)>& more) {
    const std::shared_ptr<SqliteDb> db = d->beginCall();
    if (!db) return false;
    if (db->inTransaction()) {
        d->error = kBusy;
        return false;
    }
    const SetDef* def = findSet(dirSet);
    SaveRun run(*db, 0);
    RowId last = kNoRow;
    SqliteTransaction tx(*db);
    bool ok = tx.isActive() || run.fail(db->lastError());
    ok = ok && writeRows(run, dirs, QString::fromLatin1(def->table), Hooks(), &last);
    if (ok && phrases)
        ok = writeRows(run, *phrases, QStringLiteral("tblDiction"), zeroIfNullHooks(run, *phrases, u"LBID"), &last);
    if (ok && more) ok = more(*db) || run.fail(db->lastError());
    if (ok && !tx.commit()) ok = run.fail(db->lastError());
    if (!ok) {
        run.undoValues();
        d->error = run.error.isEmpty() ? db->lastError() : run.error;
        return false;
    }
    dirs.acceptChanges();
    if (phrases) phrases->acceptChanges();
    return true;
}

bool DataSets::CheckOfflineLogin(const QString& lb, const QString& password) {
    const std::shared_ptr<SqliteDb> db = d->beginCall();
    if (!db) return false;
    SqliteStatement st(*db, QStringLiteral("SELECT PswHash FROM tblUser WHERE LB = ?1 AND PswHash IS NOT NULL"));
    st.bind(1, lb);
    while (st.step())
        if (verifyPasswordHash(password, st.text(0))) return true;
    if (!st.ok()) d->error = st.error();
    return false;
}

bool DataSets::ChangeSavedPassword(const QString& name, const QString& oldPassword, const QString& newPassword) {
    const std::shared_ptr<SqliteDb> db = d->beginCall();
    if (!db) return false;
    QList<qint64> ids;
    {
        SqliteStatement st(*db,
                           QStringLiteral("SELECT ID, PswHash FROM tblUser WHERE Name = ?1 AND PswHash IS NOT NULL"));
        st.bind(1, name);
        while (st.step())
            if (verifyPasswordHash(oldPassword, st.text(1))) ids.append(st.int64(0));
        if (!st.ok()) {
            d->error = st.error();
            return false;
        }
    }
    if (ids.isEmpty()) return false;
    if (db->inTransaction()) {
        d->error = kBusy;
        return false;
    }
    SqliteTransaction tx(*db);
    for (const qint64 id : ids) {
        const QString hash = makePasswordHash(newPassword);
        if (hash.isEmpty()) {
            d->error = QStringLiteral("the password could not be hashed");
            return false;
        }
        if (!db->exec(QStringLiteral("UPDATE tblUser SET PswHash=?1 WHERE ID=?2"), {hash, id})) {
            d->error = db->lastError();
            return false;
        }
    }
    if (!tx.commit()) {
        d->error = db->lastError();
        return false;
    }
    return true;
}

}  // namespace tavo
