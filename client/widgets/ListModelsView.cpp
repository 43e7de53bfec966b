/*
 * Two Qt views over the project's list and grid models. ListView takes its selection model from
 * the ListModel, so every view of that model shares one selection. It resets its column widths
 * from the model's twip widths at attach time and again on each model reset. Its scrollTo keeps
 * the horizontal position unless sideways scrolling is turned on. GridView gives rows a fixed
 * height taken from the font and selects whole rows.
 */
#include "client/widgets/ListModelsView.h"

#include "client/widgets/BoundedText.h"
#include "client/widgets/ListModels.h"
#include "client/widgets/Twips.h"

#include <QHeaderView>
#include <QScrollBar>

namespace tavo {

ListView::ListView(QWidget* parent) : QTreeView(parent) {
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);  // keeps scrolling through 100,000 rows cheap
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setAllColumnsShowFocus(true);
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
    setItemDelegate(new BoundedTextDelegate(this));
}

void ListView::setListModel(ListModel* model) {
    // Dropping the old model's links first stops a reset of a model no longer shown from resizing
    // this view's columns.
    if (m_model) disconnect(m_model, nullptr, this, nullptr);
    m_model = model;
    setModel(model);
    if (!model) return;
    // Must follow setModel, because setModel installs a selection model of its own that this call
    // then replaces with the model's shared one.
    setSelectionModel(model->selectionModel());
    connect(model, &QAbstractItemModel::modelReset, this, &ListView::applyWidths);
    applyWidths();
}

void ListView::scrollTo(const QModelIndex& index, ScrollHint hint) {
    const int x = horizontalScrollBar()->value();
    QTreeView::scrollTo(index, hint);
    // Puts back the x saved before the base call, which may have scrolled sideways to reach the
    // item.
    if (!m_sideways) horizontalScrollBar()->setValue(x);
}

void ListView::applyWidths() {
    if (!m_model) return;
    for (int c = 0; c < m_model->columnCount(); ++c) {
        const int logical = m_model->logicalAt(c);
        // Twips become pixels by integer division, and a negative result is clamped to 0; a column
        // whose logicalAt is negative keeps its current width.
        if (logical >= 0) setColumnWidth(c, std::max(m_model->column(logical).widthTwips / kTwipsPerPixel, 0));
    }
}

GridView::GridView(QWidget* parent) : QTableView(parent) {
    // Font height plus padding, fixed so rows cannot be dragged to other heights.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setItemDelegate(new BoundedTextDelegate(this));
}

void GridView::setGridModel(GridModel* model) {
    m_model = model;
    setModel(model);
}

}  // namespace tavo
