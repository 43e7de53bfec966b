// Benchmarks of the send-record and reply pages, each beside raw SQLite doing the same work
// through its C API in the same run (rows kept in plain structs), with the peak memory of both.
// At 100,000 and 1,000,000 send records (25 to a batch, with 100,000 cards), each store built
// once per run, best of three:
//   1. the batch list, newest 15 (beside the same walk of the date index, raw) and all (beside
//      the same grouping, raw);
//   2. a batch click (the batch's records into the detail list); neither side opens the store
//      in the timed part;
//   3. the query over the whole range, beside the same SQL stepped into reserved plain structs.
// Then, on the largest store once:
//   4. "清除所有" (the sent and failed records deleted);
//   5. the reply grid: 1,000,000 rows appended in pages of 500, beside a vector;
//   6. the name dictionary of 100,000 cards, beside a plain QHash fill from raw SQLite;
//   7. the history archive (every sent and failed record with its card name to a workbook),
//      beside raw SQLite and libxlsxwriter doing the same;
//   8. the reply grid's export, beside libxlsxwriter writing the same cells.
// Every measurement runs in a child process of its own, so its peak memory is its own.
//
//   tavo_records_bench [--sends N,N...] [--replies N] [--cards N] [--repeat N] [--dir D]

#include "bench/support/ChildMeasure.h"
#include "client/records/HistoryArchive.h"
#include "client/records/RecordQuery.h"
#include "client/records/ReplyPanel.h"
#include "client/records/SendRecordLists.h"
#include "client/records/frmOutExcel.h"
#include "client/widgets/ListModels.h"
#include "client/widgets/SetupListColumns.h"
#include "platform/core/Clock.h"
#include "platform/core/Prompter.h"
#include "platform/store/DataSets.h"
#include "platform/store/Store.h"
#include "tests/support/FixedClock.h"
#include "tests/support/ScriptedPrompter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>

#include <sqlite3.h>
#include <xlsxwriter.h>

#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

using namespace tavo;

namespace {

using namespace tavo::bench;

void report(const char* what, const char* ref, const Figures& ours, const Figures& raw) {
    const double ratio = raw.secs > 0 ? ours.secs / raw.secs : 0;
    std::printf("%s\n  rows %lld (reference %lld)\n  ours %.4f s, %s %.4f s, ratio %.2f\n", what, ours.rows, raw.rows,
                ours.secs, ref, raw.secs, ratio);
    std::printf("  peak memory: ours %.1f MiB, reference %.1f MiB\n", ours.peakKiB / 1024.0, raw.peakKiB / 1024.0);
    std::fflush(stdout);
}

// ---- Data ------------------------------------------------------------------------------------------

const char* kTexts[] = {
    "尊敬的客户您好，本店周年庆全场八折，欢迎光临选购。详情请致电客服热线。",
    "【通知】明天上午九点在三楼会议室召开季度工作会议，请准时参加。",
    "您的快递已到达小区门口驿站，请凭取件码及时领取，谢谢配合。",
};

bool check(int rc, sqlite3* db, const char* what) {
    if (rc == SQLITE_OK || rc == SQLITE_DONE || rc == SQLITE_ROW) return true;
    std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
    return false;
}

bool fill(const QString& path, long long sends, long long batches, long long cards) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO tblSendSM (SmID, RevCode, UserNames, Content, SendDate, Note, State) "
                       "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
                       -1, &st, nullptr);
    const long long perBatch = sends / batches;
    for (long long i = 0; i < sends; ++i) {
        const long long b = std::min(i / perBatch, batches - 1);
        char smId[32], date[32], number[32], name[32];
        // One batch a few minutes after the other, from 2024-01-01 on.
        const long long minutes = b * 7;
        std::snprintf(date, sizeof date, "2024-%02lld-%02lld %02lld:%02lld:00", 1 + minutes / 40320 % 12,
                      1 + minutes / 1440 % 28, minutes / 60 % 24, minutes % 60);
        std::snprintf(smId, sizeof smId, "%012lld", 240101000000LL + b);
        std::snprintf(number, sizeof number, "139%08lld", i % 100000);
        std::snprintf(name, sizeof name, "联系人%lld", i % 1000);
        const char* text = kTexts[b % 3];
        sqlite3_bind_text(st, 1, smId, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, number, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 3, name, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 4, text, -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 5, date, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 6, text, -1, SQLITE_STATIC);
        sqlite3_bind_int(st, 7, i % 50 == 0 ? 2 : (i % 997 == 0 ? 0 : 1));
        if (!check(sqlite3_step(st), db, "insert send")) return false;
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_prepare_v2(db, "INSERT INTO tblCdDat (Name, CellPhone, State) VALUES (?1, ?2, 0)", -1, &st, nullptr);
    for (long long i = 0; i < cards; ++i) {
        char number[32], name[32];
        std::snprintf(number, sizeof number, "139%08lld", i);
        std::snprintf(name, sizeof name, "名片%lld", i);
        sqlite3_bind_text(st, 1, name, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, number, -1, SQLITE_TRANSIENT);
        if (!check(sqlite3_step(st), db, "insert card")) return false;
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    const bool ok = check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
    sqlite3_close(db);
    return ok;
}

struct RawRow {
    long long id = 0, state = 0;
    std::string a, b, c, d, e;
};

sqlite3* openReadOnly(const QString& path) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    return db;
}

// The reference: a query's rows into plain structs, on a store opened before the timed part.
long long rawRowsOn(sqlite3* db, const char* sql, const char* bindText = nullptr) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    if (bindText) sqlite3_bind_text(st, 1, bindText, -1, SQLITE_STATIC);
    std::vector<RawRow> rows;
    const int n = sqlite3_column_count(st);
    const auto text = [&](int c) {
        const unsigned char* t = c < n ? sqlite3_column_text(st, c) : nullptr;
        return t ? std::string(reinterpret_cast<const char*>(t)) : std::string();
    };
    while (sqlite3_step(st) == SQLITE_ROW) {
        RawRow r;
        r.id = sqlite3_column_int64(st, 0);
        r.a = text(1);
        r.b = text(2);
        r.c = text(3);
        r.d = text(4);
        r.e = text(5);
        rows.push_back(std::move(r));
    }
    sqlite3_finalize(st);
    return (long long)rows.size();
}

// The newest n batches as the record page finds them, raw: the date index walked from its
// newest end until n batches were met, then each batch's first record of its latest date.
long long rawNewestBatches(sqlite3* db, int n) {
    struct Batch {
        std::string smId, date, note;
    };
    std::vector<std::string> ids;
    sqlite3_stmt* walk = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT SmID FROM tblSendSM INDEXED BY ixSendSMSendDate WHERE State IN (1, 2) "
                       "ORDER BY SendDate DESC, SmID DESC",
                       -1, &walk, nullptr);
    while (int(ids.size()) < n && sqlite3_step(walk) == SQLITE_ROW) {
        const char* id = reinterpret_cast<const char*>(sqlite3_column_text(walk, 0));
        if (id && std::find(ids.begin(), ids.end(), id) == ids.end()) ids.emplace_back(id);
    }
    sqlite3_finalize(walk);
    sqlite3_stmt* first = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT SmID, SendDate, Note FROM tblSendSM INDEXED BY ixSendSMSmID WHERE SmID = ?1 AND "
                       "State IN (1, 2) ORDER BY SendDate DESC, ID LIMIT 1",
                       -1, &first, nullptr);
    std::vector<Batch> rows;
    rows.reserve(ids.size());
    for (const std::string& id : ids) {
        sqlite3_bind_text(first, 1, id.c_str(), int(id.size()), SQLITE_STATIC);
        if (sqlite3_step(first) == SQLITE_ROW) {
            const auto text = [&](int c) {
                const unsigned char* t = sqlite3_column_text(first, c);
                return t ? std::string(reinterpret_cast<const char*>(t)) : std::string();
            };
            rows.push_back({text(0), text(1), text(2)});
        }
        sqlite3_reset(first);
    }
    sqlite3_finalize(first);
    return (long long)rows.size();
}

// The query's SQL stepped into plain structs, room reserved for the rows beforehand.
struct QueryRow {
    long long id = 0, state = 0, num = 0;
    std::string smId, number, name, content, date, note;
};
long long rawQuery(sqlite3* db, size_t expected) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT ID, SmID, RevCode, UserNames, Content, SendDate, Note, State, Num FROM tblSendSM "
                       "WHERE SendDate >= '2023-01-01 00:00:00' AND SendDate < '2026-01-01 00:00:00' AND "
                       "+State IN (1, 2) ORDER BY ID",
                       -1, &st, nullptr);
    std::vector<QueryRow> rows;
    rows.reserve(expected);
    const auto text = [&](int c) {
        const unsigned char* t = sqlite3_column_text(st, c);
        return t ? std::string(reinterpret_cast<const char*>(t), size_t(sqlite3_column_bytes(st, c))) : std::string();
    };
    while (sqlite3_step(st) == SQLITE_ROW) {
        QueryRow r;
        r.id = sqlite3_column_int64(st, 0);
        r.smId = text(1);
        r.number = text(2);
        r.name = text(3);
        r.content = text(4);
        r.date = text(5);
        r.note = text(6);
        r.state = sqlite3_column_int64(st, 7);
        r.num = sqlite3_column_int64(st, 8);
        rows.push_back(std::move(r));
    }
    sqlite3_finalize(st);
    return (long long)rows.size();
}

// The older reference of the later sections: opens the store itself, as the page does.
long long rawRows(const QString& path, const char* sql, const char* bindText = nullptr) {
    sqlite3* db = openReadOnly(path);
    const long long n = rawRowsOn(db, sql, bindText);
    sqlite3_close(db);
    return n;
}

struct Pages {
    DataSets store;
    ScriptedPrompter prompter;
    FixedClock clock{QDateTime(QDate(2024, 12, 31), QTime(12, 0))};
    ListModel lvwMain, lvwSub, lvwQef;
    explicit Pages(const QString& path) {
        store.DatInit(DataSets::ConnectionString(path));
        store.DatQefInit(DataSets::ConnectionString(path));
        SetupListColumns([this](const QString& name) -> ListModel* {
            if (name == QLatin1String("lvwMain")) return &lvwMain;
            if (name == QLatin1String("lvwSub")) return &lvwSub;
            if (name == QLatin1String("lvwQef")) return &lvwQef;
            return nullptr;
        });
    }
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::vector<long long> sizes = {100000, 1000000};
    long long replies = 1000000, cards = 100000;
    int repeat = 3;
    QString dirArg;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string k = argv[i];
        const long long v = std::atoll(argv[i + 1]);
        if (k == "--sends") {
            sizes.clear();
            for (const QString& n : QString::fromLocal8Bit(argv[i + 1]).split(QLatin1Char(',')))
                sizes.push_back(n.toLongLong());
        }
        if (k == "--replies") replies = v;
        if (k == "--cards") cards = v;
        if (k == "--repeat") repeat = int(v);
        if (k == "--dir") dirArg = QString::fromLocal8Bit(argv[i + 1]);
    }
    QTemporaryDir tmp;
    const QString dir = dirArg.isEmpty() ? tmp.path() : dirArg;
    const QString base = QDir(dir).filePath(QStringLiteral("base.mdb"));
    long long sends = 0, batches = 0;
    for (const long long size : sizes) {
        sends = size;
        batches = std::max(1LL, sends / 25);
        QString error;
        QFile::remove(base);
        if (!CreateStore(base, &error) || !fill(base, sends, batches, cards)) {
            std::fprintf(stderr, "cannot build the store: %s\n", qPrintable(error));
            return 1;
        }
        std::printf("==== store: %lld send records in %lld batches, %lld cards (best of %d) ====\n\n", sends, batches,
                    cards, repeat);

        for (const bool all : {false, true}) {
            const Figures ours = best(repeat, [&] {
                Pages p(base);
                SendRecordLists lists({p.prompter, p.store, p.lvwMain, p.lvwSub, {}, [] {}});
                beginMeasure();
                lists.LoadSendBatches(all);
                return endMeasure(p.lvwMain.count());
            });
            const Figures raw = best(repeat, [&] {
                sqlite3* db = openReadOnly(base);
                beginMeasure();
                const long long n =
                    all ? rawRowsOn(db,
                                    "SELECT 0, SmID, MAX(SendDate), Note FROM tblSendSM INDEXED BY ixSendSMSmID WHERE "
                                    "State IN (1, 2) GROUP BY SmID ORDER BY MAX(SendDate) DESC, SmID DESC")
                        : rawNewestBatches(db, 15);
                const Figures f = endMeasure(n);
                sqlite3_close(db);
                return f;
            });
            report(all ? "batch list, all batches" : "batch list, newest 15",
                   all ? "raw grouping" : "raw walk of the date index", ours, raw);
        }

        {
            const std::string smId = std::to_string(240101000000LL + batches / 2);
            const Figures ours = best(repeat, [&] {
                Pages p(base);
                SendRecordLists lists({p.prompter, p.store, p.lvwMain, p.lvwSub, {}, [] {}});
                ListItem item;
                item.key = QStringLiteral("1K");
                item.tag = QString::fromStdString(smId);
                p.lvwMain.addItem(item);
                p.lvwMain.setSelected(0, true);
                beginMeasure();
                lists.lvwMain_ItemClick();
                return endMeasure(p.lvwSub.count());
            });
            const Figures raw = best(repeat, [&] {
                sqlite3* db = openReadOnly(base);
                beginMeasure();
                const long long n =
                    rawRowsOn(db,
                              "SELECT s.ID, s.SendDate, c.Name, s.RevCode, s.Content, s.State FROM tblSendSM s "
                              "LEFT JOIN tblCdDat c ON c.CellPhone = s.RevCode WHERE s.SmID = ?1 AND "
                              "s.State IN (1, 2) ORDER BY s.ID",
                              smId.c_str());
                const Figures f = endMeasure(n);
                sqlite3_close(db);
                return f;
            });
            report("batch click", "raw SQLite", ours, raw);
        }

        {
            const Figures ours = best(repeat, [&] {
                Pages p(base);
                RecordQuery q({p.prompter, p.clock, p.store, p.lvwQef, {}, {}, [] {}});
                q.setBegin(QDate(2023, 1, 1));
                q.setEnd(QDate(2025, 12, 31));
                beginMeasure();
                q.xpQef_Click();
                return endMeasure(p.lvwQef.count());
            });
            const Figures raw = best(repeat, [&] {
                sqlite3* db = openReadOnly(base);
                sqlite3_stmt* st = nullptr;
                sqlite3_prepare_v2(db, "SELECT count(*) FROM tblSendSM WHERE State IN (1, 2)", -1, &st, nullptr);
                sqlite3_step(st);
                const size_t expected = size_t(sqlite3_column_int64(st, 0));
                sqlite3_finalize(st);
                beginMeasure();
                const long long n = rawQuery(db, expected);
                const Figures f = endMeasure(n);
                sqlite3_close(db);
                return f;
            });
            report("query over the whole range", "the same SQL into reserved structs", ours, raw);
        }
    }

    {
        const QString copyA = QDir(dir).filePath(QStringLiteral("clear-a.mdb"));
        const QString copyB = QDir(dir).filePath(QStringLiteral("clear-b.mdb"));
        QFile::remove(copyA);
        QFile::remove(copyB);
        QFile::copy(base, copyA);
        QFile::copy(base, copyB);
        const Figures ours = inChild([&] {
            Pages p(copyA);
            qint64 removed = 0;
            beginMeasure();
            p.store.PurgeSentRecords(&removed);
            return endMeasure(removed);
        });
        const Figures raw = inChild([&] {
            sqlite3* db = nullptr;
            sqlite3_open_v2(copyB.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
            beginMeasure();
            sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
            sqlite3_exec(db, "DELETE FROM tblSendSM WHERE State IN (1, 2)", nullptr, nullptr, nullptr);
            const long long n = sqlite3_changes(db);
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
            const Figures f = endMeasure(n);
            sqlite3_close(db);
            return f;
        });
        report("clear all (sent and failed records)", "raw SQLite", ours, raw);
        QFile::remove(copyA);
        QFile::remove(copyB);
    }

    {
        const Figures ours = inChild([&] {
            GridModel grid;
            grid.setCols(4);
            grid.setRows(1);
            beginMeasure();
            for (long long done = 0; done < replies; done += 500) {
                QVector<QString> cells;
                cells.reserve(500 * 4);
                for (long long i = done; i < std::min(done + 500, replies); ++i)
                    cells << QStringLiteral("2025-11-20 10:00:00") << QStringLiteral("名片%1").arg(i % 1000)
                          << QStringLiteral("139%1").arg(i % 100000000, 8, 10, QLatin1Char('0'))
                          << QString::fromUtf8(kTexts[i % 3]);
                grid.appendRows(std::move(cells));
            }
            return endMeasure(grid.rows() - 1);
        });
        const Figures raw = inChild([&] {
            std::vector<QString> cells;
            beginMeasure();
            for (long long done = 0; done < replies; done += 500) {
                for (long long i = done; i < std::min(done + 500, replies); ++i) {
                    cells.push_back(QStringLiteral("2025-11-20 10:00:00"));
                    cells.push_back(QStringLiteral("名片%1").arg(i % 1000));
                    cells.push_back(QStringLiteral("139%1").arg(i % 100000000, 8, 10, QLatin1Char('0')));
                    cells.push_back(QString::fromUtf8(kTexts[i % 3]));
                }
            }
            return endMeasure((long long)cells.size() / 4);
        });
        report("reply grid, rows appended in pages of 500", "a vector", ours, raw);
    }

    {
        const Figures ours = inChild([&] {
            Pages p(base);
            GridModel grid;
            ReplyPanel panel({p.prompter, p.clock, p.store, grid, {}, {}, {}, {}, [] {}});
            beginMeasure();
            panel.loadNames();
            return endMeasure(panel.names().size());
        });
        const Figures raw = inChild([&] {
            beginMeasure();
            sqlite3* db = nullptr;
            sqlite3_open_v2(base.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(db, "SELECT CellPhone, Name FROM tblCdDat ORDER BY ID", -1, &st, nullptr);
            QHash<QString, QString> names;
            while (sqlite3_step(st) == SQLITE_ROW)
                names.insert(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))),
                             QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1))));
            sqlite3_finalize(st);
            sqlite3_close(db);
            return endMeasure(names.size());
        });
        report("name dictionary of the cards", "raw SQLite into a QHash", ours, raw);
    }
    {
        const QString out = QDir(dir).filePath(QStringLiteral("archive"));
        const Figures ours = inChild([&] {
            Pages p(base);
            HistoryArchive archive({p.prompter, p.clock, p.store, out, frmOutExcel::WriteSheet, {}});
            beginMeasure();
            const bool ok = archive.BackupHistoryToExcel();
            Figures f = endMeasure(-1);
            RecordsetPtr archived = p.store.GetRs(QStringLiteral("SendList"), QStringLiteral("1,2"));
            if (ok && archived) f.rows = archived->recordCount();
            return f;
        });
        const Figures raw = inChild([&] {
            beginMeasure();
            sqlite3* db = nullptr;
            sqlite3_open_v2(base.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(
                db,
                "SELECT S.State,S.SendDate,C.Name,S.RevCode,S.Content,S.ID FROM tblSendSM AS S LEFT JOIN "
                "tblCdDat AS C ON S.RevCode=C.CellPhone WHERE (S.State=1 or S.State=2) Order by S.ID",
                -1, &st, nullptr);
            const std::string file = (out + QStringLiteral("/raw.xlsx")).toStdString();
            lxw_workbook_options options{LXW_TRUE, nullptr, LXW_FALSE};
            lxw_workbook* book = workbook_new_opt(file.c_str(), &options);
            lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
            const char* header[] = {"状态", "时间", "姓名", "手机号码", "短信内容"};
            for (int c = 0; c < 5; ++c) worksheet_write_string(sheet, 0, lxw_col_t(c), header[c], nullptr);
            lxw_row_t row = 0;
            const auto text = [&](int c) {
                const unsigned char* t = sqlite3_column_text(st, c);
                return t ? reinterpret_cast<const char*>(t) : "";
            };
            while (sqlite3_step(st) == SQLITE_ROW) {
                ++row;
                worksheet_write_string(sheet, row, 0, sqlite3_column_int(st, 0) == 1 ? "已发送" : "发送失败", nullptr);
                for (int c = 1; c <= 4; ++c) worksheet_write_string(sheet, row, lxw_col_t(c), text(c), nullptr);
            }
            workbook_close(book);
            sqlite3_finalize(st);
            sqlite3_close(db);
            return endMeasure(row);
        });
        report("history archive", "raw SQLite + libxlsxwriter", ours, raw);
    }

    {
        const QString out = QDir(dir).filePath(QStringLiteral("replies"));
        QDir().mkpath(out);
        const auto cell = [](long long i, int c) {
            switch (c) {
                case 0:
                    return QStringLiteral("2025-11-20 10:00:00");
                case 1:
                    return QStringLiteral("名片%1").arg(i % 1000);
                case 2:
                    return QStringLiteral("139%1").arg(i % 100000000, 8, 10, QLatin1Char('0'));
                default:
                    return QString::fromUtf8(kTexts[i % 3]);
            }
        };
        const Figures ours = inChild([&] {
            GridModel grid;
            grid.setCols(4);
            grid.setRows(1);
            QVector<QString> cells;
            cells.reserve(replies * 4);
            for (long long i = 0; i < replies; ++i)
                for (int c = 0; c < 4; ++c) cells << cell(i, c);
            grid.appendRows(std::move(cells));
            beginMeasure();
            const QString result =
                frmOutExcel::OutExcel(GridHeader(grid), GridRows(grid), out + QStringLiteral("/ours.xlsx"));
            return endMeasure(result == QLatin1String("OK") ? grid.rows() - 1 : -1);
        });
        const Figures raw = inChild([&] {
            std::vector<std::string> cells;
            cells.reserve(size_t(replies) * 4);
            for (long long i = 0; i < replies; ++i)
                for (int c = 0; c < 4; ++c) cells.push_back(cell(i, c).toStdString());
            beginMeasure();
            const std::string file = (out + QStringLiteral("/raw.xlsx")).toStdString();
            lxw_workbook_options options{LXW_TRUE, nullptr, LXW_FALSE};
            lxw_workbook* book = workbook_new_opt(file.c_str(), &options);
            lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
            const char* header[] = {"时间", "姓名", "手机号码", "短信内容"};
            for (int c = 0; c < 4; ++c) worksheet_write_string(sheet, 0, lxw_col_t(c), header[c], nullptr);
            for (long long i = 0; i < replies; ++i)
                for (int c = 0; c < 4; ++c)
                    worksheet_write_string(sheet, lxw_row_t(i + 1), lxw_col_t(c), cells[size_t(i) * 4 + c].c_str(),
                                           nullptr);
            workbook_close(book);
            return endMeasure(replies);
        });
        report("reply grid export", "libxlsxwriter", ours, raw);
    }
    return 0;
}
