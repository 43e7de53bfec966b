#pragma once

// Filling, copying, clearing and searching the client's lists and grids.

#include <QString>
#include <QVariant>

namespace tavo {

class GridModel;
class ListModel;
class Recordset;

// At most this many rows of a row set are shown in a list; the rest are not shown.
inline constexpr int kListRowCap = 5000;

// Builds the list's columns from the column definitions (one row per data field: fldName,
// fldType, isHide, vwName, vwWidth, vwIco) when gRebuildColumns is set or the list has no
// columns, then replaces its items with the first kListRowCap rows. A field is shown when it
// has a definition, its fldType is not 2 and isHide is false.
//
// Each shown field of a row gives the item (first shown field) or a sub-item, keyed
// "<ID>;<field>" with ID read as a number (tag: ID as written); a null value shows empty,
// and the field State shows "订阅", "退订", "无效" for 0, 1, 2 (empty for anything else,
// so the later columns stay in place). A last sub-item "<ID>;Num" holds the row's position
// from 1, under the column "序号", which is shown first. A row with no shown field shows its
// position as the item's own text.
//
// False when the rows are absent, when a field has no definition while the columns are
// built (the columns made so far stay, the items are untouched), or on a bad ID or a key
// already in the list (the items made so far stay). gRebuildColumns is cleared on every
// return; the busy cursor shows meanwhile.
bool FillListFromRecordset(ListModel* list, Recordset* rows, Recordset* definitions);

// Replaces the grid's data rows with one row per record, each column whose key is not empty
// taking the text of the record's field of that name. Absent or empty rows leave the grid
// as it was. A key naming no field, or a null value, stops the fill with false and the
// reason in *error; the grid then holds the rows made so far.
bool FillGridFromRecordset(GridModel* grid, Recordset* rows, QString* error = nullptr);

// Copies every checked item of source whose tag the target does not hold yet (key, text,
// icon and tag; no sub-items) and unchecks every checked source item. An item whose key the
// target holds under another tag is not copied. Afterwards no target item is selected.
void CopyCheckedItems(ListModel* source, ListModel* target);

void ClearListItems(ListModel* list);

// Removes the selected items.
void RemoveSelectedItems(ListModel* list);

// The first column (from 0) whose heading (row 0) is exactly caption; -1 when none or no grid.
int FindGridColByCaption(const GridModel* grid, const QString& caption);
// The first column from 1 (column 0 is never found) whose key is exactly key; -1 when none
// or no grid.
int FindGridCol(const GridModel* grid, const QString& key);

// The word shown for a card state: 0 "订阅", 1 "退订", 2 "无效", anything else empty.
QString CardStateWord(const QVariant& state);

}  // namespace tavo
