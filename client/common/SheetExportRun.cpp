#include "client/common/SheetExportRun.h"

#include "client/common/WorkScope.h"
#include "platform/store/Sqlite.h"

#include <QDateTime>
#include <QScopeGuard>

#include <chrono>

namespace tavo {

namespace {

// Rows written between two looks at the clock: a look costs more than a row's bookkeeping.
constexpr qint64 kRowsPerLook = 64;

char16_t* put2(char16_t* p, int v) {
    *p++ = char16_t(u'0' + v / 10);
    *p++ = char16_t(u'0' + v % 10);
    return p;
}

}  // namespace

QString ExportProgressText(qint64 written, qint64 total) {
    return kExportBusyText + QStringLiteral(" 已导出 %1/%2 行").arg(written).arg(total);
}

QString ExportTimeText(QDate date, QTime time, bool seconds) {
    if (!date.isValid() || !time.isValid()) return {};
    const int year = date.year();
    // Years of four digits, as the lists hold, are spelled here; any other as Qt spells it.
    if (year < 1000 || year > 9999) {
        return QDateTime(date, time, Qt::UTC)
            .toString(seconds ? QStringLiteral("yyyy-MM-dd HH:mm:ss") : QStringLiteral("yyyy-MM-dd HH:mm"));
    }
    char16_t buf[19];
    char16_t* p = put2(buf, year / 100);
    p = put2(p, year % 100);
    *p++ = u'-';
    p = put2(p, date.month());
    *p++ = u'-';
    p = put2(p, date.day());
    *p++ = u' ';
    p = put2(p, time.hour());
    *p++ = u':';
    p = put2(p, time.minute());
    if (seconds) {
        *p++ = u':';
        p = put2(p, time.second());
    }
    return QString(reinterpret_cast<const QChar*>(buf), p - buf);
}

XlsxExportSheet::XlsxExportSheet(const QString& path, QString sheetName, sheets::XlsxWriter::Options options)
    : m_writer(path, std::move(options)), m_name(std::move(sheetName)) {}

bool XlsxExportSheet::start(const QStringList& header) {
    return m_writer.addSheet(m_name, header);
}
bool XlsxExportSheet::write(const QVariantList& cells) {
    return m_writer.writeRow(cells);
}
bool XlsxExportSheet::finish() {
    return m_writer.close();
}
bool XlsxExportSheet::place() {
    return m_writer.commit();
}

std::unique_ptr<ExportSheet> OpenExportSheet(const SheetExport& how, const QString& path) {
    if (how.open) return how.open(path);
    return std::make_unique<XlsxExportSheet>(path, QStringLiteral("Sheet1"));
}

ExportEnd RunSheetExport(WorkScope& work, const SheetExport& how, std::unique_ptr<ExportSheet> sheet,
                         const ExportRows& rows, QString* error) {
    using Clock = std::chrono::steady_clock;
    const auto interval = std::chrono::milliseconds(kExportTurnMs);
    const qint64 total = std::max<qint64>(rows.count, 0);
    const std::function<void()> stop = [&work] { work.requestStop(); };
    bool shown = false;
    // However the export ends, its progress window goes.
    const auto close = qScopeGuard([&] {
        if (shown && how.closeProgress) how.closeProgress();
    });
    const auto show = [&](qint64 written) {
        if (!how.progress) return;
        shown = true;
        how.progress(ExportProgressText(written, total), written, total, stop);
    };
    const auto turn = [&] {
        if (how.yield)
            how.yield();
        else
            work.turn();
    };
    // A stopped or failed export drops its sheet, and with it the temporary file, before it
    // says anything.
    const auto end = [&](ExportEnd kind, const QString& why = {}) {
        if (kind == ExportEnd::Failed && error) *error = why;
        sheet.reset();
        return kind;
    };
    if (!sheet) return end(ExportEnd::Failed, QStringLiteral("无法创建工作簿"));
    if (!sheet->start(rows.header)) return end(ExportEnd::Failed, sheet->errorString());

    show(0);
    turn();
    if (work.stopRequested()) return end(ExportEnd::Stopped);
    QVariantList cells;
    Clock::time_point last = Clock::now();
    for (qint64 r = 0; r < total; ++r) {
        if (!rows.fill(r, &cells)) return end(ExportEnd::Failed, kExportRowsGoneText);
        if (!sheet->write(cells)) return end(ExportEnd::Failed, sheet->errorString());
        if ((r + 1) % kRowsPerLook == 0 && Clock::now() - last >= interval) {
            show(r + 1);
            turn();
            if (work.stopRequested()) return end(ExportEnd::Stopped);
            last = Clock::now();
        }
    }
    show(total);
    turn();
    if (work.stopRequested()) return end(ExportEnd::Stopped);

    // Zipping the sheets takes long for a large export: it runs beside the window's thread
    // while this one turns, and the sheet is not touched here until it has returned.
    bool finished = false;
    Pacer pacer(turn, kExportTurnMs);
    ExportSheet* const writing = sheet.get();
    RunBeside([&] { finished = writing->finish(); }, pacer);
    if (work.stopRequested()) return end(ExportEnd::Stopped);
    if (!finished) return end(ExportEnd::Failed, sheet->errorString());
    if (!sheet->place()) return end(ExportEnd::Failed, sheet->errorString());
    return ExportEnd::Written;
}

}  // namespace tavo
