/*
 * Shows a model's rows under a horizontal QHeaderView and places every row by arithmetic from one
 * fixed height, so nothing is stored per row. The vertical scroll bar counts rows, not pixels: its
 * value is the top row, and rowAtY, visualRect, painting and selection derive pixel heights from
 * it and m_rowHeight in 64-bit arithmetic before narrowing to int. Columns come from the header,
 * whose section positions, sizes and visual order give each cell's x and width, and the horizontal
 * bar's value is handed back to the header as its offset. updateGeometries places the header, sets
 * the viewport margin and sizes both bars; setModel, setRowHeight, the header's section signals
 * and the model links reach it through listChanged or directly.
 */
#include "client/widgets/UniformTableView.h"

#include "client/widgets/BoundedText.h"

#include <QHeaderView>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionViewItem>

#include <algorithm>
#include <climits>

namespace tavo {

namespace {

// Narrows a 64-bit pixel value by saturating, not wrapping: row 100,000,000 at 30 pixels is
// 3,000,000,000, which becomes INT_MAX instead of a negative number.
int clampToInt(qint64 v) {
    return static_cast<int>(std::clamp<qint64>(v, INT_MIN, INT_MAX));
}

// Division that rounds toward minus infinity, where C++ truncates toward zero: floorDiv(-1, 20)
// gives q 0 and remainder -1 with differing signs, so -1. A point just above the viewport
// therefore maps to the row above topRow. b must not be zero; m_rowHeight is kept at least 1 for
// this.
qint64 floorDiv(qint64 a, qint64 b) {
    const qint64 q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

}  // namespace

UniformTableView::UniformTableView(QWidget* parent) : QAbstractItemView(parent) {
    m_header = new QHeaderView(Qt::Horizontal, this);
    m_header->setSectionsClickable(false);
    m_header->setSectionsMovable(false);
    // The row height starts from the style's default vertical header section size, held at 1 or
    // more because it divides in rowAtY and rowsOnScreen.
    m_rowHeight = std::max(1, style()->pixelMetric(QStyle::PM_HeaderDefaultSectionSizeVertical, nullptr, this));
    setSelectionMode(ExtendedSelection);
    // No cell's text, however long, costs a repaint more than the cell can show.
    setItemDelegate(new BoundedTextDelegate(this));
    // A change of column width or count moves every cell's x and the horizontal bar's range, so
    // both lay out again and repaint.
    connect(m_header, &QHeaderView::sectionResized, this, [this] {
        updateGeometries();
        viewport()->update();
    });
    connect(m_header, &QHeaderView::sectionCountChanged, this, [this] {
        updateGeometries();
        viewport()->update();
    });
}

void UniformTableView::setColumnWidth(int column, int width) {
    m_header->resizeSection(column, width);
}

int UniformTableView::columnWidth(int column) const {
    return m_header->sectionSize(column);
}

void UniformTableView::setRowHeight(int pixels) {
    m_rowHeight = std::max(1, pixels);
    listChanged();
}

int UniformTableView::topRow() const {
    return verticalScrollBar()->value();
}

int UniformTableView::rows() const {
    return model() ? model()->rowCount(rootIndex()) : 0;
}

int UniformTableView::columns() const {
    return model() ? model()->columnCount(rootIndex()) : 0;
}

// Example: topRow 50, height 20, y -5 gives 50 + floorDiv(-5, 20) = 49.
qint64 UniformTableView::rowAtY(int y) const {
    return topRow() + floorDiv(y, m_rowHeight);
}

// Integer division drops a partly shown row; the floor of 1 keeps paging and scroll ranges moving
// when the viewport is shorter than one row.
int UniformTableView::rowsOnScreen() const {
    return std::max(1, viewport()->height() / m_rowHeight);
}

void UniformTableView::setModel(QAbstractItemModel* newModel) {
    QAbstractItemView::setModel(newModel);
    m_header->setModel(newModel);
    m_modelLinks.follow(newModel, this, [this] { listChanged(); });
    listChanged();
}

void UniformTableView::listChanged() {
    updateGeometries();
    viewport()->update();
}

QRect UniformTableView::visualRect(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != model() || index.parent() != rootIndex() ||
        m_header->isSectionHidden(index.column()))
        return {};
    // Taken in 64 bits so rows far from the top cannot overflow; rows above the top give a
    // negative y, and distant ones are clamped to int.
    const qint64 y = (qint64(index.row()) - topRow()) * m_rowHeight;
    // The cell's right and bottom pixels are its grid lines.
    return {m_header->sectionViewportPosition(index.column()), clampToInt(y), m_header->sectionSize(index.column()) - 1,
            m_rowHeight - 1};
}

QModelIndex UniformTableView::indexAt(const QPoint& point) const {
    const qint64 row = rowAtY(point.y());
    const int column = m_header->logicalIndexAt(point.x());
    // Rows past either end and x where the header has no section (-1) both give no index.
    if (row < 0 || row >= rows() || column < 0) return {};
    return model()->index(int(row), column, rootIndex());
}

// Vertical scrolling works in rows through the bar, whose setValue keeps the value inside its
// range. Example: page 10, top 20, row 35 with EnsureVisible: 35 >= 30, so top becomes 26 and row
// 35 is the last whole row shown.
void UniformTableView::scrollTo(const QModelIndex& index, ScrollHint hint) {
    if (!index.isValid() || index.model() != model() || index.parent() != rootIndex()) return;
    const int row = index.row();
    const int page = rowsOnScreen();
    int top = topRow();
    switch (hint) {
        case EnsureVisible:
            if (row < top)
                top = row;
            else if (row >= top + page)
                top = row - page + 1;
            break;
        case PositionAtTop:
            top = row;
            break;
        case PositionAtBottom:
            top = row - page + 1;
            break;
        case PositionAtCenter:
            top = row - page / 2;
            break;
    }
    verticalScrollBar()->setValue(top);
    if (m_header->isSectionHidden(index.column())) return;
    const int left = m_header->sectionPosition(index.column());
    const int right = left + m_header->sectionSize(index.column());
    const int width = viewport()->width();
    int h = horizontalOffset();
    // A column at least as wide as the viewport, or lying left of it, is aligned at its left edge;
    // otherwise the view shifts just enough to bring its right edge in.
    if (left < h || right - left >= width)
        h = left;
    else if (right > h + width)
        h = right - width;
    horizontalScrollBar()->setValue(h);
}

QModelIndex UniformTableView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    const int n = rows();
    const int m = columns();
    if (n == 0 || m == 0) return {};
    const QModelIndex current = currentIndex();
    // With no usable current cell, any key lands on the first cell.
    if (!current.isValid() || current.parent() != rootIndex()) return model()->index(0, 0, rootIndex());
    // Held in 64 bits so row plus a page cannot overflow near INT_MAX before the clamp below keeps
    // it inside the table; Up on row 0 stays on row 0.
    qint64 row = current.row();
    int column = current.column();
    const int page = rowsOnScreen();
    switch (action) {
        case MoveUp:
            row -= 1;
            break;
        case MoveDown:
            row += 1;
            break;
        case MoveLeft:
        case MovePrevious:
            column -= 1;
            break;
        case MoveRight:
        case MoveNext:
            column += 1;
            break;
        case MovePageUp:
            row -= page;
            break;
        case MovePageDown:
            row += page;
            break;
        case MoveHome:
            column = 0;
            if (modifiers & Qt::ControlModifier) row = 0;
            break;
        case MoveEnd:
            column = m - 1;
            if (modifiers & Qt::ControlModifier) row = n - 1;
            break;
    }
    return model()->index(int(std::clamp<qint64>(row, 0, n - 1)), std::clamp(column, 0, m - 1), rootIndex());
}

int UniformTableView::horizontalOffset() const {
    return horizontalScrollBar()->value();
}

int UniformTableView::verticalOffset() const {
    // The base class wants pixels, but top row times height can pass int on a long list, so it
    // saturates.
    return clampToInt(qint64(topRow()) * m_rowHeight);
}

bool UniformTableView::isIndexHidden(const QModelIndex& index) const {
    return m_header->isSectionHidden(index.column());
}

void UniformTableView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) {
    if (!model() || !selectionModel()) return;
    const QRect band = rect.normalized();
    const int n = rows();
    const int m = columns();
    // Example: top 10, height 20, a band from y -30 to 45 gives first 10 + (-2) = 8 and last 10 +
    // 2 = 12, so rows 8 to 12 are picked.
    const qint64 first = rowAtY(band.top());
    const qint64 last = rowAtY(band.bottom());
    if (n == 0 || m == 0 || first >= n || last < 0) {
        // Past the rows: nothing is picked.
        selectionModel()->select(QItemSelection(), command);
        return;
    }
    int left = 0;
    int right = m - 1;
    if (selectionBehavior() != SelectRows) {
        // x outside every section takes the first column when left of column 0's start, the last
        // column otherwise, so a band dragged past the edges still reaches them.
        const auto columnAt = [&](int x) {
            const int c = m_header->logicalIndexAt(x);
            if (c >= 0) return c;
            return x < m_header->sectionViewportPosition(0) ? 0 : m - 1;
        };
        left = columnAt(band.left());
        right = columnAt(band.right());
    }
    const QModelIndex root = rootIndex();
    selectionModel()->select(QItemSelection(model()->index(int(std::max<qint64>(0, first)), left, root),
                                            model()->index(int(std::min<qint64>(n - 1, last)), right, root)),
                             command);
}

// Only rows from the top through one past the last whole row can be seen, so each range is clipped
// to them; columns run from the left edge of range.left to the right edge of range.right.
QRegion UniformTableView::visualRegionForSelection(const QItemSelection& selection) const {
    QRegion region;
    const qint64 top = topRow();
    const qint64 bottom = top + rowsOnScreen();  // the partly shown row below the last whole one too
    for (const QItemSelectionRange& range : selection) {
        if (range.parent() != rootIndex()) continue;
        const qint64 from = std::max<qint64>(range.top(), top);
        const qint64 to = std::min<qint64>(range.bottom(), bottom);
        if (from > to) continue;
        const int x0 = m_header->sectionViewportPosition(range.left());
        const int x1 = m_header->sectionViewportPosition(range.right()) + m_header->sectionSize(range.right());
        region += QRect(x0, int((from - top) * m_rowHeight), x1 - x0, int((to - from + 1) * m_rowHeight));
    }
    return region;
}

void UniformTableView::updateGeometries() {
    // setViewportMargins resizes the viewport, and the resize calls this again; m_laying stops
    // that nested run.
    if (m_laying) return;  // the margins below resize the viewport, which comes back here
    m_laying = true;
    const int headerHeight = m_header->isHidden() ? 0 : m_header->sizeHint().height();
    setViewportMargins(0, headerHeight, 0, 0);
    const QRect area = viewport()->geometry();
    m_header->setGeometry(area.left(), area.top() - headerHeight, area.width(), headerHeight);
    const int page = rowsOnScreen();
    // The bar counts rows, and its maximum lets the last row sit at the bottom: 1000 rows with 25
    // on screen give a range of 0 to 975.
    verticalScrollBar()->setRange(0, std::max(0, rows() - page));
    verticalScrollBar()->setPageStep(page);
    verticalScrollBar()->setSingleStep(1);
    horizontalScrollBar()->setRange(0, std::max(0, m_header->length() - area.width()));
    horizontalScrollBar()->setPageStep(area.width());
    horizontalScrollBar()->setSingleStep(20);
    // Changing the range can move the bar's value, so the header's offset is set again from it.
    m_header->setOffset(horizontalScrollBar()->value());
    m_laying = false;
    QAbstractItemView::updateGeometries();
}

// Vertical scrolling changes only topRow, which painting reads, so dy needs no work; the whole
// viewport is repainted instead of shifted.
void UniformTableView::scrollContentsBy(int dx, int) {
    if (dx != 0) m_header->setOffset(horizontalScrollBar()->value());
    viewport()->update();
}

void UniformTableView::paintEvent(QPaintEvent* event) {
    const int n = rows();
    const int m = columns();
    if (n == 0 || m == 0) return;
    QPainter painter(viewport());
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.showDecorationSelected = true;
    const QStyle::State base =
        option.state & ~(QStyle::State_HasFocus | QStyle::State_MouseOver | QStyle::State_Selected);
    const QRect area = event->rect();
    const qint64 top = topRow();
    // Only the rows and visual columns that meet the dirty rectangle are drawn; visualIndexAt
    // gives -1 beyond the header's ends, which widens to the first or last column.
    const int first = int(std::max<qint64>(0, rowAtY(area.top())));
    const int last = int(std::min<qint64>(n - 1, rowAtY(area.bottom())));
    int left = m_header->visualIndexAt(area.left());
    int right = m_header->visualIndexAt(area.right());
    if (left < 0) left = 0;
    if (right < 0) right = m_header->count() - 1;
    if (first > last || left > right) return;
    const QModelIndex root = rootIndex();
    const QModelIndex current = currentIndex();
    const bool focused = hasFocus();
    const QItemSelectionModel* picked = selectionModel();
    for (int row = first; row <= last; ++row) {
        const int y = int((row - top) * m_rowHeight);
        for (int v = left; v <= right; ++v) {
            const int column = m_header->logicalIndex(v);
            if (column < 0 || column >= m || m_header->isSectionHidden(column)) continue;
            const QModelIndex index = model()->index(row, column, root);
            option.rect =
                QRect(m_header->sectionViewportPosition(column), y, m_header->sectionSize(column) - 1, m_rowHeight - 1);
            // The state is rebuilt from the base for each cell, so one cell's selection, focus or
            // disabled flag does not carry over to the next.
            option.state = base;
            if (picked && picked->isSelected(index)) option.state |= QStyle::State_Selected;
            if (focused && index == current) option.state |= QStyle::State_HasFocus;
            if (!(model()->flags(index) & Qt::ItemIsEnabled)) option.state &= ~QStyle::State_Enabled;
            itemDelegateForIndex(index)->paint(&painter, option, index);
        }
    }
    // The grid: a line under every row and right of every column drawn.
    const QColor gridColor = QColor::fromRgba(uint(style()->styleHint(QStyle::SH_Table_GridLineColor, &option, this)));
    painter.setPen(gridColor);
    // The grid spans only the painted block: x from the leftmost painted column's start to the
    // rightmost's last pixel, y from the first painted row's top to the last's bottom pixel.
    const int x0 = m_header->sectionViewportPosition(m_header->logicalIndex(left));
    const int x1 = m_header->sectionViewportPosition(m_header->logicalIndex(right)) +
                   m_header->sectionSize(m_header->logicalIndex(right)) - 1;
    const int y0 = int((first - top) * m_rowHeight);
    const int y1 = int((last - top + 1) * m_rowHeight) - 1;
    for (int row = first; row <= last; ++row) {
        const int y = int((row - top + 1) * m_rowHeight) - 1;
        painter.drawLine(x0, y, x1, y);
    }
    for (int v = left; v <= right; ++v) {
        const int column = m_header->logicalIndex(v);
        if (m_header->isSectionHidden(column)) continue;
        const int x = m_header->sectionViewportPosition(column) + m_header->sectionSize(column) - 1;
        painter.drawLine(x, y0, x, y1);
    }
}

}  // namespace tavo
