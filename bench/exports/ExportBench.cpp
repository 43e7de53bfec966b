// The two exports a user runs over the largest lists, each driven as its click drives it and
// each beside the C floor: the same cells written by libxlsxwriter in constant-memory mode
// straight from an SQLite scan of the same store, no object per row.
//
//   1. "records": the record query's "导出记录" after a "查询" that lists every sent and failed
//      record of the store (1,000,000 by default, 100,000 too). The floor selects the same
//      records in the same order and writes the same five text cells (state, time to the
//      minute, name, number, text).
//   2. "cards": the card page's "导出" of directory 01 holding every card (100,000 by default,
//      10,000 too). The floor reads the same cards, orders them by pinyin through the
//      collation library's own sort keys (kept in one arena) and writes the same cells
//      (texts, the state as a number, the birthday as a date).
//   3. "archive": the history archive at start (备份 on) of every sent and failed record of the
//      store (1,000,000 by default, 100,000 too), with a card for every other number. The floor
//      reads the same records with their cards' names in one SQLite scan in ID order and writes
//      the same five text cells (state, time to the second, name, number, text).
//
// Each store comes in several shapes: short texts on few distinct dates, the texts and batches
// of a day's sending, long texts on a distinct time each (and, for the cards, few fields and
// one birthday against every field, long notes, many birthdays and names shared by many).
//
// Our side is timed from the click to the result box, the file dialog included (answered at
// once), with whatever progress window the export shows (offscreen). Both sides run in a child
// process of their own on one processor, interleaved (a warm-up round, then rounds of one
// process each, each side's figure in a run the process of least CPU), with the CPU time of
// every thread of the process. Printed per run: the CPU and wall time of both and their ratio;
// the peak memory of both above the level at the click (for ours that is the growth over the
// rows the list holds; the level itself and the whole process's peak beside it); the longest
// stretch of the window's thread without a turn of the event loop (a 10 ms timer on that
// thread) in wall and in the thread's CPU time; the machine's load. Afterwards the worksheet
// XML of the two files is compared byte for byte.
//
//   bench_exports [--sends N,N...] [--cards N,N...] [--shapes a,b...] [--repeat R]
//                 [--alternations A] [--only records,cards,archive] [--dir D]

#include "bench/support/ChildMeasure.h"
#include "bench/support/TimerStretches.h"
#include "client/addressbook/CardExport.h"
#include "client/addressbook/CardPageController.h"
#include "client/records/HistoryArchive.h"
#include "client/records/RecordQuery.h"
#include "client/widgets/ExportProgress.h"
#include "client/widgets/KeyedTree.h"
#include "client/widgets/ListModels.h"
#include "client/widgets/SetupListColumns.h"
#include "client/widgets/frmPbar.h"
#include "platform/core/Clock.h"
#include "platform/core/Prompter.h"
#include "platform/store/DataSets.h"
#include "platform/store/Store.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <minizip/unzip.h>
#include <sqlite3.h>
#include <unicode/ucol.h>
#include <unicode/ustring.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace tavo;

namespace {

using bench::Figures;

// ---- Our side's user ------------------------------------------------------------------------------

// Answers the file dialog at once with the file of the run and takes the first box after it as
// the result box: the moment it opens ends the measured stretch.
class ExportPrompter final : public IPrompter {
public:
    QString file;
    QString result;
    bool answered = false;
    int passOver = 0;  // boxes before the result box (the archive's notice that it begins)
    std::function<void()> onResult;

    MsgAnswer message(const QString& text, const QString&, MsgIcon, MsgButtons) override {
        if (passOver > 0) {
            --passOver;
            return MsgAnswer::Ok;
        }
        if (!answered) {
            answered = true;
            result = text;
            if (onResult) onResult();
        }
        return MsgAnswer::Ok;
    }
    QString openFileName(const QString&, const QString&, const QString&) override { return {}; }
    QString saveFileName(const QString&, const QString&, const QString&) override { return file; }
    QString existingDirectory(const QString&, const QString&) override { return {}; }
};

// What one click of ours cost, from the click to the result box.
struct ClickWatch {
    bench::TimerStretches stretches;
    std::chrono::steady_clock::time_point t0, t1;
    double cpu0 = 0, cpu1 = 0;
    long levelKiB = 0;

    void start(ExportPrompter& prompter) {
        prompter.onResult = [this] {
            cpu1 = bench::cpuMs();
            t1 = std::chrono::steady_clock::now();
            stretches.stop();
        };
        bench::beginMeasure();
        levelKiB = bench::statusKiB("VmRSS:");
        cpu0 = bench::cpuMs();
        t0 = std::chrono::steady_clock::now();
        stretches.start();
    }
    // The export may end in a later turn of the event loop than the click's: the user waits
    // for the result box.
    static void waitForResult(const ExportPrompter& prompter) {
        while (!prompter.answered) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    Figures figures(long long rows) const {
        Figures f = bench::endMeasure(rows);
        f.secs = std::chrono::duration<double>(t1 - t0).count();
        f.stageMs[0] = stretches.wallMs();
        f.stageMs[1] = cpu1 - cpu0;
        f.stageMs[2] = stretches.cpuMs();
        f.stageMs[3] = stretches.longestEndsMs();
        f.stageKiB[0] = levelKiB;
        f.stageKiB[1] = bench::statusKiB("VmHWM:");
        return f;
    }
};

// The floor's figures, from just before its scan to its file closed.
struct FloorWatch {
    double cpu0 = 0;
    void start() {
        bench::beginMeasure();
        cpu0 = bench::cpuMs();
    }
    Figures figures(long long rows) const {
        const double cpu = bench::cpuMs() - cpu0;
        Figures f = bench::endMeasure(rows);
        f.stageMs[1] = cpu;
        return f;
    }
};

// The window the user clicks in, shown and painted before the click as the program's main
// window is: the first window a process shows loads its fonts and style, which no click in
// the program pays for.
class MainWindowStandIn : public QWidget {
public:
    MainWindowStandIn() {
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(new QLabel(QStringLiteral("查询记录数：")));
        layout->addWidget(new QPushButton(QStringLiteral("导出记录")));
        resize(1000, 700);
        show();
        QCoreApplication::processEvents();
    }
};

// ---- The clicks: the only places that know the entry points ----------------------------------------

// The record query's dependencies as the records page wires them.
RecordQuery::Deps recordQueryDeps(IPrompter& prompter, const IClock& clock, DataSets& store, ListModel& list,
                                  QWidget* window) {
    return {prompter, clock, store, list, WindowSheetExport(), {}, {}, window};
}

// "导出记录" of the record query, up to its result box.
void clickRecordExport(RecordQuery& query, const ExportPrompter& prompter) {
    query.xpQefOut_Click();
    ClickWatch::waitForResult(prompter);
}

// The card page's export as the address book wires it, with the shared progress window (no
// busy cursor: the window offscreen has no pointer).
void wireCardExport(CardPageController::Deps& deps, IPrompter& prompter, QWidget* window) {
    deps.exportCards = [&prompter, window](const Recordset& columns, const RecordsetPtr& cards, qsizetype gridRows) {
        CardExport::Deps d{prompter};
        d.window = window;
        CardExport exporter(d);
        QObject::connect(&exporter, &CardExport::progressShown, [](const QString& label, int maximum) {
            frmPbar* bar = frmPbar::instance();
            bar->setText(label);
            bar->setMaximum(maximum);
            bar->setValue(0);
            bar->show();
        });
        QObject::connect(&exporter, &CardExport::progressValue, [](int value) {
            if (frmPbar::isLoaded()) frmPbar::instance()->setValue(value);
        });
        QObject::connect(&exporter, &CardExport::progressClosed, [] { frmPbar::unload(); });
        exporter.run(columns, cards, gridRows);
    };
}

// "导出" of the card page, up to its result box.
void clickCardExport(CardPageController& page, const ExportPrompter& prompter) {
    page.exportCards();
    ClickWatch::waitForResult(prompter);
}

// ---- The record stores -------------------------------------------------------------------------------

const char* kRecordShapes[] = {"short-few", "day", "long-many"};

const char* kDayTexts[] = {
    "尊敬的客户您好，本店周年庆全场八折，欢迎光临选购。详情请致电客服热线。",
    "【通知】明天上午九点在三楼会议室召开季度工作会议，请准时参加。",
    "您的快递已到达小区门口驿站，请凭取件码及时领取，谢谢配合。",
};
const char kLongText[] =
    "尊敬的会员您好：感谢您一直以来对本店的支持与厚爱。为回馈新老客户，本店将于本周六至下周日举办年终大促活动，"
    "全场商品低至五折，满三百元再减五十元，会员积分可抵现金使用，另有精美礼品赠送，数量有限，送完即止。活动期间"
    "每天上午十点准时开抢爆款商品，欢迎您携亲友光临选购。如有疑问请致电客服热线，退订回复T。编号";

bool fillRecords(const QString& path, const std::string& shape, long long sends) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) return false;
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO tblSendSM (SmID, RevCode, UserNames, Content, SendDate, Note, State) "
                       "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
                       -1, &st, nullptr);
    bool ok = true;
    std::string text;
    for (long long i = 0; i < sends && ok; ++i) {
        const long long batch = i / 25;
        char smId[32], date[64], number[32], name[64];
        std::snprintf(smId, sizeof smId, "%012lld", 240101000000LL + batch);
        std::snprintf(number, sizeof number, "139%08lld", i % 100000);
        if (shape == "short-few") {
            // A code sent to many, at one of twelve times over three days.
            const long long k = i * 12 / sends;
            std::snprintf(date, sizeof date, "2024-03-%02lld %02lld:30:00", 1 + k / 4, 8 + k % 4 * 3);
            std::snprintf(name, sizeof name, "客户%lld", i % 1000);
            char code[64];
            std::snprintf(code, sizeof code, "验证码%06lld，五分钟内有效。", i * 7919 % 1000000);
            text = code;
        } else if (shape == "day") {
            // Batches of 25, one every seven minutes.
            const long long minutes = batch * 7;
            std::snprintf(date, sizeof date, "2024-%02lld-%02lld %02lld:%02lld:00", 1 + minutes / 40320 % 12,
                          1 + minutes / 1440 % 28, minutes / 60 % 24, minutes % 60);
            std::snprintf(name, sizeof name, "联系人%lld", i % 1000);
            text = kDayTexts[batch % 3];
        } else {
            // A long text to each, each at its own time, 37 s apart over more than a year.
            const long long s = i * 37;
            const long long day = s / 86400;
            const QDate d = QDate(2023, 1, 1).addDays(day);
            std::snprintf(date, sizeof date, "%04d-%02d-%02d %02lld:%02lld:%02lld", d.year(), d.month(), d.day(),
                          s % 86400 / 3600, s % 3600 / 60, s % 60);
            std::snprintf(name, sizeof name, "某某科技有限公司客户经理%lld", i % 5000);
            text = kLongText + std::to_string(i);
        }
        sqlite3_bind_text(st, 1, smId, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, number, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 3, name, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 4, text.c_str(), int(text.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 5, date, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 6, "群发", -1, SQLITE_STATIC);
        sqlite3_bind_int(st, 7, i % 50 == 0 ? 2 : 1);
        ok = sqlite3_step(st) == SQLITE_DONE;
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!ok) std::fprintf(stderr, "fill: %s\n", sqlite3_errmsg(db));
    sqlite3_close(db);
    return ok;
}

// The first and the last day of the store's records.
std::pair<QDate, QDate> recordDays(const QString& path) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT substr(min(SendDate), 1, 10), substr(max(SendDate), 1, 10) FROM tblSendSM", -1, &st,
                       nullptr);
    std::pair<QDate, QDate> days;
    if (sqlite3_step(st) == SQLITE_ROW) {
        const auto day = [&](int c) {
            return QDate::fromString(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c))),
                                     Qt::ISODate);
        };
        days = {day(0), day(1)};
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return days;
}

// ---- The record export, ours and the floor --------------------------------------------------------

Figures ourRecordExport(const QString& store, const QString& out, QDate first, QDate last) {
    DataSets data;
    data.DatInit(DataSets::ConnectionString(store));
    data.DatQefInit(DataSets::ConnectionString(store));
    ListModel lvwMain, lvwSub, lvwQef;
    SetupListColumns([&](const QString& name) -> ListModel* {
        if (name == QLatin1String("lvwMain")) return &lvwMain;
        if (name == QLatin1String("lvwSub")) return &lvwSub;
        if (name == QLatin1String("lvwQef")) return &lvwQef;
        return nullptr;
    });
    ExportPrompter prompter;
    prompter.file = out;
    const SystemClock& clock = SystemClock::instance();
    MainWindowStandIn window;
    RecordQuery query(recordQueryDeps(prompter, clock, data, lvwQef, &window));
    query.setBegin(first);
    query.setEnd(last);
    query.xpQef_Click();  // "查询": the list holds every record of the range
    QFile::remove(out);
    ClickWatch watch;
    watch.start(prompter);
    clickRecordExport(query, prompter);
    Figures f = watch.figures(lvwQef.count());
    if (prompter.result != kExportDoneText) {
        std::fprintf(stderr, "record export: %s\n", qPrintable(prompter.result));
        f.rows = -1;
    }
    return f;
}

// The floor's workbook of records: constant memory, one sheet under the records' header row.
lxw_workbook* floorRecordBook(const QByteArray& file, lxw_worksheet** sheet) {
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.use_zip64 = LXW_TRUE;
    lxw_workbook* book = workbook_new_opt(file.constData(), &options);
    *sheet = workbook_add_worksheet(book, "Sheet1");
    const char* header[] = {"状态", "时间", "姓名", "手机号码", "短信内容"};
    for (int c = 0; c < 5; ++c) worksheet_write_string(*sheet, 0, lxw_col_t(c), header[c], nullptr);
    return book;
}

// The floor's one pass: `sql` stepped once over the store (its values bound by `bind`), each row
// written by `write` into a constant-memory workbook, timed from the statement to the closed file.
template <class Bind, class Write>
Figures floorScan(const QString& store, const QString& out, const char* sql, Bind bind, Write write) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(store.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    const QByteArray file = QFile::encodeName(out);
    QFile::remove(out);
    FloorWatch watch;
    watch.start();
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    bind(st);
    lxw_worksheet* sheet = nullptr;
    lxw_workbook* book = floorRecordBook(file, &sheet);
    lxw_row_t row = 0;
    while (sqlite3_step(st) == SQLITE_ROW) write(st, sheet, ++row);
    sqlite3_finalize(st);
    const bool closed = workbook_close(book) == LXW_NO_ERROR;
    Figures f = watch.figures(closed ? row : -1);
    sqlite3_close(db);
    return f;
}

Figures floorRecordExport(const QString& store, const QString& out, QDate first, QDate last) {
    const std::string from = first.toString(Qt::ISODate).toStdString() + " 00:00:00";
    const std::string to = last.addDays(1).toString(Qt::ISODate).toStdString() + " 00:00:00";
    char minute[17];
    // The whole store is listed: one pass over the table in ID order, no index, no sort.
    return floorScan(
        store, out,
        "SELECT State, SendDate, UserNames, RevCode, Content FROM tblSendSM NOT INDEXED WHERE SendDate "
        ">= ?1 AND SendDate < ?2 AND +State IN (1, 2) ORDER BY ID",
        [&](sqlite3_stmt* st) {
            sqlite3_bind_text(st, 1, from.c_str(), int(from.size()), SQLITE_STATIC);
            sqlite3_bind_text(st, 2, to.c_str(), int(to.size()), SQLITE_STATIC);
        },
        [&](sqlite3_stmt* st, lxw_worksheet* sheet, lxw_row_t row) {
            const int state = sqlite3_column_int(st, 0);
            if (state == 1 || state == 2)
                worksheet_write_string(sheet, row, 0, state == 1 ? "已发送" : "发送失败", nullptr);
            // The stored time is "yyyy-MM-dd hh:mm:ss": the list shows it to the minute.
            const unsigned char* sent = sqlite3_column_text(st, 1);
            if (sent && sqlite3_column_bytes(st, 1) >= 16) {
                std::memcpy(minute, sent, 16);
                minute[16] = 0;
                worksheet_write_string(sheet, row, 1, minute, nullptr);
            }
            for (int c = 2; c <= 4; ++c) {
                const unsigned char* t = sqlite3_column_text(st, c);
                if (t && *t)
                    worksheet_write_string(sheet, row, lxw_col_t(c), reinterpret_cast<const char*>(t), nullptr);
            }
        });
}

// ---- The history archive, ours and the floor -------------------------------------------------------

// A card for every other number the records are sent to, so the archive's names are looked up.
bool addCardsForRecords(const QString& path) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) return false;
    const bool ok = sqlite3_exec(db,
                                 "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 2 FROM n WHERE i < 99998) "
                                 "INSERT INTO tblCdDat (Name, CellPhone, State) "
                                 "SELECT printf('名片%d', i), printf('139%08d', i), 0 FROM n",
                                 nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!ok) std::fprintf(stderr, "cards: %s\n", sqlite3_errmsg(db));
    sqlite3_close(db);
    return ok;
}

// The archive at start, from its call to its result box; out is the program folder.
Figures ourArchive(const QString& store, const QString& out) {
    DataSets data;
    data.DatInit(DataSets::ConnectionString(store));
    data.DatQefInit(DataSets::ConnectionString(store));
    ExportPrompter prompter;
    prompter.passOver = 1;
    const SystemClock& clock = SystemClock::instance();
    MainWindowStandIn window;
    HistoryArchive archive({prompter, clock, data, out, WindowSheetExport(), {}, &window});
    QFile::remove(archive.folder() + QLatin1Char('/') + clock.today().toString(Qt::ISODate) + QStringLiteral(".xlsx"));
    ClickWatch watch;
    watch.start(prompter);
    const bool ok = archive.BackupHistoryToExcel();
    ClickWatch::waitForResult(prompter);
    Figures f = watch.figures(data.CountSentRecords());
    if (!ok || prompter.result != kArchiveDoneText) {
        std::fprintf(stderr, "archive: %s\n", qPrintable(prompter.result));
        f.rows = -1;
    }
    return f;
}

Figures floorArchive(const QString& store, const QString& out) {
    // One pass over the table in ID order, each record's card found by its number.
    return floorScan(
        store, out,
        "SELECT s.State, s.SendDate, c.Name, s.RevCode, s.Content FROM tblSendSM s LEFT JOIN tblCdDat c "
        "ON c.CellPhone = s.RevCode WHERE +s.State IN (1, 2) ORDER BY s.ID",
        [](sqlite3_stmt*) {},
        [](sqlite3_stmt* st, lxw_worksheet* sheet, lxw_row_t row) {
            worksheet_write_string(sheet, row, 0, sqlite3_column_int(st, 0) == 1 ? "已发送" : "发送失败", nullptr);
            for (int c = 1; c <= 4; ++c) {
                const unsigned char* t = sqlite3_column_text(st, c);
                if (t && *t)
                    worksheet_write_string(sheet, row, lxw_col_t(c), reinterpret_cast<const char*>(t), nullptr);
            }
        });
}

// ---- The card stores ------------------------------------------------------------------------------

const char* kCardShapes[] = {"plain", "full"};
const char* kFamily[] = {"王", "李", "张", "刘", "陈", "杨", "黄", "赵", "吴", "周"};

bool fillCards(const QString& path, const std::string& shape, long long cards) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) return false;
    sqlite3_exec(db, "BEGIN; DELETE FROM tblCdGroup; INSERT INTO tblCdGroup (ID, GpID, Name) VALUES (1, '01', '全部');",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* c = nullptr;
    sqlite3_stmt* l = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO tblCdDat (Name, CellPhone, Sex, Birthday, City, Company, Duty, IDCard, State, "
                       "Note, Title) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)",
                       -1, &c, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO tblCMIdx (GID, CellPhone) VALUES (1, ?1)", -1, &l, nullptr);
    bool ok = true;
    const bool full = shape == "full";
    for (long long i = 0; i < cards && ok; ++i) {
        const std::string phone = "139" + std::to_string(10000000 + i);
        // Plain: every name its own; full: each name shared by about twenty cards.
        const std::string name =
            std::string(kFamily[i % 10]) + std::to_string(full ? i * 7919 % (cards / 20 + 1) : i * 7919 % 100000);
        sqlite3_bind_text(c, 1, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(c, 2, phone.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(c, 3, i % 2 ? "女" : "男", -1, SQLITE_STATIC);
        char birthday[32];
        if (full) {
            const QDate d = QDate(1950, 1, 1).addDays(i * 101 % 21900);
            std::snprintf(birthday, sizeof birthday, "%04d-%02d-%02d 00:00:00", d.year(), d.month(), d.day());
            sqlite3_bind_text(c, 4, birthday, -1, SQLITE_TRANSIENT);
        } else if (i % 2) {
            sqlite3_bind_text(c, 4, "1980-05-06 00:00:00", -1, SQLITE_STATIC);
        } else {
            sqlite3_bind_null(c, 4);
        }
        const std::string note =
            full ? std::string("老客户，偏好晚间联系；上次购买日期见订单记录，生日当天发送祝福与优惠券。") +
                       std::string("来源：门店登记表第") + std::to_string(i % 977) + "页。"
                 : std::string("备注");
        if (full) {
            sqlite3_bind_text(c, 5, "杭州市", -1, SQLITE_STATIC);
            sqlite3_bind_text(c, 7, "采购经理", -1, SQLITE_STATIC);
            const std::string id = "33010619" + std::to_string(70000000 + i * 13 % 30000000) + "12";
            sqlite3_bind_text(c, 8, id.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(c, 11, "先生", -1, SQLITE_STATIC);
        } else {
            for (const int k : {5, 7, 8, 11}) sqlite3_bind_null(c, k);
        }
        sqlite3_bind_text(c, 6, "某某有限公司", -1, SQLITE_STATIC);
        sqlite3_bind_int(c, 9, int(i % 3));
        sqlite3_bind_text(c, 10, note.c_str(), -1, SQLITE_TRANSIENT);
        ok = sqlite3_step(c) == SQLITE_DONE;
        sqlite3_reset(c);
        sqlite3_bind_text(l, 1, phone.c_str(), -1, SQLITE_TRANSIENT);
        ok = ok && sqlite3_step(l) == SQLITE_DONE;
        sqlite3_reset(l);
    }
    sqlite3_finalize(c);
    sqlite3_finalize(l);
    ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!ok) std::fprintf(stderr, "fill: %s\n", sqlite3_errmsg(db));
    sqlite3_close(db);
    return ok;
}

struct FloorColumn {
    std::string field, header;
    ExportColumn::Kind kind;
};

// The exported columns as our export finds them, for the floor to write the same.
std::vector<FloorColumn> cardColumns(const QString& store) {
    std::vector<FloorColumn> out;
    {
        DataSets data;
        if (!data.DatInit(DataSets::ConnectionString(store)) || !data.DatQefInit(DataSets::ConnectionString(store)))
            return out;
        RecordsetPtr definitions = data.GetRs(QStringLiteral("VwCmCd"), QStringLiteral("tblCdDat"));
        RecordsetPtr cards = data.GetRs(QStringLiteral("CardData"), QStringLiteral("1"));
        if (definitions && cards)
            for (const ExportColumn& c : CardExportColumns(*definitions, *cards))
                out.push_back({c.field.toStdString(), c.header.toStdString(), c.kind});
        data.DestroyCom();
    }
    DataSets::closeProcessStore();
    return out;
}

// ---- The card export, ours and the floor -----------------------------------------------------------

Figures ourCardExport(const QString& store, const QString& out) {
    auto data = std::make_shared<DataSets>();
    data->DatInit(DataSets::ConnectionString(store));
    data->DatQefInit(DataSets::ConnectionString(store));
    ExportPrompter prompter;
    prompter.file = out;
    KeyedTree tree;
    CardPageController::Deps deps{prompter, data};
    MainWindowStandIn window;
    wireCardExport(deps, prompter, &window);
    CardPageController page(deps, tree);
    page.LoadCardPage();
    tree.setCurrentItem(tree.node(QStringLiteral("01K")));
    page.showSelected();
    while (page.working()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    QFile::remove(out);
    ClickWatch watch;
    watch.start(prompter);
    clickCardExport(page, prompter);
    Figures f = watch.figures(page.grid().rowCount());
    if (prompter.result != QStringLiteral("EXCEL文件导出成功")) {
        std::fprintf(stderr, "card export: %s\n", qPrintable(prompter.result));
        f.rows = -1;
    }
    return f;
}

// "yyyy-MM-dd hh:mm:ss[.zzz]" into libxlsxwriter's date; false when it is not one.
bool parseStoredDate(const char* s, size_t n, lxw_datetime* dt, bool* midnight) {
    const auto num = [&](size_t at, size_t len, int* v) {
        if (at + len > n) return false;
        int x = 0;
        for (size_t k = at; k < at + len; ++k) {
            if (s[k] < '0' || s[k] > '9') return false;
            x = x * 10 + (s[k] - '0');
        }
        *v = x;
        return true;
    };
    int y, mo, d, h = 0, mi = 0, sec = 0, ms = 0;
    if (!num(0, 4, &y) || !num(5, 2, &mo) || !num(8, 2, &d)) return false;
    if (n >= 19 && (!num(11, 2, &h) || !num(14, 2, &mi) || !num(17, 2, &sec))) return false;
    if (n >= 23 && !num(20, 3, &ms)) return false;
    *dt = {y, mo, d, h, mi, sec + ms / 1000.0};
    *midnight = h == 0 && mi == 0 && sec == 0 && ms == 0;
    return true;
}

// The floor holds every card it read in big blocks, one card after the other: the length of
// its name's sort key (kNoName: no name) and the key, then per column a tag and the value (a
// text's length, its bytes and a 0; a number's 8 bytes). Nothing per row but the row's place.
// (Fresh memory is dear on this machine, each page's first touch a trap to the host: a cell
// of 32 bytes apiece cost the floor more than its scan.)
class CardArena {
public:
    static constexpr uint32_t kNoName = 0xffffffffu;
    enum Tag : char { None, Text, Number };

    void beginRow() { m_bytes.clear(); }
    // The row goes whole into the block being filled (a new one when it does not fit): blocks
    // are never moved or copied as they grow.
    void endRow() {
        if (m_blocks.empty() || m_used + m_bytes.size() > m_blockSize) {
            m_blockSize = std::max(kBlock, m_bytes.size());
            m_blocks.push_back(std::make_unique<char[]>(m_blockSize));
            m_used = 0;
        }
        char* at = m_blocks.back().get() + m_used;
        std::memcpy(at, m_bytes.data(), m_bytes.size());
        m_used += m_bytes.size();
        m_rows.push_back(at);
    }
    void key(const void* k, uint32_t n) {
        put(&n, sizeof n);
        put(k, n);
    }
    void noName() { put(&kNoName, sizeof kNoName); }
    void none() { m_bytes.push_back(None); }
    void text(const char* t, uint32_t n) {
        m_bytes.push_back(Text);
        put(&n, sizeof n);
        put(t, n);
        m_bytes.push_back('\0');
    }
    void number(double v) {
        m_bytes.push_back(Number);
        put(&v, sizeof v);
    }
    size_t rows() const { return m_rows.size(); }
    const char* row(size_t r) const { return m_rows[r]; }
    // The rows' order by their names' keys, no name first, ties in reading order.
    std::vector<uint32_t> order() const {
        std::vector<uint32_t> out(m_rows.size());
        for (size_t i = 0; i < out.size(); ++i) out[i] = uint32_t(i);
        std::stable_sort(out.begin(), out.end(), [this](uint32_t a, uint32_t b) {
            const char* pa = row(a);
            const char* pb = row(b);
            uint32_t na, nb;
            std::memcpy(&na, pa, sizeof na);
            std::memcpy(&nb, pb, sizeof nb);
            if ((na == kNoName) != (nb == kNoName)) return na == kNoName;
            if (na == kNoName) return false;
            const int c = std::memcmp(pa + 4, pb + 4, std::min(na, nb));
            return c != 0 ? c < 0 : na < nb;
        });
        return out;
    }

private:
    void put(const void* p, size_t n) { m_bytes.append(static_cast<const char*>(p), n); }
    static constexpr size_t kBlock = 4 << 20;
    std::string m_bytes;  // the row being read
    std::vector<std::unique_ptr<char[]>> m_blocks;
    size_t m_blockSize = 0, m_used = 0;
    std::vector<const char*> m_rows;
};

Figures floorCardExport(const QString& store, const QString& out, const std::vector<FloorColumn>& columns) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(store.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    std::string sql = "SELECT c.Name";
    for (const FloorColumn& col : columns) sql += ", c." + col.field;
    // One pass over the cards in ID order, each looked up in the directory's numbers: no sort.
    sql +=
        " FROM tblCdDat c NOT INDEXED WHERE c.CellPhone IN (SELECT CellPhone FROM tblCMIdx WHERE GID = 1) ORDER BY "
        "c.ID";
    const QByteArray file = QFile::encodeName(out);
    QFile::remove(out);
    UErrorCode status = U_ZERO_ERROR;
    // Pinyin order as the card list shows it: the collation of zh_CN at its full strength.
    UCollator* collator = ucol_open("zh_CN", &status);
    ucol_setAttribute(collator, UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
    ucol_setAttribute(collator, UCOL_STRENGTH, UCOL_TERTIARY, &status);
    ucol_setAttribute(collator, UCOL_NUMERIC_COLLATION, UCOL_OFF, &status);
    ucol_setAttribute(collator, UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &status);

    FloorWatch watch;
    watch.start();
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
    const size_t width = columns.size();
    CardArena arena;
    std::vector<UChar> wide(256);
    std::vector<uint8_t> key(1024);
    while (sqlite3_step(st) == SQLITE_ROW) {
        arena.beginRow();
        if (sqlite3_column_type(st, 0) == SQLITE_NULL) {
            arena.noName();
        } else {
            const char* name = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            const int bytes = sqlite3_column_bytes(st, 0);
            int32_t units = 0;
            UErrorCode e = U_ZERO_ERROR;
            u_strFromUTF8(wide.data(), int32_t(wide.size()), &units, name, bytes, &e);
            if (e == U_BUFFER_OVERFLOW_ERROR) {
                wide.resize(size_t(units) + 1);
                e = U_ZERO_ERROR;
                u_strFromUTF8(wide.data(), int32_t(wide.size()), &units, name, bytes, &e);
            }
            int32_t n = ucol_getSortKey(collator, wide.data(), units, key.data(), int32_t(key.size()));
            if (n > int32_t(key.size())) {
                key.resize(size_t(n));
                n = ucol_getSortKey(collator, wide.data(), units, key.data(), n);
            }
            arena.key(key.data(), uint32_t(n));
        }
        for (size_t c = 0; c < width; ++c) {
            const int i = int(c) + 1;
            const int type = sqlite3_column_type(st, i);
            if (type == SQLITE_NULL) {
                arena.none();
            } else if (columns[c].kind == ExportColumn::Kind::Number) {
                arena.number(type == SQLITE_FLOAT ? sqlite3_column_double(st, i) : double(sqlite3_column_int64(st, i)));
            } else {
                const char* t = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
                const int n = sqlite3_column_bytes(st, i);
                if (n > 0)
                    arena.text(t, uint32_t(n));
                else
                    arena.none();
            }
        }
        arena.endRow();
    }
    sqlite3_finalize(st);
    ucol_close(collator);
    const std::vector<uint32_t> order = arena.order();

    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.use_zip64 = LXW_TRUE;
    lxw_workbook* book = workbook_new_opt(file.constData(), &options);
    lxw_format* date = workbook_add_format(book);
    format_set_num_format(date, "yyyy-mm-dd");
    lxw_format* dateTime = workbook_add_format(book);
    format_set_num_format(dateTime, "yyyy-mm-dd hh:mm:ss");
    lxw_worksheet* sheet = workbook_add_worksheet(book, "客户-名片资料");
    for (size_t c = 0; c < width; ++c)
        worksheet_write_string(sheet, 0, lxw_col_t(c), columns[c].header.c_str(), nullptr);
    lxw_row_t r = 0;
    for (const uint32_t at : order) {
        ++r;
        const char* p = arena.row(at);
        uint32_t keyLength;
        std::memcpy(&keyLength, p, sizeof keyLength);
        p += 4 + (keyLength == CardArena::kNoName ? 0 : keyLength);
        for (size_t c = 0; c < width; ++c) {
            const lxw_col_t col = lxw_col_t(c);
            const char tag = *p++;
            if (tag == CardArena::Number) {
                double v;
                std::memcpy(&v, p, sizeof v);
                p += sizeof v;
                worksheet_write_number(sheet, r, col, v, nullptr);
            } else if (tag == CardArena::Text) {
                uint32_t n;
                std::memcpy(&n, p, sizeof n);
                const char* t = p + 4;
                p += 4 + n + 1;
                if (columns[c].kind == ExportColumn::Kind::Date) {
                    lxw_datetime dt{};
                    bool midnight = false;
                    if (parseStoredDate(t, n, &dt, &midnight))
                        worksheet_write_datetime(sheet, r, col, &dt, midnight ? date : dateTime);
                } else {
                    worksheet_write_string(sheet, r, col, t, nullptr);
                }
            }
        }
    }
    const bool closed = workbook_close(book) == LXW_NO_ERROR;
    Figures f = watch.figures(closed ? (long long)arena.rows() : -1);
    sqlite3_close(db);
    return f;
}

// ---- Comparing the sheets ---------------------------------------------------------------------------

// Whether the first worksheet's XML of two workbooks is the same, byte for byte; where not,
// the first place they part, with a little of each.
std::string compareSheets(const QString& a, const QString& b) {
    unzFile za = unzOpen64(QFile::encodeName(a).constData());
    unzFile zb = unzOpen64(QFile::encodeName(b).constData());
    std::string verdict;
    if (!za || !zb || unzLocateFile(za, "xl/worksheets/sheet1.xml", 0) != UNZ_OK ||
        unzLocateFile(zb, "xl/worksheets/sheet1.xml", 0) != UNZ_OK || unzOpenCurrentFile(za) != UNZ_OK ||
        unzOpenCurrentFile(zb) != UNZ_OK) {
        verdict = "cannot open the sheets";
    } else {
        std::vector<char> x(1 << 16), y(1 << 16);
        long long offset = 0;
        for (;;) {
            // Fill both buffers to the same length (an entry may give short reads).
            int nx = 0, ny = 0;
            while (nx < int(x.size())) {
                const int n = unzReadCurrentFile(za, x.data() + nx, unsigned(x.size()) - unsigned(nx));
                if (n <= 0) break;
                nx += n;
            }
            while (ny < int(y.size())) {
                const int n = unzReadCurrentFile(zb, y.data() + ny, unsigned(y.size()) - unsigned(ny));
                if (n <= 0) break;
                ny += n;
            }
            const int n = std::min(nx, ny);
            const auto at = std::mismatch(x.begin(), x.begin() + n, y.begin()).first - x.begin();
            if (at < n || nx != ny) {
                const long long k = std::max(0LL, (long long)at - 40);
                verdict = "they part at byte " + std::to_string(offset + at) + ": ours \"" +
                          std::string(x.data() + k, size_t(std::min<long long>(nx - k, 120))) + "\", floor \"" +
                          std::string(y.data() + k, size_t(std::min<long long>(ny - k, 120))) + "\"";
                break;
            }
            offset += n;
            if (nx == 0) {
                verdict = "identical (" + std::to_string(offset) + " bytes)";
                break;
            }
        }
    }
    if (za) unzClose(za);
    if (zb) unzClose(zb);
    return verdict;
}

// ---- Runs --------------------------------------------------------------------------------------------

struct Options {
    int repeat = 1;
    int alternations = 3;
};

// Ours (piece 0) and the floor (piece 1) interleaved; every run printed, then the sheets compared.
void runPair(const char* what, const Options& o, const std::function<Figures()>& ours,
             const std::function<Figures()>& floor, const QString& ourFile, const QString& floorFile) {
    const std::vector<std::function<Figures()>> works{ours, floor};
    const bench::AlternatedRuns runs = bench::leastOfAlternations(o.repeat, o.alternations, works.size(),
                                                                  [&](size_t k) { return bench::inChild(works[k]); });
    std::printf("%s, load %s\n", what, bench::machineLoad().c_str());
    std::printf("  warm-up, not counted: cpu ours %.1f ms, floor %.1f ms\n", runs.warmUp[0].stageMs[1],
                runs.warmUp[1].stageMs[1]);
    for (size_t r = 0; r < runs.least.size(); ++r) {
        const Figures& a = runs.least[r][0];
        const Figures& b = runs.least[r][1];
        std::printf(
            "  run %zu: rows %lld (floor %lld)\n"
            "    cpu: ours %.1f ms, floor %.1f ms, ratio %.2f (target 1.5)\n"
            "    wall: ours %.3f s, floor %.3f s, ratio %.2f\n"
            "    memory: ours %.1f MiB above the level at the click (target 64; that level %.1f MiB, the process's "
            "peak %.1f MiB), floor %.1f MiB above its start\n"
            "    longest stretch without a turn, click to result box: %.1f ms wall, %.1f ms thread cpu (target 100); "
            "it ended %.0f ms after the click\n"
            "    cpu of each round, ms: ours %s; floor %s\n",
            r + 1, a.rows, b.rows, a.stageMs[1], b.stageMs[1], b.stageMs[1] > 0 ? a.stageMs[1] / b.stageMs[1] : 0,
            a.secs, b.secs, b.secs > 0 ? a.secs / b.secs : 0, a.peakKiB / 1024.0, a.stageKiB[0] / 1024.0,
            a.stageKiB[1] / 1024.0, b.peakKiB / 1024.0, a.stageMs[0], a.stageMs[2], a.stageMs[3],
            runs.each(r, 0).c_str(), runs.each(r, 1).c_str());
    }
    std::printf("  worksheet XML, ours against the floor's: %s\n\n", compareSheets(ourFile, floorFile).c_str());
    std::fflush(stdout);
}

std::vector<long long> numbers(const char* list) {
    std::vector<long long> out;
    for (const QString& n : QString::fromLocal8Bit(list).split(QLatin1Char(','), Qt::SkipEmptyParts))
        out.push_back(n.toLongLong());
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::vector<long long> sends = {100000, 1000000}, cards = {10000, 100000};
    QStringList shapes, only;
    Options o;
    QString dirArg;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string k = argv[i];
        if (k == "--sends") sends = numbers(argv[i + 1]);
        if (k == "--cards") cards = numbers(argv[i + 1]);
        if (k == "--shapes") shapes = QString::fromLocal8Bit(argv[i + 1]).split(QLatin1Char(','));
        if (k == "--repeat") o.repeat = std::max(1, std::atoi(argv[i + 1]));
        if (k == "--alternations") o.alternations = std::max(1, std::atoi(argv[i + 1]));
        if (k == "--only") only = QString::fromLocal8Bit(argv[i + 1]).split(QLatin1Char(','));
        if (k == "--dir") dirArg = QString::fromLocal8Bit(argv[i + 1]);
    }
    const auto want = [&](const QStringList& list, const char* name) {
        return list.isEmpty() || list.contains(QLatin1String(name));
    };
    const int processor = bench::pinToThisProcessor();
    if (processor >= 0) std::printf("every process on processor %d\n", processor);
    std::printf("%d run(s) of %d rounds each, after a warm-up round\n\n", o.repeat, o.alternations);
    QTemporaryDir tmp;
    const QDir dir(dirArg.isEmpty() ? tmp.path() : dirArg);
    const QString ourFile = dir.filePath(QStringLiteral("ours.xlsx"));
    const QString floorFile = dir.filePath(QStringLiteral("floor.xlsx"));

    if (want(only, "records")) {
        for (const char* shape : kRecordShapes) {
            if (!want(shapes, shape)) continue;
            for (const long long n : sends) {
                const QString store = dir.filePath(QStringLiteral("records.mdb"));
                QFile::remove(store);
                QString error;
                if (!CreateStore(store, &error) || !fillRecords(store, shape, n)) {
                    std::fprintf(stderr, "cannot build the store: %s\n", qPrintable(error));
                    return 1;
                }
                const auto [first, last] = recordDays(store);
                char what[160];
                std::snprintf(what, sizeof what, "record query export, %lld records, shape \"%s\" (%s to %s)", n, shape,
                              qPrintable(first.toString(Qt::ISODate)), qPrintable(last.toString(Qt::ISODate)));
                runPair(
                    what, o, [&] { return ourRecordExport(store, ourFile, first, last); },
                    [&] { return floorRecordExport(store, floorFile, first, last); }, ourFile, floorFile);
                QFile::remove(store);
            }
        }
    }
    if (want(only, "archive")) {
        for (const char* shape : kRecordShapes) {
            if (!want(shapes, shape)) continue;
            for (const long long n : sends) {
                const QString store = dir.filePath(QStringLiteral("records.mdb"));
                QFile::remove(store);
                QString error;
                if (!CreateStore(store, &error) || !fillRecords(store, shape, n) || !addCardsForRecords(store)) {
                    std::fprintf(stderr, "cannot build the store: %s\n", qPrintable(error));
                    return 1;
                }
                const QString folder = dir.filePath(QStringLiteral("program"));
                const QString archived = folder + QStringLiteral("/备份/") +
                                         SystemClock::instance().today().toString(Qt::ISODate) +
                                         QStringLiteral(".xlsx");
                char what[160];
                std::snprintf(what, sizeof what, "history archive, %lld records, shape \"%s\"", n, shape);
                runPair(
                    what, o, [&] { return ourArchive(store, folder); }, [&] { return floorArchive(store, floorFile); },
                    archived, floorFile);
                QFile::remove(store);
            }
        }
    }
    if (want(only, "cards")) {
        for (const char* shape : kCardShapes) {
            if (!want(shapes, shape)) continue;
            for (const long long n : cards) {
                const QString store = dir.filePath(QStringLiteral("cards.mdb"));
                QFile::remove(store);
                QString error;
                if (!CreateStore(store, &error) || !fillCards(store, shape, n)) {
                    std::fprintf(stderr, "cannot build the store: %s\n", qPrintable(error));
                    return 1;
                }
                const std::vector<FloorColumn> columns = cardColumns(store);
                char what[160];
                std::snprintf(what, sizeof what, "card export, %lld cards in directory 01, shape \"%s\" (%zu columns)",
                              n, shape, columns.size());
                runPair(
                    what, o, [&] { return ourCardExport(store, ourFile); },
                    [&] { return floorCardExport(store, floorFile, columns); }, ourFile, floorFile);
                QFile::remove(store);
            }
        }
    }
    return 0;
}
