#include "client/widgets/UniformGridView.h"

#include "client/widgets/BoundedText.h"
#include "client/widgets/UniformGridAccessible.h"

#include <QAccessible>
#include <QEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionViewItem>

#include <algorithm>
#include <climits>

namespace tavo {

namespace {

qint64 floorDiv(qint64 a, qint64 b) {
    const qint64 q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

qint64 ceilDiv(qint64 a, qint64 b) {
    return -floorDiv(-a, b);
}

// Positions handed out in the viewport's coordinates stay within this distance of it, so that
// Qt may add a viewport point or a rectangle's size to them.
constexpr qint64 kFar = qint64(1) << 30;
// The vertical scroll bar counts pixels up to this many; a taller list is counted in lines.
constexpr qint64 kPixelSteps = qint64(1) << 29;

int clampToInt(qint64 v) {
    return static_cast<int>(std::clamp<qint64>(v, INT_MIN, INT_MAX));
}

// The rectangle spanned by two corners given in any order.
QRect spanned(const QPoint& a, const QPoint& b) {
    return QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                 QPoint(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
}

// The first of the items a selection change names that can be picked, as Qt's list view names
// it to assistive technology; it walks the runs rather than listing every index in them.
QModelIndex firstPickable(const QItemSelection& selection) {
    for (const QItemSelectionRange& range : selection) {
        if (!range.isValid()) continue;
        for (int row = range.top(); row <= range.bottom(); ++row) {
            for (int column = range.left(); column <= range.right(); ++column) {
                const QModelIndex index = range.model()->index(row, column, range.parent());
                const Qt::ItemFlags flags = index.flags();
                if ((flags & Qt::ItemIsSelectable) && (flags & Qt::ItemIsEnabled)) return index;
            }
        }
    }
    return {};
}

}  // namespace

UniformGridView::UniformGridView(QWidget* parent) : QAbstractItemView(parent) {
    UniformGridAccessible::install();
    setSelectionMode(ExtendedSelection);
    // No item's text, however long, costs a repaint more than the item can show.
    setItemDelegate(new BoundedTextDelegate(this));
}

void UniformGridView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    if (QAccessible::isActive() && current.isValid() && current.parent() == rootIndex() && hasFocus()) {
        QAccessibleEvent event(this, QAccessible::Focus);
        event.setChild(current.row());
        QAccessible::updateAccessibility(&event);
    }
    QAbstractItemView::currentChanged(current, previous);
}

void UniformGridView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
    if (QAccessible::isActive()) {
        // As a list view does: the first item picked and the first let go stand for the change.
        const QModelIndex picked = firstPickable(selected);
        if (picked.isValid() && picked.parent() == rootIndex()) {
            QAccessibleEvent event(this, QAccessible::SelectionAdd);
            event.setChild(picked.row());
            QAccessible::updateAccessibility(&event);
        }
        const QModelIndex dropped = firstPickable(deselected);
        if (dropped.isValid() && dropped.parent() == rootIndex()) {
            QAccessibleEvent event(this, QAccessible::SelectionRemove);
            event.setChild(dropped.row());
            QAccessible::updateAccessibility(&event);
        }
    }
    QAbstractItemView::selectionChanged(selected, deselected);
}

void UniformGridView::setSpacing(int pixels) {
    m_spacing = std::max(0, pixels);
    listChanged();
}

int UniformGridView::count() const {
    return model() ? model()->rowCount(rootIndex()) : 0;
}

QSize UniformGridView::itemSize() const {
    if (!m_item.isEmpty() || count() == 0) return count() == 0 ? QSize() : m_item;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QModelIndex first = model()->index(0, 0, rootIndex());
    m_item = itemDelegateForIndex(first)->sizeHint(option, first).expandedTo(QSize(1, 1));
    return m_item;
}

int UniformGridView::itemsPerLine() const {
    const QSize item = itemSize();
    if (item.isEmpty()) return 1;
    return std::max(1, (viewport()->width() - m_spacing) / (item.width() + m_spacing));
}

UniformGridView::Area UniformGridView::cell(qint64 row, QSize item, qint64 perLine) const {
    const qint64 x = m_spacing + (row % perLine) * (item.width() + m_spacing);
    const qint64 y = m_spacing + (row / perLine) * (qint64(item.height()) + m_spacing);
    return {x, y, x + item.width() - 1, y + item.height() - 1};
}

qint64 UniformGridView::top() const {
    return qint64(verticalScrollBar()->value()) * m_scrollUnit;
}

void UniformGridView::setTop(qint64 pixels, bool roundUp) {
    const qint64 steps = roundUp ? ceilDiv(pixels, m_scrollUnit) : floorDiv(pixels, m_scrollUnit);
    verticalScrollBar()->setValue(clampToInt(steps));
}

QRect UniformGridView::toViewport(const Area& content) const {
    // An item more than kFar away from the viewport is drawn nowhere near it: its rectangle is
    // moved to that distance, whole, so no sum made with it leaves int's range.
    const qint64 y = std::clamp<qint64>(content.top - top(), -kFar, kFar);
    const qint64 x = std::clamp<qint64>(content.left - horizontalOffset(), -kFar, kFar);
    return {int(x), int(y), clampToInt(content.right - content.left + 1), clampToInt(content.bottom - content.top + 1)};
}

UniformGridView::Area UniformGridView::toContent(const QRect& shown) const {
    const qint64 x = horizontalOffset();
    const qint64 y = top();
    return {x + shown.left(), y + shown.top(), x + shown.right(), y + shown.bottom()};
}

QItemSelection UniformGridView::itemsIn(const Area& content) const {
    QItemSelection items;
    const qint64 n = count();
    const QSize item = itemSize();
    if (n == 0 || item.isEmpty() || content.left > content.right || content.top > content.bottom) return items;
    const qint64 perLine = itemsPerLine();
    const qint64 lines = (n + perLine - 1) / perLine;
    const qint64 strideX = item.width() + m_spacing;
    const qint64 strideY = item.height() + m_spacing;
    // A cell [x, x + w) meets [left, right] when x <= right and x + w - 1 >= left.
    const qint64 c0 = std::max<qint64>(0, ceilDiv(content.left - m_spacing - item.width() + 1, strideX));
    const qint64 c1 = std::min(perLine - 1, floorDiv(content.right - m_spacing, strideX));
    const qint64 l0 = std::max<qint64>(0, ceilDiv(content.top - m_spacing - item.height() + 1, strideY));
    const qint64 l1 = std::min(lines - 1, floorDiv(content.bottom - m_spacing, strideY));
    if (c0 > c1 || l0 > l1) return items;
    const QModelIndex root = rootIndex();
    auto add = [&](qint64 from, qint64 to) {
        items.append(QItemSelectionRange(model()->index(static_cast<int>(from), 0, root),
                                         model()->index(static_cast<int>(to), 0, root)));
    };
    if (c0 == 0 && c1 == perLine - 1) {
        add(l0 * perLine, std::min(n - 1, l1 * perLine + perLine - 1));
        return items;
    }
    for (qint64 line = l0; line <= l1; ++line) {
        const qint64 from = line * perLine + c0;
        if (from >= n) break;
        add(from, std::min(n - 1, line * perLine + c1));
    }
    return items;
}

QModelIndex UniformGridView::itemAtContent(qint64 contentX, qint64 contentY) const {
    const qint64 n = count();
    const QSize item = itemSize();
    if (n == 0 || item.isEmpty()) return {};
    const qint64 strideX = item.width() + m_spacing;
    const qint64 strideY = item.height() + m_spacing;
    const qint64 x = contentX - m_spacing;
    const qint64 y = contentY - m_spacing;
    const qint64 col = floorDiv(x, strideX);
    const qint64 line = floorDiv(y, strideY);
    const qint64 perLine = itemsPerLine();
    if (col < 0 || line < 0 || col >= perLine) return {};
    // The spacing between cells belongs to no item.
    if (x - col * strideX >= item.width() || y - line * strideY >= item.height()) return {};
    const qint64 row = line * perLine + col;
    if (row >= n) return {};
    return model()->index(static_cast<int>(row), 0, rootIndex());
}

void UniformGridView::setModel(QAbstractItemModel* newModel) {
    QAbstractItemView::setModel(newModel);
    m_modelLinks.follow(newModel, this, [this] { listChanged(); });
    if (newModel)
        m_modelLinks.add(connect(newModel, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& topLeft) {
            // The first item sets every item's size.
            if (topLeft.row() == 0) listChanged();
        }));
    listChanged();
}

void UniformGridView::listChanged() {
    ++m_listChanges;
    m_item = QSize();
    updateGeometries();
    viewport()->update();
}

void UniformGridView::doItemsLayout() {
    m_item = QSize();
    QAbstractItemView::doItemsLayout();
}

QRect UniformGridView::visualRect(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != model() || index.parent() != rootIndex() || index.column() != 0) return {};
    return toViewport(cell(index.row(), itemSize(), itemsPerLine()));
}

QModelIndex UniformGridView::indexAt(const QPoint& point) const {
    return itemAtContent(qint64(point.x()) + horizontalOffset(), qint64(point.y()) + top());
}

void UniformGridView::scrollTo(const QModelIndex& index, ScrollHint hint) {
    if (!index.isValid() || index.model() != model() || index.parent() != rootIndex()) return;
    const Area at = cell(index.row(), itemSize(), itemsPerLine());
    const qint64 height = viewport()->height();
    const qint64 above = at.top - m_spacing;
    const qint64 below = at.bottom + m_spacing;
    // Where a line's top is not a scroll step (the bar counts lines), the bottom of what must be
    // shown rounds the step down the list, the top up it.
    qint64 v = top();
    bool roundUp = false;
    switch (hint) {
        case EnsureVisible:
            if (above < v || below - above >= height) {
                v = above;
            } else if (below >= v + height) {
                v = below - height + 1;
                roundUp = true;
            }
            break;
        case PositionAtTop:
            v = above;
            break;
        case PositionAtBottom:
            v = below - height + 1;
            roundUp = true;
            break;
        case PositionAtCenter:
            v = at.top + (at.bottom - at.top) / 2 - height / 2;
            break;
    }
    setTop(v, roundUp);
    const int width = viewport()->width();
    const qint64 left = at.left - m_spacing;
    const qint64 right = at.right + m_spacing;
    qint64 h = horizontalOffset();
    if (left < h || right - left + 1 >= width)
        h = left;
    else if (right >= h + width)
        h = right - width + 1;
    horizontalScrollBar()->setValue(clampToInt(h));
}

QModelIndex UniformGridView::moveCursor(CursorAction action, Qt::KeyboardModifiers) {
    const int n = count();
    if (n == 0) return {};
    const QModelIndex current = currentIndex();
    if (!current.isValid() || current.parent() != rootIndex()) return model()->index(0, 0, rootIndex());
    const qint64 perLine = itemsPerLine();
    const qint64 strideY = itemSize().height() + m_spacing;
    const qint64 page = std::max<qint64>(1, viewport()->height() / strideY) * perLine;
    const qint64 last = n - 1;
    qint64 row = current.row();
    switch (action) {
        case MoveLeft:
        case MovePrevious:
            row -= 1;
            break;
        case MoveRight:
        case MoveNext:
            row += 1;
            break;
        case MoveUp:
            if (row >= perLine) row -= perLine;
            break;
        case MoveDown:
            // Into a shorter last line, the last item.
            if (row / perLine < last / perLine) row = std::min(last, row + perLine);
            break;
        case MovePageUp:
            row = row >= page ? row - page : row % perLine;
            break;
        case MovePageDown:
            row = std::min(last, row + page);
            break;
        case MoveHome:
            row = 0;
            break;
        case MoveEnd:
            row = last;
            break;
    }
    return model()->index(static_cast<int>(std::clamp<qint64>(row, 0, last)), 0, rootIndex());
}

int UniformGridView::horizontalOffset() const {
    return horizontalScrollBar()->value();
}

int UniformGridView::verticalOffset() const {
    // Qt's item view keeps a press as viewport point plus this offset and takes the offset off
    // again while dragging. While the bar counts pixels that is the bar's value; on a list too
    // tall for that the pixels are counted from the content's top at the last press instead,
    // which keeps the sums within int and the moves of a drag exact.
    if (m_scrollUnit == 1) return verticalScrollBar()->value();
    return clampToInt(std::clamp<qint64>(top() - m_pressedTop, -kFar, kFar));
}

bool UniformGridView::isIndexHidden(const QModelIndex&) const {
    return false;
}

void UniformGridView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) {
    if (!model() || !selectionModel()) return;
    QItemSelection selection;
    if (state() == DragSelectingState) {
        // A band: the items it covers, line by line.
        selection = itemsIn(toContent(spanned(rect.topLeft(), rect.bottomRight())));
    } else {
        // A click picks its item; Shift or a key extends the run of rows between two items.
        const Area corners = toContent(rect);
        const QModelIndex from = itemAtContent(corners.left, corners.top);
        const QModelIndex to = itemAtContent(corners.right, corners.bottom);
        if (from.isValid() && to.isValid()) {
            const int first = std::min(from.row(), to.row());
            const int last = std::max(from.row(), to.row());
            selection.select(model()->index(first, 0, rootIndex()), model()->index(last, 0, rootIndex()));
        }
    }
    selectionModel()->select(selection, command);
}

QRegion UniformGridView::visualRegionForSelection(const QItemSelection& selection) const {
    QRegion region;
    const qint64 n = count();
    const QSize item = itemSize();
    if (n == 0 || item.isEmpty()) return region;
    const qint64 perLine = itemsPerLine();
    const qint64 strideX = item.width() + m_spacing;
    const qint64 strideY = item.height() + m_spacing;
    const qint64 v = top();
    const qint64 h = horizontalOffset();
    // Only the lines on screen matter, however long the runs are.
    const qint64 shownFirst = std::max<qint64>(0, floorDiv(v - m_spacing, strideY));
    const qint64 shownLast = floorDiv(v + viewport()->height() - m_spacing, strideY);
    for (const QItemSelectionRange& range : selection) {
        if (range.parent() != rootIndex() || range.left() > 0) continue;
        const qint64 first = range.top();
        const qint64 last = std::min<qint64>(range.bottom(), n - 1);
        for (qint64 line = std::max(first / perLine, shownFirst); line <= std::min(last / perLine, shownLast); ++line) {
            const qint64 c0 = line == first / perLine ? first % perLine : 0;
            const qint64 c1 = line == last / perLine ? last % perLine : perLine - 1;
            region += QRect(clampToInt(m_spacing + c0 * strideX - h), clampToInt(m_spacing + line * strideY - v),
                            clampToInt((c1 - c0) * strideX + item.width()), item.height());
        }
    }
    return region;
}

void UniformGridView::updateGeometries() {
    const qint64 n = count();
    const QSize item = itemSize();
    const QSize shown = viewport()->size();
    const qint64 wasAt = top();
    const int unit = m_scrollUnit;
    if (n == 0 || item.isEmpty()) {
        m_scrollUnit = 1;
        verticalScrollBar()->setRange(0, 0);
        horizontalScrollBar()->setRange(0, 0);
    } else {
        const qint64 perLine = itemsPerLine();
        const qint64 lines = (n + perLine - 1) / perLine;
        const qint64 strideY = item.height() + m_spacing;
        const qint64 height = m_spacing + lines * strideY;
        const qint64 width = m_spacing + perLine * (item.width() + m_spacing);
        const qint64 spare = std::max<qint64>(0, height - shown.height());
        // A scroll bar counts in int. While the content's spare height stays well inside that
        // (kPixelSteps) the bar counts pixels; past it (some fifty million lines) it counts
        // lines, so every line can be reached, and a place on screen is the line count times
        // the line's height, in 64 bits. Positions handed to Qt stay relative to the viewport.
        m_scrollUnit = spare <= kPixelSteps ? 1 : clampToInt(strideY);
        verticalScrollBar()->setRange(0, clampToInt(ceilDiv(spare, m_scrollUnit)));
        verticalScrollBar()->setPageStep(m_scrollUnit == 1 ? shown.height()
                                                           : std::max(1, clampToInt(shown.height() / strideY)));
        verticalScrollBar()->setSingleStep(m_scrollUnit == 1 ? clampToInt(strideY) : 1);
        horizontalScrollBar()->setRange(0, clampToInt(std::max<qint64>(0, width - shown.width())));
        horizontalScrollBar()->setPageStep(shown.width());
        horizontalScrollBar()->setSingleStep(item.width() + m_spacing);
    }
    if (m_scrollUnit != unit) {
        // The bar's steps changed size: stay on the same place of the list.
        setTop(wasAt, false);
        viewport()->update();
    }
    QAbstractItemView::updateGeometries();
}

void UniformGridView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QStyle::State base =
        option.state & ~(QStyle::State_HasFocus | QStyle::State_MouseOver | QStyle::State_Selected);
    const QModelIndex current = currentIndex();
    const bool focused = hasFocus();
    const QItemSelectionModel* picked = selectionModel();
    const QSize item = itemSize();
    const qint64 perLine = itemsPerLine();
    for (const QItemSelectionRange& run : itemsIn(toContent(event->rect()))) {
        for (int row = run.top(); row <= run.bottom(); ++row) {
            const QModelIndex index = model()->index(row, 0, rootIndex());
            option.rect = toViewport(cell(row, item, perLine));
            option.state = base;
            if (picked && picked->isSelected(index)) option.state |= QStyle::State_Selected;
            if (focused && index == current) option.state |= QStyle::State_HasFocus;
            if (!(model()->flags(index) & Qt::ItemIsEnabled)) option.state &= ~QStyle::State_Enabled;
            itemDelegateForIndex(index)->paint(&painter, option, index);
        }
    }
}

void UniformGridView::changeEvent(QEvent* event) {
    QAbstractItemView::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) listChanged();
}

void UniformGridView::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    m_pressedTop = top();
    m_pressedX = qint64(at.x()) + horizontalOffset();
    m_pressedY = qint64(at.y()) + m_pressedTop;
    QAbstractItemView::mousePressEvent(event);
}

void UniformGridView::mouseMoveEvent(QMouseEvent* event) {
    QAbstractItemView::mouseMoveEvent(event);
    const bool several = selectionMode() == ExtendedSelection || selectionMode() == MultiSelection;
    if (!several || !(event->buttons() & Qt::LeftButton) || !selectionModel()) return;
    const QPoint at = event->position().toPoint();
    if (indexAt(at).isValid()) return;  // the base picks the band's items over an item
    // Over empty space the band still picks what it covers.
    setState(DragSelectingState);
    const qint64 x = qint64(at.x()) + horizontalOffset();
    const qint64 y = qint64(at.y()) + top();
    const Area band{std::min(m_pressedX, x), std::min(m_pressedY, y), std::max(m_pressedX, x), std::max(m_pressedY, y)};
    selectionModel()->select(itemsIn(band), selectionCommand(QModelIndex(), event));
}

}  // namespace tavo
