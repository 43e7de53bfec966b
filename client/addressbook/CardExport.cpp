#include "client/addressbook/CardExport.h"

#include "client/common/ErrLog.h"
#include "client/common/WorkScope.h"
#include "platform/core/Prompter.h"
#include "platform/sheets/Workbook.h"
#include "platform/sheets/XlsxWriter.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QScopeGuard>

namespace tavo {

namespace {

constexpr int kYieldCards = 64;  // cards written between two turns of the message loop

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
    const QVariant v = cards.valueAt(at, field);
    switch (kind) {
        case ExportColumn::Kind::Number:
            return v.typeId() == QMetaType::Double ? QVariant(v.toDouble()) : QVariant(v.toLongLong());
        case ExportColumn::Kind::Date: {
            const QDateTime t = v.toDateTime();
            if (!t.isValid()) return {};
            return t.time() == QTime(0, 0) ? QVariant(t.date()) : QVariant(t);
        }
        case ExportColumn::Kind::Text:
            break;
    }
    return v.toString();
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

bool CardExport::writeTo(const QString& path, const Recordset& definitions, const RecordsetPtr& cards) {
    if (m_busy) return false;
    m_busy = true;
    if (m_deps.busy) m_deps.busy(true);
    // However the export ends (an exception included), the window comes back.
    const auto end = qScopeGuard([this] {
        if (m_busy) finish();
    });
    WorkScope work(m_deps.window);
    const auto turn = [this, &work] {
        if (m_deps.yield)
            m_deps.yield();
        else
            work.turn();
    };

    Recordset sorted = cards->clone();
    sorted.setSort(QStringLiteral("Name"));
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
    QStringList headers;
    for (const ExportColumn& c : columns) {
        fields.append(sorted.fieldIndex(c.field));
        headers.append(c.header);
    }

    sheets::XlsxWriter writer(path);
    for (const auto& [name, rows] : kept) {
        if (!writer.addSheet(name)) return fail(writer.errorString());
        for (int r = 0; r < rows.rowCount(); ++r) {
            const QStringList texts = rows.row(r);
            QVariantList cells;
            cells.reserve(texts.size());
            for (const QString& t : texts) cells.append(t);
            if (!writer.writeRow(cells)) return fail(writer.errorString());
        }
    }
    if (!writer.addSheet(kSheet, headers)) return fail(writer.errorString());
    if (n > kProgressCards) {
        m_progress = true;
        emit progressShown(QStringLiteral("正在导出数据，请稍候..."), static_cast<int>(n));
        emit progressValue(0);
        turn();
    }
    QVariantList cells(columns.size());
    for (qsizetype k = 0; k < n; ++k) {
        for (int c = 0; c < columns.size(); ++c) cells[c] = cellOf(sorted, k, fields.at(c), columns.at(c).kind);
        if (!writer.writeRow(cells)) return fail(writer.errorString());
        if (m_progress && ((k + 1) % kYieldCards == 0 || k + 1 == n)) {
            emit progressValue(static_cast<int>(k + 1));
            turn();
        }
    }
    if (!writer.commit()) return fail(writer.errorString());
    finish();
    m_deps.prompter.warn(QStringLiteral("EXCEL文件导出成功"));
    return true;
}

}  // namespace tavo
