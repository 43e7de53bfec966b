#include "platform/store/Sqlite.h"

#include <QDateTime>

#include <sqlite3.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace tavo {

namespace {
const QString kLentText = QStringLiteral("数据库正在维护，请稍后再试");
}  // namespace

SqliteDb::~SqliteDb() {
    close();
}

bool SqliteDb::open(const QString& path, Mode mode) {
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
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        m_error = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close(db);
        return false;
    }
    m_db = db;
    m_path = path;
    m_depth = 0;
    m_failed = false;
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_busy_timeout(m_db, 2000);
    // Schema objects of the file may not call functions with side effects, and the schema
    // cannot be rewritten by a statement: a damaged or crafted file stays a data problem.
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    exec("PRAGMA foreign_keys=ON");
    return true;
}

void SqliteDb::close() {
    if (!m_db || m_lent) return;
    sqlite3_close_v2(m_db);
    m_db = nullptr;
    m_depth = 0;
}

bool SqliteDb::exec(const char* sql) {
    if (!m_db) {
        m_error = QStringLiteral("database not open");
        return false;
    }
    if (m_lent) {
        m_error = kLentText;
        return false;
    }
    char* err = nullptr;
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
    st.bindAll(values);
    st.step();
    if (!st.ok()) m_error = st.error();
    return st.ok();
}

QVariant SqliteDb::scalar(const QString& sql, const QVariantList& values) {
    SqliteStatement st(*this, sql);
    if (!st.isValid()) return QVariant();
    st.bindAll(values);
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

bool SqliteDb::begin() {
    if (!m_db) return false;
    if (m_depth == 0) {
        if (!exec("BEGIN IMMEDIATE")) return false;
        m_failed = false;
    }
    ++m_depth;
    return true;
}

bool SqliteDb::commit() {
    return commit([this](const char* sql, QString* error) {
        const bool ok = exec(sql);
        *error = m_error;
        return ok;
    });
}

bool SqliteDb::commit(const std::function<bool(const char* sql, QString* error)>& run) {
    if (m_depth <= 0) return false;
    if (--m_depth > 0) return !m_failed;
    if (m_failed) {
        exec("ROLLBACK");
        m_failed = false;
        return false;
    }
    QString error;
    if (!run("COMMIT", &error)) {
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
    const QString err = m_error;
    exec("ROLLBACK");
    m_error = err;
    m_failed = false;
}

// ---- Statements ----------------------------------------------------------------------------------------

SqliteStatement::SqliteStatement(SqliteDb& db, const char* sql) : m_db(&db) {
    if (!db.handle() || db.isLent()) {
        m_ok = false;
        m_error = db.handle() ? kLentText : QStringLiteral("database not open");
        db.setError(m_error);
        return;
    }
    if (sqlite3_prepare_v2(db.handle(), sql, -1, &m_stmt, nullptr) != SQLITE_OK) {
        m_ok = false;
        m_error = QString::fromUtf8(sqlite3_errmsg(db.handle()));
        db.setError(m_error);
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
    }
}

SqliteStatement::SqliteStatement(SqliteDb& db, const QString& sql) : SqliteStatement(db, sql.toUtf8().constData()) {}

SqliteStatement::~SqliteStatement() {
    sqlite3_finalize(m_stmt);
}

SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : m_stmt(other.m_stmt), m_db(other.m_db), m_ok(other.m_ok), m_error(std::move(other.m_error)) {
    other.m_stmt = nullptr;
}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept {
    if (this != &other) {
        sqlite3_finalize(m_stmt);
        m_stmt = other.m_stmt;
        m_db = other.m_db;
        m_ok = other.m_ok;
        m_error = std::move(other.m_error);
        other.m_stmt = nullptr;
    }
    return *this;
}

void SqliteStatement::bindNull(int pos) {
    sqlite3_bind_null(m_stmt, pos);
}
void SqliteStatement::bind(int pos, qint64 value) {
    sqlite3_bind_int64(m_stmt, pos, value);
}
void SqliteStatement::bind(int pos, double value) {
    sqlite3_bind_double(m_stmt, pos, value);
}
void SqliteStatement::bind(int pos, const QString& value) {
    const QByteArray u = value.toUtf8();
    sqlite3_bind_text(m_stmt, pos, u.constData(), int(u.size()), SQLITE_TRANSIENT);
}

void SqliteStatement::bind(int pos, const QVariant& v) {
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
            bind(pos, v.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
            break;
        case QMetaType::QByteArray: {
            const QByteArray b = v.toByteArray();
            sqlite3_bind_blob(m_stmt, pos, b.constData(), int(b.size()), SQLITE_TRANSIENT);
            break;
        }
        default:
            bind(pos, v.toString());
    }
}

void SqliteStatement::bindAll(const QVariantList& values) {
    for (int i = 0; i < values.size(); ++i) bind(i + 1, values[i]);
}

bool SqliteStatement::step() {
    if (!m_stmt || (m_db && m_db->isLent())) {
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
    m_error = QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(m_stmt)));
    if (m_db) m_db->setError(m_error);
    return false;
}

void SqliteStatement::reset() {
    if (!m_stmt || (m_db && m_db->isLent())) return;
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
    m_ok = true;
}

int SqliteStatement::columnCount() const {
    return m_stmt ? sqlite3_column_count(m_stmt) : 0;
}
bool SqliteStatement::isNull(int col) const {
    return sqlite3_column_type(m_stmt, col) == SQLITE_NULL;
}
qint64 SqliteStatement::int64(int col) const {
    return sqlite3_column_int64(m_stmt, col);
}
double SqliteStatement::real(int col) const {
    return sqlite3_column_double(m_stmt, col);
}

QString SqliteStatement::text(int col) const {
    const char* p = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, col));
    return p ? QString::fromUtf8(p, sqlite3_column_bytes(m_stmt, col)) : QString();
}

QVariant SqliteStatement::value(int col) const {
    switch (sqlite3_column_type(m_stmt, col)) {
        case SQLITE_INTEGER:
            return QVariant(int64(col));
        case SQLITE_FLOAT:
            return QVariant(real(col));
        case SQLITE_TEXT:
            return QVariant(text(col));
        case SQLITE_BLOB:
            return QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(m_stmt, col)),
                                       sqlite3_column_bytes(m_stmt, col)));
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
    m_last = std::chrono::steady_clock::now();
}

void RunBeside(const std::function<void()>& work, Pacer& pacer) {
    if (!pacer.active()) {
        work();
        return;
    }
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    std::thread worker([&] {
        work();
        const std::lock_guard<std::mutex> lock(m);
        done = true;
        cv.notify_one();
    });
    std::unique_lock<std::mutex> lock(m);
    while (!cv.wait_until(lock, pacer.due(), [&] { return done; })) {
        lock.unlock();
        pacer.turn();
        lock.lock();
    }
    lock.unlock();
    worker.join();
}

bool ExecBeside(SqliteDb& db, const QString& sql, Pacer& pacer, QString* error) {
    if (!db.isOpen() || db.isLent()) {
        if (error) *error = db.isOpen() ? kLentText : QStringLiteral("database not open");
        return false;
    }
    const QByteArray text = sql.toUtf8();
    sqlite3* handle = db.handle();
    QString message;
    bool ok = false;
    db.setLent(true);
    // The worker touches the raw connection only, never db's own state.
    RunBeside(
        [&] {
            char* err = nullptr;
            const int rc = sqlite3_exec(handle, text.constData(), nullptr, nullptr, &err);
            ok = rc == SQLITE_OK;
            if (!ok) message = err ? QString::fromUtf8(err) : QString::fromUtf8(sqlite3_errstr(rc));
            sqlite3_free(err);
        },
        pacer);
    db.setLent(false);
    if (!ok && error) *error = message;
    return ok;
}

}  // namespace tavo
