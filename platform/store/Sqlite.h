#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <chrono>
#include <functional>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;

namespace tavo {

// A small RAII wrapper of one SQLite connection: open, run statements, transactions.
// Values are always bound, never pasted into SQL text.
class SqliteDb {
public:
    SqliteDb() = default;
    ~SqliteDb();
    SqliteDb(const SqliteDb&) = delete;
    SqliteDb& operator=(const SqliteDb&) = delete;

    enum class Mode { ReadWrite, ReadOnly, Create };
    // Opens (Create also creates) the file; foreign keys on, untrusted schema off.
    bool open(const QString& path, Mode mode = Mode::ReadWrite);
    void close();
    bool isOpen() const { return m_db != nullptr; }
    QString path() const { return m_path; }
    sqlite3* handle() const { return m_db; }

    // Runs one or more statements without results.
    bool exec(const QString& sql);
    bool exec(const char* sql);
    // Runs one statement with bound values (positional ?1..?n) and no result rows.
    bool exec(const QString& sql, const QVariantList& values);
    // First column of the first row (invalid QVariant when none or on error).
    QVariant scalar(const QString& sql, const QVariantList& values = {});
    qint64 lastInsertId() const;
    int changes() const;

    QString lastError() const { return m_error; }
    void setError(const QString& error) { m_error = error; }

    // Nesting-safe transactions: the outermost begin/commit is real, inner ones count.
    bool begin();
    bool commit();
    // As commit(), with the closing COMMIT run by run (which reports through error).
    bool commit(const std::function<bool(const char* sql, QString* error)>& run);
    void rollback();
    bool inTransaction() const { return m_depth > 0; }

    // While lent, a statement runs on the connection from another thread (a long step of the
    // store's upkeep, the caller meanwhile turning its event loop): every call made here is
    // refused with "数据库正在维护，请稍后再试" and leaves the connection alone. Set and read on
    // the thread that owns this object only.
    void setLent(bool lent) { m_lent = lent; }
    bool isLent() const { return m_lent; }

private:
    sqlite3* m_db = nullptr;
    QString m_path;
    QString m_error;
    int m_depth = 0;
    bool m_failed = false;
    bool m_lent = false;
};

// One prepared statement. step() returns true while a row is available.
class SqliteStatement {
public:
    SqliteStatement() = default;
    SqliteStatement(SqliteDb& db, const QString& sql);
    SqliteStatement(SqliteDb& db, const char* sql);
    ~SqliteStatement();
    SqliteStatement(SqliteStatement&& other) noexcept;
    SqliteStatement& operator=(SqliteStatement&& other) noexcept;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    bool isValid() const { return m_stmt != nullptr; }
    sqlite3_stmt* handle() const { return m_stmt; }

    // Positions are 1-based as in SQLite.
    void bindNull(int pos);
    void bind(int pos, qint64 value);
    void bind(int pos, int value) { bind(pos, qint64(value)); }
    void bind(int pos, double value);
    void bind(int pos, const QString& value);
    void bind(int pos, const QVariant& value);
    void bindAll(const QVariantList& values);

    // True: a row is ready. False: done, or failed (then ok() is false).
    bool step();
    bool ok() const { return m_ok; }
    void reset();

    int columnCount() const;
    bool isNull(int col) const;
    qint64 int64(int col) const;
    double real(int col) const;
    QString text(int col) const;
    QVariant value(int col) const;

    QString error() const { return m_error; }

private:
    sqlite3_stmt* m_stmt = nullptr;
    SqliteDb* m_db = nullptr;
    bool m_ok = true;
    QString m_error;
};

// Rolls back unless committed.
class SqliteTransaction {
public:
    explicit SqliteTransaction(SqliteDb& db) : m_db(db), m_active(db.begin()) {}
    ~SqliteTransaction() {
        if (m_active) m_db.rollback();
    }
    SqliteTransaction(const SqliteTransaction&) = delete;
    SqliteTransaction& operator=(const SqliteTransaction&) = delete;
    bool isActive() const { return m_active; }
    bool commit() {
        if (!m_active) return false;
        m_active = false;
        return m_db.commit();
    }
    bool commit(const std::function<bool(const char* sql, QString* error)>& run) {
        if (!m_active) return false;
        m_active = false;
        return m_db.commit(run);
    }

private:
    SqliteDb& m_db;
    bool m_active;
};

// Turns the caller's event loop (yield) so that no more than intervalMs pass between two turns
// across a run of steps, whichever step the time went to.
class Pacer {
public:
    Pacer(std::function<void()> yield, int intervalMs);
    bool active() const { return bool(m_yield); }
    void turn();
    // When the next turn is due.
    std::chrono::steady_clock::time_point due() const { return m_last + m_interval; }

private:
    std::function<void()> m_yield;
    std::chrono::milliseconds m_interval;
    std::chrono::steady_clock::time_point m_last;
};

// Runs work on a thread of its own while the pacer turns the event loop on this one (a long
// step); with an inactive pacer, work runs here.
void RunBeside(const std::function<void()>& work, Pacer& pacer);

// Runs sql (one or more statements) on db's connection as RunBeside does, with db lent to it
// meanwhile, so that nothing a turn runs can use the connection. error: SQLite's message.
bool ExecBeside(SqliteDb& db, const QString& sql, Pacer& pacer, QString* error);

}  // namespace tavo
