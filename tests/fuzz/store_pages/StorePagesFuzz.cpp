// The pages of a store file as a backup's zeroing of its unused space walks them: the bytes
// come from the store's file, which a crash, a full disk or another program may have damaged.
// Whatever the bytes, the walk ends, keeps to the pages it is given and to a byte per page of
// memory, never touches the file's header, and when it says it is done, SQLite reads the file
// exactly as before: the same rows and the same verdict of its integrity check. The count of a
// tree's pages that chooses how a backup is made ends too, within the file's pages.
//
// The bytes are the file (padded to whole pages); the page size is the header's when it is
// one SQLite takes, else 512. The roots are the ones SQLite reads from the file's schema.

#include "platform/store/MaintenancePages.h"
#include "tests/fuzz/support/FuzzCheck.h"

#include <sqlite3.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using namespace tavo;

namespace {

class MemoryPages : public PageFile {
public:
    MemoryPages(std::vector<unsigned char>& bytes, quint32 pageSize) : m_bytes(bytes), m_size(pageSize) {}
    bool read(quint32 page, unsigned char* into) override {
        FUZZ_CHECK(page >= 1 && size_t(page) * m_size <= m_bytes.size());
        std::memcpy(into, m_bytes.data() + size_t(page - 1) * m_size, m_size);
        return true;
    }
    bool write(quint32 page, const unsigned char* from) override {
        FUZZ_CHECK(page >= 1 && size_t(page) * m_size <= m_bytes.size());
        std::memcpy(m_bytes.data() + size_t(page - 1) * m_size, from, m_size);
        return true;
    }

private:
    std::vector<unsigned char>& m_bytes;
    quint32 m_size;
};

// What SQLite reads from the file: its integrity verdict and every row of every table, as text;
// the roots of its tables and indexes when asked.
std::string reading(std::vector<unsigned char> bytes, std::vector<quint32>* roots) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return "no connection";
    }
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    std::string out;
    if (sqlite3_deserialize(db, "main", bytes.data(), sqlite3_int64(bytes.size()), sqlite3_int64(bytes.size()),
                            SQLITE_DESERIALIZE_READONLY) != SQLITE_OK) {
        sqlite3_close(db);
        return "not read";
    }
    const auto rows = [&](const std::string& sql, int limit, const std::function<void(sqlite3_stmt*)>& each) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
            out += "!prepare\n";
            return;
        }
        int rc;
        while (limit-- > 0 && (rc = sqlite3_step(st)) == SQLITE_ROW) each(st);
        out += "|" + std::to_string(sqlite3_errcode(db)) + "\n";
        sqlite3_finalize(st);
    };
    std::vector<std::string> tables;
    rows("SELECT name, type, rootpage FROM sqlite_schema", 1000, [&](sqlite3_stmt* st) {
        const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        const auto* type = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
        if (roots && sqlite3_column_int64(st, 2) > 0) roots->push_back(quint32(sqlite3_column_int64(st, 2)));
        if (name && type && std::strcmp(type, "table") == 0) tables.push_back(name);
    });
    rows("PRAGMA integrity_check", 100, [&](sqlite3_stmt* st) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        out += text ? text : "";
        out += "\n";
    });
    for (const std::string& t : tables) {
        std::string quoted = "\"";
        for (const char c : t) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
        quoted += "\"";
        rows("SELECT * FROM " + quoted, 10000, [&](sqlite3_stmt* st) {
            for (int i = 0; i < sqlite3_column_count(st); ++i) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_blob(st, i));
                out.append(text ? text : "", size_t(sqlite3_column_bytes(st, i)));
                out += ",";
            }
            out += "\n";
        });
    }
    sqlite3_close(db);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 100 || size > (1u << 20)) return 0;
    quint32 pageSize = (quint32(data[16]) << 8) | data[17];
    if (pageSize == 1) pageSize = 65536;
    if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0) pageSize = 512;
    std::vector<unsigned char> bytes(data, data + size);
    bytes.resize((size + pageSize - 1) / pageSize * pageSize, 0);
    const quint32 pages = quint32(bytes.size() / pageSize);

    std::vector<quint32> roots;
    const std::string before = reading(bytes, &roots);
    const std::vector<unsigned char> original = bytes;
    MemoryPages file(bytes, pageSize);
    // The count of a tree's pages from its inner pages: a tree's pages are distinct pages of the file.
    for (const quint32 root : roots) {
        const qint64 n = CountTreePages(file, pageSize, pages, root);
        FUZZ_CHECK(n >= -1 && n <= qint64(pages));
    }
    quint32 lastDone = 0;
    const ClearResult result = ClearUnusedSpace(file, pageSize, pages, roots, [&](quint32 done) {
        FUZZ_CHECK(done > lastDone && done <= pages);
        lastDone = done;
    });
    FUZZ_CHECK(bytes.size() == original.size());
    FUZZ_CHECK(std::memcmp(bytes.data(), original.data(), 100) == 0);
    if (result == ClearResult::Done) {
        FUZZ_CHECK_MSG(reading(bytes, nullptr) == before, "SQLite reads the cleared file otherwise");
        // A second pass finds nothing more to clear.
        const std::vector<unsigned char> once = bytes;
        FUZZ_CHECK(ClearUnusedSpace(file, pageSize, pages, roots) == ClearResult::Done);
        FUZZ_CHECK(bytes == once);
    } else {
        FUZZ_CHECK(result != ClearResult::Failed);  // the memory pages never fail
    }
    return 0;
}
