#pragma once

// The preview grid of the number import window (`vfgView`): a header row "序号", "发送号码",
// "姓名" and one row per record; a blank row keeps the position of a record that gave
// nothing. Rows are kept in one vector, so a preview of a million lines is a million small
// records, not a million widget items.

#include <QAbstractTableModel>
#include <QString>

#include <vector>

namespace tavo {

struct PreviewRow {
    qint64 index = 0;  // the running number; 0 for a blank row
    QString number;
    QString name;
};

class NumberPreviewModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void clear();
    void append(std::vector<PreviewRow> rows);  // one insertion for the views
    void replace(std::vector<PreviewRow> rows);
    int count() const { return static_cast<int>(m_rows.size()); }
    const PreviewRow& row(int i) const { return m_rows[static_cast<size_t>(i)]; }

private:
    std::vector<PreviewRow> m_rows;
};

}  // namespace tavo
