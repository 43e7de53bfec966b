#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_context;
struct sqlite3_value;

namespace tavo {

class Pacer;

// A small RAII wrapper of one SQLite connection: open, run statements, transactions.
// Values are always bound, never pasted into SQL text.
//
// The raw connection is never handed out: everything goes through this class and
// SqliteStatement, so that lending the connection (RunLent) is met by every call.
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

    // Runs one or more statements without results.
    bool exec(const QString& sql);
    bool exec(const char* sql);
    // Runs one statement with bound values (positional ?1..?n) and no result rows.
    bool exec(const QString& sql, const QVariantList& values);
    // First column of the first row (invalid QVariant when none or on error).
    QVariant scalar(const QString& sql, const QVariantList& values = {});
    qint64 lastInsertId() const;
    int changes() const;
    // Rows written on this connection since it was opened, tagged with the opening: differs
    // after any write and after every new opening; 0 while lent or closed.
    quint64 writeStamp() const;

    QString lastError() const { return m_error; }
    void setError(const QString& error) { m_error = error; }

    // Nesting-safe transactions: the outermost begin/commit is real, inner ones count.
    // While lent, begin() is refused, and the end of a transaction begun before the loan is
    // taken but made once the connection is given back (see SqliteLoan): the transaction counts
    // as ended at once; commit() then answers true, and should the COMMIT fail when it is made,
    // the transaction is rolled back and lastError() tells why.
    bool begin();
    bool commit();
    // As commit(), with the closing COMMIT run by run (which reports through error).
    bool commit(const std::function<bool(const char* sql, QString* error)>& run);
    void rollback();
    bool inTransaction() const { return m_depth > 0; }
    // True when no transaction is open on the connection, also none begun by SQL text ("BEGIN")
    // outside begin(); false while lent or closed.
    bool autocommit() const;

    // Makes a function callable from SQL on this connection (SQLITE_UTF8, deterministic).
    bool createFunction(const char* name, void (*fn)(sqlite3_context*, int, sqlite3_value**));
    // Calls fn(connection, arg) every `steps` steps of the statements run on the connection,
    // also while it is lent: fn then runs on the borrower's thread and may look at the
    // connection (sqlite3_db_status) but never run anything on it. fn null removes it.
    bool setProgressHandler(int steps, int (*fn)(sqlite3* connection, void* arg), void* arg);
    // Pages read from the files so far (SQLite's cache misses); -1 while lent or closed.
    qint64 pagesRead() const;

    // While lent (RunLent), a statement runs on the connection from another thread (a long step
    // of the store's upkeep, the caller meanwhile turning its event loop): every call made here
    // or on one of the connection's statements is refused with "数据库正在维护，请稍后再试" and
    // leaves the connection alone (but for commit() and rollback(), which end the transaction
    // once the loan ends). Read on the thread that owns this object only.
    bool isLent() const { return m_lent; }

private:
    friend class SqliteStatement;
    friend class SqliteLoan;
    friend bool RunLent(SqliteDb&, Pacer&, const std::function<bool(sqlite3*, QString*)>&, QString*);
    // Defined by tests alone, for what no product code may do (load a store from memory, look at
    // the open statements).
    friend struct SqliteTestAccess;

    // Refuses (with the error set) when closed or lent.
    bool usable();
    // Makes the end of the transaction asked for while the connection was lent.
    void endWhenFree();
    // A statement dropped while the connection is lent is finalized once it is given back.
    void finalizeWhenFree(sqlite3_stmt* stmt);

    sqlite3* m_db = nullptr;
    QString m_path;
    QString m_error;
    quint64 m_opening = 0;
    int m_depth = 0;
    bool m_failed = false;
    bool m_lent = false;
    enum class End { None, Commit, Rollback } m_endWhenFree = End::None;
    std::vector<sqlite3_stmt*> m_dropped;
    struct Progress {
        int (*fn)(sqlite3*, void*) = nullptr;
        void* arg = nullptr;
        sqlite3* connection = nullptr;
    } m_progress;
};

// The loan of a connection, for as long as this lives: the one place that lends it and gives
// it back. Meanwhile the connection and its statements refuse every call (see isLent), so a
// connection may also be held this way while other work reads its file through a connection of
// its own. Not taken when the connection is closed or lent already. When the loan ends (also
// by an exception), statements dropped meanwhile are finalized and a transaction ended
// meanwhile is committed or rolled back, on the thread that owns the connection.
class SqliteLoan {
public:
    explicit SqliteLoan(SqliteDb& db);
    ~SqliteLoan();
    SqliteLoan(const SqliteLoan&) = delete;
    SqliteLoan& operator=(const SqliteLoan&) = delete;
    bool taken() const { return m_taken; }

private:
    friend bool RunLent(SqliteDb&, Pacer&, const std::function<bool(sqlite3*, QString*)>&, QString*);
    SqliteDb& m_db;
    bool m_taken;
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

    // Every call below is refused while the connection is lent: a bind is not made (and the
    // statement fails), a column reads as null, step() and reset() do nothing.

    // Positions are 1-based as in SQLite.
    void bindNull(int pos);
    void bind(int pos, qint64 value);
    void bind(int pos, int value) { bind(pos, qint64(value)); }
    void bind(int pos, double value);
    void bind(int pos, const QString& value);
    void bind(int pos, const QVariant& value);
    void bindAll(const QVariantList& values);
    // UTF-8 bytes; kept: the caller keeps them unchanged until the statement has run (no copy).
    enum class Bytes { Copied, Kept };
    void bindUtf8(int pos, const char* utf8, int size, Bytes bytes);
    int parameterCount() const;

    // True: a row is ready. False: done, or failed (then ok() is false).
    bool step();
    bool ok() const { return m_ok; }
    // Back to the start with no values bound; rewind() keeps the values bound.
    void reset();
    void rewind();

    int columnCount() const;
    QString columnName(int col) const;
    // The declared type of the column's source ("" for an expression).
    QByteArray columnDeclType(int col) const;
    // SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_BLOB or SQLITE_NULL.
    int columnType(int col) const;
    bool isNull(int col) const;
    qint64 int64(int col) const;
    double real(int col) const;
    QString text(int col) const;
    // The column as UTF-8, valid until the next step, reset or column call on it (null for null).
    const char* utf8(int col, int* size) const;
    QVariant value(int col) const;

    QString error() const { return m_error; }

private:
    // The statement, or null while the connection is lent.
    sqlite3_stmt* usable() const;
    // As usable(), and a refused bind makes the statement fail.
    sqlite3_stmt* bindable();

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
// step); with an inactive pacer, or when no thread can be started, work runs here. An exception
// thrown by work, or by a turn, goes on to the caller once work has returned (after a turn
// throws there is no other); when both throw, the turn's goes on.
void RunBeside(const std::function<void()>& work, Pacer& pacer);

// Lends db's connection to work, run as RunBeside does: work gets the raw connection and is the
// only code that may use it until it returns; meanwhile db and its statements refuse every
// call, so nothing a turn runs can reach the connection. The connection is given back however
// work ends (also by an exception). False, with error set, when db is closed or lent already;
// else work's result (work sets error when it fails).
bool RunLent(SqliteDb& db, Pacer& pacer, const std::function<bool(sqlite3* connection, QString* error)>& work,
             QString* error);

// Runs sql (one or more statements) on db's connection lent as RunLent does. error: SQLite's
// message.
bool ExecBeside(SqliteDb& db, const QString& sql, Pacer& pacer, QString* error);
// Runs one statement on db's connection lent as RunLent does; first: its first row's first
// column (invalid when no row).
bool QueryBeside(SqliteDb& db, const QString& sql, Pacer& pacer, QVariant* first, QString* error);

}  // namespace tavo
