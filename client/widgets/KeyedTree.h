#pragma once

// A tree view whose nodes carry a key (unique within the tree), a tag and an icon number,
// as the directory trees of the client need them. Keys are kept in a hash, so finding a
// node by key costs the same in a tree of 100,000 nodes as in one of ten.
//
// In-place renaming: when the user ends editing a node's text, the veto (when set) is asked
// first; a refused edit leaves the old text.

#include <QHash>
#include <QIcon>
#include <QList>
#include <QTreeWidget>
#include <QVariant>

#include <functional>

namespace tavo {

class KeyedTree : public QTreeWidget {
    Q_OBJECT
public:
    // Data roles on column 0 of a node.
    enum Role { KeyRole = Qt::UserRole + 1, IconRole, TagRole, SelectedIconRole };

    explicit KeyedTree(QWidget* parent = nullptr);

    // The pictures of icon numbers 1, 2, 3, ... (the caller's image list).
    void setImages(const QList<QIcon>& images);

    // Appends a node as the last child of parent (nullptr: a top-level node). nullptr, and
    // nothing added, when the key is taken. An empty key is no key.
    QTreeWidgetItem* addNode(QTreeWidgetItem* parent, const QString& key, const QString& text, int icon);
    // Adds a node right before or after sibling, under the same parent.
    QTreeWidgetItem* insertNode(QTreeWidgetItem* sibling, bool before, const QString& key, const QString& text,
                                int icon);
    // Removes the node with everything below it.
    void removeNode(QTreeWidgetItem* node);
    // Removes every node.
    void clearNodes();

    QTreeWidgetItem* node(const QString& key) const { return m_keys.value(key, nullptr); }
    bool containsKey(const QString& key) const { return m_keys.contains(key); }
    int nodeCount() const { return int(m_count); }

    static QString key(const QTreeWidgetItem* node);
    // False, changing nothing, when another node holds the key.
    bool setKey(QTreeWidgetItem* node, const QString& key);
    static QVariant tag(const QTreeWidgetItem* node);
    static void setTag(QTreeWidgetItem* node, const QVariant& tag);
    // A node's tag read as a number: 0 for the root, whose tag is empty.
    static int tagNumber(const QTreeWidgetItem* node);
    static int icon(const QTreeWidgetItem* node);
    void setIcon(QTreeWidgetItem* node, int icon);

    // Whether nodes added from now on can be renamed in place.
    void setNodesEditable(bool on) { m_editable = on; }

    // The veto asked when an in-place edit ends: node and the text typed; false refuses.
    using EditVeto = std::function<bool(QTreeWidgetItem* node, const QString& text)>;
    void setEditVeto(EditVeto veto) { m_veto = std::move(veto); }
    // Ends an edit with this text as the user's would: asks the veto, then sets the text.
    // True when the text was taken.
    bool commitEdit(QTreeWidgetItem* node, const QString& text);

    // Nodes in display order (pre-order), top-level nodes first to last.
    QList<QTreeWidgetItem*> nodesInOrder() const;

private:
    void forget(QTreeWidgetItem* node);
    QIcon picture(int icon) const;

    QHash<QString, QTreeWidgetItem*> m_keys;
    QList<QIcon> m_images;
    EditVeto m_veto;
    qsizetype m_count = 0;
    bool m_editable = false;
};

}  // namespace tavo
