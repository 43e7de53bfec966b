/*
 * Builds the shared two-pane view: a directory tree beside a phrase list, split by a draggable
 * divider. The attached PhraseLibrary does the data work; this widget only forwards tree clicks
 * and selection changes to it, and turns list double-clicks and context-menu requests into signals
 * for the owning window. Until setLibrary gets a library, tree events change nothing.
 */
#include "client/catalog/PhraseBrowser.h"

#include "client/catalog/PhraseLibrary.h"
#include "client/widgets/KeyedTree.h"
#include "client/widgets/ListModels.h"
#include "client/widgets/ListModelsView.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSplitter>
#include <QStyle>

namespace tavo {

PhraseBrowser::PhraseBrowser(QWidget* parent) : QWidget(parent) {
    m_tree = new KeyedTree(this);
    m_tree->setObjectName(QStringLiteral("tvwDL"));
    m_tree->setAccessibleName(QStringLiteral("日常用语目录"));
    QStyle* style = QApplication::style();
    // IM: the root, a directory with sub-directories, one without.
    m_tree->setImages({style->standardIcon(QStyle::SP_DirHomeIcon), style->standardIcon(QStyle::SP_DirOpenIcon),
                       style->standardIcon(QStyle::SP_DirClosedIcon)});
    m_model = new ListModel(this);
    m_list = new ListView(this);
    m_list->setObjectName(QStringLiteral("lvwDB"));
    m_list->setAccessibleName(QStringLiteral("日常用语"));
    m_list->setListModel(m_model);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->viewport()->installEventFilter(this);
    m_list->installEventFilter(this);

    // The list takes all extra width (stretch factor 1) and starts at 480 pixels beside the tree's
    // 160.
    auto* split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(m_tree);
    split->addWidget(m_list);
    split->setStretchFactor(1, 1);
    split->setSizes({160, 480});
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(split);

    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* now) {
        if (m_library && now) m_library->showSelected();
    });
    // currentItemChanged does not fire when the already-current node is clicked again, so this
    // repeats the display for that case.
    connect(m_tree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* node) {
        if (m_library && node && node == m_tree->currentItem()) m_library->showSelected();
    });
    connect(m_list, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { emit listMenuRequested(m_list->viewport()->mapToGlobal(pos)); });
}

bool PhraseBrowser::eventFilter(QObject* watched, QEvent* event) {
    // Consuming the double-click keeps the view from acting on it; indexAt gives row -1 over empty
    // space.
    if (watched == m_list->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        emit phraseDoubleClicked(m_list->indexAt(mouse->position().toPoint()).row());
        return true;
    }
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        // Ctrl+A with exactly Ctrl held selects every phrase.
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_A && key->modifiers() == Qt::ControlModifier) {
            m_list->selectAll();
            return true;
        }
        // Ctrl with other modifiers, e.g. Ctrl+Shift+A, is consumed and does nothing.
        if (key->key() == Qt::Key_A && (key->modifiers() & Qt::ControlModifier)) return true;
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace tavo
