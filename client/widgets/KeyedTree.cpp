/*
 * Keeps a QTreeWidget's nodes findable by key. Each node carries a key, an icon number and a tag
 * as data roles on column 0, and a hash from key to node plus a count of nodes are kept beside the
 * tree. addNode, insertNode, removeNode and clearNodes change the tree, the hash and the count
 * together. An in-place edit ends in the delegate, which hands the typed text to commitEdit, where
 * the veto decides whether the node's text is set.
 */
#include "client/widgets/KeyedTree.h"

#include "client/widgets/BoundedText.h"

#include <QHeaderView>
#include <QLineEdit>

namespace tavo {

namespace {

// Hands the typed text to the tree's veto before it reaches the node.
class VetoDelegate final : public BoundedTextDelegate {
public:
    explicit VetoDelegate(KeyedTree* tree) : BoundedTextDelegate(tree), m_tree(tree) {}

    // A line edit over a node of this tree ends in commitEdit instead of writing to the model, so
    // a refused edit leaves the old text; any other editor or index is left to the base delegate.
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
        auto* line = qobject_cast<QLineEdit*>(editor);
        QTreeWidgetItem* node = m_tree->itemFromIndex(index);
        if (!line || !node) {
            BoundedTextDelegate::setModelData(editor, model, index);
            return;
        }
        m_tree->commitEdit(node, line->text());
    }

private:
    KeyedTree* m_tree;
};

}  // namespace

KeyedTree::KeyedTree(QWidget* parent) : QTreeWidget(parent) {
    setHeaderHidden(true);
    setColumnCount(1);
    // A deep name shows whole: the column is as wide as the widest node shown, and the tree
    // scrolls sideways when that is wider than the tree, instead of cutting the name to "…".
    header()->setStretchLastSection(false);
    // With stretching off, ResizeToContents sizes the one column to its widest node.
    header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    setItemDelegate(new VetoDelegate(this));
}

void KeyedTree::setImages(const QList<QIcon>& images) {
    m_images = images;
}

QIcon KeyedTree::picture(int icon) const {
    // Icon numbers count from 1: with three images, 3 gives images[2], while 0, 4 or a negative
    // number gives an empty icon.
    return icon >= 1 && icon <= m_images.size() ? m_images.at(icon - 1) : QIcon();
}

QTreeWidgetItem* KeyedTree::addNode(QTreeWidgetItem* parent, const QString& key, const QString& text, int icon) {
    // A taken key is refused before anything is made; empty keys may repeat and never enter the
    // hash.
    if (!key.isEmpty() && m_keys.contains(key)) return nullptr;
    auto* node = new QTreeWidgetItem(QStringList{text});
    node->setData(0, KeyRole, key);
    node->setData(0, IconRole, icon);
    node->setIcon(0, picture(icon));
    // The editable flag is read as each node is made, so setNodesEditable changes only nodes added
    // later.
    if (m_editable) node->setFlags(node->flags() | Qt::ItemIsEditable);
    if (parent)
        parent->addChild(node);
    else
        addTopLevelItem(node);
    if (!key.isEmpty()) m_keys.insert(key, node);
    ++m_count;
    return node;
}

QTreeWidgetItem* KeyedTree::insertNode(QTreeWidgetItem* sibling, bool before, const QString& key, const QString& text,
                                       int icon) {
    if (!sibling || (!key.isEmpty() && m_keys.contains(key))) return nullptr;
    auto* node = new QTreeWidgetItem(QStringList{text});
    node->setData(0, KeyRole, key);
    node->setData(0, IconRole, icon);
    node->setIcon(0, picture(icon));
    if (m_editable) node->setFlags(node->flags() | Qt::ItemIsEditable);
    QTreeWidgetItem* parent = sibling->parent();
    if (parent) {
        // "Before" puts the node at the sibling's place and "after" at the next one: for a sibling
        // at 2, after inserts at 3, pushing the later siblings down.
        const int at = parent->indexOfChild(sibling) + (before ? 0 : 1);
        parent->insertChild(at, node);
    } else {
        const int at = indexOfTopLevelItem(sibling) + (before ? 0 : 1);
        insertTopLevelItem(at, node);
    }
    if (!key.isEmpty()) m_keys.insert(key, node);
    ++m_count;
    return node;
}

void KeyedTree::forget(QTreeWidgetItem* node) {
    // Children are forgotten first, depth first, since deleting the node takes all of them with
    // it; each node lowers the count by one.
    for (int i = 0; i < node->childCount(); ++i) forget(node->child(i));
    const QString k = key(node);
    // A key is removed only while the hash maps it to this node.
    if (!k.isEmpty() && m_keys.value(k) == node) m_keys.remove(k);
    --m_count;
}

void KeyedTree::removeNode(QTreeWidgetItem* node) {
    if (!node) return;
    forget(node);
    delete node;
}

void KeyedTree::clearNodes() {
    // The hash and the count are reset before clear() deletes the nodes.
    m_keys.clear();
    m_count = 0;
    clear();
}

QString KeyedTree::key(const QTreeWidgetItem* node) {
    return node ? node->data(0, KeyRole).toString() : QString();
}

bool KeyedTree::setKey(QTreeWidgetItem* node, const QString& newKey) {
    if (!node) return false;
    const QString old = key(node);
    // Setting a node's own key again succeeds with no change; the old key leaves the hash only
    // when it maps to this node.
    if (old == newKey) return true;
    if (!newKey.isEmpty() && m_keys.contains(newKey)) return false;
    if (!old.isEmpty() && m_keys.value(old) == node) m_keys.remove(old);
    node->setData(0, KeyRole, newKey);
    if (!newKey.isEmpty()) m_keys.insert(newKey, node);
    return true;
}

QVariant KeyedTree::tag(const QTreeWidgetItem* node) {
    return node ? node->data(0, TagRole) : QVariant();
}

void KeyedTree::setTag(QTreeWidgetItem* node, const QVariant& value) {
    if (node) node->setData(0, TagRole, value);
}

int KeyedTree::tagNumber(const QTreeWidgetItem* node) {
    // An empty or non-numeric tag reads as 0.
    return tag(node).toInt();
}

int KeyedTree::icon(const QTreeWidgetItem* node) {
    return node ? node->data(0, IconRole).toInt() : 0;
}

void KeyedTree::setIcon(QTreeWidgetItem* node, int number) {
    if (!node) return;
    node->setData(0, IconRole, number);
    node->setIcon(0, picture(number));
}

bool KeyedTree::commitEdit(QTreeWidgetItem* node, const QString& text) {
    if (!node) return false;
    if (m_veto && !m_veto(node, text)) return false;
    node->setText(0, text);
    return true;
}

QList<QTreeWidgetItem*> KeyedTree::nodesInOrder() const {
    QList<QTreeWidgetItem*> out;
    out.reserve(m_count);
    // The iterator walks every node in pre-order and takes a non-const tree, hence the cast; the
    // reserve uses the tracked count.
    for (QTreeWidgetItemIterator it(const_cast<KeyedTree*>(this)); *it; ++it) out.append(*it);
    return out;
}

}  // namespace tavo
