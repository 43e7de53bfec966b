#pragma once

// The grid helper class that no window uses: loads a row set into a grid under the busy
// cursor, and allows merging in the grid's heading rows and in its columns from the second.

class QItemSelectionModel;

namespace tavo {

class GridModel;
class Recordset;

class EditVfg {
public:
    // Shows rows in grid: one column per field (its key and heading the field's name), one
    // data row per record in the set's order, values as text (a null as empty). Loading
    // again replaces what an earlier load showed. Drawing is held while the grid fills and
    // the busy cursor shows meanwhile. Rows selected in selection stay selected where they
    // still exist; when the grid then has more than two rows (heading rows included) and its
    // row 2 is selected, that row is deselected.
    void LoadData(const Recordset& rows, GridModel& grid, QItemSelectionModel* selection = nullptr);

    // Allows merging in every heading row and in every column from the second on.
    static void Grid_MergeFix(GridModel& grid);
};

}  // namespace tavo
