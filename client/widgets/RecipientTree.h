#pragma once

// The compose page's directory picker `tvwML`: the card directories with the subscribed
// cards of each top-level directory, in a tree with check boxes. A double-click on a card,
// or "添加" for every ticked card, hands the cards to the recipient list.
//
// The page keeps it hidden, and the main window loads and releases it only while it shows.

#include "client/widgets/KeyedTree.h"

#include <QList>
#include <QPair>
#include <QSet>

#include <functional>
#include <memory>

namespace tavo {

class CataLog;
class DataSets;
class IPrompter;
class Recordset;

class RecipientTree : public KeyedTree {
    Q_OBJECT
public:
    using Entries = QList<QPair<QString, QString>>;  // key (number + "K"), text

    struct Deps {
        IPrompter& prompter;
        // A data component of the tree's own.
        std::function<std::shared_ptr<DataSets>()> makeStore;
        // Numbers that may not receive messages now (state not 0).
        std::function<QSet<QString>()> barredNumbers = {};
        // Whether the recipient list holds an item with this key.
        std::function<bool(const QString& key)> listed = {};
        // Adds cards to the recipient list (those already listed are left alone), deselects
        // the list's item and refreshes its caption with the hint.
        std::function<void(const Entries&)> add = {};
        // Lets the window breathe during a long "添加".
        std::function<void()> yield = {};
    };

    explicit RecipientTree(Deps deps, QWidget* parent = nullptr);
    ~RecipientTree() override;

    void LoadRecipientTree();
    void ReleaseRecipientTree();
    bool isLoaded() const { return m_catalog != nullptr; }

    // tvwML.NodeCheck: a node's tick passes to its direct children.
    void NodeCheck(QTreeWidgetItem* node);
    // tvwML.DblClick: the selected node, when it is a card.
    void DblClick();
    // "添加" (xpTAddmp): every ticked card not listed yet.
    void xpTAddmp_Click();

private:
    static bool isCard(const QTreeWidgetItem* node);
    Entries takeSubscribed(const QList<QTreeWidgetItem*>& cards);

    Deps m_deps;
    std::unique_ptr<CataLog> m_catalog;
    std::shared_ptr<DataSets> m_store;
    std::shared_ptr<Recordset> m_dirs;
    bool m_propagating = false;
};

}  // namespace tavo
