#pragma once

// A view of a long list whose items all take one size (that of the first item), laid out left
// to right in lines that wrap at the view's width. An item's place follows from its row number
// by arithmetic, so the view keeps nothing per item: a list of ten million items is shown as
// fast as one of ten, a change to the list costs the same whatever its length, and painting
// touches only the items on screen.
//
// Selection follows the usual list: a click picks an item, Shift extends the run of rows from
// the anchor, Ctrl toggles, and dragging, from an item or from empty
// space, picks the items inside the band.
//
// Assistive technology sees a list with one item per row, made only when asked for
// (UniformGridAccessible), and hears of the current item and the selection changing as it
// does from a list view.

#include "client/widgets/ModelLinks.h"

#include <QAbstractItemView>
#include <QRect>
#include <QSize>

namespace tavo {

class UniformGridView : public QAbstractItemView {
    Q_OBJECT
public:
    explicit UniformGridView(QWidget* parent = nullptr);

    // Room left around every item, in pixels.
    void setSpacing(int pixels);
    int spacing() const { return m_spacing; }
    // The size every item is drawn at; empty while the list is.
    QSize itemSize() const;
    // Items on one line at the view's present width.
    int itemsPerLine() const;

    void setModel(QAbstractItemModel* model) override;
    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;
    void doItemsLayout() override;

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex& index) const override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    void updateGeometries() override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;

private:
    friend class UniformGridAccessible;

    // A rectangle of the content (not moved by scrolling), edges included. Its coordinates are
    // 64-bit: a list of many lines is taller than an int counts.
    struct Area {
        qint64 left, top, right, bottom;
    };

    int count() const;
    // An item's place in the content, by row.
    Area cell(qint64 row, QSize item, qint64 perLine) const;
    // Where a place of the content is drawn in the viewport, held within int reach.
    QRect toViewport(const Area& content) const;
    // The content under a rectangle of the viewport.
    Area toContent(const QRect& shown) const;
    // The content's line shown at the viewport's top edge, in pixels.
    qint64 top() const;
    void setTop(qint64 pixels, bool roundUp);
    // The rows of the items whose cells meet a rectangle of the content, as runs of rows; empty
    // where none does.
    QItemSelection itemsIn(const Area& content) const;
    QModelIndex itemAtContent(qint64 x, qint64 y) const;
    void listChanged();

    int m_spacing = 0;
    mutable QSize m_item;  // measured from the first item when first asked after a change
    ModelLinks m_modelLinks;
    // Pixels per step of the vertical scroll bar: one, or a line's height on a list too tall
    // for the bar to count pixels.
    int m_scrollUnit = 1;
    // Where the last press was, in content coordinates: a drag from there picks the items
    // inside the band, over empty space too.
    qint64 m_pressedX = 0;
    qint64 m_pressedY = 0;
    // The content's top at the last press: what verticalOffset counts from on a very tall list.
    qint64 m_pressedTop = 0;
    // Counts changes to the list, so that the accessible items made for it are made anew.
    quint64 m_listChanges = 0;
};

}  // namespace tavo
