#pragma once

#include "platform/store/Sqlite.h"

#include <sqlite3.h>

namespace tavo {

// What only tests do with a connection: reach the raw connection, to load a store from memory
// or look at the statements open on it. Never while the connection is lent.
struct SqliteTestAccess {
    static sqlite3* connection(SqliteDb& db) { return db.isLent() ? nullptr : db.m_db; }
};

}  // namespace tavo
