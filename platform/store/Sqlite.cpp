/*
 * Wraps one SQLite connection with nested transactions, prepared statements that convert between
 * QVariant and SQLite values, and a way to run long SQL on a worker thread while the caller's
 * thread keeps yielding to its event loop. A loan marks the connection lent while that work runs.
 * Meanwhile, calls that would touch the connection return a failure or a neutral value, and the
 * ones that report errors set the lent text. Statements destroyed during the loan are queued in
 * m_dropped, and the end of the outermost transaction is recorded in m_endWhenFree; both are
 * carried out when the loan ends. RunLent takes the loan and hands the raw connection to
 * RunBeside, which runs the work on a thread and calls the Pacer's turn until it finishes;
 * ExecBeside and QueryBeside are the two kinds of work built on it.
 */
#include "platform/store/Sqlite.h"
#include "platform/core/Utf8Text.h"
#include "platform/store/RowStore.h"

#include <QDateTime>

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace tavo {

namespace {
// Error text set by SqliteDb, and by statements in bindable and step, whenever the connection is
// found lent.
const QString kLentText = QStringLiteral("数据库正在维护，请稍后再试");
}  // namespace

SqliteDb::~SqliteDb() {
    close();
}

bool SqliteDb::open(const QString& path, Mode mode) {
    // While lent, the worker thread still holds m_db, so neither closing it nor replacing it is
    // allowed.
    if (m_lent) {
        m_error = kLentText;
        return false;
    }
    close();
    // URI names only for ATTACH of a backup read only ("file:...?mode=ro").
    int flags = SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI;
    switch (mode) {
        case Mode::ReadOnly:
            flags |= SQLITE_OPEN_READONLY;
            break;
        case Mode::ReadWrite:
            flags |= SQLITE_OPEN_READWRITE;
            break;
        case Mode::Create:
            flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
            break;
    }
    sqlite3* db = nullptr;
    // On failure SQLite may still return a handle; its message is more specific than the bare
    // code's text, and sqlite3_close accepts a null handle.
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        m_error = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close(db);
        return false;
    }
    // Connections are opened on the window's thread and on the card read's own thread.
    static std::atomic<quint64> openings{0};
    // Process-wide count of successful opens, starting at 1; only its uniqueness matters, so
    // relaxed ordering is enough. writeStamp uses it to tell connections apart.
    m_opening = openings.fetch_add(1, std::memory_order_relaxed) + 1;
    m_db = db;
    m_path = path;
    // Transaction nesting belongs to the connection, so any count left from a previous one is
    // cleared.
    m_depth = 0;
    m_failed = false;
    sqlite3_extended_result_codes(m_db, 1);
    // Waits up to 2000 ms for another connection's lock before a statement fails as busy.
    sqlite3_busy_timeout(m_db, 2000);
    // Schema objects of the file may not call functions with side effects, and the schema
    // cannot be rewritten by a statement: a damaged or crafted file stays a data problem.
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    // SQLite leaves foreign keys off for each new connection, so they are switched on at every
    // open.
    exec("PRAGMA foreign_keys=ON");
    return true;
}

void SqliteDb::close() {
    // Lent: the worker is still using the handle, so close does nothing.
    if (!m_db || m_lent) return;
    sqlite3_close_v2(m_db);
    m_db = nullptr;
    m_depth = 0;
}

// Gate used by exec, begin, createFunction and the statement constructor; it leaves the reason in
// m_error.
bool SqliteDb::usable() {
    if (!m_db) {
        m_error = QStringLiteral("database not open");
        return false;
    }
    if (m_lent) {
        m_error = kLentText;
        return false;
    }
    return true;
}

void SqliteDb::finalizeWhenFree(sqlite3_stmt* stmt) {
    if (!stmt) return;
    // Finalizing now would touch the connection the worker is using, so the statement waits for
    // the loan's end.
    if (m_lent)
        m_dropped.push_back(stmt);
    else
        sqlite3_finalize(stmt);
}

bool SqliteDb::autocommit() const {
    // Reports false while closed or lent, so true always means SQLite itself is outside a
    // transaction.
    return m_db && !m_lent && sqlite3_get_autocommit(m_db) != 0;
}

bool SqliteDb::createFunction(const char* name, void (*fn)(sqlite3_context*, int, sqlite3_value**)) {
    if (!usable()) return false;
    // An argument count of -1 accepts any number of arguments; deterministic lets SQLite reuse
    // results and allow the function in indexes.
    if (sqlite3_create_function_v2(m_db, name, -1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, fn, nullptr, nullptr,
                                   nullptr) == SQLITE_OK)
        return true;
    m_error = QString::fromUtf8(sqlite3_errmsg(m_db));
    return false;
}

bool SqliteDb::setProgressHandler(int steps, int (*fn)(sqlite3* connection, void* arg), void* arg) {
    if (!usable()) return false;
    // The trampoline receives &m_progress, so this object must stay at one address while a handler
    // is installed.
    m_progress = {fn, arg, m_db};
    if (!fn) {
        // A null fn removes the handler; SQLite also treats a steps value below 1 as removal.
        sqlite3_progress_handler(m_db, 0, nullptr, nullptr);
        return true;
    }
    sqlite3_progress_handler(
        m_db, steps,
        [](void* p) {
            const auto* progress = static_cast<const Progress*>(p);
            return progress->fn(progress->connection, progress->arg);
        },
        &m_progress);
    return true;
}

qint64 SqliteDb::pagesRead() const {
    if (!m_db || m_lent) return -1;
    int current = 0, highest = 0;
    // Cumulative cache misses of this connection (the reset flag is 0), that is, pages read from
    // the file.
    if (sqlite3_db_status(m_db, SQLITE_DBSTATUS_CACHE_MISS, &current, &highest, 0) != SQLITE_OK) return -1;
    return current;
}

bool SqliteDb::exec(const char* sql) {
    if (!usable()) return false;
    char* err = nullptr;
    // sqlite3_exec runs every statement in sql in turn; err is allocated by SQLite and must go
    // back through sqlite3_free.
    const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        m_error = err ? QString::fromUtf8(err) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_free(err);
        return false;
    }
    return true;
}

bool SqliteDb::exec(const QString& sql) {
    return exec(sql.toUtf8().constData());
}

bool SqliteDb::exec(const QString& sql, const QVariantList& values) {
    SqliteStatement st(*this, sql);
    if (!st.isValid()) return false;
    // Positional: values[0] binds to ?1. A failed prepare has already set m_error in the statement
    // constructor.
    st.bindAll(values);
    st.step();
    if (!st.ok()) m_error = st.error();
    return st.ok();
}

QVariant SqliteDb::scalar(const QString& sql, const QVariantList& values) {
    SqliteStatement st(*this, sql);
    if (!st.isValid()) return QVariant();
    st.bindAll(values);
    // A missing row, a NULL value and a failure all return an invalid QVariant; only a failure
    // sets m_error.
    if (!st.step()) {
        if (!st.ok()) m_error = st.error();
        return QVariant();
    }
    return st.value(0);
}

qint64 SqliteDb::lastInsertId() const {
    return m_db && !m_lent ? sqlite3_last_insert_rowid(m_db) : 0;
}
int SqliteDb::changes() const {
    return m_db && !m_lent ? sqlite3_changes(m_db) : 0;
}
quint64 SqliteDb::writeStamp() const {
    if (!m_db || m_lent) return 0;
    // Opening number in bits 40 and up, XOR this connection's total changes: the third opening
    // after 5 changes gives (3 << 40) ^ 5. It moves on every write through this connection and on
    // reopening.
    return (m_opening << 40) ^ quint64(sqlite3_total_changes64(m_db));
}

bool SqliteDb::begin() {
    // Refused while lent even when nested: an inner transaction that could not write would
    // doom the lender's own on its rollback.
    if (!usable()) return false;
    // Only the outermost level starts a transaction; IMMEDIATE takes the write lock at once, so
    // later writes do not fail upgrading a read lock. Inner levels only count.
    if (m_depth == 0) {
        if (!exec("BEGIN IMMEDIATE")) return false;
        m_failed = false;
    }
    ++m_depth;
    return true;
}

bool SqliteDb::commit() {
    // The overload takes the runner so a caller can supply its own way of running COMMIT.
    return commit([this](const char* sql, QString* error) {
        const bool ok = exec(sql);
        *error = m_error;
        return ok;
    });
}

bool SqliteDb::commit(const std::function<bool(const char* sql, QString* error)>& run) {
    // A commit without a matching begin is refused without touching the connection.
    if (m_depth <= 0) return false;
    if (m_lent) {
        // Made when the loan ends: left open, the transaction would hold the store for good.
        if (--m_depth > 0) return !m_failed;
        const bool ok = !m_failed;
        m_endWhenFree = ok ? End::Commit : End::Rollback;
        m_failed = false;
        return ok;
    }
    if (!usable()) return false;
    if (--m_depth > 0) return !m_failed;
    // Example: depth 2, an inner rollback sets m_failed, and the outer commit then rolls back and
    // returns false.
    if (m_failed) {
        exec("ROLLBACK");
        m_failed = false;
        return false;
    }
    QString error;
    if (!run("COMMIT", &error)) {
        // A failed COMMIT can leave the transaction open, so it is ended here; the COMMIT's error
        // is kept over any from ROLLBACK.
        exec("ROLLBACK");
        m_error = error;
        return false;
    }
    return true;
}

void SqliteDb::rollback() {
    if (m_depth <= 0) return;
    if (--m_depth > 0) {
        // An inner failure dooms the whole outer transaction.
        m_failed = true;
        return;
    }
    m_failed = false;
    if (m_lent) {
        m_endWhenFree = End::Rollback;  // made when the loan ends
        return;
    }
    if (!usable()) return;
    // Keeps the error that led to the rollback rather than one from ROLLBACK itself.
    const QString err = m_error;
    exec("ROLLBACK");
    m_error = err;
}

void SqliteDb::endWhenFree() {
    // Clears the pending end first, so each end is carried out once.
    const End end = std::exchange(m_endWhenFree, End::None);
    if (end == End::None) return;
    const QString before = m_error;
    if (end == End::Commit && exec("COMMIT")) return;
    // A failed COMMIT reports its own error; a planned rollback keeps the error from before.
    const QString why = end == End::Commit ? m_error : before;
    exec("ROLLBACK");
    m_error = why;
}

// ---- Statements ----------------------------------------------------------------------------------------

SqliteStatement::SqliteStatement(SqliteDb& db, const char* sql) : m_db(&db) {
    // A closed or lent connection leaves the statement without m_stmt and with the db's error.
    if (!db.usable()) {
        m_ok = false;
        m_error = db.lastError();
        return;
    }
    if (sqlite3_prepare_v2(db.m_db, sql, -1, &m_stmt, nullptr) != SQLITE_OK) {
        m_ok = false;
        m_error = QString::fromUtf8(sqlite3_errmsg(db.m_db));
        db.setError(m_error);
        // SQLite may leave a partial statement on failure; finalizing null does nothing.
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
    }
}

// The converted bytes live until the delegated constructor returns, which covers the prepare.
SqliteStatement::SqliteStatement(SqliteDb& db, const QString& sql) : SqliteStatement(db, sql.toUtf8().constData()) {}

SqliteStatement::~SqliteStatement() {
    // Goes through the db so a statement dropped during a loan is finalized only when it ends.
    if (m_stmt) m_db->finalizeWhenFree(m_stmt);
}

sqlite3_stmt* SqliteStatement::usable() const {
    // Silent check for const readers; bindable below also records the lent error so ok() reports
    // it.
    return m_stmt && !m_db->isLent() ? m_stmt : nullptr;
}

sqlite3_stmt* SqliteStatement::bindable() {
    if (!m_stmt) return nullptr;
    if (!m_db->isLent()) return m_stmt;
    m_ok = false;
    m_error = kLentText;
    return nullptr;
}

SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : m_stmt(other.m_stmt), m_db(other.m_db), m_ok(other.m_ok), m_error(std::move(other.m_error)) {
    // The source no longer owns the statement, so its destructor finalizes nothing.
    other.m_stmt = nullptr;
}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept {
    if (this != &other) {
        if (m_stmt) m_db->finalizeWhenFree(m_stmt);
        m_stmt = other.m_stmt;
        m_db = other.m_db;
        m_ok = other.m_ok;
        m_error = std::move(other.m_error);
        other.m_stmt = nullptr;
    }
    return *this;
}

void SqliteStatement::bindNull(int pos) {
    if (sqlite3_stmt* s = bindable()) sqlite3_bind_null(s, pos);
}
void SqliteStatement::bind(int pos, qint64 value) {
    if (sqlite3_stmt* s = bindable()) sqlite3_bind_int64(s, pos, value);
}
void SqliteStatement::bind(int pos, double value) {
    if (sqlite3_stmt* s = bindable()) sqlite3_bind_double(s, pos, value);
}
void SqliteStatement::bind(int pos, const QString& value) {
    sqlite3_stmt* s = bindable();
    if (!s) return;
    const QByteArray u = value.toUtf8();
    // u dies at return, so SQLite must take its own copy (TRANSIENT).
    sqlite3_bind_text(s, pos, u.constData(), int(u.size()), SQLITE_TRANSIENT);
}
void SqliteStatement::bindUtf8(int pos, const char* utf8, int size, Bytes bytes) {
    if (sqlite3_stmt* s = bindable())
        sqlite3_bind_text(s, pos, utf8, size, bytes == Bytes::Kept ? SQLITE_STATIC : SQLITE_TRANSIENT);
}
int SqliteStatement::parameterCount() const {
    sqlite3_stmt* s = usable();
    return s ? sqlite3_bind_parameter_count(s) : 0;
}

void SqliteStatement::bind(int pos, const QVariant& v) {
    // A null or invalid variant binds NULL, except one typed QString, which binds empty text.
    if (!v.isValid() || v.isNull()) {
        if (v.typeId() == QMetaType::QString)
            bind(pos, QString(""));
        else
            bindNull(pos);
        return;
    }
    switch (v.typeId()) {
        case QMetaType::Bool:
            bind(pos, qint64(v.toBool() ? 1 : 0));
            break;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::Short:
        case QMetaType::UShort:
            bind(pos, v.toLongLong());
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            bind(pos, v.toDouble());
            break;
        case QMetaType::QDateTime:
            // Stored as text to whole seconds: 12:30:45.678 becomes "… 12:30:45".
            bind(pos, v.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
            break;
        case QMetaType::QByteArray: {
            const QByteArray b = v.toByteArray();
            if (sqlite3_stmt* s = bindable()) sqlite3_bind_blob(s, pos, b.constData(), int(b.size()), SQLITE_TRANSIENT);
            break;
        }
        default:
            // Any other type binds as its toString text.
            bind(pos, v.toString());
    }
}

void SqliteStatement::bindAll(const QVariantList& values) {
    for (int i = 0; i < values.size(); ++i) bind(i + 1, values[i]);
}

// Returns true once per row. Both the end of the rows (ok true) and an error (ok false) return
// false, so callers tell them apart with ok().
bool SqliteStatement::step() {
    if (!usable()) {
        m_ok = false;
        if (m_stmt) m_error = kLentText;
        return false;
    }
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) {
        m_ok = true;
        return false;
    }
    m_ok = false;
    // The message comes from the statement's own connection.
    m_error = QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(m_stmt)));
    if (m_db) m_db->setError(m_error);
    return false;
}

void SqliteStatement::reset() {
    sqlite3_stmt* s = usable();
    if (!s) return;
    sqlite3_reset(s);
    // Clears bindings too; rewind below keeps them to rerun with the same values.
    sqlite3_clear_bindings(s);
    m_ok = true;
}

void SqliteStatement::rewind() {
    sqlite3_stmt* s = usable();
    if (!s) return;
    sqlite3_reset(s);
    m_ok = true;
}

int SqliteStatement::columnCount() const {
    sqlite3_stmt* s = usable();
    return s ? sqlite3_column_count(s) : 0;
}
QString SqliteStatement::columnName(int col) const {
    sqlite3_stmt* s = usable();
    return s ? TextFromUtf8(sqlite3_column_name(s, col)) : QString();
}
QByteArray SqliteStatement::columnDeclType(int col) const {
    sqlite3_stmt* s = usable();
    return s ? QByteArray(sqlite3_column_decltype(s, col)) : QByteArray();
}
int SqliteStatement::columnType(int col) const {
    sqlite3_stmt* s = usable();
    return s ? sqlite3_column_type(s, col) : SQLITE_NULL;
}
bool SqliteStatement::isNull(int col) const {
    return columnType(col) == SQLITE_NULL;
}
qint64 SqliteStatement::int64(int col) const {
    sqlite3_stmt* s = usable();
    return s ? sqlite3_column_int64(s, col) : 0;
}
double SqliteStatement::real(int col) const {
    sqlite3_stmt* s = usable();
    return s ? sqlite3_column_double(s, col) : 0;
}

const char* SqliteStatement::utf8(int col, int* size) const {
    sqlite3_stmt* s = usable();
    // Per SQLite, the text must be fetched before its byte count; the pointer stays valid until
    // the next step, reset or conversion of that column.
    const char* p = s ? reinterpret_cast<const char*>(sqlite3_column_text(s, col)) : nullptr;
    *size = p ? sqlite3_column_bytes(s, col) : 0;
    return p;
}

QString SqliteStatement::text(int col) const {
    int size = 0;
    const char* p = utf8(col, &size);
    return p ? TextFromUtf8(QByteArrayView(p, size)) : QString();
}

QVariant SqliteStatement::value(int col) const {
    sqlite3_stmt* s = usable();
    if (!s) return QVariant();
    // SQL NULL and an unusable statement both give an invalid QVariant; integers come back as
    // qint64.
    switch (sqlite3_column_type(s, col)) {
        case SQLITE_INTEGER:
            return QVariant(int64(col));
        case SQLITE_FLOAT:
            return QVariant(real(col));
        case SQLITE_TEXT:
            return QVariant(text(col));
        case SQLITE_BLOB:
            return QVariant(
                QByteArray(static_cast<const char*>(sqlite3_column_blob(s, col)), sqlite3_column_bytes(s, col)));
        default:
            return QVariant();
    }
}

// ---- Long steps beside the event loop -------------------------------------------------------------------

Pacer::Pacer(std::function<void()> yield, int intervalMs)
    : m_yield(std::move(yield)),
      m_interval(intervalMs > 0 ? intervalMs : 1),
      m_last(std::chrono::steady_clock::now()) {}

void Pacer::turn() {
    if (m_yield) m_yield();
    // The interval is counted from the end of the turn, so a slow yield does not cause
    // back-to-back turns.
    m_last = std::chrono::steady_clock::now();
}

void RunBeside(const std::function<void()>& work, Pacer& pacer) {
    // With no active pacer, nothing needs turning and the work runs on this thread.
    if (!pacer.active()) {
        work();
        return;
    }
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    // What the work threw, carried to this thread: an exception must not end the worker's
    // thread (that ends the program), and whoever called here handles it.
    std::exception_ptr thrown;
    std::thread worker;
    try {
        // The worker captures these locals by reference, which is why every path below joins it
        // before returning.
        worker = std::thread([&] {
            std::exception_ptr failure;
            try {
                work();
            } catch (...) {
                failure = std::current_exception();
            }
            // done is set under the lock, so the waiting thread cannot miss the notification
            // between its check and its wait.
            const std::lock_guard<std::mutex> lock(m);
            thrown = std::move(failure);
            done = true;
            cv.notify_one();
        });
    } catch (const std::system_error&) {
        // No thread to be had: the work runs here, with no turn meanwhile.
        work();
        return;
    }
    std::exception_ptr turnThrew;
    std::unique_lock<std::mutex> lock(m);
    // Each time the pacer's due time passes without the work finishing, the lock is released for a
    // turn so the worker can still finish meanwhile.
    while (!cv.wait_until(lock, pacer.due(), [&] { return done; })) {
        lock.unlock();
        try {
            pacer.turn();
        } catch (...) {
            // No more turns; the work still has the locals and the connection it was given, so
            // it is waited for before the exception goes on.
            turnThrew = std::current_exception();
            lock.lock();
            cv.wait(lock, [&] { return done; });
            break;
        }
        lock.lock();
    }
    lock.unlock();
    worker.join();
    // Should both throw, the turn's exception goes on: it came from the caller's own code.
    if (turnThrew) std::rethrow_exception(turnThrew);
    if (thrown) std::rethrow_exception(thrown);
}

// Taken only when the connection is open and not already lent, so a refused loan never clears
// another loan's flag.
SqliteLoan::SqliteLoan(SqliteDb& db) : m_db(db), m_taken(db.usable()) {
    if (m_taken) m_db.m_lent = true;
}

SqliteLoan::~SqliteLoan() {
    if (!m_taken) return;
    // The flag is cleared first, because finalizing and endWhenFree's exec go through usable,
    // which refuses while lent.
    m_db.m_lent = false;
    for (sqlite3_stmt* st : m_db.m_dropped) sqlite3_finalize(st);
    m_db.m_dropped.clear();
    m_db.endWhenFree();
}

bool RunLent(SqliteDb& db, Pacer& pacer, const std::function<bool(sqlite3* connection, QString* error)>& work,
             QString* error) {
    const SqliteLoan loan(db);
    if (!loan.taken()) {
        if (error) *error = db.lastError();
        return false;
    }
    // Read after the loan, so the handle cannot be closed or replaced while the worker holds it.
    sqlite3* const connection = db.m_db;
    QString message;
    bool ok = false;
    // The worker touches the raw connection and these locals only, never db's own state.
    RunBeside([&] { ok = work(connection, &message); }, pacer);
    // error is written only on failure.
    if (!ok && error) *error = message;
    return ok;
}

bool ExecBeside(SqliteDb& db, const QString& sql, Pacer& pacer, QString* error) {
    // text outlives the worker because RunLent waits for it before returning.
    const QByteArray text = sql.toUtf8();
    return RunLent(
        db, pacer,
        [&](sqlite3* connection, QString* why) {
            char* err = nullptr;
            const int rc = sqlite3_exec(connection, text.constData(), nullptr, nullptr, &err);
            if (rc != SQLITE_OK) *why = err ? QString::fromUtf8(err) : QString::fromUtf8(sqlite3_errstr(rc));
            sqlite3_free(err);
            return rc == SQLITE_OK;
        },
        error);
}

bool QueryBeside(SqliteDb& db, const QString& sql, Pacer& pacer, QVariant* first, QString* error) {
    const QByteArray text = sql.toUtf8();
    *first = QVariant();
    return RunLent(
        db, pacer,
        [&](sqlite3* connection, QString* why) {
            sqlite3_stmt* st = nullptr;
            int rc = sqlite3_prepare_v2(connection, text.constData(), -1, &st, nullptr);
            // A failed prepare skips the step and reports the prepare's error.
            if (rc == SQLITE_OK) rc = sqlite3_step(st);
            if (rc == SQLITE_ROW) {
                switch (sqlite3_column_type(st, 0)) {
                    case SQLITE_INTEGER:
                        *first = QVariant(qint64(sqlite3_column_int64(st, 0)));
                        break;
                    case SQLITE_FLOAT:
                        *first = QVariant(sqlite3_column_double(st, 0));
                        break;
                    case SQLITE_NULL:
                        break;
                    // Text, and also a blob, are read as UTF-8 text.
                    default:
                        *first = QVariant(TextFromUtf8(QByteArrayView(
                            reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), sqlite3_column_bytes(st, 0))));
                }
            }
            const bool ok = rc == SQLITE_ROW || rc == SQLITE_DONE;
            if (!ok) *why = QString::fromUtf8(sqlite3_errmsg(connection));
            // Finalizing a null statement does nothing, so a failed prepare needs no special case.
            sqlite3_finalize(st);
            return ok;
        },
        error);
}

}  // namespace tavo
