#include "client/widgets/UniformGridView.h"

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

int clampToInt(qint64 v) {
    return static_cast<int>(std::clamp<qint64>(v, INT_MIN, INT_MAX));
}

// The rectangle spanned by two corners given in any order.
QRect spanned(const QPoint& a, const QPoint& b) {
    return QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                 QPoint(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
}

}  // namespace

UniformGridView::UniformGridView(QWidget* parent) : QAbstractItemView(parent) {
    setSelectionMode(ExtendedSelection);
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

QRect UniformGridView::cellRect(qint64 row) const {
    return cellRect(row, itemSize(), itemsPerLine());
}

QRect UniformGridView::cellRect(qint64 row, QSize item, qint64 perLine) const {
    const qint64 x = m_spacing + (row % perLine) * (item.width() + m_spacing);
    const qint64 y = m_spacing + (row / perLine) * (item.height() + m_spacing);
    return {clampToInt(x), clampToInt(y), item.width(), item.height()};
}

QItemSelection UniformGridView::itemsIn(const QRect& content) const {
    QItemSelection items;
    const qint64 n = count();
    const QSize item = itemSize();
    if (n == 0 || item.isEmpty() || content.isEmpty()) return items;
    const qint64 perLine = itemsPerLine();
    const qint64 lines = (n + perLine - 1) / perLine;
    const qint64 strideX = item.width() + m_spacing;
    const qint64 strideY = item.height() + m_spacing;
    // A cell [x, x + w) meets [left, right] when x <= right and x + w - 1 >= left.
    const qint64 c0 = std::max<qint64>(0, ceilDiv(qint64(content.left()) - m_spacing - item.width() + 1, strideX));
    const qint64 c1 = std::min(perLine - 1, floorDiv(qint64(content.right()) - m_spacing, strideX));
    const qint64 l0 = std::max<qint64>(0, ceilDiv(qint64(content.top()) - m_spacing - item.height() + 1, strideY));
    const qint64 l1 = std::min(lines - 1, floorDiv(qint64(content.bottom()) - m_spacing, strideY));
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

QModelIndex UniformGridView::itemAtContent(const QPoint& content) const {
    const qint64 n = count();
    const QSize item = itemSize();
    if (n == 0 || item.isEmpty()) return {};
    const qint64 strideX = item.width() + m_spacing;
    const qint64 strideY = item.height() + m_spacing;
    const qint64 x = qint64(content.x()) - m_spacing;
    const qint64 y = qint64(content.y()) - m_spacing;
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
    for (const QMetaObject::Connection& link : std::as_const(m_modelLinks)) disconnect(link);
    m_modelLinks.clear();
    QAbstractItemView::setModel(newModel);
    if (newModel) {
        auto changed = [this] { listChanged(); };
        m_modelLinks << connect(newModel, &QAbstractItemModel::rowsInserted, this, changed)
                     << connect(newModel, &QAbstractItemModel::rowsRemoved, this, changed)
                     << connect(newModel, &QAbstractItemModel::rowsMoved, this, changed)
                     << connect(newModel, &QAbstractItemModel::modelReset, this, changed)
                     << connect(newModel, &QAbstractItemModel::layoutChanged, this, changed)
                     << connect(newModel, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& topLeft) {
                            // The first item sets every item's size.
                            if (topLeft.row() == 0) listChanged();
                        });
    }
    listChanged();
}

void UniformGridView::listChanged() {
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
    return cellRect(index.row()).translated(-horizontalOffset(), -verticalOffset());
}

QModelIndex UniformGridView::indexAt(const QPoint& point) const {
    return itemAtContent(point + QPoint(horizontalOffset(), verticalOffset()));
}

void UniformGridView::scrollTo(const QModelIndex& index, ScrollHint hint) {
    if (!index.isValid() || index.model() != model() || index.parent() != rootIndex()) return;
    const QRect cell = cellRect(index.row());
    const int height = viewport()->height();
    const int top = cell.top() - m_spacing;
    const int bottom = cell.bottom() + m_spacing;
    int v = verticalOffset();
    switch (hint) {
        case EnsureVisible:
            if (top < v || bottom - top >= height)
                v = top;
            else if (bottom >= v + height)
                v = bottom - height + 1;
            break;
        case PositionAtTop:
            v = top;
            break;
        case PositionAtBottom:
            v = bottom - height + 1;
            break;
        case PositionAtCenter:
            v = cell.center().y() - height / 2;
            break;
    }
    verticalScrollBar()->setValue(v);
    const int width = viewport()->width();
    int h = horizontalOffset();
    if (cell.left() - m_spacing < h || cell.width() + 2 * m_spacing >= width)
        h = cell.left() - m_spacing;
    else if (cell.right() + m_spacing >= h + width)
        h = cell.right() + m_spacing - width + 1;
    horizontalScrollBar()->setValue(h);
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
    return verticalScrollBar()->value();
}

bool UniformGridView::isIndexHidden(const QModelIndex&) const {
    return false;
}

void UniformGridView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) {
    if (!model() || !selectionModel()) return;
    const QPoint offset(horizontalOffset(), verticalOffset());
    QItemSelection selection;
    if (state() == DragSelectingState) {
        // A band: the items it covers, line by line.
        selection = itemsIn(spanned(rect.topLeft() + offset, rect.bottomRight() + offset));
    } else {
        // A click picks its item; Shift or a key extends the run of rows between two items.
        const QModelIndex from = itemAtContent(rect.topLeft() + offset);
        const QModelIndex to = itemAtContent(rect.bottomRight() + offset);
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
    const qint64 v = verticalOffset();
    // Only the lines on screen matter, however long the runs are.
    const qint64 shownFirst = std::max<qint64>(0, floorDiv(v - m_spacing, strideY));
    const qint64 shownLast = floorDiv(v + viewport()->height() - m_spacing, strideY);
    const QPoint offset(horizontalOffset(), verticalOffset());
    for (const QItemSelectionRange& range : selection) {
        if (range.parent() != rootIndex() || range.left() > 0) continue;
        const qint64 top = range.top();
        const qint64 bottom = std::min<qint64>(range.bottom(), n - 1);
        for (qint64 line = std::max(top / perLine, shownFirst); line <= std::min(bottom / perLine, shownLast); ++line) {
            const qint64 c0 = line == top / perLine ? top % perLine : 0;
            const qint64 c1 = line == bottom / perLine ? bottom % perLine : perLine - 1;
            const QRect cells(clampToInt(m_spacing + c0 * strideX), clampToInt(m_spacing + line * strideY),
                              clampToInt((c1 - c0) * strideX + item.width()), item.height());
            region += cells.translated(-offset);
        }
    }
    return region;
}

void UniformGridView::updateGeometries() {
    const qint64 n = count();
    const QSize item = itemSize();
    const QSize shown = viewport()->size();
    if (n == 0 || item.isEmpty()) {
        verticalScrollBar()->setRange(0, 0);
        horizontalScrollBar()->setRange(0, 0);
    } else {
        const qint64 perLine = itemsPerLine();
        const qint64 lines = (n + perLine - 1) / perLine;
        const qint64 height = m_spacing + lines * (item.height() + m_spacing);
        const qint64 width = m_spacing + perLine * (item.width() + m_spacing);
        verticalScrollBar()->setRange(0, clampToInt(std::max<qint64>(0, height - shown.height())));
        verticalScrollBar()->setPageStep(shown.height());
        verticalScrollBar()->setSingleStep(item.height() + m_spacing);
        horizontalScrollBar()->setRange(0, clampToInt(std::max<qint64>(0, width - shown.width())));
        horizontalScrollBar()->setPageStep(shown.width());
        horizontalScrollBar()->setSingleStep(item.width() + m_spacing);
    }
    QAbstractItemView::updateGeometries();
}

void UniformGridView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const QPoint offset(horizontalOffset(), verticalOffset());
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QStyle::State base =
        option.state & ~(QStyle::State_HasFocus | QStyle::State_MouseOver | QStyle::State_Selected);
    const QModelIndex current = currentIndex();
    const bool focused = hasFocus();
    const QItemSelectionModel* picked = selectionModel();
    const QSize item = itemSize();
    const qint64 perLine = itemsPerLine();
    for (const QItemSelectionRange& run : itemsIn(event->rect().translated(offset))) {
        for (int row = run.top(); row <= run.bottom(); ++row) {
            const QModelIndex index = model()->index(row, 0, rootIndex());
            option.rect = cellRect(row, item, perLine).translated(-offset);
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
    m_pressedAt = event->position().toPoint() + QPoint(horizontalOffset(), verticalOffset());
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
    const QPoint offset(horizontalOffset(), verticalOffset());
    setSelection(QRect(m_pressedAt - offset, at), selectionCommand(QModelIndex(), event));
}

}  // namespace tavo
