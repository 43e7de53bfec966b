#include "client/addressbook/CardPageController.h"

#include "client/common/HandlerError.h"

#include "client/common/ErrLog.h"
#include "client/common/Session.h"
#include "client/common/TextHelpers.h"
#include "client/common/WorkScope.h"
#include "client/widgets/KeyedTree.h"
#include "client/widgets/Scopes.h"
#include "platform/core/Prompter.h"
#include "platform/store/DataSets.h"

#include <QHash>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QTimer>
#include <QTreeWidgetItem>

#include <algorithm>
#include <utility>

namespace tavo {

namespace {

const QString kCode = QStringLiteral("GpID");

}  // namespace

CardMenuAvailability CardMenuFor(bool root, bool currentCardRow) {
    CardMenuAvailability a;
    a.columns = true;
    if (!root) {
        a.add = true;
        a.remove = true;
        a.edit = a.del = a.cut = a.copy = a.send = currentCardRow;
    } else {
        a.del = a.copy = a.send = currentCardRow;
    }
    return a;
}

DirectoryMoveAvailability DirectoryMoveFor(bool root, bool firstChild, bool lastChild) {
    if (root) return {};
    return {!firstChild, !lastChild};
}

CardPageController::CardPageController(Deps deps, KeyedTree& tree, QObject* parent)
    : QObject(parent), m_deps(std::move(deps)), m_tree(tree) {
    if (!m_deps.readCards) {
        std::shared_ptr<DataSets> store = m_deps.store;
        // Read and sorted beside the window's thread, which turns meanwhile.
        m_deps.readCards = [store](qint64 id, const QString& sort, const std::function<void()>& turn,
                                   const std::atomic<bool>& stop) {
            return store ? store->ReadCardsBeside(id, sort, turn, 40, &stop) : nullptr;
        };
    }
}

CardPageController::~CardPageController() = default;

void CardPageController::failed(const char* procedure, const QString& what) {
    logHandlerError(QStringLiteral("frmMain"), QString(QLatin1String(procedure)), 0, what);
}

bool CardPageController::LoadCardPage() {
    if (!m_deps.store) return false;
    CataLog::Deps cd{m_deps.prompter};
    cd.askName = m_deps.askDirectoryName;
    m_catalog = std::make_unique<CataLog>(cd);
    m_columns = m_deps.store->GetRs(QStringLiteral("VwCmCd"), QStringLiteral("tblCdDat"));
    m_dirs = m_deps.store->GetRs(QStringLiteral("CataLog"));
    if (!m_columns || !m_dirs) {
        failed("LoadCardPage", m_deps.store->lastError());
        return false;
    }
    {
        // The root is shown here, once.
        FlagScope changing(m_directoryChange);
        m_catalog->LoadCL(&m_tree, *m_dirs, kCode, QStringLiteral("Name"));
        m_tree.setCurrentItem(m_tree.topLevelItem(0));
    }
    showDirectory(currentNode());
    return true;
}

void CardPageController::ReleaseCardPage() {
    ++m_releases;
    if (m_load) stopLoad(QString());
    m_rereadWanted = false;
    m_catalog.reset();
    m_dirs.reset();
    m_shown.reset();
    if (m_columns) m_columns->clearFilter();
}

void CardPageController::ReloadColumns() {
    if (!m_deps.store) return;
    RecordsetPtr fresh = m_deps.store->GetRs(QStringLiteral("VwCmCd"), QStringLiteral("tblCdDat"));
    if (!fresh) {
        failed("ReloadColumns", m_deps.store->lastError());
        return;
    }
    m_columns = fresh;
    if (m_catalog) showSelected();
}

void CardPageController::storeReplaced() {
    m_clipIds.clear();
    m_clipMode = 0;
    m_clipSource = 0;
    setPasteAvailable(false);
    ReloadColumns();
}

QTreeWidgetItem* CardPageController::currentNode() const {
    return m_tree.currentItem();
}

bool CardPageController::isRootSelected() const {
    const QTreeWidgetItem* node = currentNode();
    return !node || KeyedTree::tagNumber(node) == 0;
}

qint64 CardPageController::directoryIdOf(const QTreeWidgetItem* node) const {
    if (!node || !m_dirs) return 0;
    QString code = KeyedTree::key(node);
    code.remove(QLatin1Char('K'));
    if (code.isEmpty()) return 0;
    Recordset all = m_dirs->clone();
    return all.findFirst(Predicate::equal(kCode, code)) ? all.integer(u"ID") : 0;
}

void CardPageController::setCount(qsizetype n) {
    m_count = n;
    emit countChanged(countCaption());
}

void CardPageController::showDirectory(QTreeWidgetItem* node, bool byClick) {
    if (m_directoryChange || !node || !m_columns || m_work) return;
    const QString key = KeyedTree::key(node);
    // Only a real click on the directory shown already (or being read) is skipped; after a
    // find the click brings the whole directory back.
    if (byClick && key == wantedKey() && !m_findListed && !m_rereadWanted) return;
    // A read under way (below on the stack, turning) stops; this directory is read once it
    // has unwound, never inside it.
    if (m_load) {
        stopLoad(key);
        return;
    }
    m_nextPending = false;
    load(key);
    loadPending();
}

void CardPageController::treeChose(QTreeWidgetItem* node, bool byClick) {
    if (m_directoryChange || !node) return;
    const QString key = KeyedTree::key(node);
    ++m_chosen;
    QTimer::singleShot(0, this, [this, key, byClick] {
        --m_chosen;
        QTreeWidgetItem* now = m_tree.node(key);
        // The tree has moved on meanwhile: its choice of the node it is on follows.
        if (!now || now != currentNode()) return;
        // A node chosen by code is shown by the code that chose it.
        if (!byClick && key == wantedKey() && !m_rereadWanted) return;
        showDirectory(now, byClick);
    });
}

QString CardPageController::wantedKey() const {
    return m_load && m_nextPending ? m_nextKey : m_lastShownKey;
}

void CardPageController::rereadAfterCommands() {
    // Nothing to show when the page was left or the program quits.
    if (!m_catalog || WorkScope::quitting() || m_rereadWanted) return;
    m_rereadWanted = true;
    WorkScope::afterCommands(this, [this] {
        if (!std::exchange(m_rereadWanted, false)) return;
        // A read under way (the tree chose a node meanwhile) shows the selected node itself;
        // a page left meanwhile shows nothing.
        if (m_catalog && !m_load && !m_work) showSelected();
    });
}

void CardPageController::command(std::function<void()> run) {
    // A command given while others wait runs after them, in the order given.
    if (!working() && !WorkScope::commandsWaiting()) {
        run();
        return;
    }
    // Run once the views and the window's commands are done and the page no longer works: by
    // then a directory chosen meanwhile or read again after a command has been shown. One that
    // still cannot run keeps its place before those given after it.
    const quint64 releases = m_releases;
    WorkScope::afterViews(
        this,
        [this, run = std::move(run), releases] {
            if (m_releases == releases) run();
        },
        [this, releases] { return m_releases != releases || !working(); });
}

void CardPageController::loadPending() {
    while (m_nextPending) {
        m_nextPending = false;
        load(m_nextKey);
    }
}

void CardPageController::stopLoad(const QString& nextKey) {
    m_nextKey = nextKey;
    m_nextPending = !nextKey.isNull();
    if (m_load) m_load->requestStop();
}

RecordsetPtr CardPageController::readTurning(qint64 directoryId, const QString& sort, bool* stopped) {
    std::atomic<bool> stop{false};
    // The window takes input meanwhile: another directory may be clicked, or the page left,
    // which stops the read; the page's other commands wait for it (working()). A command of
    // the window's stops it too and runs once it has unwound, never inside its turn with the
    // store held.
    WorkScope scope(
        nullptr, WorkScope::Store::Held, [&stop] { stop = true; }, WorkScope::Kind::View);
    m_load = &scope;
    const auto done = qScopeGuard([this] { m_load = nullptr; });
    BusyScope busy;
    RecordsetPtr cards;
    if (!scope.stopRequested())
        cards = m_deps.readCards(
            directoryId, sort, [&scope] { scope.turn(); }, stop);
    *stopped = scope.stopRequested();
    return *stopped ? nullptr : cards;
}

void CardPageController::load(const QString& key) {
    QTreeWidgetItem* node = m_tree.node(key);
    if (!node || !m_columns) return;
    m_lastShownKey = key;
    m_findListed = false;
    const qint64 dir = directoryIdOf(node);
    const QString sort = KeyedTree::tagNumber(node) != 0 ? QStringLiteral("Name") : QString();
    bool stopped = false;
    RecordsetPtr cards = readTurning(dir, sort, &stopped);
    // What was read is for nobody now: the grid keeps what it shows until the next read.
    if (stopped) {
        if (!m_nextPending) rereadAfterCommands();
        return;
    }
    m_rereadWanted = false;
    if (!cards) {
        failed("ShowDirectory", m_deps.store ? m_deps.store->lastError() : QString());
        m_shown.reset();
        m_grid.clearRows();
        setCount(0);
        return;
    }
    if (cards->sort() != sort) cards->setSort(sort);
    m_shown = cards;
    if (!m_grid.fill(cards, *m_columns)) failed("FillCardGrid", QStringLiteral("名片字段没有列定义"));
    // What the page shows, for the windows that work on "the rows shown".
    gViewRs = cards;
    gViewColsRs = std::make_shared<Recordset>(m_columns->clone());
    setCount(cards->recordCount());
}

QStringList CardPageController::findFields() const {
    QStringList out;
    if (!m_columns) return out;
    Recordset defs = m_columns->clone();
    static const QStringList left = {QStringLiteral("生日"), QStringLiteral("状态"), QStringLiteral("性别")};
    for (defs.moveFirst(); !defs.eof(); defs.moveNext()) {
        const QString caption = defs.text(u"vwName");
        if (defs.integer(u"fldType") == 2 || defs.boolean(defs.fieldIndex(u"isHide")) || caption.isEmpty() ||
            left.contains(caption))
            continue;
        out << caption;
    }
    return out;
}

void CardPageController::find(const QString& key, const QString& caption) {
    if (working()) return;
    if (key.isEmpty()) {
        m_deps.prompter.warn(QStringLiteral("请输入待查找名片【") + caption + QStringLiteral("】的查找字"));
        return;
    }
    QTreeWidgetItem* node = currentNode();
    if (!node || !m_columns) return;
    const int column = m_grid.columnByCaption(caption);
    if (column <= 0) return;
    const QString field = m_grid.columns().at(column).key;
    bool stopped = false;
    RecordsetPtr cards = readTurning(directoryIdOf(node), QString(), &stopped);
    if (stopped) {
        loadPending();
        return;
    }
    if (!cards) {
        failed("FindCards", m_deps.store ? m_deps.store->lastError() : QString());
        return;
    }
    // A plain substring: "*", "?", "%" and "'" are ordinary characters.
    cards->setFilter(Predicate::contains(field, key));
    m_grid.fill(cards, *m_columns);
    setCount(cards->recordCount());
    m_findListed = true;
}

// ==== Directories ================================================================================

void CardPageController::reloadDirectories() {
    RecordsetPtr fresh = m_deps.store->GetRs(QStringLiteral("CataLog"));
    if (fresh)
        m_dirs = fresh;
    else
        m_dirs->cancelPending();
    m_catalog->LoadCL(&m_tree, *m_dirs, kCode, QStringLiteral("Name"));
    m_tree.setCurrentItem(m_tree.topLevelItem(0));
}

void CardPageController::mnuAddCL() {
    if (working()) return;
    QTreeWidgetItem* node = currentNode();
    if (!node || !m_dirs) return;
    {
        FlagScope changing(m_directoryChange);
        const bool root = KeyedTree::tagNumber(node) == 0;
        if (!m_dirs->isEmpty() && !root && directoryIdOf(node) == 0) return;
        if (!m_catalog->AddCL(&m_tree, *m_dirs)) return;
        if (!m_deps.store->DatSave(QStringLiteral("CataLog"), *m_dirs)) {
            failed("mnuAddCL", m_deps.store->lastError());
            reloadDirectories();
        }
    }
    showSelected();
}

bool CardPageController::mayRename(QTreeWidgetItem* node) {
    if (!node) return false;
    if (KeyedTree::tagNumber(node) == 0) {
        m_deps.prompter.error(QStringLiteral("不能修改根目录名"));
        return false;
    }
    return true;
}

bool CardPageController::renameDirectory(QTreeWidgetItem* node, const QString& text) {
    if (!m_dirs || !node || !m_catalog || working()) return false;
    return m_catalog->RenameAndSave(*m_dirs, kCode, node, text, [this](Recordset& rows) {
        if (m_deps.store->DatSave(QStringLiteral("CataLog"), rows)) return true;
        failed("mnuEidtCl", m_deps.store->lastError());
        return false;
    });
}

void CardPageController::mnuDelCL() {
    if (!m_dirs || !m_catalog || working()) return;
    BusyScope busy;
    bool ok = false;
    {
        FlagScope changing(m_directoryChange);
        CataLog::Deleted gone;
        if (!m_catalog->DelCL(&m_tree, *m_dirs, kCode, true, nullptr, &gone)) return;
        // The directory row, the renumbering and every link of the directory: one transaction,
        // its statements and commit run beside the window's thread, which turns meanwhile.
        WorkScope scope(m_deps.window, WorkScope::Store::Held);
        m_work = &scope;
        const auto done = qScopeGuard([this] { m_work = nullptr; });
        ok = gone.rowFound ? m_deps.store->DeleteCardDirectory(*m_dirs, gone.id, [&scope] { scope.turn(); })
                           : m_deps.store->DatSave(QStringLiteral("CataLog"), *m_dirs);
        if (!ok) {
            failed("mnuDelCL", m_deps.store->lastError());
            reloadDirectories();
        }
    }
    if (!ok) m_deps.prompter.warn(QStringLiteral("删除目录失败"));
    showSelected();
    m_tree.setFocus();
}

void CardPageController::moveDirectory(CataLog::Direction direction) {
    if (working()) return;
    if (!m_dirs || !m_catalog) return;
    {
        // The tree's selection changes while the nodes are rebuilt: the moved directory is
        // shown once, afterwards.
        const QSignalBlocker quiet(&m_tree);
        m_catalog->MoveCL(&m_tree, *m_dirs, direction, kCode);
        if (m_dirs->pendingRows().isEmpty()) return;
        if (!m_deps.store->DatSave(QStringLiteral("CataLog"), *m_dirs)) {
            failed("MoveDirectory", m_deps.store->lastError());
            reloadDirectories();
        }
    }
    showSelected();
}

DirectoryMoveAvailability CardPageController::moveAvailability() const {
    QTreeWidgetItem* node = currentNode();
    if (!node || !node->parent()) return {};
    const QTreeWidgetItem* parent = node->parent();
    const int at = parent->indexOfChild(node);
    return DirectoryMoveFor(KeyedTree::tagNumber(node) == 0, at == 0, at == parent->childCount() - 1);
}

// ==== Cards ======================================================================================

CardMenuAvailability CardPageController::menuAvailability(int currentRow) const {
    return CardMenuFor(isRootSelected(), currentRow >= 0 && currentRow < m_grid.rowCount());
}

void CardPageController::setPasteAvailable(bool on) {
    if (m_pasteAvailable == on) return;
    m_pasteAvailable = on;
    emit pasteAvailabilityChanged(on);
}

void CardPageController::collect(const QList<int>& rows, bool cut) {
    if (working() || !m_shown) return;
    QList<qint64> ids;
    QSet<qint64> marked;
    // A copy only takes cut marks away, so with none there is nothing to mark.
    const bool mark = cut || m_grid.anyMarkedCut();
    {
        // A whole directory may be chosen: the window turns every chunk of rows.
        WorkScope scope(m_deps.window);
        m_work = &scope;
        const auto done = qScopeGuard([this] { m_work = nullptr; });
        const int idField = m_shown->fieldIndex(u"ID");
        const QList<qsizetype> positions = cardPositions(rows);
        const qsizetype chunk = std::max(1, m_deps.chunkRows);
        ids.reserve(positions.size());
        if (mark) marked.reserve(positions.size());
        for (qsizetype i = 0; i < positions.size(); ++i) {
            if (i > 0 && i % chunk == 0) {
                scope.turn();
                if (scope.stopRequested()) return;
            }
            const qsizetype at = positions[i];
            if (at < 0) continue;
            const qint64 id = m_shown->valueAt(at, idField).toLongLong();
            ids.append(id);
            if (mark) marked.insert(id);
        }
    }
    m_clipIds = ids;
    if (ids.isEmpty()) return;
    if (mark) m_grid.markCut(marked, cut);
    setPasteAvailable(true);
    m_clipSource = directoryIdOf(currentNode());
    m_clipMode = cut ? 2 : 1;
}

void CardPageController::copyCards(const QList<int>& rows) {
    collect(rows, false);
}

void CardPageController::cutCards(const QList<int>& rows) {
    collect(rows, true);
}

void CardPageController::paste() {
    if (working()) return;
    if (isRootSelected()) {
        m_deps.prompter.warn(QStringLiteral("不能粘贴名片到根目录下"));
        return;
    }
    if (m_clipMode == 0 || !m_deps.store) return;
    const bool cut = m_clipMode == 2;
    const qint64 target = directoryIdOf(currentNode());
    if (target == m_clipSource) {
        if (cut) {
            if (m_shown && m_columns) m_grid.fill(m_shown, *m_columns);
            setPasteAvailable(false);
            m_clipMode = 0;
        }
        return;
    }
    bool ok = false;
    QString error;
    {
        // The links are written a chunk at a time in one transaction, with turns between: a
        // paste stopped (the program quit) writes nothing.
        WorkScope scope(m_deps.window, WorkScope::Store::Held);
        m_work = &scope;
        const auto done = qScopeGuard([this] {
            m_work = nullptr;
            if (m_deps.progress) m_deps.progress(QString(), 0, 0);
        });
        BusyScope busy;
        ok = pasteCards(m_clipIds, target, cut, scope, &error);
        if (scope.stopRequested()) return;
    }
    if (!ok) failed("mnuPasteC", error);
    if (cut) {
        m_clipMode = 0;
        setPasteAvailable(false);
    }
    showSelected();
}

bool CardPageController::pasteCards(const QList<qint64>& ids, qint64 target, bool cut, WorkScope& scope,
                                    QString* error) {
    DataSets& store = *m_deps.store;
    const qsizetype n = ids.size(), chunk = std::max(1, m_deps.chunkRows);
    const QString label = QStringLiteral("正在粘贴名片，请稍候...");
    // Looking the cards up, linking their numbers, dropping their other links: three passes.
    const qint64 total = 3 * qint64(n);
    qint64 done = 0;
    auto step = [&](qsizetype rows) {
        done += rows;
        if (m_deps.progress) m_deps.progress(label, done, total);
        scope.turn();
        return !scope.stopRequested();
    };
    if (m_deps.progress) m_deps.progress(label, 0, total);
    // Each card is linked by the number it holds now (changed since the copy or not); a card
    // deleted since it was copied is passed over. The store is held meanwhile, so the numbers
    // stay what they were read as.
    QStringList known;
    known.reserve(n);
    for (qsizetype from = 0; from < n; from += chunk) {
        const qsizetype count = std::min(chunk, n - from);
        if (!store.ReadCardNumbersById(ids.constData() + from, count, &known)) {
            *error = store.lastError();
            return false;
        }
        if (!step(count)) return false;
    }
    done = n + 2 * (n - known.size());

    const std::unique_ptr<RecordAppender> links = store.BeginAppend(QStringLiteral("CdIn"));
    if (!links) {
        *error = store.lastError();
        return false;
    }
    links->setYield([&scope] { scope.turn(); });
    auto fail = [&] {
        *error = links->error();
        return false;
    };
    // In the target directory; then out of no directory, and for a cut out of its source.
    for (qsizetype from = 0; from < known.size(); from += chunk) {
        const QStringList part = known.mid(from, chunk);
        if (!links->link(target, part)) return fail();
        if (!step(part.size())) return false;
    }
    for (qsizetype from = 0; from < known.size(); from += chunk) {
        const QStringList part = known.mid(from, chunk);
        if (!links->dropRootLinks(part)) return fail();
        if (cut && m_clipSource != 0 && !links->dropLinks(m_clipSource, part)) return fail();
        if (!step(part.size())) return false;
    }
    if (!links->commit([&scope] { scope.turn(); })) return fail();
    return true;
}

void CardPageController::addCard() {
    if (working()) return;
    QTreeWidgetItem* node = currentNode();
    if (!node) {
        m_deps.prompter.warn(QStringLiteral("请先选择一个名片目录"));
        return;
    }
    if (KeyedTree::key(node) == QLatin1String("K")) {
        m_deps.prompter.warn(QStringLiteral("不能添加名片，请选择“名片目录下”的分类再进行添加"));
        return;
    }
    if (!m_deps.askCard || !m_shown || !m_columns) return;
    const std::optional<QVariantMap> values = m_deps.askCard(nullptr, *m_columns);
    if (!values) return;
    {
        Recordset all = m_shown->clone();
        if (all.findFirst(Predicate::equal(QStringLiteral("CellPhone"), values->value(QStringLiteral("CellPhone"))))) {
            m_deps.prompter.warn(QStringLiteral("名片已存在"));
            return;
        }
    }
    const qint64 dir = directoryIdOf(node);
    if (dir == 0) return;
    Recordset all = m_shown->clone();
    all.addNew();
    for (auto it = values->constBegin(); it != values->constEnd(); ++it) all.setValue(it.key(), it.value());
    if (!m_deps.store->DatSave(QStringLiteral("CardData"), *m_shown, QString::number(dir))) {
        // Nothing was written: the card leaves the page's rows again and no grid row appears.
        failed("mnuAddCd", m_deps.store->lastError());
        all.markDeleted();
        m_deps.prompter.warn(QStringLiteral("添加名片失败：") + m_deps.store->lastError());
        return;
    }
    m_grid.fill(m_shown, *m_columns);
    setCount(m_shown->recordCount());
}

void CardPageController::editCard(int currentRow, bool anySelected) {
    if (working()) return;
    if (!anySelected || currentRow < 0 || currentRow >= m_grid.rowCount()) {
        m_deps.prompter.warn(QStringLiteral("请选择要修改的名片"));
        return;
    }
    const QTreeWidgetItem* node = currentNode();
    if (!node || !node->parent()) {
        m_deps.prompter.warn(QStringLiteral("根目录下的名片不能修改，请为需要修改的名片，重新分组"));
        return;
    }
    if (!m_deps.askCard || !m_shown || !m_columns) return;
    Recordset all = m_shown->clone();
    if (!all.findFirst(Predicate::equal(QStringLiteral("ID"), m_grid.idAt(currentRow)))) return;
    QVariantMap card;
    for (int f = 0; f < all.fieldCount(); ++f) card.insert(all.field(f).name, all.value(f));
    const std::optional<QVariantMap> values = m_deps.askCard(&card, *m_columns);
    if (!values) return;
    for (auto it = values->constBegin(); it != values->constEnd(); ++it) all.setValue(it.key(), it.value());
    // Saved with or without a directory row: the grid must not show what the store lacks.
    if (!m_deps.store->DatSave(QStringLiteral("CardData"), *m_shown, QString::number(directoryIdOf(node)))) {
        failed("EditCard", m_deps.store->lastError());
        m_shown->cancelPending();
        m_deps.prompter.warn(QStringLiteral("修改名片失败：") + m_deps.store->lastError());
    }
    m_grid.fill(m_shown, *m_columns);
}

QList<int> CardPageController::cardRows(const QList<int>& rows) const {
    QList<int> out;
    for (const int r : rows)
        if (r >= 0 && r < m_grid.rowCount() && !out.contains(r)) out << r;
    std::sort(out.begin(), out.end());
    return out;
}

void CardPageController::deleteCards(const QList<int>& rows) {
    if (working()) return;
    const QList<int> chosen = cardRows(rows);
    if (chosen.isEmpty() || !m_shown || !m_columns) {
        m_deps.prompter.warn(QStringLiteral("请先选择要删除的名片"));
        return;
    }
    const QString question =
        chosen.size() > 1
            ? QStringLiteral("您确定要删除选中的%1个名片吗？所有其他目录下的这些名片的引用也将一起删除。")
                  .arg(chosen.size())
            : QStringLiteral("您确定要删除当前目录所选择的名片？所有其他目录下的该名片的引用也将一起删除。");
    if (!m_deps.prompter.confirmRemoval(question)) return;
    QList<qint64> ids;
    for (const int r : chosen) ids << m_grid.idAt(r);
    Recordset all = m_shown->clone();
    for (const qint64 id : ids)
        if (all.findFirst(Predicate::equal(QStringLiteral("ID"), id))) all.markDeleted();
    QList<int> next;
    if (!m_deps.store->DatSave(QStringLiteral("CardData"), *m_shown)) {
        failed("mnuDelCd", m_deps.store->lastError());
        m_shown->cancelPending();
        m_deps.prompter.warn(QStringLiteral("删除名片失败：") + m_deps.store->lastError());
        next = chosen;  // nothing went: the same cards stay chosen
    }
    m_grid.fill(m_shown, *m_columns);
    setCount(m_shown->recordCount());
    const int left = m_grid.rowCount();
    // One card: the row that now stands in its place, or the new last row; several: the first.
    if (next.isEmpty() && left > 0) next = {chosen.size() == 1 ? std::min(chosen.first(), left - 1) : 0};
    emit rowsToSelect(next);
}

QStringList CardPageController::numbersOf(const QList<int>& rows) const {
    QStringList out;
    if (!m_shown) return out;
    const int phone = m_shown->fieldIndex(u"CellPhone");
    for (const qsizetype at : cardPositions(rows))
        if (at >= 0) out << m_shown->textAt(at, phone);
    return out;
}

QList<qsizetype> CardPageController::cardPositions(const QList<int>& rows) const {
    QList<qsizetype> positions;
    if (!m_shown) return positions;
    const Recordset& all = *m_shown;
    // The grid's rows are the shown cards themselves, in the same order, unless the grid lags
    // behind them; then the cards' positions are found by ID, once, not by a search of every
    // card per picked row.
    const bool sameRows = m_grid.shows(m_shown);
    QHash<qint64, qsizetype> positionOf;
    if (!sameRows) {
        const int idField = all.fieldIndex(u"ID");
        positionOf.reserve(all.recordCount());
        for (qsizetype i = all.recordCount() - 1; i >= 0; --i)  // the first card of an ID wins
            positionOf.insert(all.valueAt(i, idField).toLongLong(), i);
    }
    positions.reserve(rows.size());
    for (const int row : rows) {
        qsizetype at = -1;
        if (sameRows) {
            at = row >= 0 && row < all.recordCount() ? row : -1;
        } else if (const qint64 id = m_grid.idAt(row); id >= 0) {
            at = positionOf.value(id, -1);
        }
        positions.append(at);
    }
    return positions;
}

void CardPageController::removeFromDirectory(const QList<int>& rows, int currentRow) {
    if (working()) return;
    if (currentRow < 0 || currentRow >= m_grid.rowCount() || cardRows(rows).isEmpty()) {
        m_deps.prompter.warn(QStringLiteral("请先选择，要从当前目录中移除的名片"));
        return;
    }
    if (isRootSelected() || !m_deps.store) return;
    const QStringList numbers = numbersOf(cardRows(rows));
    if (numbers.isEmpty()) return;
    if (!m_deps.store->UnlinkCards(directoryIdOf(currentNode()), numbers))
        failed("mnuMoveCd", m_deps.store->lastError());
    showSelected();
}

void CardPageController::sendToCards(const QList<int>& rows) {
    if (working()) return;
    if (rows.isEmpty()) {
        m_deps.prompter.warn(QStringLiteral("请先选择要添加的接收者"));
        return;
    }
    QList<ChosenCard> chosen;
    qint64 passedOver = 0;
    if (m_shown) {
        const Recordset& all = *m_shown;
        const int phone = all.fieldIndex(u"CellPhone"), name = all.fieldIndex(u"Name"),
                  state = all.fieldIndex(u"State");
        chosen.reserve(rows.size());
        for (const qsizetype at : cardPositions(rows)) {
            if (at < 0) continue;
            // Only subscribed cards with a number become recipients; the user hears how many
            // numbers were left out.
            const ChosenCard c{all.textAt(at, phone), all.textAt(at, name), all.valueAt(at, state).toInt()};
            if (c.number.trimmed().isEmpty()) continue;
            if (c.state == 0)
                chosen.append(c);
            else
                ++passedOver;
        }
    }
    if (passedOver > 0)
        m_deps.prompter.message(PassedOverNumbersText(passedOver), kProgramTitle, MsgIcon::None, MsgButtons::Ok);
    if (m_deps.sendCards) m_deps.sendCards(chosen);
}

}  // namespace tavo

namespace tavo {

// ==== Import and export ==========================================================================

void CardPageController::importCards() {
    if (working()) return;
    QTreeWidgetItem* node = currentNode();
    if (!node || KeyedTree::tagNumber(node) == 0 || !m_columns || !m_dirs) {
        m_deps.prompter.warn(QStringLiteral("请选择“名片目录”下的分类，再进行导入名片"));
        return;
    }
    QString code = KeyedTree::key(node);
    code.remove(QLatin1Char('K'));
    if (m_deps.importCards) m_deps.importCards(*m_columns, *m_dirs, code);
    showSelected();
}

void CardPageController::exportCards() {
    if (working()) return;
    if (m_deps.exportCards && m_columns) m_deps.exportCards(*m_columns, m_shown, m_grid.rowCount());
}

}  // namespace tavo
