#include "client/addressbook/CardExport.h"

#include "client/common/ErrLog.h"
#include "client/common/Session.h"
#include "client/common/SheetExportRun.h"
#include "client/common/WorkScope.h"
#include "platform/core/Prompter.h"
#include "platform/sheets/Workbook.h"
#include "platform/sheets/XlsxWriter.h"
#include "platform/store/Sqlite.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QScopeGuard>

namespace tavo {

namespace {

ExportColumn::Kind kindOf(FieldType type) {
    switch (type) {
        case FieldType::Integer:
        case FieldType::Double:
        case FieldType::Boolean:
            return ExportColumn::Kind::Number;
        case FieldType::DateTime:
            return ExportColumn::Kind::Date;
        case FieldType::Text:
            break;
    }
    return ExportColumn::Kind::Text;
}

QVariant cellOf(const Recordset& cards, qsizetype at, int field, ExportColumn::Kind kind) {
    if (field < 0 || cards.isNullAt(at, field)) return {};
    switch (kind) {
        case ExportColumn::Kind::Number: {
            const QVariant v = cards.valueAt(at, field);
            return v.typeId() == QMetaType::Double ? QVariant(v.toDouble()) : QVariant(v.toLongLong());
        }
        case ExportColumn::Kind::Date: {
            // From the stored parts, with no time zone: a local date-time per card would look
            // the zone up each time, and the cell holds the date and time as stored anyway.
            QDate date;
            QTime time;
            if (!cards.dateTimePartsAt(at, field, &date, &time) || !date.isValid()) return {};
            return time == QTime(0, 0) ? QVariant(date) : QVariant(QDateTime(date, time, Qt::UTC));
        }
        case ExportColumn::Kind::Text:
            break;
    }
    return cards.textAt(at, field);
}

}  // namespace

QList<ExportColumn> CardExportColumns(const Recordset& definitions, const Recordset& cards) {
    QList<ExportColumn> out;
    Recordset defs = definitions.clone();
    for (defs.moveFirst(); !defs.eof(); defs.moveNext()) {
        const QString header = defs.text(u"vwName").trimmed();
        if (header.isEmpty() || defs.isNull(u"fldType") || defs.integer(u"fldType") == 2) continue;
        const QString field = defs.text(u"fldName");
        const int f = cards.fieldIndex(field);
        if (f < 0) continue;  // a definition whose field the cards lack has nothing to write
        out.append({field, header, kindOf(cards.field(f).type)});
    }
    return out;
}

CardExport::CardExport(Deps deps, QObject* parent) : QObject(parent), m_deps(std::move(deps)) {}

bool CardExport::fail(const QString& why) {
    finish();
    WriteErrorLog(QStringLiteral("KWT-frmMain-xbOutC_Click:0 ") + why);
    m_deps.prompter.warn(QStringLiteral("EXCEL文件导出发生错误：") + why + QStringLiteral("，导出失败"));
    return false;
}

void CardExport::finish() {
    if (m_progress) emit progressClosed();
    m_progress = false;
    if (m_busy && m_deps.busy) m_deps.busy(false);
    m_busy = false;
}

bool CardExport::run(const Recordset& definitions, const RecordsetPtr& cards, qsizetype gridRows) {
    // An export under way turns the event loop; another one waits for no one and is refused.
    if (m_busy) return false;
    if (gridRows <= 0 || !cards) {
        m_deps.prompter.warn(QStringLiteral("当前目录没有可导出的资料"));
        return false;
    }
    QString path = m_deps.prompter.saveFileName(QStringLiteral("输入要导出的EXCEL文件名"), QString(),
                                                QStringLiteral("Excel Files(*.xlsx)"));
    if (path.isEmpty()) return false;  // cancelled
    if (QFileInfo(path).suffix().compare(QLatin1String("xlsx"), Qt::CaseInsensitive) != 0)
        path += QStringLiteral(".xlsx");
    return writeTo(path, definitions, cards);
}

void CardExport::stop() {
    if (m_work) m_work->requestStop();
}

bool CardExport::writeTo(const QString& path, const Recordset& definitions, const RecordsetPtr& cards) {
    if (m_busy) return false;
    m_busy = true;
    if (m_deps.busy) m_deps.busy(true);
    // However the export ends (an exception included), the window comes back.
    const auto end = qScopeGuard([this] {
        m_work = nullptr;
        if (m_busy) finish();
    });
    WorkScope work(m_deps.window);
    m_work = &work;

    // Sorting a large directory by pinyin takes long: it runs beside the window's thread, which
    // turns meanwhile. The sort only reads the shared rows and fills the clone's own order, and
    // nothing writes the cards shown while the page takes no input.
    Recordset sorted = cards->clone();
    {
        Pacer pacer(
            [this, &work] {
                if (m_deps.yield)
                    m_deps.yield();
                else
                    work.turn();
            },
            kExportTurnMs);
        RunBeside([&sorted] { sorted.setSort(QStringLiteral("Name")); }, pacer);
    }
    if (work.stopRequested()) {
        finish();
        if (!gExiting && !WorkScope::quitting()) m_deps.prompter.warn(kExportStoppedText);
        return false;
    }
    const qsizetype n = sorted.recordCount();
    if (n > m_deps.maxCards)
        return fail(QStringLiteral("名片数[%1]超过了一个工作表能容纳的行数[%2]").arg(n).arg(m_deps.maxCards));

    // The sheets of an existing workbook are read first; nothing is written when it cannot be
    // read or already has the sheet.
    QList<QPair<QString, sheets::SheetRows>> kept;
    if (QFileInfo::exists(path)) {
        QString error;
        std::unique_ptr<sheets::Workbook> book = sheets::Workbook::open(path, sheets::BookKind::Xlsx, &error);
        if (!book) return fail(error.isEmpty() ? QStringLiteral("不能读取文件“%1”").arg(path) : error);
        const QStringList names = book->sheetNames();
        if (names.contains(kSheet, Qt::CaseInsensitive)) return fail(QStringLiteral("工作表“%1”已经存在").arg(kSheet));
        for (int i = 0; i < names.size(); ++i) {
            sheets::SheetRows rows;
            if (!book->readSheet(i, &rows, &error)) return fail(error);
            kept.append({names.at(i), std::move(rows)});
        }
    }

    const QList<ExportColumn> columns = CardExportColumns(definitions, sorted);
    QList<int> fields;
    ExportRows rows;
    for (const ExportColumn& c : columns) {
        fields.append(sorted.fieldIndex(c.field));
        rows.header.append(c.header);
    }
    rows.count = n;
    rows.fill = [&](qint64 k, QVariantList* cells) {
        if (k >= sorted.recordCount()) return false;
        cells->resize(columns.size());
        for (int c = 0; c < columns.size(); ++c) (*cells)[c] = cellOf(sorted, k, fields.at(c), columns.at(c).kind);
        return true;
    };

    auto sheet = std::make_unique<XlsxExportSheet>(path, kSheet);
    for (const auto& [name, keptRows] : kept) {
        if (!sheet->writer().addSheet(name)) return fail(sheet->errorString());
        for (int r = 0; r < keptRows.rowCount(); ++r) {
            const QStringList texts = keptRows.row(r);
            QVariantList cells;
            cells.reserve(texts.size());
            for (const QString& t : texts) cells.append(t);
            if (!sheet->writer().writeRow(cells)) return fail(sheet->errorString());
        }
    }
    kept.clear();

    SheetExport how;
    how.yield = m_deps.yield;
    // A few cards are written without the progress window.
    if (n > kProgressCards) {
        how.progress = [this](const QString& text, qint64 written, qint64 total, const std::function<void()>&) {
            if (!m_progress) {
                m_progress = true;
                emit progressShown(text, static_cast<int>(total));
            }
            emit progressValue(static_cast<int>(written), text);
        };
    }
    QString error;
    switch (RunSheetExport(work, how, std::move(sheet), rows, &error)) {
        case ExportEnd::Written:
            break;
        case ExportEnd::Stopped:
            finish();
            // A quit stops the export quietly; the user's own stop is told.
            if (!gExiting && !WorkScope::quitting()) m_deps.prompter.warn(kExportStoppedText);
            return false;
        case ExportEnd::Failed:
            return fail(error);
    }
    finish();
    m_deps.prompter.warn(QStringLiteral("EXCEL文件导出成功"));
    return true;
}

}  // namespace tavo
