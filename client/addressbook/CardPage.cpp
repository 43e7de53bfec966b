/*
 * Builds the card page: a directory tree on the left of a splitter, a find bar above a read-only
 * card grid on the right, and a button bar below. It routes the user's actions to the
 * CardPageController given by setController. Buttons, double-clicks, the find box and the grid's
 * Ctrl keys go through command(), which queues the work with the controller and drops it if the
 * page or its controller is gone by the time it runs. Tree choices go straight to treeChose.
 * Context menus are shown through the Menus callbacks after the controller says which items are
 * available. Until setController is called m_c is null and the grid has no model, so the tree,
 * grid and button handlers do nothing.
 */
#include "client/addressbook/CardPage.h"

#include "client/addressbook/CardPageController.h"
#include "client/widgets/AccessibleNames.h"
#include "client/widgets/BoundedText.h"
#include "client/widgets/KeyedTree.h"
#include "client/widgets/Scopes.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

namespace tavo {

CardPage::CardPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("CardPage"));
    m_tree = new KeyedTree(this);
    m_tree->setObjectName(QStringLiteral("tvwCL"));
    m_tree->setAccessibleName(QStringLiteral("名片目录"));
    QStyle* style = QApplication::style();
    m_tree->setImages({style->standardIcon(QStyle::SP_DirHomeIcon), style->standardIcon(QStyle::SP_DirOpenIcon),
                       style->standardIcon(QStyle::SP_DirClosedIcon)});
    m_tree->setNodesEditable(true);
    // Names are editable, but no click or key opens the editor: only editDirectoryName does, and
    // only after the controller's mayRename allows it.
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Mouse releases arrive at the viewport, not the tree itself, so the filter sits there;
    // eventFilter uses them to refresh the move items and show menu 401.
    m_tree->viewport()->installEventFilter(this);

    auto* findBar = new QWidget(this);
    findBar->setObjectName(QStringLiteral("picFind"));
    m_field = new QComboBox(findBar);
    m_field->setObjectName(QStringLiteral("cmbFld"));
    m_key = new QLineEdit(findBar);
    m_key->setObjectName(QStringLiteral("txtFindKey"));
    auto* findButton = namedButton(findBar, "Find", QStringLiteral("查找(&F)"));
    findButton->setToolTip(QStringLiteral("查找记录"));
    m_count = new QLabel(QStringLiteral("名片数:0"), findBar);
    m_count->setObjectName(QStringLiteral("lblNum"));
    auto* findRow = new QHBoxLayout(findBar);
    findRow->setContentsMargins(0, 0, 0, 0);
    findRow->addWidget(LabelFor(QStringLiteral("查找："), m_field, findBar));
    findRow->addWidget(m_field);
    // The label's Alt+I puts the caret in the find box.
    auto* containsLabel = new QLabel(QStringLiteral("包含(&I)"), findBar);
    containsLabel->setObjectName(QStringLiteral("lblContains"));
    containsLabel->setBuddy(m_key);
    findRow->addWidget(containsLabel);
    findRow->addWidget(m_key, 1);
    findRow->addWidget(findButton);
    findRow->addWidget(m_count);

    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("vfgCB"));
    m_grid->setAccessibleName(QStringLiteral("名片"));
    m_grid->setItemDelegate(new BoundedTextDelegate(m_grid));
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Sorting by a header; nothing is sorted until a header is clicked.
    m_grid->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    m_grid->setSortingEnabled(true);
    m_grid->verticalHeader()->hide();
    // The row height follows the font: a 14-pixel font gives 20-pixel rows.
    m_grid->verticalHeader()->setDefaultSectionSize(m_grid->fontMetrics().height() + 6);
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    // The filter is on the grid itself, which gets the key events the Ctrl handling below needs.
    m_grid->installEventFilter(this);

    auto* right = new QWidget(this);
    auto* rightColumn = new QVBoxLayout(right);
    rightColumn->setContentsMargins(0, 0, 0, 0);
    rightColumn->addWidget(findBar);
    rightColumn->addWidget(m_grid, 1);
    auto* split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(m_tree);
    split->addWidget(right);
    split->setStretchFactor(1, 1);
    split->setSizes({170, 650});  // the tree a quarter of the page, as designed

    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("picCM"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    auto* addCl = namedButton(bar, "xbAddCl", QStringLiteral("(+)目录"));
    auto* delCl = namedButton(bar, "xbDelCl", QStringLiteral("(-)目录"));
    auto* addC = namedButton(bar, "xbAddC", QStringLiteral("添加名片"));
    auto* editC = namedButton(bar, "xbEditC", QStringLiteral("修改名片"));
    auto* delC = namedButton(bar, "xbDelC", QStringLiteral("删除名片"));
    auto* inC = namedButton(bar, "xbInC", QStringLiteral("导入"));
    auto* outC = namedButton(bar, "xbOutC", QStringLiteral("导出"));
    row->addWidget(addCl);
    row->addWidget(delCl);
    row->addStretch(1);
    row->addWidget(inC);
    row->addWidget(outC);
    row->addWidget(addC);
    row->addWidget(editC);
    row->addWidget(delC);
    // A button pressed while a directory is read works once the grid shows it (command()).
    connect(addC, &QPushButton::clicked, this, [this] { command([](CardPageController& c) { c.addCard(); }); });
    connect(editC, &QPushButton::clicked, this, [this] {
        // currentRow() and selectedRows() are read when the queued command runs, not at the click,
        // so they describe the grid as it is then.
        command([this](CardPageController& c) { c.editCard(currentRow(), !selectedRows().isEmpty()); });
    });
    connect(delC, &QPushButton::clicked, this, [this] { command([this](CardPageController&) { deleteSelected(); }); });
    connect(inC, &QPushButton::clicked, this, [this] { command([](CardPageController& c) { c.importCards(); }); });
    connect(outC, &QPushButton::clicked, this, [this] { command([](CardPageController& c) { c.exportCards(); }); });
    connect(m_grid, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& at) {
        // A row of a grid filled again since is no longer the card clicked.
        command([at = QPersistentModelIndex(at)](CardPageController& c) { c.editCard(at.row(), at.isValid()); });
    });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(split, 1);
    layout->addWidget(bar);

    // The button and Return in the find box share one handler, so both run the same queued find.
    const auto find = [this] { command([this](CardPageController&) { runFind(); }); };
    connect(findButton, &QPushButton::clicked, this, find);
    connect(m_key, &QLineEdit::returnPressed, this, find);
    connect(addCl, &QPushButton::clicked, this, [this] { command([](CardPageController& c) { c.mnuAddCL(); }); });
    connect(delCl, &QPushButton::clicked, this, [this] { command([](CardPageController& c) { c.mnuDelCL(); }); });
    // currentItemChanged passes false and itemClicked passes true, so treeChose can tell a node
    // chosen by code or keys from a real click. A click on the node already current emits only
    // itemClicked.
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* now) {
        if (m_c && now) m_c->treeChose(now, false);
    });
    connect(m_tree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* node) {
        if (m_c && node) m_c->treeChose(node, true);
    });
    connect(m_grid, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        if (!m_c || !m_menus.show) return;
        const CardMenuAvailability a = m_c->menuAvailability(currentRow());
        if (m_menus.setAvailable) {
            // Each command id of menu 400 is paired with the controller's answer for the current
            // row, and all are set before the menu opens.
            const std::pair<int, bool> items[] = {{201, a.add}, {202, a.edit}, {203, a.del},     {204, a.remove},
                                                  {205, a.cut}, {206, a.copy}, {213, a.columns}, {214, a.send}};
            for (const auto& [id, on] : items) m_menus.setAvailable(id, on);
        }
        // The point comes in viewport coordinates and is mapped to global before the menu is
        // shown.
        m_menus.show(400, m_grid->viewport()->mapToGlobal(pos), m_grid);
    });
}

void CardPage::setController(CardPageController* controller, Menus menus) {
    m_c = controller;
    m_menus = std::move(menus);
    // The controller must not be null: its grid model is taken here, and the page holds no model
    // of its own.
    m_grid->setModel(&controller->grid());
    controller->grid().setPictures(QApplication::style()->standardIcon(QStyle::SP_FileIcon),
                                   QApplication::style()->standardIcon(QStyle::SP_TrashIcon));
    connect(&controller->grid(), &QAbstractItemModel::modelReset, this, [this] {
        const auto& cols = m_c->grid().columns();
        // Widths are stored in twips and divided by 15 for pixels: 1500 twips gives 100 pixels.
        for (int i = 0; i < cols.size(); ++i) m_grid->setColumnWidth(i, cols[i].widthTwips / 15);
        // The arrow shows the order the rows are in: gone when the grid was filled in its own.
        m_grid->horizontalHeader()->setSortIndicator(m_c->grid().sortColumn(), m_c->grid().sortOrder());
    });
    connect(controller, &CardPageController::countChanged, m_count, &QLabel::setText);
    connect(controller, &CardPageController::rowsToSelect, this, &CardPage::selectRows);
    connect(controller, &CardPageController::pasteAvailabilityChanged, this, [this](bool on) {
        if (m_menus.setAvailable) m_menus.setAvailable(207, on);
    });
    // A rename is kept only if the controller renames and saves it; without a controller every
    // edit is refused.
    m_tree->setEditVeto(
        [this](QTreeWidgetItem* node, const QString& text) { return m_c && m_c->renameDirectory(node, text); });
}

// The rows come back in ascending order, however they were picked; the list is empty before a
// model is set.
QList<int> CardPage::selectedRows() const {
    QList<int> rows;
    if (!m_grid->selectionModel()) return rows;
    for (const QModelIndex& i : m_grid->selectionModel()->selectedRows()) rows << i.row();
    std::sort(rows.begin(), rows.end());
    return rows;
}

int CardPage::currentRow() const {
    // -1 both before a model exists and when the grid has no current index.
    return m_grid->selectionModel() ? m_grid->selectionModel()->currentIndex().row() : -1;
}

// The focus widget is saved before the window is disabled, because disabling takes the focus away.
// Calls must come in pairs: held, then released.
void CardPage::holdWindow(bool held) {
    QWidget* w = window();
    if (held) {
        m_focusBeforeHold = QApplication::focusWidget();
        w->setEnabled(false);
        return;
    }
    w->setEnabled(true);
    // The saved widget gets the focus back only if it still exists (QPointer), is still in this
    // window and is enabled.
    if (m_focusBeforeHold && m_focusBeforeHold->window() == w && m_focusBeforeHold->isEnabled())
        m_focusBeforeHold->setFocus(Qt::OtherFocusReason);
    m_focusBeforeHold = nullptr;
}

void CardPage::command(std::function<void(CardPageController&)> run) {
    if (!m_c) return;
    // The queued command may run after the page is destroyed; the QPointer turns null then, so the
    // command is skipped rather than run on a dead page.
    QPointer<CardPage> self(this);
    m_c->command([self, run = std::move(run)] {
        if (self && self->m_c) run(*self->m_c);
    });
}

void CardPage::deleteSelected() {
    if (!m_c) return;
    m_c->deleteCards(selectedRows());
    // The rows to select come back through the controller's rowsToSelect signal; the focus goes to
    // the grid so keyboard work goes on there.
    m_grid->setFocus(Qt::OtherFocusReason);
}

// Clears the selection, then selects each listed row whole. The first row becomes current without
// changing the selection, and the grid scrolls to it. For example, {3, 7} selects rows 3 and 7 and
// makes row 3 current; an empty list only clears.
void CardPage::selectRows(const QList<int>& rows) {
    QItemSelectionModel* selection = m_grid->selectionModel();
    if (!selection) return;
    selection->clearSelection();
    QItemSelection chosen;
    for (const int r : rows) chosen.select(m_grid->model()->index(r, 0), m_grid->model()->index(r, 0));
    selection->select(chosen, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    if (rows.isEmpty()) return;
    const QModelIndex first = m_grid->model()->index(rows.first(), 0);
    selection->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
    m_grid->scrollTo(first);
}

void CardPage::fillFindFields() {
    m_field->clear();
    if (m_c) m_field->addItems(m_c->findFields());
    // With no fields offered the combo stays empty, with no current item.
    if (m_field->count() > 0) m_field->setCurrentIndex(0);
}

void CardPage::reloadColumns() {
    // The controller reads the definitions first, so the find list built next uses the new
    // captions.
    if (m_c) m_c->ReloadColumns();
    fillFindFields();
}

void CardPage::editDirectoryName() {
    QTreeWidgetItem* node = m_tree->currentItem();
    // mayRename refuses the root with an error message, so the editor never opens for it.
    if (m_c && m_c->mayRename(node)) m_tree->editItem(node, 0);
}

void CardPage::runFind() {
    if (!m_c) return;
    m_c->find(m_key->text(), m_field->currentText());
    // The controller has warned about the empty key; the caret goes back to the box so the user
    // can type one.
    if (m_key->text().isEmpty()) m_key->setFocus();
}

bool CardPage::eventFilter(QObject* watched, QEvent* event) {
    // The move items 304 and 305 are refreshed on every release, of any button; only the right
    // button also shows menu 401.
    if (watched == m_tree->viewport() && event->type() == QEvent::MouseButtonRelease && m_c) {
        const DirectoryMoveAvailability a = m_c->moveAvailability();
        if (m_menus.setAvailable) {
            m_menus.setAvailable(304, a.up);
            m_menus.setAvailable(305, a.down);
        }
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::RightButton && m_menus.show)
            m_menus.show(401, m_tree->viewport()->mapToGlobal(mouse->position().toPoint()), m_tree);
    }
    // The grid's Ctrl keys win over the window's shortcuts (Ctrl+X is also 退出 there): the
    // grid claims them before the shortcut map sees them, and acts on the key press below.
    if (watched == m_grid && event->type() == QEvent::ShortcutOverride && m_c) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Only exactly Ctrl counts here; Ctrl+Shift+C and the like are not claimed and may reach
        // the window's shortcuts.
        if (key->modifiers() == Qt::ControlModifier && (key->key() == Qt::Key_A || key->key() == Qt::Key_C ||
                                                        key->key() == Qt::Key_V || key->key() == Qt::Key_X)) {
            // Accepting the override keeps the shortcut map from acting, so the same key is
            // delivered to the grid as a KeyPress.
            event->accept();
            return true;
        }
    }
    if (watched == m_grid && event->type() == QEvent::KeyPress && m_c) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Only with exactly Ctrl held.
        if (key->modifiers() == Qt::ControlModifier) {
            switch (key->key()) {
                case Qt::Key_A:
                    m_grid->selectAll();
                    return true;
                case Qt::Key_C:
                    // Copy and cut queue like the buttons do, so they act on the selection as it
                    // stands when the command runs.
                    command([this](CardPageController& c) { c.copyCards(selectedRows()); });
                    return true;
                case Qt::Key_V:
                    command([](CardPageController& c) { c.paste(); });
                    return true;
                case Qt::Key_X:
                    command([this](CardPageController& c) { c.cutCards(selectedRows()); });
                    return true;
                default:
                    break;
            }
        } else if (key->modifiers() & Qt::ControlModifier && key->key() == Qt::Key_A) {
            return true;  // Ctrl+Shift+A and the like select nothing
        }
    }
    // Every event not handled above is passed on to QWidget's default filter.
    return QWidget::eventFilter(watched, event);
}

}  // namespace tavo
