/*
 * Hosts the phrase browser on the main window and maps each page command onto its PhraseLibrary.
 * The library is replaced on every load with one over a freshly made store. It exists from
 * construction on, so commands given before load act on a library with no sets and do nothing.
 * Directory renames go through the tree's edit veto, which saves through the library.
 */
#include "client/catalog/PhrasePage.h"

#include "client/catalog/PhraseBrowser.h"
#include "client/catalog/PhraseLibrary.h"
#include "client/widgets/KeyedTree.h"
#include "client/widgets/ListModels.h"
#include "client/widgets/ListModelsView.h"
#include "platform/core/Prompter.h"
#include "platform/store/DataSets.h"

#include <QVBoxLayout>

namespace tavo {

PhrasePage::PhrasePage(Deps deps, QWidget* parent) : QWidget(parent), m_deps(std::move(deps)) {
    setObjectName(QStringLiteral("PhrasePage"));
    m_browser = new PhraseBrowser(this);
    // A library without a store keeps m_library non-null before the first load.
    makeLibrary(nullptr);
    KeyedTree* tree = m_browser->tree();
    tree->setNodesEditable(true);
    // Only the edit key starts an in-place rename here; mnuEidtDL starts one from the menu.
    tree->setEditTriggers(QAbstractItemView::EditKeyPressed);
    tree->setEditVeto([this](QTreeWidgetItem* node, const QString& text) {
        if (KeyedTree::tagNumber(node) == 0) {
            m_deps.window.prompter.warn(QStringLiteral("不能修改根目录名"));
            return false;
        }
        return m_library->renameDirectory(node, text);
    });
    connect(m_browser, &PhraseBrowser::phraseDoubleClicked, this, [this](int row) { m_library->editAt(row); });
    connect(m_browser, &PhraseBrowser::listMenuRequested, this, [this](const QPoint& pos) {
        if (m_deps.showListMenu) m_deps.showListMenu(pos, m_browser->list());
    });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_browser);
}

void PhrasePage::makeLibrary(std::shared_ptr<DataSets> store) {
    // Detached first, so tree signals during the swap never reach the library that the assignment
    // destroys.
    m_browser->setLibrary(nullptr);
    m_library = std::make_unique<PhraseLibrary>(
        phraseLibraryDeps(m_deps.window.prompter, std::move(store), [this] { return window(); }), *m_browser->tree(),
        *m_browser->model());
    m_browser->setLibrary(m_library.get());
}

PhrasePage::~PhrasePage() {
    // Child widgets are destroyed after the m_library member, so the browser must drop its pointer
    // first.
    m_browser->setLibrary(nullptr);
}

bool PhrasePage::load() {
    // Each load reads the store afresh through a data component of the page's own.
    m_library->release();
    makeLibrary(m_deps.window.makeStore ? m_deps.window.makeStore() : nullptr);
    return m_library->loadOrTell();
}

void PhrasePage::release() {
    m_library->release();
}

void PhrasePage::mnuAddDL() {
    m_library->addDirectory();
}

void PhrasePage::mnuEidtDL() {
    QTreeWidgetItem* node = m_browser->tree()->currentItem();
    if (!node) return;
    if (KeyedTree::tagNumber(node) == 0) {
        m_deps.window.prompter.warn(QStringLiteral("不能修改根目录名"));
        return;
    }
    m_browser->tree()->editItem(node, 0);
}

void PhrasePage::mnuDelDL() {
    m_library->deleteDirectory();
}

void PhrasePage::mnuUpDL() {
    m_library->moveDirectory(CataLog::Direction::Up);
}

void PhrasePage::mnuDownDL() {
    m_library->moveDirectory(CataLog::Direction::Down);
}

void PhrasePage::mnuAddDD() {
    m_library->addPhrase();
}

void PhrasePage::mnuEditDD() {
    m_library->editCurrent();
}

void PhrasePage::mnuDelDD() {
    m_library->deletePhrases();
}

void PhrasePage::mnuDSm() {
    // The send window takes the last selected phrase of the list.
    const QList<int> rows = m_browser->model()->selectedRows();
    if (rows.isEmpty()) {
        m_deps.window.prompter.warn(QStringLiteral("请先选择要发送短信的短语"));
        return;
    }
    if (m_deps.sendPhrase) m_deps.sendPhrase(m_library->phraseAt(rows.last()));
}

}  // namespace tavo
