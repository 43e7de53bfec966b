#pragma once

#include "platform/store/Sqlite.h"

#include <QString>

namespace tavo::test {

// Another connection that reads a store's file and keeps its read open until release(): a
// commit on the store then cannot finish (it waits for the reader, up to the store's busy
// time-out), which makes a commit last as long as a test needs, however fast the disk.
class FileReader {
public:
    explicit FileReader(const QString& path) {
        m_open = m_db.open(path, SqliteDb::Mode::ReadOnly) && m_db.exec("BEGIN") &&
                 m_db.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master")).isValid();
    }
    bool reading() const { return m_open; }
    void release() {
        if (m_open) m_db.exec("COMMIT");
        m_open = false;
    }

private:
    SqliteDb m_db;
    bool m_open = false;
};

}  // namespace tavo::test
