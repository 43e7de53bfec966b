#pragma once

// The preview grid's rows: two header rows ("序号", "手机号码", "短信内容" over "分段内容1" ...)
// and one row per recipient with its number and parts. The view merges the header cells
// (spans()).

#include "client/send/CstMessages.h"

#include <QAbstractTableModel>
#include <QRect>

namespace tavo {

class CstPreviewModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kHeaderRows = 2;

    explicit CstPreviewModel(const CstBuild& build, QObject* parent = nullptr);

    int mostParts() const { return m_parts; }
    // The length in characters of the longest part of any message.
    int longestPart() const;
    // Merged header cells: (row, column, rows, columns).
    QList<QRect> spans() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    QString headerText(int row, int column) const;

    QList<CstRecipient> m_rows;
    int m_parts = 0;
};

}  // namespace tavo
