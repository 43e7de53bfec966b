#pragma once

// What the DataSets sources share (one source per family of tables, plus the reading and
// writing machinery they all use). Private to platform/store.

#include "platform/core/Clock.h"
#include "platform/store/DataSets.h"
#include "platform/store/RowStore.h"
#include "platform/store/Sqlite.h"

#include <QString>
#include <QVariant>

#include <sqlite3.h>

#include <functional>
#include <memory>
#include <vector>

namespace tavo {

namespace sets {

using detail::RecordsetAccess;
using detail::RowStore;

// ---- The process store ----------------------------------------------------------------------------------

struct ProcessState {
    std::shared_ptr<SqliteDb> store;
    QString path;
    quint64 fileId = 0;  // device and inode of the file when it was opened
    const IClock* clock = nullptr;
};

ProcessState& process();

inline constexpr char kEnsureCounters[] =
    "CREATE TABLE IF NOT EXISTS tblIndex (Name TEXT(50) PRIMARY KEY, Value INTEGER NOT NULL DEFAULT 0);"
    "INSERT OR IGNORE INTO tblIndex (Name, Value) VALUES ('CustomField', 0);";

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

const SetDef* findSet(const QString& name);

inline const QString kBusy = QStringLiteral("数据库正在维护，请稍后再试");

QString quoteIdent(const QString& name);
QString placeholders(int first, int count);
// Texts as one JSON array of strings, bound as a single value where a statement takes a list
// of any length (json_each).
QByteArray jsonTexts(const QStringList& texts);

// ---- Reading ---------------------------------------------------------------------------------------------

inline FieldType typeFromDecl(const char* decl, int* size) {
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
    RowReader(const SqliteStatement& st, const std::vector<TypeOverride>& overrides) {
        const int n = st.columnCount();
        QList<FieldDef> fields;
        for (int c = 0; c < n; ++c) {
            FieldDef f;
            f.name = st.columnName(c);
            const QByteArray decl = st.columnDeclType(c);
            f.type = typeFromDecl(decl.isEmpty() ? nullptr : decl.constData(), &f.size);
            for (const TypeOverride& o : overrides)
                if (f.name == QLatin1String(o.field)) f.type = o.type;
            fields.append(f);
        }
        m_rs = std::make_shared<Recordset>(fields);
    }

    // Steps st to its end, appending each row; false when the statement failed.
    bool readAll(SqliteStatement& st) {
        while (st.step()) append(st);
        return st.ok();
    }

    // Steps st to its end or, asked every kDueCheckRows rows, until due() says to stop, appending
    // each row; *cut: stopped by due() (the statement is left where it stood). False when the
    // statement failed.
    static constexpr int kDueCheckRows = 64;
    template <typename Due>
    bool readUntil(SqliteStatement& st, const Due& due, bool* cut) {
        *cut = false;
        for (int n = 1; st.step(); ++n) {
            append(st);
            if (n % kDueCheckRows == 0 && due()) {
                *cut = true;
                return true;
            }
        }
        return st.ok();
    }

    // Room for this many rows, so that no column is copied to a larger block while it fills.
    void reserve(qint64 rows) { RecordsetAccess::store(*m_rs).reserve(qsizetype(rows)); }

    RecordsetPtr finish() {
        RecordsetAccess::loaded(*m_rs);
        return std::move(m_rs);
    }

private:
    void append(const SqliteStatement& h) {
        RowStore& store = RecordsetAccess::store(*m_rs);
        const int n = int(store.cols.size());
        const RowId r = store.rowCount++;
        store.states.push_back(detail::kUnchanged);
        const bool newWord = (size_t(r) & 63) == 0;
        const quint64 bit = quint64(1) << (size_t(r) & 63);
        for (int c = 0; c < n; ++c) {
            RowStore::Column& col = store.cols[size_t(c)];
            if (newWord) col.nulls.push_back(0);
            // Every API call costs about as much as a cell: a number's null is told by its 0, a
            // text's by its missing bytes, so the type is asked apart only for a 0 and a date.
            bool null = false;
            switch (col.def.type) {
                case FieldType::Integer:
                case FieldType::Boolean: {
                    const qint64 v = h.int64(c);
                    null = v == 0 && h.columnType(c) == SQLITE_NULL;
                    col.ints.push_back(v);
                    break;
                }
                case FieldType::Double: {
                    const double v = h.real(c);
                    null = v == 0 && h.columnType(c) == SQLITE_NULL;
                    col.reals.push_back(v);
                    break;
                }
                case FieldType::DateTime: {
                    // Asked before the text is read: reading it as text may change what the
                    // type says.
                    const int t = h.columnType(c);
                    qint64 packed = 0;
                    null = t != SQLITE_TEXT;
                    if (!null) {
                        int size = 0;
                        const char* s = h.utf8(c, &size);
                        null = !detail::parseDateTime(s, size, &packed);
                    }
                    col.ints.push_back(packed);
                    break;
                }
                case FieldType::Text: {
                    int size = 0;
                    const char* s = h.utf8(c, &size);
                    null = !s;
                    if (null)
                        col.cells.emplace_back();
                    else
                        col.cells.push_back(store.arena.appendUtf8(s, size));
                    break;
                }
            }
            if (null) col.nulls.back() |= bit;
        }
    }

    RecordsetPtr m_rs;
};

// Runs a query into a new recordset.
RecordsetPtr runQuery(SqliteDb& db, const QString& sql, const QVariantList& binds, QString* error,
                      const std::vector<TypeOverride>& overrides = {});

// One read lock held over a run of short statements: on its own each statement takes and drops
// the file lock, which costs more than a look-up by ID. Nothing is written under it, and a
// transaction already open is left to its owner.
class ReadLock {
public:
    explicit ReadLock(SqliteDb& db) : m_db(db), m_own(db.autocommit() && db.exec("BEGIN")) {}
    ~ReadLock() {
        if (m_own) m_db.exec("COMMIT");
    }
    ReadLock(const ReadLock&) = delete;
    ReadLock& operator=(const ReadLock&) = delete;

private:
    SqliteDb& m_db;
    bool m_own;
};

// The IDs of the newest `limit` batches of sent and failed records, as a JSON array.
bool newestBatchRows(SqliteDb& db, qint64 limit, QString* rows, QString* error);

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

QStringList tableColumns(SqliteDb& db, const QString& table);
// The fields of rs that are columns of the table (tcols; its ID is left to the table, and a
// joined name column is none), and those columns' names as the table spells them.
void tableFields(const QStringList& tcols, const Recordset& rs, std::vector<int>* fields, QStringList* names);
// The INSERT of a row into those columns (the table's defaults when there are none).
QString insertSql(const QString& table, const QStringList& names);
// Writes the pending rows of rs to table: deletions, then changes, then additions.
bool writeRows(SaveRun& run, Recordset& rs, const QString& table, const Hooks& hooks, RowId* lastInserted);
// Default of a field of a new row, when the caller left it null.
void defaultIfNull(SaveRun& run, Recordset& rs, RowId r, QStringView field, const QVariant& v);
// A date-time field of a new row left null takes the moment of the save.
void dateIfNull(SaveRun& run, Recordset& rs, RowId r, QStringView field);
void defaultIfEmpty(SaveRun& run, Recordset& rs, RowId r, QStringView field, const QVariant& v);
// The hooks of a table whose only default is 0 in one field of a new row left null.
Hooks zeroIfNullHooks(SaveRun& run, Recordset& rs, QStringView field);

// The editable card columns: renames, widths and hide flags; a new row becomes a new custom
// card field; a deleted custom column takes its card field with it.
bool saveColumnDefs(SaveRun& run, Recordset& rs, RowId* lastInserted);

}  // namespace sets

// ---- DataSets ---------------------------------------------------------------------------------------------

struct DataSets::Impl {
    const IClock* clock = nullptr;
    QString initConnection;
    std::shared_ptr<SqliteDb> own;
    QString error;

    std::shared_ptr<SqliteDb> db() const { return own ? own : sets::process().store; }
    // Every call starts with a clean error and needs an open store; null (with the error
    // set) when DatInit/DatQefInit has not opened one.
    std::shared_ptr<SqliteDb> beginCall() {
        error.clear();
        std::shared_ptr<SqliteDb> store = db();
        if (!store) error = QStringLiteral("数据库未打开");
        return store;
    }
    // One delete of send records in its own transaction; never inside a maintenance one.
    bool deleteSent(const QString& sql, const QVariantList& binds, qint64* removed);
    const IClock& clockRef() const {
        if (clock) return *clock;
        return SystemClock::instance();
    }
};

}  // namespace tavo
