#pragma once

// What assistive technology sees of a UniformGridView: a list whose children are its rows, each
// named by the text it shows. The view keeps nothing per item, and neither does this: an item's
// interface is made when a reader asks for that row and kept (Qt's registry hands out its id)
// only until the list next changes, so a reader that asks how many items a list of ten million
// has makes none.

#include <QAccessibleWidget>
#include <QHash>

namespace tavo {

class UniformGridView;

class UniformGridAccessible : public QAccessibleWidget {
public:
    explicit UniformGridAccessible(UniformGridView* view);
    ~UniformGridAccessible() override;
    UniformGridAccessible(const UniformGridAccessible&) = delete;
    UniformGridAccessible& operator=(const UniformGridAccessible&) = delete;

    // Lets Qt make this interface for every UniformGridView; once per process is enough.
    static void install();

    QAccessible::Role role() const override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* focusChild() const override;

private:
    UniformGridView* view() const;
    // Lets go of the items made before the list last changed.
    void forgetItems() const;

    mutable QHash<int, QAccessible::Id> m_items;  // by row, only those asked for
    mutable quint64 m_madeAt = 0;                 // the view's change count they were made at
};

}  // namespace tavo
