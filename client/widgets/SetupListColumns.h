#pragma once

// The columns of the main window's six record lists, set once while the window loads; the
// pages that fill these lists add rows only.

#include "client/widgets/ListModels.h"

#include <QString>
#include <QVector>

#include <functional>

namespace tavo {

struct RecordListColumns {
    QString list;  // lvwMain, lvwSub, lvwQef, lvwSendLst, lvwTSendLst, lvwPlan
    QVector<ListColumn> columns;
};

// The six lists and their columns (caption and width in twips, no keys), in the order set.
const QVector<RecordListColumns>& RecordListColumnDefs();

// What a screen reader calls each of the six lists (by its name, as in RecordListColumns).
QString RecordListName(const QString& list);

// Adds the columns to each list that `listByName` gives (a list it does not give is passed
// over).
void SetupListColumns(const std::function<ListModel*(const QString& name)>& listByName);

}  // namespace tavo
