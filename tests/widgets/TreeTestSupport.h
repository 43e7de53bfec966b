#pragma once

// Directory rows built in memory, and reading a KeyedTree back as text.

#include "client/widgets/KeyedTree.h"
#include "platform/store/Recordset.h"

#include <QStringList>
#include <QTreeWidgetItem>

#include <utility>
#include <vector>

namespace tavo::test {

// Rows (ID, <codeField>, Name) in the order given; IDs from 1 unless given.
inline Recordset directoryRows(const QString& codeField, const std::vector<std::pair<QString, QString>>& rows,
                               qint64 firstId = 1) {
    Recordset rs({{QStringLiteral("ID"), FieldType::Integer},
                  {codeField, FieldType::Text},
                  {QStringLiteral("Name"), FieldType::Text}});
    qint64 id = firstId;
    for (const auto& [code, name] : rows) rs.appendRow({id++, code, name});
    return rs;
}

// "code:name" of every live row, in read order.
inline QStringList rowTexts(const Recordset& rows, const QString& codeField) {
    Recordset all = rows.clone();
    QStringList out;
    for (all.moveFirst(); !all.eof(); all.moveNext()) out << all.text(codeField) + QLatin1Char(':') + all.text(u"Name");
    return out;
}

// One line per node in display order: indentation by depth, "text key icon tag".
inline QStringList treeLines(const KeyedTree& tree) {
    QStringList out;
    for (QTreeWidgetItem* n : tree.nodesInOrder()) {
        int depth = 0;
        for (QTreeWidgetItem* p = n->parent(); p; p = p->parent()) ++depth;
        out << QString(depth * 2, QLatin1Char(' ')) + QStringLiteral("%1 %2 %3 %4")
                                                          .arg(n->text(0), KeyedTree::key(n))
                                                          .arg(KeyedTree::icon(n))
                                                          .arg(KeyedTree::tag(n).toString());
    }
    return out;
}

}  // namespace tavo::test
