/*
 * Keeps one window's phrase directories and phrases in step with its store. load reads three row
 * sets, builds the tree through CataLog and shows the root's phrases; every later call checks
 * those sets and does nothing when load has not succeeded or release has run. Each edit is written
 * to the store at once; after a failed save the sets are re-read or their pending changes
 * cancelled and the view redrawn. m_directoryChange keeps showSelected quiet while the tree is
 * being changed.
 */
#include "client/catalog/PhraseLibrary.h"

#include "client/common/HandlerError.h"

#include "client/common/ErrLog.h"
#include "client/common/Session.h"
#include "client/widgets/KeyedTree.h"
#include "client/widgets/ListHelpers.h"
#include "client/widgets/ListModels.h"
#include "client/widgets/Scopes.h"
#include "platform/core/Prompter.h"
#include "platform/store/DataSets.h"

#include <QTreeWidgetItem>

namespace tavo {

namespace {

// kCode is matched against a node's code in the directory set and against a directory ID in the
// phrase set.
const QString kCode = QStringLiteral("LBID");

void logError(const char* procedure, const QString& text) {
    logHandlerError(QStringLiteral("FrmRc"), QString(QLatin1String(procedure)), 0, text);
}

}  // namespace

PhraseLibrary::PhraseLibrary(Deps deps, KeyedTree& tree, ListModel& list)
    : m_deps(std::move(deps)), m_tree(tree), m_list(list) {}

PhraseLibrary::~PhraseLibrary() = default;

bool PhraseLibrary::load() {
    m_error.clear();
    if (!m_deps.store) {
        m_error = QStringLiteral("本地数据库未打开");
        return false;
    }
    CataLog::Deps cd{m_deps.prompter};
    cd.askName = m_deps.askDirectoryName;
    m_catalog = std::make_unique<CataLog>(cd);
    m_columns = m_deps.store->GetRs(QStringLiteral("VwCmCd"), QStringLiteral("tblDiction"));
    m_dirs = m_deps.store->GetRs(QStringLiteral("DtML"));
    m_phrases = m_deps.store->GetRs(QStringLiteral("DtData"));
    if (!m_columns || !m_dirs || !m_phrases) {
        m_error = m_deps.store->lastError();
        // release drops whichever sets were read, so isLoaded stays false after a partial failure.
        release();
        return false;
    }
    m_catalog->LoadDL(&m_tree, *m_dirs, kCode, QStringLiteral("Name"));
    // The first top-level node is the root, whose key "K" gives an empty code, so showSelected
    // lists the phrases whose LBID is 0.
    m_tree.setCurrentItem(m_tree.topLevelItem(0));
    showSelected();
    return true;
}

bool PhraseLibrary::loadOrTell() {
    if (load()) return true;
    m_deps.prompter.warn(QStringLiteral("无法读取日常用语：") + m_error);
    return false;
}

void PhraseLibrary::release() {
    m_catalog.reset();
    m_dirs.reset();
    m_phrases.reset();
    if (m_columns) m_columns->clearFilter();
    m_columns.reset();
    m_tree.clearNodes();
    m_list.clearItems();
}

QString PhraseLibrary::codeOf(const QTreeWidgetItem* node) const {
    QString key = KeyedTree::key(node);
    // Every 'K' is stripped: key "K12" gives code "12", and the root's "K" gives an empty code.
    return key.remove(QLatin1Char('K'));
}

std::optional<qint64> PhraseLibrary::directoryId(const QString& code) const {
    if (!m_dirs || code.isEmpty()) return std::nullopt;
    Recordset all = m_dirs->clone();
    if (!all.findFirst(Predicate::equal(kCode, code))) return std::nullopt;
    return all.integer(u"ID");
}

void PhraseLibrary::fill() {
    if (!m_phrases || !m_columns) return;
    if (!FillListFromRecordset(&m_list, m_phrases.get(), m_columns.get()))
        logError("ShowPhrases", QStringLiteral("短语列表无法显示"));
    auto shown = std::make_shared<Recordset>(m_phrases->clone());
    auto filter = m_phrases->hasFilter();
    if (filter) {
        // The same view as the list: the phrases of the shown directory.
        const QTreeWidgetItem* node = m_tree.currentItem();
        shown->setFilter(Predicate::equal(kCode, directoryId(codeOf(node)).value_or(0)));
    }
    gViewRs = shown;
    gViewColsRs = std::make_shared<Recordset>(m_columns->clone());
}

void PhraseLibrary::showSelected() {
    // Returns early during a directory change, so tree signals fired while CataLog adds, deletes
    // or moves nodes do not refilter the list.
    if (m_directoryChange || !m_phrases) return;
    const QTreeWidgetItem* node = m_tree.currentItem();
    if (!node) return;
    // The root, or a node without a row, shows the phrases of no directory.
    m_phrases->setFilter(Predicate::equal(kCode, directoryId(codeOf(node)).value_or(0)));
    fill();
}

// ==== Phrases ====================================================================================

bool PhraseLibrary::addPhrase() {
    if (!m_phrases) return false;
    QTreeWidgetItem* node = m_tree.currentItem();
    if (!node) {
        m_deps.prompter.warn(QStringLiteral("请先选择一个短语目录"));
        return false;
    }
    // The root's key is exactly "K"; phrases can only go into a real directory.
    if (KeyedTree::key(node) == QLatin1String("K")) {
        m_deps.prompter.warn(QStringLiteral("根目录下不能添加短语"));
        return false;
    }
    if (!m_deps.askPhrase) return false;
    const std::optional<QString> text = m_deps.askPhrase(QString(), false);
    if (!text) return false;
    // Checked after the dialog: a node whose code has no directory row drops the typed text
    // without saving.
    const std::optional<qint64> dir = directoryId(codeOf(node));
    if (!dir) return false;
    m_phrases->addNew();
    m_phrases->setValue(u"LBID", *dir);
    m_phrases->setValue(u"Content", text->trimmed());
    // The new row is written at once; on failure savedPhrasesFailed discards it and redraws.
    if (!m_deps.store->DatSave(QStringLiteral("DtData"), *m_phrases)) {
        savedPhrasesFailed("AddPhrase");
        return false;
    }
    const QString id = m_phrases->text(u"ID");
    ListItem item;
    item.key = id + QStringLiteral(";Content");
    item.text = m_phrases->text(u"Content");
    item.tag = id;
    item.icon = 2;
    // The Num column is the 1-based position: with 4 rows shown, the new one gets "5".
    item.subItems.append({id + QStringLiteral(";Num"), QString::number(m_list.count() + 1)});
    // If the row cannot be appended, the whole list is refilled from the set, which already holds
    // the saved phrase, so true is still returned.
    if (!m_list.addItem(item)) {
        fill();
        return true;
    }
    const int row = m_list.count() - 1;
    m_list.clearSelection();
    m_list.setSelected(row, true);
    // NoUpdate moves the current index without touching the selection just made, so editCurrent
    // and currentSelectedRow both see the new row.
    m_list.selectionModel()->setCurrentIndex(m_list.index(row, 0), QItemSelectionModel::NoUpdate);
    return true;
}

int PhraseLibrary::currentSelectedRow() const {
    const int row = m_list.selectionModel()->currentIndex().row();
    // For example, a current row 3 that the user Ctrl-clicked off gives -1.
    return row >= 0 && row < m_list.count() && m_list.isSelected(row) ? row : -1;
}

QString PhraseLibrary::phraseAt(int row) const {
    return row >= 0 && row < m_list.count() ? m_list.item(row).text : QString();
}

bool PhraseLibrary::editCurrent() {
    const int row = m_list.selectionModel()->currentIndex().row();
    if (row < 0 || row >= m_list.count()) {
        m_deps.prompter.warn(QStringLiteral("请选择要修改的短语"));
        return false;
    }
    return editRow(row);
}

bool PhraseLibrary::editAt(int row) {
    if (row < 0 || row >= m_list.count()) {
        m_deps.prompter.warn(QStringLiteral("请先选择要修改的短语"));
        return false;
    }
    return editRow(row);
}

bool PhraseLibrary::editRow(int row) {
    if (!m_phrases) return false;
    const QTreeWidgetItem* node = m_tree.currentItem();
    // A node without a parent is top-level, as the root is; only phrases under a child directory
    // can be edited.
    if (!node || !node->parent()) {
        m_deps.prompter.warn(QStringLiteral("根目录下的短语不能修改，请为需要修改的短语，重新分组"));
        return false;
    }
    Recordset all = m_phrases->clone();
    // addPhrase stores the phrase ID as the row's tag, and this lookup matches the tag against ID.
    if (!all.findFirst(Predicate::equal(QStringLiteral("ID"), m_list.item(row).tag))) return false;
    if (!m_deps.askPhrase) return false;
    const std::optional<QString> text = m_deps.askPhrase(all.text(u"Content"), true);
    if (!text) return false;
    all.setValue(u"Content", text->trimmed());
    // Saved whether or not the directory's row is found: a change left unsaved would show
    // in the list while the store still held the old text.
    if (!m_deps.store->DatSave(QStringLiteral("DtData"), *m_phrases)) {
        savedPhrasesFailed("EditPhrase");
        return false;
    }
    m_list.setItemText(row, all.text(u"Content"));
    return true;
}

bool PhraseLibrary::deletePhrases() {
    if (!m_phrases) return false;
    const int current = m_list.selectionModel()->currentIndex().row();
    if (current < 0 || current >= m_list.count()) {
        m_deps.prompter.warn(QStringLiteral("请先选择要删除的短语"));
        return false;
    }
    // With nothing selected the current item goes: the question quotes its text, so the
    // user sees which phrase it is before anything is deleted.
    QList<int> rows = m_list.selectedRows();
    if (rows.isEmpty()) rows = {current};
    const bool one = rows.size() == 1;
    const QString question = one ? QStringLiteral("您确定要删除此短语：\n\n") + m_list.item(rows.first()).text
                                 : QStringLiteral("您确定要删除选中的%1个短语吗？").arg(rows.size());
    if (!m_deps.prompter.confirmRemoval(question)) return false;

    Recordset all = m_phrases->clone();
    for (const int r : rows)
        if (all.findFirst(Predicate::equal(QStringLiteral("ID"), m_list.item(r).tag))) all.markDeleted();
    const int firstGone = rows.first();
    if (!m_deps.store->DatSave(QStringLiteral("DtData"), *m_phrases)) {
        savedPhrasesFailed("DeletePhrase");
        return false;
    }
    m_list.removeItemsAt(rows);
    // The last sub-item holds the 1-based Num, so every row is renumbered: deleting the 2nd of 5
    // turns the former 3rd to 5th into 2 to 4.
    for (int i = 0; i < m_list.count(); ++i) {
        const int last = int(m_list.item(i).subItems.size()) - 1;
        if (last >= 0) m_list.setSubItemText(i, last, QString::number(i + 1));
    }
    m_list.clearSelection();
    if (m_list.count() > 0) {
        // Deleting index 2 of 5 leaves 4 rows, so min(2, 3) selects the phrase that moved up into
        // its place; after a multiple delete, the first row is selected.
        const int next = one ? std::min(firstGone, m_list.count() - 1) : 0;
        m_list.setSelected(next, true);
        m_list.selectionModel()->setCurrentIndex(m_list.index(next, 0), QItemSelectionModel::NoUpdate);
    }
    return true;
}

void PhraseLibrary::savedPhrasesFailed(const char* procedure) {
    logError(procedure, QStringLiteral("保存短语失败：") + m_deps.store->lastError());
    // The set is read again so the list matches the store; if that read also fails, only the
    // unsaved changes on the old set are cancelled.
    RecordsetPtr fresh = m_deps.store->GetRs(QStringLiteral("DtData"));
    if (fresh) {
        m_phrases = fresh;
    } else {
        m_phrases->cancelPending();
    }
    showSelected();
}

// ==== Directories ================================================================================

void PhraseLibrary::reloadDirectories() {
    RecordsetPtr fresh = m_deps.store->GetRs(QStringLiteral("DtML"));
    if (fresh)
        m_dirs = fresh;
    else
        m_dirs->cancelPending();
    // Rebuilding the tree from the stored rows and selecting the root puts back any node that a
    // failed change added, removed or moved.
    m_catalog->LoadDL(&m_tree, *m_dirs, kCode, QStringLiteral("Name"));
    m_tree.setCurrentItem(m_tree.topLevelItem(0));
}

bool PhraseLibrary::addDirectory() {
    if (!m_dirs) return false;
    QTreeWidgetItem* node = m_tree.currentItem();
    if (!node) return false;
    bool added = false;
    {
        // FlagScope governs m_directoryChange for this block; the showSelected call below runs
        // after the block closes, once the tree is settled.
        FlagScope changing(m_directoryChange);
        const bool root = KeyedTree::tagNumber(node) == 0;
        // A directory is added when the set is empty, when the root is selected (tag number 0), or
        // when the node's code has a directory row; otherwise nothing happens and false is
        // returned.
        if (m_dirs->isEmpty() || root || directoryId(codeOf(node))) added = m_catalog->AddDL(&m_tree, *m_dirs);
        if (added && !m_deps.store->DatSave(QStringLiteral("DtML"), *m_dirs)) {
            logError("AddDirectory", QStringLiteral("保存目录失败：") + m_deps.store->lastError());
            reloadDirectories();
            added = false;
        }
    }
    showSelected();
    return added;
}

bool PhraseLibrary::deleteDirectory() {
    if (!m_dirs) return false;
    BusyScope busy;
    bool ok = false;
    {
        FlagScope changing(m_directoryChange);
        CataLog::Deleted gone;
        // Returns at once, with no warning, when CataLog deletes nothing.
        if (!m_catalog->DelDL(&m_tree, *m_dirs, kCode, true, nullptr, &gone)) return false;
        // Exactly the phrases of the deleted directory, by its ID taken before the delete;
        // never the root's.
        if (gone.rowFound) {
            Recordset mine = m_phrases->clone();
            mine.setFilter(Predicate::equal(kCode, gone.id));
            // Each pass marks the first remaining row of the filtered clone, and the loop runs
            // while that filtered view still has rows.
            while (!mine.isEmpty()) {
                mine.moveFirst();
                mine.markDeleted();
            }
        }
        // Directories and phrases go to the store in one call; on failure the phrase deletions are
        // cancelled and the tree is rebuilt from the store.
        ok = m_deps.store->DeletePhraseDirectory(*m_dirs, *m_phrases);
        if (!ok) {
            logError("DeleteDirectory", QStringLiteral("删除目录失败：") + m_deps.store->lastError());
            m_phrases->cancelPending();
            reloadDirectories();
        }
    }
    if (!ok) m_deps.prompter.warn(QStringLiteral("删除目录失败"));
    showSelected();
    m_tree.setFocus();
    return ok;
}

bool PhraseLibrary::renameDirectory(QTreeWidgetItem* node, const QString& text) {
    if (!m_dirs || !node || !m_catalog) return false;
    // CataLog renames the node and calls this save; a failed save is logged here and reported back
    // to CataLog by returning false.
    return m_catalog->RenameAndSave(*m_dirs, kCode, node, text, [this](Recordset& rows) {
        if (m_deps.store->DatSave(QStringLiteral("DtML"), rows)) return true;
        logError("RenameDirectory", QStringLiteral("保存目录失败：") + m_deps.store->lastError());
        return false;
    });
}

bool PhraseLibrary::moveDirectory(CataLog::Direction direction) {
    if (!m_dirs) return false;
    FlagScope changing(m_directoryChange);
    m_catalog->MoveCL(&m_tree, *m_dirs, direction, kCode);
    // No pending rows after MoveCL means nothing moved, so nothing is saved and false is returned.
    if (m_dirs->pendingRows().isEmpty()) return false;
    if (!m_deps.store->DatSave(QStringLiteral("DtML"), *m_dirs)) {
        logError("MoveDirectory", QStringLiteral("保存目录失败：") + m_deps.store->lastError());
        reloadDirectories();
        m_deps.prompter.warn(QStringLiteral("移动目录失败"));
        return false;
    }
    return true;
}

}  // namespace tavo
