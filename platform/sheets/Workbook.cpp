#include "platform/sheets/Workbook.h"

#include "platform/sheets/XlsBook.h"
#include "platform/sheets/XlsxBook.h"

#include <QFileInfo>

namespace tavo::sheets {

std::optional<BookKind> bookKindOf(const QString& path) {
    const QString suffix = QFileInfo(path).suffix();
    if (suffix == QLatin1String("xls")) return BookKind::Xls;
    if (suffix == QLatin1String("xlsx")) return BookKind::Xlsx;
    return std::nullopt;
}

QString SheetRows::cell(int row, int column) const {
    if (row < 0 || row >= m_rows.size()) return {};
    const QStringList& cells = m_rows.at(row);
    return column >= 0 && column < cells.size() ? cells.at(column) : QString();
}

QStringList SheetRows::row(int row) const {
    QStringList cells = row >= 0 && row < m_rows.size() ? m_rows.at(row) : QStringList();
    while (cells.size() < m_columns) cells.append(QString());
    return cells;
}

void SheetRows::append(QStringList row) {
    while (!row.isEmpty() && row.constLast().isEmpty()) row.removeLast();
    if (row.size() > m_columns) m_columns = static_cast<int>(row.size());
    m_rows.append(std::move(row));
}

SheetTable toTable(const SheetRows& sheet, HeaderRow header) {
    SheetTable table;
    const int columns = sheet.columnCount();
    int first = 0;
    for (int c = 0; c < columns; ++c) {
        QString name;
        if (header == HeaderRow::NamesColumns) name = sheet.cell(0, c).trimmed();
        table.columns.append(name.isEmpty() ? QStringLiteral("F%1").arg(c + 1) : name);
    }
    if (header == HeaderRow::NamesColumns) first = 1;
    table.rows.reserve(qMax(0, sheet.rowCount() - first));
    for (int r = first; r < sheet.rowCount(); ++r) table.rows.append(sheet.row(r));
    return table;
}

std::unique_ptr<Workbook> Workbook::open(const QString& path, BookKind kind, QString* error) {
    QString why;
    std::unique_ptr<Workbook> book;
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile()) {
        why = QStringLiteral("文件“%1”不存在").arg(path);
    } else if (kind == BookKind::Xls) {
        book = XlsBook::open(path, &why);
    } else {
        book = XlsxBook::open(path, &why);
    }
    if (!book && error) *error = why;
    return book;
}

}  // namespace tavo::sheets
