#pragma once

// The preview grid of the number import window (`vfgView`): a header row "序号", "发送号码",
// "姓名" and one row per record; a blank row keeps the position of a record that gave nothing,
// and the running number of any other row is its position. A file may have millions of lines,
// so a row is 8 bytes: the number's code (PackedNumber.h), with a number that has none kept
// aside as text and a name stored only when there is one; the texts are made when the view
// asks. Rows are held in blocks, so the preview grows without copying what it holds.

#include <QAbstractTableModel>
#include <QString>
#include <QStringView>

#include <memory>
#include <utility>
#include <vector>

namespace tavo {

// A row as the grid shows it.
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
    // Rows are added out of the views' sight; publish() shows those added since the last time,
    // with one insertion for the views.
    void addRow(QStringView number, QStringView name = {});
    void addCode(quint64 code);  // a number by its code (never 0)
    void addBlank();
    void publish();

    // The rows shown.
    int count() const { return static_cast<int>(m_shown); }
    PreviewRow row(int i) const;
    QString number(int i) const;
    QString name(int i) const;
    bool isBlank(int i) const { return at(i) == 0; }
    // The number's code; 0 for a blank row or a number without one.
    quint64 code(int i) const;

private:
    static constexpr int kBlockBits = 16;
    static constexpr qsizetype kBlockRows = qsizetype(1) << kBlockBits;
    static constexpr quint64 kAside = quint64(1) << 63;

    quint64 at(qsizetype i) const { return m_blocks[size_t(i >> kBlockBits)][size_t(i & (kBlockRows - 1))]; }
    void push(quint64 v);

    std::vector<std::unique_ptr<quint64[]>> m_blocks;
    qsizetype m_size = 0;                                // rows held
    qsizetype m_shown = 0;                               // rows the views know of
    std::vector<QString> m_aside;                        // numbers without a code
    std::vector<std::pair<qsizetype, QString>> m_names;  // (row, name), rows ascending
};

}  // namespace tavo
