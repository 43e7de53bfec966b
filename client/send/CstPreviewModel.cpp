/*
 * Turns a finished build into a read-only grid for the preview view. The constructor copies the
 * build's recipients and finds the most parts any message has, which fixes the column count:
 * serial number, phone, then one column per part. The first kHeaderRows rows are header rows whose
 * text comes from headerText, and spans() tells the view which of their cells to merge. Every
 * later row maps to one recipient in build order.
 */
#include "client/send/CstPreviewModel.h"

#include <QBrush>
#include <QFont>

namespace tavo {

CstPreviewModel::CstPreviewModel(const CstBuild& build, QObject* parent)
    : QAbstractTableModel(parent), m_rows(build.rsSend) {
    // m_parts starts at 0, so the recipient with the most parts sets the width.
    for (const CstRecipient& r : m_rows) m_parts = std::max(m_parts, static_cast<int>(r.subCt.size()));
    // At least one part column remains even with no recipients, so "短信内容" always has a column to
    // sit over.
    m_parts = std::max(m_parts, 1);
}

QList<QRect> CstPreviewModel::spans() const {
    // QRect(column, row, columns, rows)
    QList<QRect> out{QRect(0, 0, 1, 2), QRect(1, 0, 1, 2)};
    // With one part column the third header cell spans both header rows. With several, "短信内容"
    // spans all part columns in row 0, above the row of "分段内容k". For example, m_parts 3 gives
    // QRect(2, 0, 3, 1), which covers columns 2 to 4.
    out.append(m_parts == 1 ? QRect(2, 0, 1, 2) : QRect(2, 0, m_parts, 1));
    return out;
}

int CstPreviewModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kHeaderRows + static_cast<int>(m_rows.size());
}

int CstPreviewModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_parts + 2;
}

QString CstPreviewModel::headerText(int row, int column) const {
    if (column == 0) return QStringLiteral("序号");
    if (column == 1) return QStringLiteral("手机号码");
    // Row 0 shows "短信内容" in every part column because the view merges them. Row 1 numbers the part
    // columns from 1, so column 2 shows "分段内容1".
    if (row == 0 || m_parts == 1) return QStringLiteral("短信内容");
    return QStringLiteral("分段内容") + QString::number(column - 1);
}

QVariant CstPreviewModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const int row = index.row();
    const int column = index.column();
    if (row < kHeaderRows) {
        switch (role) {
            case Qt::DisplayRole:
                return headerText(row, column);
            case Qt::TextAlignmentRole:
                return Qt::AlignCenter;
            case Qt::BackgroundRole:
                return QBrush(QColor(0xE4, 0xEC, 0xF7));
            case Qt::FontRole: {
                QFont f;
                f.setBold(true);
                return f;
            }
            default:
                return {};
        }
    }
    // Data rows sit below the two header rows, so view row 2 is recipient 0.
    const CstRecipient& r = m_rows.at(row - kHeaderRows);
    if (role == Qt::TextAlignmentRole)
        return column == 0 ? QVariant(Qt::AlignCenter) : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    // The whole message on hover, with its length: a cell narrower than its text cuts it short.
    if (role == Qt::ToolTipRole && column >= 2 && column - 2 < r.subCt.size()) {
        const QString& part = r.subCt.at(column - 2);
        return part + QLatin1Char('\n') + QString::number(part.size()) + QStringLiteral("字");
    }
    if (role != Qt::DisplayRole) return {};
    if (column == 0) return row - kHeaderRows + 1;
    if (column == 1) return r.phone;
    // value() yields an empty cell where this recipient has fewer parts than m_parts.
    return r.subCt.value(column - 2);
}

int CstPreviewModel::longestPart() const {
    int longest = 0;
    for (const CstRecipient& r : m_rows)
        for (const QString& part : r.subCt) longest = std::max(longest, static_cast<int>(part.size()));
    return longest;
}

Qt::ItemFlags CstPreviewModel::flags(const QModelIndex& index) const {
    // Header rows are enabled but cannot be selected.
    if (!index.isValid() || index.row() < kHeaderRows) return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

}  // namespace tavo
