// Card import and export on a store of `cards` cards (default 100,000, all in directory 01),
// each beside the floor of the same work measured in the same run. Every figure is the best of
// `repeat` runs (default 3), each run in a child process of its own on a fresh copy of the
// store, with its time and its peak resident memory above the level before the step.
//   1. import of a text file of `rows` lines (default 100,000; one in ten a known card's number)
//      with the import window shown: the file read into the preview, then "确定" into directory
//      02; the floor reads the same lines in a plain loop and inserts the same cards and links
//      (INSERT OR IGNORE) in one transaction;
//   2. the same cards as an .xlsx sheet (number, name, sex, birthday, state, note); the floor
//      unpacks the sheet with minizip, parses it with expat and inserts as above;
//   3. export of directory 01 (its cards read from the store, sorted by name, written as the
//      sheet "客户-名片资料"), beside raw SQLite reading the same cards into reserved rows,
//      sorting them the same way (pinyin) and libxlsxwriter writing the same cells.
//
//   bench_card_import_export [--cards N] [--rows N] [--repeat N]

#include "bench/support/ChildMeasure.h"
#include "bench/support/SqliteExec.h"
#include "bench/support/TimerStretches.h"
#include "client/addressbook/CardExport.h"
#include "client/addressbook/CardImportController.h"
#include "client/addressbook/FrmAddMpDr.h"
#include "platform/sheets/XlsxWriter.h"
#include "platform/store/DataSets.h"
#include "platform/store/Store.h"
#include "tests/support/ScriptedPrompter.h"

#include <QApplication>
#include <QCollator>
#include <QFile>
#include <QTemporaryDir>

#include <expat.h>
#include <minizip/unzip.h>
#include <sqlite3.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

using namespace tavo;

namespace {

using bench::exec;
using bench::Figures;

// Cycled by i % 10 in both fill and sheetCards, so stored card 3 and incoming row 13 both start
// with 刘.
const char* kFamily[] = {"王", "李", "张", "刘", "陈", "杨", "黄", "赵", "吴", "周"};

// The i-th stored card's number is "139" followed by 10000000 + i, which is eleven digits for any
// i below 90,000,000. For example, known(5) is 13910000005. sheetCards reuses it for every tenth
// row, so those rows match a stored card whenever i < cards.
std::string known(int i) {
    return "139" + std::to_string(10000000 + i);
}

// Builds the pristine store in one transaction: directories ID 1 (01) and ID 2 (02), then `cards`
// cards each linked to ID 1 only. Directory 02 therefore starts empty for both imports to fill.
void fill(sqlite3* db, int cards) {
    // Existing directories are deleted first, so the two inserted here are the only ones the links
    // can name.
    exec(db,
         "BEGIN; DELETE FROM tblCdGroup; INSERT INTO tblCdGroup (ID, GpID, Name) VALUES (1, '01', '全部'), "
         "(2, '02', '导入');");
    sqlite3_stmt* c = nullptr;
    sqlite3_stmt* l = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO tblCdDat (Name, CellPhone, Sex, Birthday, State, Company, Note) VALUES (?1, ?2, "
                       "'男', ?3, ?4, '某某有限公司', '备注')",
                       -1, &c, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO tblCMIdx (GID, CellPhone) VALUES (1, ?1)", -1, &l, nullptr);
    for (int i = 0; i < cards; ++i) {
        const std::string phone = known(i);
        // The name is a family name plus i * 7919 % 100000, which scatters the digits. Card 3
        // becomes 刘23757, so name order differs from insertion order.
        const std::string name = std::string(kFamily[i % 10]) + std::to_string(i * 7919 % 100000);
        sqlite3_bind_text(c, 1, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(c, 2, phone.c_str(), -1, SQLITE_TRANSIENT);
        // Odd cards get the one fixed birthday and even cards NULL, so the export's birthday
        // column has both filled and empty cells.
        if (i % 2)
            sqlite3_bind_text(c, 3, "1980-05-06 00:00:00", -1, SQLITE_STATIC);
        else
            sqlite3_bind_null(c, 3);
        // State cycles 0, 1, 2 by card.
        sqlite3_bind_int(c, 4, i % 3);
        sqlite3_step(c);
        sqlite3_reset(c);
        // Each card gets exactly one link, to directory ID 1.
        sqlite3_bind_text(l, 1, phone.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(l);
        sqlite3_reset(l);
    }
    sqlite3_finalize(c);
    sqlite3_finalize(l);
    exec(db, "COMMIT");
}

// One incoming card as written to both import files; the text file keeps only its phone.
struct SheetCard {
    std::string phone, name, sex, state, note;
};

// One row in ten names a card the store holds; the rest are new.
std::vector<SheetCard> sheetCards(int rows) {
    std::vector<SheetCard> out;
    out.reserve(rows);
    // Row i works as follows. Every tenth row is known(i) and the others are "158" + (10000000 +
    // i). The name is family + i, so row 13 is 刘13. Odd rows are 女 and even rows 男. State is "退订"
    // when i % 3 is 0, else "订阅".
    for (int i = 0; i < rows; ++i)
        out.push_back({i % 10 == 0 ? known(i) : "158" + std::to_string(10000000 + i),
                       std::string(kFamily[i % 10]) + std::to_string(i), i % 2 ? "女" : "男", i % 3 ? "订阅" : "退订",
                       "导入的名片"});
    return out;
}

// ---- The floor of an import: parsed rows inserted with plain statements ------------------------

struct RawCard {
    // Parsed text of one card; an empty birthday is stored as NULL.
    std::string phone, name, sex, birthday, state, note;
};

// Holds one transaction for its lifetime: BEGIN in the constructor, COMMIT in the destructor after
// both statements are finalized. Everything added in between is committed together when the
// caller's scope ends.
class RawInserter {
public:
    explicit RawInserter(sqlite3* db) : m_db(db) {
        exec(db, "BEGIN");
        // A row that breaks a constraint is skipped rather than failing the whole transaction.
        sqlite3_prepare_v2(db,
                           "INSERT OR IGNORE INTO tblCdDat (Name, CellPhone, Sex, Birthday, State, Note) VALUES "
                           "(?1, ?2, ?3, ?4, ?5, ?6)",
                           -1, &m_card, nullptr);
        // Every added card is linked to directory ID 2, the 02 the window imports into.
        sqlite3_prepare_v2(db, "INSERT OR IGNORE INTO tblCMIdx (GID, CellPhone) VALUES (2, ?1)", -1, &m_link, nullptr);
    }
    ~RawInserter() {
        sqlite3_finalize(m_card);
        sqlite3_finalize(m_link);
        exec(m_db, "COMMIT");
    }
    void add(const RawCard& k) {
        // Anything other than 退订 or 无效, including 订阅 and an empty state, maps to 0.
        const int state = k.state == "退订" ? 1 : k.state == "无效" ? 2 : 0;
        // Only 男 or 女 is kept; any other sex is bound as an empty string.
        const bool sex = k.sex == "男" || k.sex == "女";
        // SQLITE_STATIC is enough here because k outlives every read of these bindings: the
        // statement is stepped and reset before add returns.
        sqlite3_bind_text(m_card, 1, k.name.c_str(), int(k.name.size()), SQLITE_STATIC);
        sqlite3_bind_text(m_card, 2, k.phone.c_str(), int(k.phone.size()), SQLITE_STATIC);
        sqlite3_bind_text(m_card, 3, sex ? k.sex.c_str() : "", sex ? int(k.sex.size()) : 0, SQLITE_STATIC);
        // An empty birthday goes in as NULL, the way fill stores even cards.
        if (k.birthday.empty())
            sqlite3_bind_null(m_card, 4);
        else
            sqlite3_bind_text(m_card, 4, k.birthday.c_str(), int(k.birthday.size()), SQLITE_STATIC);
        sqlite3_bind_int(m_card, 5, state);
        sqlite3_bind_text(m_card, 6, k.note.c_str(), int(k.note.size()), SQLITE_STATIC);
        sqlite3_step(m_card);
        sqlite3_reset(m_card);
        sqlite3_bind_text(m_link, 1, k.phone.c_str(), int(k.phone.size()), SQLITE_STATIC);
        sqlite3_step(m_link);
        sqlite3_reset(m_link);
        // Counts calls, not rows the store accepted, so ignored rows are still counted.
        ++m_rows;
    }
    long long rows() const { return m_rows; }

private:
    sqlite3* m_db;
    sqlite3_stmt* m_card = nullptr;
    sqlite3_stmt* m_link = nullptr;
    long long m_rows = 0;
};

// True only for exactly eleven ASCII digits starting with 1, such as 13910000005. A blank line or
// a twelve-digit number fails.
bool textNumber(const std::string& s) {
    if (s.size() != 11 || s[0] != '1') return false;
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Returns -1 when the file can't be opened, else the number of lines that passed textNumber.
long long rawTextImport(sqlite3* db, const char* path) {
    FILE* f = std::fopen(path, "rb");
    if (!f) return -1;
    RawInserter ins(db);
    // fgets takes at most 4095 bytes at a time, so a longer line arrives in pieces, each checked
    // on its own.
    char buf[4096];
    // k is reused and only its phone is ever set. Every card therefore goes in with empty name,
    // sex and note, a NULL birthday and state 0.
    RawCard k;
    while (std::fgets(buf, sizeof buf, f)) {
        // Trimming both ends strips the "\r\n" main writes, so "13910000000\r\n" becomes the
        // eleven-digit number.
        size_t b = 0, e = std::strlen(buf);
        while (b < e && std::isspace(static_cast<unsigned char>(buf[b]))) ++b;
        while (e > b && std::isspace(static_cast<unsigned char>(buf[e - 1]))) --e;
        k.phone.assign(buf + b, e - b);
        if (textNumber(k.phone)) ins.add(k);
    }
    std::fclose(f);
    return ins.rows();
}

// The sheet XML of an .xlsx, streamed out of the zip into expat: inline strings and numbers
// (the writer keeps no shared strings), the birthday serial turned into a date.
struct SheetParse {
    // Set before parsing; each finished data row is added through it.
    RawInserter* ins = nullptr;
    RawCard card;
    // Zero-based column of the current cell, or -1 when the cell had no r attribute.
    int column = -1;
    // Number of finished rows; row 0 is the header.
    int row = 0;
    bool inValue = false;
    // Collects the current cell's value across character callbacks.
    std::string text;

    // Reads the leading letters of a cell reference as base-26 digits. "D5" gives 4 - 1 = 3 and
    // "AA3" gives 27 - 1 = 26.
    static int columnOf(const char* ref) {
        int c = 0;
        for (; *ref >= 'A' && *ref <= 'Z'; ++ref) c = c * 26 + (*ref - 'A' + 1);
        return c - 1;
    }
    // Moves the finished cell's text into the field of its column. Cells beyond column F, and
    // cells without a reference, are dropped.
    void cell() {
        std::string* to[] = {&card.phone, &card.name, &card.sex, &card.birthday, &card.state, &card.note};
        if (column < 0 || column > 5) return;
        // Only a data row's non-empty birthday is converted. On the header row, column 3's text
        // lands in birthday like any other column, and that card is discarded anyway.
        if (column == 3 && row > 0 && !text.empty()) {
            // Days since 1899-12-30.
            const long serial = std::strtol(text.c_str(), nullptr, 10);
            // Example: main's 1990-01-02 arrives as serial 32875. 1899-12-30 plus 32875 days gives
            // "1990-01-02 00:00:00", the same form fill uses.
            const QDate d = QDate(1899, 12, 30).addDays(serial);
            card.birthday = d.toString(QStringLiteral("yyyy-MM-dd 00:00:00")).toStdString();
            return;
        }
        // swap hands over the text without a copy; text is cleared again when the next cell
        // starts.
        to[column]->swap(text);
    }
    static void start(void* self, const XML_Char* name, const XML_Char** attrs) {
        auto* p = static_cast<SheetParse*>(self);
        if (std::strcmp(name, "row") == 0) {
            // Each row starts from an empty card, so a missing cell leaves its field empty.
            p->card = {};
        } else if (std::strcmp(name, "c") == 0) {
            p->column = -1;
            for (int i = 0; attrs[i]; i += 2)
                if (std::strcmp(attrs[i], "r") == 0) p->column = columnOf(attrs[i + 1]);
            // Clearing here keeps only this cell's value.
            p->text.clear();
        } else if (std::strcmp(name, "v") == 0 || std::strcmp(name, "t") == 0) {
            // Only text inside v (a value) or t (an inline string) is collected.
            p->inValue = true;
        }
    }
    static void end(void* self, const XML_Char* name) {
        auto* p = static_cast<SheetParse*>(self);
        if (std::strcmp(name, "v") == 0 || std::strcmp(name, "t") == 0) {
            p->inValue = false;
        } else if (std::strcmp(name, "c") == 0) {
            p->cell();
        } else if (std::strcmp(name, "row") == 0) {
            // The post-increment skips the header row. A data row is added only with an
            // eleven-character phone, without the digit check the text path makes.
            if (p->row++ > 0 && p->card.phone.size() == 11) p->ins->add(p->card);
        }
    }
    static void chars(void* self, const XML_Char* s, int len) {
        auto* p = static_cast<SheetParse*>(self);
        // Expat may split one value across several calls, so the pieces are appended.
        if (p->inValue) p->text.append(s, size_t(len));
    }
};

// Returns -1 when the zip or sheet1.xml can't be opened; in that case no transaction is begun.
long long rawXlsxImport(sqlite3* db, const char* path) {
    unzFile zip = unzOpen64(path);
    if (!zip || unzLocateFile(zip, "xl/worksheets/sheet1.xml", 0) != UNZ_OK || unzOpenCurrentFile(zip) != UNZ_OK)
        return -1;
    RawInserter ins(db);
    SheetParse p;
    p.ins = &ins;
    XML_Parser x = XML_ParserCreate(nullptr);
    XML_SetUserData(x, &p);
    XML_SetElementHandler(x, &SheetParse::start, &SheetParse::end);
    XML_SetCharacterDataHandler(x, &SheetParse::chars);
    // The worksheet is inflated and parsed 64 KiB at a time and is never held whole.
    std::vector<char> buf(1 << 16);
    int n = 0;
    while ((n = unzReadCurrentFile(zip, buf.data(), unsigned(buf.size()))) > 0) XML_Parse(x, buf.data(), n, 0);
    // The call with isFinal set completes the parse before the parser is freed.
    XML_Parse(x, nullptr, 0, 1);
    XML_ParserFree(x);
    unzCloseCurrentFile(zip);
    unzClose(zip);
    // RawInserter's destructor commits as the function returns, after the count is read.
    return ins.rows();
}

// ---- Export floor ----------------------------------------------------------------------------

struct RawRow {
    // One text per requested field, in the order of fields.
    std::vector<std::string> texts;
    // Starts as the key of an empty string. Without a Name field every key compares equal, and
    // stable_sort keeps the read order.
    QCollatorSortKey key{QCollator().sortKey(QString())};
    int state = 0;
    bool hasBirthday = false;
};

long long rawExport(sqlite3* db, const char* path, int expected, const std::vector<std::string>& headers,
                    const std::vector<std::string>& fields, int stateColumn, int birthdayColumn) {
    // Result columns 0 and 1 carry the state and whether a birthday exists; field texts follow
    // from column 2.
    std::string sql = "SELECT d.State, d.Birthday IS NOT NULL";
    // COALESCE keeps every field text non-NULL, so sqlite3_column_text always yields a string to
    // copy.
    for (const std::string& f : fields) sql += ", COALESCE(d." + f + ", '')";
    // Only cards linked to directory ID 1 (01).
    sql += " FROM tblCdDat d JOIN tblCMIdx m ON m.CellPhone = d.CellPhone WHERE m.GID = 1";
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr);
    std::vector<RawRow> rows;
    rows.reserve(size_t(expected));
    // The zh_CN collation orders names by pinyin.
    const QCollator pinyin{QLocale(QLocale::Chinese, QLocale::China)};
    int nameColumn = -1;
    for (size_t c = 0; c < fields.size(); ++c)
        if (fields[c] == "Name") nameColumn = int(c);
    while (sqlite3_step(s) == SQLITE_ROW) {
        RawRow r;
        r.state = sqlite3_column_int(s, 0);
        r.hasBirthday = sqlite3_column_int(s, 1) != 0;
        r.texts.reserve(fields.size());
        for (size_t c = 0; c < fields.size(); ++c)
            r.texts.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, int(c) + 2)));
        // Each name's key is computed once here, so the sort compares prepared keys instead of
        // collating strings on every comparison.
        if (nameColumn >= 0) r.key = pinyin.sortKey(QString::fromStdString(r.texts[nameColumn]));
        rows.push_back(std::move(r));
    }
    sqlite3_finalize(s);
    // A permutation is sorted, not the rows themselves.
    std::vector<quint32> order(rows.size());
    // Sorting four-byte indices moves far less than swapping rows with their strings and keys.
    for (size_t i = 0; i < order.size(); ++i) order[i] = quint32(i);
    std::stable_sort(order.begin(), order.end(),
                     [&](quint32 a, quint32 b) { return rows[a].key.compare(rows[b].key) < 0; });

    lxw_workbook_options opts{};
    // In constant-memory mode libxlsxwriter flushes each row once a later one starts, so rows must
    // go out in ascending order, as r does.
    opts.constant_memory = LXW_TRUE;
    // zip64 lets the workbook grow past the plain zip size limits.
    opts.use_zip64 = LXW_TRUE;
    lxw_workbook* book = workbook_new_opt(path, &opts);
    lxw_format* date = workbook_add_format(book);
    format_set_num_format(date, "yyyy-mm-dd");
    lxw_worksheet* sheet = workbook_add_worksheet(book, "客户-名片资料");
    for (size_t c = 0; c < headers.size(); ++c)
        worksheet_write_string(sheet, 0, lxw_col_t(c), headers[c].c_str(), nullptr);
    // Data starts at row 1, under the headers.
    lxw_row_t r = 1;
    for (const quint32 at : order) {
        const RawRow& row = rows[at];
        for (size_t c = 0; c < row.texts.size(); ++c) {
            // The state is written as its number, not as text.
            if (int(c) == stateColumn) {
                worksheet_write_number(sheet, r, lxw_col_t(c), row.state, nullptr);
            } else if (int(c) == birthdayColumn) {
                // Empty birthdays get no cell. The others are written as 1980-05-06, the only
                // birthday fill stores, in the date format.
                if (!row.hasBirthday) continue;
                lxw_datetime dt{1980, 5, 6, 0, 0, 0};
                worksheet_write_datetime(sheet, r, lxw_col_t(c), &dt, date);
            } else if (!row.texts[c].empty()) {
                // Empty texts get no cell at all.
                worksheet_write_string(sheet, r, lxw_col_t(c), row.texts[c].c_str(), nullptr);
            }
        }
        ++r;
    }
    workbook_close(book);
    return static_cast<long long>(rows.size());
}

// Declared ahead because runs calls it.
void report(const char* what, const char* reference, const Figures& ours, const Figures& ref);

// One run of each side, taken in turn, `repeat` times: a line per run with the ratio, the peak,
// the longest stretch of the window's thread without a turn (wall and its CPU time) and the
// machine's load; then the best of each.
template <typename Ours, typename Floor>
void runs(const char* what, const char* reference, int repeat, Ours ours, Floor floor, double goal) {
    Figures bestOurs, bestFloor;
    for (int i = 0; i < repeat; ++i) {
        // Each run of ours is followed at once by a run of the floor, each in its own child.
        const Figures a = bench::inChild(ours);
        const Figures b = bench::inChild(floor);
        // The ratio is per run, and the goal is printed beside it without being checked.
        // stageMs[2] and stageMs[3] are the stretch figures ourImport stores.
        std::printf(
            "%-26s run %d: ours %.3f s (preview %.0f ms), floor %.3f s, ratio %.2f (goal %.1f), peak %ld KiB "
            "(preview %ld KiB) / %ld KiB, longest stretch %.0f ms wall, %.0f ms thread CPU, load %s\n",
            what, i + 1, a.secs, a.stageMs[0], b.secs, a.secs / b.secs, goal, a.peakKiB, a.stageKiB[0], b.peakKiB,
            a.stageMs[2], a.stageMs[3], bench::machineLoad().c_str());
        // The first run seeds both bests, and a later run replaces one only when faster. The peak
        // reported is that run's peak, not the highest seen.
        if (i == 0 || a.secs < bestOurs.secs) bestOurs = a;
        if (i == 0 || b.secs < bestFloor.secs) bestFloor = b;
    }
    report(what, reference, bestOurs, bestFloor);
}

void report(const char* what, const char* reference, const Figures& ours, const Figures& ref) {
    // The memory ratio is 0 when the reference peak isn't positive, instead of a division by it.
    std::printf("%-30s ours %.3f s, %ld KiB peak; %s %.3f s, %ld KiB peak; ratio %.2f time, %.2f memory\n", what,
                ours.secs, ours.peakKiB, reference, ref.secs, ref.peakKiB, ours.secs / ref.secs,
                ref.peakKiB > 0 ? double(ours.peakKiB) / double(ref.peakKiB) : 0.0);
    // The second line appears only for figures with a preview time, which ourImport sets.
    if (ours.stageMs[0] > 0)
        std::printf(
            "%-30s   (ours: preview %.0f ms, %ld KiB peak; import %.0f ms, %ld KiB peak above the preview's level; "
            "%lld rows / %lld rows)\n",
            "", ours.stageMs[0], ours.stageKiB[0], ours.stageMs[1], ours.stageKiB[1], ours.rows, ref.rows);
}

// A fresh copy of the pristine store for one run.
QString freshCopy(const QString& pristine, const QString& dir, const char* tag) {
    // The counter keeps names apart within a process. QFile::copy won't overwrite an existing
    // file, so any file of that name is removed first.
    static int run = 0;
    const QString path = dir + QStringLiteral("/run-%1-%2.mdb").arg(QLatin1String(tag)).arg(++run);
    QFile::remove(path);
    QFile::copy(pristine, path);
    return path;
}

struct OurStore {
    std::shared_ptr<DataSets> store = std::make_shared<DataSets>();
    RecordsetPtr columns, dirs;
    // Both inits use the same connection string; open fails if either init fails or either
    // recordset is missing.
    bool open(const QString& path) {
        const QString c = DataSets::ConnectionString(path);
        if (!store->DatInit(c) || !store->DatQefInit(c)) return false;
        columns = store->GetRs(QStringLiteral("VwCmCd"), QStringLiteral("tblCdDat"));
        dirs = store->GetRs(QStringLiteral("CataLog"));
        return columns && dirs;
    }
};

// Ours: the import window shown, the file read into its preview, then "确定". Besides the
// whole run's peak, the preview's own peak and how far "确定" goes above the level the preview
// left: what the import itself holds.
Figures ourImport(const QString& pristine, const QString& dir, const QString& file) {
    OurStore s;
    // A failed open gives empty Figures.
    if (!s.open(freshCopy(pristine, dir, "ours"))) return {};
    ScriptedPrompter prompter;
    // The window imports into directory 02, the same ID 2 the floor links to.
    FrmAddMpDr window({prompter, s.store}, *s.columns, *s.dirs, QStringLiteral("02"));
    window.show();
    // Showing and the first layout finish before measuring starts, so they aren't counted.
    QCoreApplication::processEvents();
    bench::TimerStretches stretches;
    bench::beginMeasure();
    // Resident level before the step; the preview's and the run's peaks are taken above it.
    const long baseKiB = bench::statusKiB("VmRSS:");
    const auto t0 = std::chrono::steady_clock::now();
    stretches.start();
    // The load fills the preview, and t1 - t0 becomes stageMs[0].
    window.controller().load(file);
    const auto t1 = std::chrono::steady_clock::now();
    // VmHWM is the peak resident size so far, so this is how far the preview rose above base.
    const long previewKiB = bench::statusKiB("VmHWM:") - baseKiB;
    const long levelKiB = bench::statusKiB("VmRSS:");
    // Writing 5 resets VmHWM to the current resident size, so the next VmHWM read is the import's
    // own peak.
    std::ofstream("/proc/self/clear_refs") << "5";  // the import's peak from here
    // The user's press of "确定" comes in an event of its own: the window's loop has turned
    // since the load returned.
    QCoreApplication::processEvents();
    const bool saved = window.controller().import();
    stretches.stop();
    // The row count reported is the preview's.
    Figures f = bench::endMeasure(window.controller().preview().rowCount());
    f.stageMs[2] = stretches.wallMs();
    f.stageMs[3] = stretches.cpuMs();
    const long importKiB = bench::statusKiB("VmHWM:") - levelKiB;
    // Example: with base 200,000 KiB, a preview peak of +150,000, a level left at +100,000 and an
    // import rise of 80,000, the peak is max(150,000, 180,000) = 180,000 KiB.
    f.peakKiB = std::max(previewKiB, levelKiB - baseKiB + importKiB);
    f.stageKiB[0] = previewKiB;
    f.stageKiB[1] = importKiB;
    f.stageMs[0] = std::chrono::duration<double, std::milli>(t1 - t0).count();
    // Import time is what remains of the total after the preview.
    f.stageMs[1] = f.secs * 1000 - f.stageMs[0];
    // The prompter's collected texts tell why the import wasn't saved.
    if (!saved) std::fprintf(stderr, "import not saved: %s\n", qPrintable(prompter.texts().join(' ')));
    return f;
}

// The floor's import uses a plain SQLite connection on its own copy and times only the parse and
// the inserts.
Figures rawImport(const QString& pristine, const QString& dir, const QString& file, bool xlsx) {
    const QString path = freshCopy(pristine, dir, "raw");
    sqlite3* db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    // encodeName gives the path in the file system's encoding for fopen and unzOpen64.
    const QByteArray name = QFile::encodeName(file);
    bench::beginMeasure();
    // Either reader returns -1 rows if its file can't be opened.
    const long long rows = xlsx ? rawXlsxImport(db, name.constData()) : rawTextImport(db, name.constData());
    Figures f = bench::endMeasure(rows);
    sqlite3_close(db);
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    // Offscreen is used only when no platform was chosen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int cards = 100000, rows = 100000, repeat = 3;
    // Options are read in pairs, and a flag in last place without a value is ignored. A value atoi
    // can't read counts as 0, except repeat, which is kept at least 1.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--cards") == 0) cards = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--rows") == 0) rows = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--repeat") == 0) repeat = std::max(1, std::atoi(argv[i + 1]));
    }

    // The store, its copies, both import files and both workbooks live in this directory, which
    // goes when tmp does at return.
    QTemporaryDir tmp;
    const QString dir = tmp.path();
    const QString pristine = tmp.filePath(QStringLiteral("StanDard.mdb"));
    {
        QString error;
        // CreateStore makes the empty store, and fill adds the cards through a plain connection
        // closed before any copy is taken.
        if (!CreateStore(pristine, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        sqlite3* db = nullptr;
        sqlite3_open(pristine.toUtf8().constData(), &db);
        fill(db, cards);
        sqlite3_close(db);
    }

    // ---- The import files ----------------------------------------------------------------------
    const std::vector<SheetCard> incoming = sheetCards(rows);
    const QString text = tmp.filePath(QStringLiteral("import.txt"));
    {
        QFile f(text);
        f.open(QIODevice::WriteOnly);
        QByteArray all;
        // One number per line with CRLF endings; the readers trim the CR.
        for (const SheetCard& k : incoming) all += QByteArray::fromStdString(k.phone) + "\r\n";
        f.write(all);
    }
    const QString book = tmp.filePath(QStringLiteral("import.xlsx"));
    {
        sheets::XlsxWriter w(book);
        // A header row first, then one row per card, every birthday the date 1990-01-02.
        w.addSheet(QStringLiteral("名片"), {"手机号码", "姓名", "性别", "生日", "状态", "备注"});
        for (const SheetCard& k : incoming)
            w.writeRow({QString::fromStdString(k.phone), QString::fromStdString(k.name), QString::fromStdString(k.sex),
                        QDate(1990, 1, 2), QString::fromStdString(k.state), QString::fromStdString(k.note)});
        // The workbook has to be committed before any run reads it; a failure ends with 1.
        if (!w.commit()) {
            std::fprintf(stderr, "%s\n", qPrintable(w.errorString()));
            return 1;
        }
    }

    std::printf("%d cards in the store, %d lines or rows imported, best of %d\n", cards, rows, repeat);
    runs(
        "import of a text file", "line loop + raw SQLite", repeat, [&] { return ourImport(pristine, dir, text); },
        [&] { return rawImport(pristine, dir, text, false); }, 1.8);
    runs(
        "import of an .xlsx sheet", "minizip + expat + raw SQLite", repeat,
        [&] { return ourImport(pristine, dir, book); }, [&] { return rawImport(pristine, dir, book, true); }, 1.8);
    // If the variable is set, to any value, the program stops after the imports.
    if (std::getenv("CARD_IMPORT_ONLY")) return 0;

    // ---- Export ------------------------------------------------------------------------------
    std::vector<std::string> headers, fields;
    // Positions of State and Birthday among the export columns, or -1 if absent; rawExport writes
    // them as a number and a date.
    int stateColumn = -1, birthdayColumn = -1;
    {
        // The column list is taken once from the pristine store, which is then released so every
        // measured run opens its own copy.
        OurStore s;
        if (!s.open(pristine)) return 1;
        RecordsetPtr shown = s.store->GetRs(QStringLiteral("CardData"), QStringLiteral("1"));
        for (const ExportColumn& c : CardExportColumns(*s.columns, *shown)) {
            if (c.field == QLatin1String("State")) stateColumn = int(headers.size());
            if (c.field == QLatin1String("Birthday")) birthdayColumn = int(headers.size());
            headers.push_back(c.header.toStdString());
            fields.push_back(c.field.toStdString());
        }
        s.store->DestroyCom();
        DataSets::closeProcessStore();
    }
    // Each run uses a fresh copy and times reading the shown cards plus writing the workbook.
    const Figures ours = bench::best(repeat, [&] {
        OurStore s;
        if (!s.open(freshCopy(pristine, dir, "ours"))) return Figures{};
        ScriptedPrompter prompter;
        CardExport exporter({prompter, {}, [] {}});
        // An existing workbook would be added to (or refused): each run writes a new one.
        QFile::remove(dir + QStringLiteral("/ours.xlsx"));
        bench::beginMeasure();
        RecordsetPtr shown = s.store->GetRs(QStringLiteral("CardData"), QStringLiteral("1"));
        const QString out = dir + QStringLiteral("/ours.xlsx");
        if (!exporter.writeTo(out, *s.columns, shown))
            std::fprintf(stderr, "export failed: %s\n", qPrintable(prompter.texts().join(' ')));
        // Rows reported are the recordset's count.
        return bench::endMeasure(shown->recordCount());
    });
    const Figures ref = bench::best(repeat, [&] {
        const QString path = freshCopy(pristine, dir, "raw");
        sqlite3* db = nullptr;
        sqlite3_open(path.toUtf8().constData(), &db);
        QFile::remove(dir + QStringLiteral("/raw.xlsx"));
        const QByteArray out = QFile::encodeName(dir + QStringLiteral("/raw.xlsx"));
        bench::beginMeasure();
        // `cards` is passed as the expected row count, since every card is in 01.
        const long long n = rawExport(db, out.constData(), cards, headers, fields, stateColumn, birthdayColumn);
        Figures f = bench::endMeasure(n);
        sqlite3_close(db);
        return f;
    });
    report("export of a directory", "raw SQLite + libxlsxwriter", ours, ref);
    // Sizes are those of the workbooks the last runs left in place.
    std::printf("  (%lld and %lld cards exported; %lld and %lld bytes)\n", ours.rows, ref.rows,
                static_cast<long long>(QFile(dir + QStringLiteral("/ours.xlsx")).size()),
                static_cast<long long>(QFile(dir + QStringLiteral("/raw.xlsx")).size()));
    return 0;
}
