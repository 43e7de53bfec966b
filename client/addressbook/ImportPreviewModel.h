#pragma once

// The import window's preview `vfgView`: "序号" and the six card columns of each row to import.
// Rows are kept as their six texts; "序号" is the row's number from 1 once a file is loaded.

#include <QAbstractTableModel>
#include <QList>
#include <QStringList>

namespace tavo {

class ImportPreviewModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kEmptyRows = 14;

    explicit ImportPreviewModel(QObject* parent = nullptr);

    // The header row and 14 empty, unnumbered rows (before a file is loaded).
    void resetEmpty();
    // Numbered rows, each holding the six card texts (kImportCaptions' order).
    void setRows(QList<QStringList> rows);
    // Rows appended at the end in one insertion, so a long file is not drawn row by row.
    void appendRows(QList<QStringList> rows);
    // Column `column` (0-5, a card column) of every row gets the texts given, row by row.
    void setColumn(int column, const QStringList& texts);

    const QList<QStringList>& rows() const { return m_rows; }
    QString text(int row, int column) const;  // column 0 is "序号"

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QList<QStringList> m_rows;
    bool m_numbered = false;
};

}  // namespace tavo
