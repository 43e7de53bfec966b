// Card import and export on a store of `cards` cards (default 100,000, all in directory 01),
// each beside a reference measured in the same run; time and peak resident memory above the
// level before the step, and the ratios:
//   1. import: a sheet of `rows` new cards (default 65,535 data rows, .xlsx) read into the
//      import window's preview, then imported into directory 02 (OK), beside raw SQLite
//      inserting the same cards and links in one transaction on a copy of the same store;
//   2. export: every card of directory 01 written as the sheet "客户-名片资料" (.xlsx), beside
//      libxlsxwriter writing the same cells in a plain loop.
//
//   bench_card_import_export [--cards N] [--rows N]

#include "bench/support/ChildMeasure.h"
#include "bench/support/SqliteExec.h"
#include "bench/support/StoreTwins.h"
#include "client/addressbook/CardExport.h"
#include "client/addressbook/CardImportController.h"
#include "platform/sheets/XlsxWriter.h"
#include "platform/store/DataSets.h"
#include "platform/store/Store.h"
#include "tests/support/ScriptedPrompter.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>
#include <xlsxwriter.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using namespace tavo;

namespace {

using bench::exec;
using bench::Figures;
using bench::measure;

const char* kFamily[] = {"王", "李", "张", "刘", "陈", "杨", "黄", "赵", "吴", "周"};

void fill(sqlite3* db, int cards) {
    exec(db,
         "BEGIN; DELETE FROM tblCdGroup; INSERT INTO tblCdGroup (ID, GpID, Name) VALUES (1, '01', '全部'), "
         "(2, '02', '导入');");
    sqlite3_stmt* c = nullptr;
    sqlite3_stmt* l = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO tblCdDat (Name, CellPhone, Sex, Birthday, State, Company, Note) VALUES (?1, ?2, "
                       "'男', ?3, 0, '某某有限公司', '备注')",
                       -1, &c, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO tblCMIdx (GID, CellPhone) VALUES (1, ?1)", -1, &l, nullptr);
    for (int i = 0; i < cards; ++i) {
        const std::string phone = "139" + std::to_string(10000000 + i);
        const std::string name = std::string(kFamily[i % 10]) + std::to_string(i * 7919 % 100000);
        sqlite3_bind_text(c, 1, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(c, 2, phone.c_str(), -1, SQLITE_TRANSIENT);
        if (i % 2)
            sqlite3_bind_text(c, 3, "1980-05-06 00:00:00", -1, SQLITE_STATIC);
        else
            sqlite3_bind_null(c, 3);
        sqlite3_step(c);
        sqlite3_reset(c);
        sqlite3_bind_text(l, 1, phone.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(l);
        sqlite3_reset(l);
    }
    sqlite3_finalize(c);
    sqlite3_finalize(l);
    exec(db, "COMMIT");
}

struct SheetCard {
    std::string phone, name, sex, birthday, state, note;
};

std::vector<SheetCard> sheetCards(int rows) {
    std::vector<SheetCard> out;
    out.reserve(rows);
    for (int i = 0; i < rows; ++i)
        out.push_back({"158" + std::to_string(10000000 + i), std::string(kFamily[i % 10]) + std::to_string(i),
                       i % 2 ? "女" : "男", "1990-01-02", i % 3 ? "订阅" : "退订", "导入的名片"});
    return out;
}

void rawImport(sqlite3* db, const std::vector<SheetCard>& cards) {
    exec(db, "BEGIN");
    sqlite3_stmt* c = nullptr;
    sqlite3_stmt* l = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO tblCdDat (Name, CellPhone, Sex, Birthday, State, Note) VALUES (?1, ?2, ?3, ?4, "
                       "?5, ?6)",
                       -1, &c, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO tblCMIdx (GID, CellPhone) VALUES (2, ?1)", -1, &l, nullptr);
    for (const SheetCard& k : cards) {
        sqlite3_bind_text(c, 1, k.name.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_text(c, 2, k.phone.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_text(c, 3, k.sex.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_text(c, 4, "1990-01-02 00:00:00", -1, SQLITE_STATIC);
        sqlite3_bind_int(c, 5, k.state == "退订" ? 1 : 0);
        sqlite3_bind_text(c, 6, k.note.c_str(), -1, SQLITE_STATIC);
        sqlite3_step(c);
        sqlite3_reset(c);
        sqlite3_bind_text(l, 1, k.phone.c_str(), -1, SQLITE_STATIC);
        sqlite3_step(l);
        sqlite3_reset(l);
    }
    sqlite3_finalize(c);
    sqlite3_finalize(l);
    exec(db, "COMMIT");
}

// The cells the export writes, in its order, read beforehand for the reference loop.
struct RawRow {
    std::vector<std::string> texts;  // by column; empty = no cell
    int state = 0;
    bool hasBirthday = false;
};

void rawExport(const char* path, const std::vector<std::string>& headers, const std::vector<RawRow>& rows,
               int stateColumn, int birthdayColumn) {
    lxw_workbook_options opts{};
    opts.constant_memory = LXW_TRUE;
    opts.use_zip64 = LXW_TRUE;
    lxw_workbook* book = workbook_new_opt(path, &opts);
    lxw_format* date = workbook_add_format(book);
    format_set_num_format(date, "yyyy-mm-dd");
    lxw_worksheet* sheet = workbook_add_worksheet(book, "客户-名片资料");
    for (size_t c = 0; c < headers.size(); ++c)
        worksheet_write_string(sheet, 0, lxw_col_t(c), headers[c].c_str(), nullptr);
    lxw_row_t r = 1;
    for (const RawRow& row : rows) {
        for (size_t c = 0; c < row.texts.size(); ++c) {
            if (int(c) == stateColumn) {
                worksheet_write_number(sheet, r, lxw_col_t(c), row.state, nullptr);
            } else if (int(c) == birthdayColumn) {
                if (!row.hasBirthday) continue;
                lxw_datetime dt{1980, 5, 6, 0, 0, 0};
                worksheet_write_datetime(sheet, r, lxw_col_t(c), &dt, date);
            } else if (!row.texts[c].empty()) {
                worksheet_write_string(sheet, r, lxw_col_t(c), row.texts[c].c_str(), nullptr);
            }
        }
        ++r;
    }
    workbook_close(book);
}

void report(const char* what, const char* reference, const Figures& ours, const Figures& ref) {
    std::printf("%-28s ours %.3f s, %ld KiB peak; %s %.3f s, %ld KiB peak; ratio %.1f time, %.1f memory\n", what,
                ours.secs, ours.peakKiB, reference, ref.secs, ref.peakKiB, ours.secs / ref.secs,
                ref.peakKiB > 0 ? double(ours.peakKiB) / double(ref.peakKiB) : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int cards = 100000, rows = 65535;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--cards") == 0) cards = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--rows") == 0) rows = std::atoi(argv[i + 1]);
    }

    bench::StoreTwins twins;
    if (!twins.open([cards](sqlite3* db) { fill(db, cards); })) return 1;
    QTemporaryDir& tmp = twins.tmp;
    sqlite3* raw = twins.raw;
    auto& store = twins.store;
    ScriptedPrompter prompter;
    RecordsetPtr columns = store->GetRs(QStringLiteral("VwCmCd"), QStringLiteral("tblCdDat"));
    RecordsetPtr dirs = store->GetRs(QStringLiteral("CataLog"));

    // ---- Import ------------------------------------------------------------------------------
    const std::vector<SheetCard> incoming = sheetCards(rows);
    const QString book = tmp.filePath(QStringLiteral("import.xlsx"));
    {
        sheets::XlsxWriter w(book);
        w.addSheet(QStringLiteral("名片"), {"手机号码", "姓名", "性别", "生日", "状态", "备注"});
        for (const SheetCard& k : incoming)
            w.writeRow({QString::fromStdString(k.phone), QString::fromStdString(k.name), QString::fromStdString(k.sex),
                        QDate(1990, 1, 2), QString::fromStdString(k.state), QString::fromStdString(k.note)});
        if (!w.commit()) {
            std::fprintf(stderr, "%s\n", qPrintable(w.errorString()));
            return 1;
        }
    }
    CardImportController importer({prompter, store, [] {}}, *columns, *dirs, QStringLiteral("02"));
    const Figures load = measure([&] { importer.load(book); });
    std::printf("%-28s ours %.3f s, %ld KiB peak (%d preview rows)\n", "load a sheet into preview", load.secs,
                load.peakKiB, importer.preview().rowCount());
    report("import (OK)", "raw SQLite", measure([&] { importer.import(); }),
           measure([&] { rawImport(raw, incoming); }));
    std::printf("  (%s)\n", qPrintable(prompter.texts().value(0)));

    // ---- Export ------------------------------------------------------------------------------
    RecordsetPtr shown = store->GetRs(QStringLiteral("CardData"), QStringLiteral("1"));
    const QList<ExportColumn> exported = CardExportColumns(*columns, *shown);
    std::vector<std::string> headers;
    int stateColumn = -1, birthdayColumn = -1;
    for (const ExportColumn& c : exported) {
        if (c.field == QLatin1String("State")) stateColumn = int(headers.size());
        if (c.field == QLatin1String("Birthday")) birthdayColumn = int(headers.size());
        headers.push_back(c.header.toStdString());
    }
    std::vector<RawRow> cells;
    {
        Recordset sorted = shown->clone();
        sorted.setSort(QStringLiteral("Name"));
        cells.reserve(sorted.recordCount());
        for (sorted.moveFirst(); !sorted.eof(); sorted.moveNext()) {
            RawRow r;
            for (const ExportColumn& c : exported) r.texts.push_back(sorted.text(c.field).toStdString());
            r.state = int(sorted.integer(u"State"));
            r.hasBirthday = !sorted.isNull(u"Birthday");
            cells.push_back(std::move(r));
        }
    }
    CardExport exporter({prompter, {}, [] {}});
    const QString outOurs = tmp.filePath(QStringLiteral("ours.xlsx"));
    const QByteArray outRaw = QFile::encodeName(tmp.filePath(QStringLiteral("raw.xlsx")));
    prompter.clear();
    report("export", "libxlsxwriter loop", measure([&] { exporter.writeTo(outOurs, *columns, shown); }),
           measure([&] { rawExport(outRaw.constData(), headers, cells, stateColumn, birthdayColumn); }));
    std::printf("  (%lld cards; %s; %lld and %lld bytes)\n", static_cast<long long>(shown->recordCount()),
                qPrintable(prompter.texts().value(0)), static_cast<long long>(QFile(outOurs).size()),
                static_cast<long long>(QFile(QString::fromLocal8Bit(outRaw)).size()));
    return 0;
}
