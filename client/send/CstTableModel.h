#pragma once

// The custom page's recipient table `vfgCst`: a header row of column names and rows of cell
// texts. Column 0 holds the recipient's number (header "手机号码", column key "Phone"); every
// other column is a data column whose header a template placeholder names.
//
// A data row is a recipient row when its number passes IsCstNumber and its card, if the
// address book has one, may receive messages. Other rows stay in the table and are skipped
// when messages are built.

#include <QAbstractTableModel>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace tavo {

inline const QString kCstPhoneHeader = QStringLiteral("手机号码");
inline const QString kCstPhoneKey = QStringLiteral("Phone");
inline const QString kCstNameHeader = QStringLiteral("姓名");
inline const QString kCstCountHead = QStringLiteral("短信接收者：");

// The custom table's number rule: "1" and 11 characters, or "0" and 11 or 12 characters, all
// of them digits; nothing is trimmed.
bool IsCstNumber(const QString& text);

// The header cells and data rows the message building reads.
struct CstTableData {
    QStringList headers;
    QList<QStringList> rows;  // each exactly headers.size() cells
};

class CstTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit CstTableModel(QObject* parent = nullptr);

    // The layout when the main window opens: 手机号码, A, B, C, D and no rows.
    void resetToInitial();

    const CstTableData& data() const { return m_data; }
    int dataRowCount() const { return static_cast<int>(m_data.rows.size()); }
    int columns() const { return static_cast<int>(m_data.headers.size()); }
    QString header(int column) const { return m_data.headers.value(column); }
    QString cell(int row, int column) const { return m_data.rows.value(row).value(column); }
    QString columnKey(int column) const { return column == 0 ? kCstPhoneKey : QString(); }
    void setCell(int row, int column, const QString& text);

    // The whole table replaced (an import, a reshape); rows are padded or cut to the headers.
    void replace(QStringList headers, QList<QStringList> rows);
    // Rows appended at the end (each padded or cut to the columns).
    void appendRows(QList<QStringList> rows);
    void appendEmptyRow();
    // The rows at these positions removed.
    void removeDataRows(QList<int> rows);
    void clearRows();

    // "短信接收者：(n个)" for the current number of data rows.
    QString countCaption() const;

    // QAbstractTableModel
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    void fit(QStringList& row) const;

    CstTableData m_data;
};

}  // namespace tavo
