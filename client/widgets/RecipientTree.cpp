/*
 * Runs a checkable tree of card directories and their cards, filled from a DataSets store that
 * Deps makes, whose picks go to a recipient list through Deps callbacks. LoadRecipientTree builds
 * the nodes through CataLog, then unticks them all while m_propagating makes the itemChanged
 * handler ignore the changes. After that, ticking a directory passes the tick to its direct
 * children through NodeCheck. A double-click or xpTAddmp_Click collects card nodes, filters them
 * with takeSubscribed and hands the rest to add. ReleaseRecipientTree drops the catalog, recordset
 * and store, and isLoaded follows the catalog.
 */
#include "client/widgets/RecipientTree.h"

#include "client/common/HandlerError.h"

#include "client/common/ErrLog.h"
#include "client/widgets/CataLog.h"
#include "client/widgets/frmPbar.h"
#include "platform/core/Prompter.h"
#include "platform/store/DataSets.h"

#include <QCoreApplication>

namespace tavo {

namespace {

constexpr int kProgressAbove = 200;  // nodes before the progress window shows
const QString kLoading = QStringLiteral("正在加载数据，请稍候...");

void logError(const char* procedure, const QString& text) {
    // Every error from this tree is logged under the main window's name with code 0.
    logHandlerError(QStringLiteral("frmMain"), QString(QLatin1String(procedure)), 0, text);
}

}  // namespace

RecipientTree::RecipientTree(Deps deps, QWidget* parent) : KeyedTree(parent), m_deps(std::move(deps)) {
    setObjectName(QStringLiteral("tvwML"));
    setAccessibleName(QStringLiteral("名片目录"));
    connect(this, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* node, int column) {
        // The flag is what keeps NodeCheck's own setCheckState calls, which emit itemChanged
        // again, from re-entering it.
        if (column == 0 && !m_propagating) NodeCheck(node);
    });
    connect(this, &QTreeWidget::itemDoubleClicked, this, [this] { DblClick(); });
}

RecipientTree::~RecipientTree() = default;

void RecipientTree::LoadRecipientTree() {
    try {
        // A missing makeStore and one that returns null both end in the throw, which is caught
        // below. The tree then stays empty and isLoaded false.
        m_store = m_deps.makeStore ? m_deps.makeStore() : nullptr;
        if (!m_store) throw std::runtime_error("本地数据库未打开");
        m_dirs = m_store->GetRs(QStringLiteral("CataLog"));
        if (!m_dirs) throw std::runtime_error(m_store->lastError().toStdString());
        CataLog::Deps d{m_deps.prompter};
        std::shared_ptr<DataSets> store = m_store;
        // The lambda holds its own share of the store, so lookups through it stay valid even after
        // m_store is reset.
        d.cardsOf = [store](qint64 id) { return store->GetRs(QStringLiteral("CardData"), QString::number(id)); };
        m_catalog = std::make_unique<CataLog>(d);
        // Set before LoadML and the unticking, so building and clearing nodes never propagates
        // ticks.
        m_propagating = true;
        m_catalog->LoadML(this, *m_dirs, QStringLiteral("GpID"), QStringLiteral("Name"));
        for (QTreeWidgetItem* node : nodesInOrder()) node->setCheckState(0, Qt::Unchecked);
        m_propagating = false;
        setCurrentItem(topLevelItem(0));
    } catch (const std::exception& e) {
        // Cleared here too, otherwise a failure mid-load would leave tick propagation switched off
        // for good.
        m_propagating = false;
        logError("LoadRecipientTree", QString::fromStdString(e.what()));
    }
}

void RecipientTree::ReleaseRecipientTree() {
    // The catalog goes first, since its lookup function shares the store, then the recordset, then
    // the store.
    m_catalog.reset();
    m_dirs.reset();
    m_store.reset();
}

void RecipientTree::NodeCheck(QTreeWidgetItem* node) {
    if (!node || node->childCount() == 0) return;
    // Only the direct children follow; deeper ones keep their own tick.
    m_propagating = true;
    const Qt::CheckState state = node->checkState(0);
    // Each child's itemChanged is ignored while the flag is set, so its own children are not
    // reached.
    for (int i = 0; i < node->childCount(); ++i) node->child(i)->setCheckState(0, state);
    m_propagating = false;
}

bool RecipientTree::isCard(const QTreeWidgetItem* node) {
    // A card's tag is its number + "K"; a directory's is its level, the root's empty.
    const QString tag = KeyedTree::tag(node).toString();
    // A tag of "123K" makes a card, while a level such as "2" or an empty root tag does not.
    return tag.endsWith(QLatin1Char('K'));
}

RecipientTree::Entries RecipientTree::takeSubscribed(const QList<QTreeWidgetItem*>& cards) {
    // The tree may be older than an edit of the address book: a card that stopped being
    // subscribed since it was loaded does not become a recipient.
    const QSet<QString> barred = m_deps.barredNumbers ? m_deps.barredNumbers() : QSet<QString>();
    Entries out;
    QSet<QString> seen;
    for (QTreeWidgetItem* node : cards) {
        const QString key = KeyedTree::tag(node).toString();
        QString number = key;
        // Drops the trailing "K": "123K" gives "123", the form the barred set is checked in.
        number.chop(1);
        // The seen set keeps a card that appears under two directories from being added twice.
        if (barred.contains(number) || seen.contains(key)) continue;
        if (m_deps.listed && m_deps.listed(key)) continue;
        seen.insert(key);
        out.append({key, node->text(0)});
    }
    return out;
}

void RecipientTree::DblClick() {
    QTreeWidgetItem* node = currentItem();
    // Only the current item counts; a directory, no selection or no add callback does nothing.
    if (!node || !isCard(node) || !m_deps.add) return;
    m_deps.add(takeSubscribed({node}));
}

void RecipientTree::xpTAddmp_Click() {
    if (!m_deps.add) return;
    const QList<QTreeWidgetItem*> nodes = nodesInOrder();
    const int total = int(nodes.size());
    const bool progress = total > kProgressAbove;
    int shown = 0;
    QList<QTreeWidgetItem*> ticked;
    for (int i = 0; i < total; ++i) {
        if (progress) {
            // The window appears on the second node, already showing 100 of 1000.
            if (i == 1) {
                frmPbar* bar = frmPbar::instance();
                bar->setText(kLoading);
                bar->setMaximum(1000);
                bar->setValue(100);
                bar->show();
            }
            // Progress over the nodes maps to 0..899, and the bar shows p+100. With 1000 nodes,
            // i=35 gives p=31, the first value more than 30 above 0, so the bar is set to 131.
            // qint64 keeps 900*i from overflowing.
            const int p = int(qint64(900) * i / total);
            if (p - shown > 30) {
                frmPbar::instance()->setValue(p + 100);
                shown = p;
                // The bar moves and events get through only at these steps, not at every node.
                if (m_deps.yield) m_deps.yield();
            }
        }
        QTreeWidgetItem* node = nodes[i];
        if (node->checkState(0) == Qt::Checked && isCard(node)) ticked.append(node);
    }
    m_deps.add(takeSubscribed(ticked));
    // The window closes only after add has run.
    if (progress) frmPbar::unload();
}

}  // namespace tavo
