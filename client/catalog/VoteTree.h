#pragma once

// The usage-tips tree drawn by the directory-tree class's LoadVote, for the tips window.

#include <QStringList>

#include <functional>
#include <optional>

class QTreeWidget;

namespace tavo {

class Recordset;

// The tip types of the local store in ID order (dataset "vote"); none when it cannot be read.
std::optional<QStringList> StoreVoteTypes();

// Fills target with CataLog::LoadVote: group nodes "01K", "02K", ... (image 2) per type, the tips
// of each type below them ordered by sortField (key "<value>K", text nameField, image 3). With
// no type the tree is left as it was.
void LoadVoteTree(QTreeWidget* target, Recordset* tips, const QString& sortField, const QString& nameField,
                  const std::function<std::optional<QStringList>()>& types = StoreVoteTypes);

}  // namespace tavo
