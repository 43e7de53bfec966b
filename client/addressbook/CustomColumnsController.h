#pragma once

// The custom-column editor's logic ("自定义列设置"): the editable card column definitions as a
// six-column table, the rules that decide whether a cell may be edited and whether an edited
// text may be committed, and the save of every change at once. It shows no window: messages
// go through the prompter; the view asks the rules before and after each edit.

#include "platform/store/Recordset.h"

#include <QAbstractTableModel>
#include <QList>

#include <memory>

namespace tavo {

class DataSets;
class IPrompter;

class CustomColumnsController : public QAbstractTableModel {
    Q_OBJECT
public:
    // Grid columns of vfgCd.
    enum Column { ColType = 0, ColOriginalName = 1, ColId = 2, ColName = 3, ColHide = 4, ColWidth = 5, ColCount = 6 };
    static constexpr int kMaxNameLength = 20;
    static constexpr int kMaxWidthLength = 4;
    static constexpr int kNewWidth = 1200;

    struct Deps {
        IPrompter& prompter;
        std::shared_ptr<DataSets> store;
    };

    // Whether an edit may start and, when it may, the editor's length limit (0: none).
    struct EditStart {
        bool allowed = false;
        int maxLength = 0;
    };

    explicit CustomColumnsController(Deps deps, QObject* parent = nullptr);

    // Reads the editable definitions and fills the rows; false when they cannot be read (the
    // rows read so far stay).
    bool LoadColumnSettings();

    // Before an edit of a cell starts (refusals are warned here).
    EditStart beforeEdit(int row, int column);
    // Before an edited text is committed: false keeps the editor open.
    bool validateEdit(int row, int column, const QString& text);
    // Whether the text may be committed, as validateEdit judges it, without a word.
    bool acceptable(int row, int column, const QString& text) const;

    // "添加列": a new row; returns its row (the view starts editing its name there).
    int addColumn();
    // "删除": the row given (-1: none).
    void deleteColumn(int row);
    // "确定": saves every change. True when saved (the window closes). On a refusal, *focusRow
    // is set to the row whose name must be mended, or -1.
    bool confirm(int currentRow, int* focusRow = nullptr);
    // True once OK has saved during this showing.
    bool saved() const { return m_saved; }

    // Cell texts as the grid keeps them (for tests and the view).
    QString cellText(int row, int column) const;
    bool isNewRow(int row) const;

    // QAbstractTableModel
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Commits an edit: names and widths as validated texts, the hide box by its check state
    // (ticking it asks beforeEdit first). The change goes into the definitions at once;
    // nothing is saved before OK.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

private:
    struct Row {
        qint64 type = 0;   // fldType: 0 system column, otherwise custom
        QString original;  // display name as loaded
        QString id;        // definition ID, or "A<n>" for a row added here
        QString name;      // display name to be saved
        bool hide = false;
        QString width;
    };
    // The definition of a grid row (the recordset stands on it), or false for a new row.
    bool seekDefinition(const Row& row);
    void afterEdit(int row, int column);

    Deps m_deps;
    RecordsetPtr m_rs;
    QList<Row> m_rows;
    int m_added = 0;  // counter of rows added in this window
    bool m_saved = false;
};

}  // namespace tavo
