#pragma once

// What assistive technology sees of a tree or a list view (every QTreeView and QListView of the
// program, the tree and list widgets among them): a table of the rows shown, as Qt reads one,
// with two things Qt's own reading on this platform gets wrong.
// - A column is headed by its words: its caption (Qt::AccessibleTextRole first), and where the
//   view shows none (a list, a tree with a hidden header) and the model has only the number it
//   gives a column without a caption, a view of one column is headed by its own name. Qt reads
//   such a column as "1".
// - An item the user ticks (Qt::ItemIsUserCheckable with a check state) is read as a tick box
//   with its state, and its action ticks or unticks it. Qt reads it as a plain cell whose
//   action picks it, and the Linux bridge of this Qt does not pass on that it can be ticked.
//
// Its children are placed as Qt's own reading of the view places them, for the view's focus and
// selection events name a child by that place: a tree's row of column headings (there even when
// the header is hidden) and then its rows shown, a column each; a list's items in order. Items
// are made when a reader asks for them and let go when the model changes.

#include "client/widgets/ItemTableAccessible.h"

#include <QHash>
#include <QMetaObject>
#include <QModelIndex>
#include <QPointer>

class QAbstractItemModel;
class QAbstractItemView;

namespace tavo {

class ItemViewAccessible : public ItemTableAccessible {
public:
    explicit ItemViewAccessible(QAbstractItemView* view);
    ~ItemViewAccessible() override;
    ItemViewAccessible(const ItemViewAccessible&) = delete;
    ItemViewAccessible& operator=(const ItemViewAccessible&) = delete;

    // Lets Qt make this interface for every tree and list view; once per process is enough.
    static void install();

    // The words that head a column (see above); empty when it has none.
    QString heading(int column) const override;
    // The row a reader is told an item is in (a tree's: its place among the rows shown), or -1.
    int rowOf(const QModelIndex& index) const override;
    int columnOf(const QModelIndex& index) const override;
    // The item shown at a row and column, or an invalid index.
    QModelIndex indexAt(int row, int column) const override;
    QAccessibleInterface* cellFor(const QModelIndex& index) const override { return itemFor(index); }

    QAccessible::Role role() const override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;

    int columnCount() const override;
    int rowCount() const override;

    // An item's interface, made once until the model changes.
    QAccessibleInterface* itemFor(const QModelIndex& index) const;
    // A column heading's interface (a tree's only).
    QAccessibleInterface* headingFor(int column) const;

private:
    bool isTree() const;
    // How many children the items and headings are (all but an open menu).
    int items() const;
    // The model column a table column shows (a list shows one).
    int modelColumn(int column) const;
    // Follows the view's model: a new model, or a change to the rows or columns of the one
    // shown, lets go of the items made.
    void follow() const;
    void forget() const;

    mutable QPointer<QAbstractItemModel> m_model;
    mutable QList<QMetaObject::Connection> m_watch;
    mutable QHash<QModelIndex, QAccessible::Id> m_items;
    mutable QHash<int, QAccessible::Id> m_headings;
};

}  // namespace tavo
