#include "client/widgets/EditVfg.h"

#include "client/widgets/BusyCursor.h"
#include "client/widgets/ListModels.h"
#include "platform/store/Recordset.h"

#include <QItemSelectionModel>
#include <QList>
#include <QVector>

namespace tavo {

void EditVfg::LoadData(const Recordset& rows, GridModel& grid, QItemSelectionModel* selection) {
    // Refilling the model resets it, which drops the view's selection; a bound grid keeps its
    // selected rows across a refresh, so they are put back afterwards where they still exist.
    QList<int> selectedBefore;
    if (selection) {
        for (const QModelIndex& at : selection->selectedRows()) selectedBefore.append(at.row());
    }

    PushBusyCursor();
    const int redraw = grid.redraw();
    grid.setRedraw(0);

    const QStringList names = rows.fieldNames();
    const int cols = int(names.size());
    grid.setRows(grid.fixedRows());
    grid.setCols(cols);
    for (int c = 0; c < cols; ++c) {
        grid.setColKey(c, names[c]);
        if (grid.fixedRows() > 0) grid.setTextMatrix(0, c, names[c]);
    }
    QVector<QString> cells;
    cells.reserve(rows.recordCount() * cols);
    for (qsizetype r = 0; r < rows.recordCount(); ++r) {
        for (int c = 0; c < cols; ++c) cells.append(rows.textAt(r, c));
    }
    grid.appendRows(std::move(cells));

    Grid_MergeFix(grid);
    grid.setRedraw(redraw);
    PopBusyCursor();

    if (selection) {
        for (const int row : selectedBefore) {
            if (row < grid.rowCount())
                selection->select(grid.index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }
    // Grid row 2 is the data row 2 - fixedRows of the model.
    if (selection && grid.rows() > 2) {
        const int modelRow = 2 - grid.fixedRows();
        if (modelRow >= 0 && selection->isRowSelected(modelRow, {})) {
            const QModelIndex at = grid.index(modelRow, 0);
            selection->select(at, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
        }
    }
}

void EditVfg::Grid_MergeFix(GridModel& grid) {
    for (int r = 0; r < grid.fixedRows(); ++r) grid.setMergeRow(r, true);
    for (int c = 1; c < grid.cols(); ++c) grid.setMergeCol(c, true);
}

}  // namespace tavo
