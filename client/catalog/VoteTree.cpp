#include "client/catalog/VoteTree.h"

#include "client/widgets/CataLog.h"
#include "client/widgets/KeyedTree.h"
#include "platform/gui/QtPrompter.h"
#include "platform/store/DataSets.h"

#include <QApplication>
#include <QStyle>

namespace tavo {

std::optional<QStringList> StoreVoteTypes() {
    DataSets store;
    RecordsetPtr rows = store.GetRs(QStringLiteral("vote"));
    if (!rows) return std::nullopt;
    const int f = rows->fieldIndex(u"VtType");
    QStringList out;
    for (qsizetype i = 0, n = rows->recordCount(); i < n; ++i) {
        const QString t = rows->textAt(i, f);
        if (!out.contains(t)) out << t;
    }
    return out;
}

void LoadVoteTree(QTreeWidget* target, Recordset* tips, const QString& sortField, const QString& nameField,
                  const std::function<std::optional<QStringList>()>& types) {
    if (!target) return;
    // The nodes are built in a keyed tree of their own, then handed over with their keys and
    // image numbers in the roles the tips window reads.
    KeyedTree built;
    QStyle* style = QApplication::style();
    built.setImages({style->standardIcon(QStyle::SP_DirHomeIcon), style->standardIcon(QStyle::SP_DirIcon),
                     style->standardIcon(QStyle::SP_FileIcon)});
    CataLog::Deps deps{appPrompter()};
    deps.voteTypes = types;
    CataLog(deps).LoadVote(&built, tips, sortField, nameField);
    if (built.topLevelItemCount() == 0) return;
    target->clear();
    while (built.topLevelItemCount() > 0) target->addTopLevelItem(built.takeTopLevelItem(0));
}

}  // namespace tavo
