/*
 * Builds and edits directory trees in a KeyedTree from recordset rows whose code field holds each
 * directory's code. Both the card and phrase directories use it, and LoadTvw and LoadVote fill
 * other trees. A directory's node key is its code followed by "K", and the root's key is a bare
 * "K". Loading sorts the rows by code and hangs each one under the last node placed one level up.
 * Adding, deleting and moving change the rows and the node keys together, so that codes and keys
 * stay in step. Row edits go through clones of the recordset, and saving is left to the caller
 * except in RenameAndSave.
 */
#include "client/widgets/CataLog.h"

#include "client/common/HandlerError.h"

#include "client/common/DirCodes.h"
#include "client/common/ErrLog.h"
#include "client/widgets/KeyedTree.h"
#include "client/widgets/Scopes.h"
#include "platform/core/Prompter.h"
#include "platform/core/Utf8Text.h"

#include <QTreeWidgetItem>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace tavo {

namespace {

// dircodes works on byte strings, so codes cross over as UTF-8 and come back through TextFromUtf8.
std::string utf8(const QString& s) {
    return s.toStdString();
}

QString fromUtf8(const std::string& s) {
    return TextFromUtf8(s);
}

// A code X becomes the node key "XK". codeOf below reverses this through dircodes::CodeOfKey.
QString keyOf(const QString& code) {
    return code + QLatin1Char('K');
}

QString codeOf(const QTreeWidgetItem* node) {
    return fromUtf8(dircodes::CodeOfKey(utf8(KeyedTree::key(node))));
}

// Every directory code of the rows, filtered or not.
std::vector<std::string> allCodes(const Recordset& rows, const QString& codeField) {
    Recordset all = rows.clone();
    const int f = all.fieldIndex(codeField);
    std::vector<std::string> out;
    if (f < 0) return out;
    // When the code field is missing, the list is empty, and callers hand it to dircodes as if
    // there were no rows.
    out.reserve(size_t(all.recordCount()));
    for (qsizetype i = 0, n = all.recordCount(); i < n; ++i) out.push_back(utf8(all.textAt(i, f)));
    return out;
}

// Rewrites every code of the rows through f (a row changes only when its code does).
template <typename F>
void rewriteCodes(const Recordset& rows, const QString& codeField, F f) {
    Recordset all = rows.clone();
    const int field = all.fieldIndex(codeField);
    if (field < 0) return;
    // Each row is written only when f changes its code, so rows that keep their codes are left
    // with no pending edit.
    for (all.moveFirst(); !all.eof(); all.moveNext()) {
        const std::string v = utf8(all.text(field));
        const std::string nv = f(v);
        if (nv != v) all.setValue(field, fromUtf8(nv));
    }
}

void logError(const char* procedure, const QString& text) {
    // Every error is logged under "CataLog" with number 0, and the procedure name is passed as
    // given.
    logHandlerError(QStringLiteral("CataLog"), QString(QLatin1String(procedure)), 0, text);
}

}  // namespace

const QString CataLog::kCardRootText = QStringLiteral("名片目录");
const QString CataLog::kPhraseRootText = QStringLiteral("日常用语");

CataLog::CataLog(Deps deps) : m_deps(std::move(deps)) {}

// ==== Loading ====================================================================================

void CataLog::LoadCL(KeyedTree* tree, Recordset& rows, const QString& codeField, const QString& nameField) {
    // The three loaders differ only in the root's text and in whether subscribed cards are hung
    // under the first-level directories (LoadML).
    load(tree, rows, codeField, nameField, kCardRootText, false);
}

void CataLog::LoadDL(KeyedTree* tree, Recordset& rows, const QString& codeField, const QString& nameField) {
    load(tree, rows, codeField, nameField, kPhraseRootText, false);
}

void CataLog::LoadML(KeyedTree* tree, Recordset& rows, const QString& codeField, const QString& nameField) {
    load(tree, rows, codeField, nameField, kCardRootText, true);
}

void CataLog::load(KeyedTree* tree, Recordset& rows, const QString& codeField, const QString& nameField,
                   const QString& rootText, bool withCards) {
    // Even with no rows, a root is made, so that add always finds a parent under the key "K".
    if (!tree) return;
    tree->clearNodes();
    if (rows.isEmpty()) {
        tree->addNode(nullptr, QStringLiteral("K"), rootText, 1);
        return;
    }
    // The hourglass stays until load returns or throws.
    BusyScope busy;
    const int codeF = rows.fieldIndex(codeField), nameF = rows.fieldIndex(nameField);
    const int idF = rows.fieldIndex(u"ID");
    // The tree has already been cleared here, so if the fields are missing, the tree is left
    // empty, with no root.
    if (codeF < 0 || nameF < 0) throw std::runtime_error("directory rows lack their code or name field");

    // The rows in code order (plain text order of the digits); the recordset's own order is
    // left alone, so the caller gets it back unsorted.
    const qsizetype n = rows.recordCount();
    std::vector<std::pair<std::string, qsizetype>> order;
    order.reserve(size_t(n));
    for (qsizetype i = 0; i < n; ++i) order.emplace_back(utf8(rows.textAt(i, codeF)), i);
    // A stable sort keeps rows that share a code in recordset order, so the first of them is
    // placed and the later ones fail in addNode as duplicates.
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    QTreeWidgetItem* root = tree->addNode(nullptr, QStringLiteral("K"), rootText, 1);
    // placed[l] is the last node made at level l, with the root at 0. Because codes arrive sorted,
    // a child's parent can only be the latest node one level up, and only if the child's code
    // begins with that node's code.
    QTreeWidgetItem* placed[dircodes::kMaxShownLevel + 1] = {root};
    std::string placedCode[dircodes::kMaxShownLevel + 1];
    // LoadML looks a directory's ID up by code: the first row of that code.
    QHash<QString, qint64> firstId;
    // The loop walks backwards, so each insert overwrites the one from a later row, and the ID
    // kept for a code comes from its first row.
    if (withCards && idF >= 0)
        for (qsizetype i = n - 1; i >= 0; --i) firstId.insert(rows.textAt(i, codeF), rows.valueAt(i, idF).toLongLong());

    for (const auto& [code, pos] : order) {
        const int level = dircodes::Level(code);
        if (level < 1 || level > dircodes::kMaxShownLevel) continue;
        QTreeWidgetItem* parent = nullptr;
        if (level == 1) {
            parent = root;
        } else {
            // If a row's parent was skipped or never existed, the row is dropped too. The clearing
            // below makes its descendants drop with it.
            if (!placed[level - 1] || !dircodes::BeginsWith(code, placedCode[level - 1])) continue;
            parent = placed[level - 1];
        }
        const QString qcode = fromUtf8(code);
        // A new node gets icon 3. Its parent, if it is not the root, switches to icon 2 once it
        // has a child, and the root keeps icon 1.
        QTreeWidgetItem* node = tree->addNode(parent, keyOf(qcode), rows.textAt(pos, nameF), 3);
        if (!node) {
            logError("LoadCL", QStringLiteral("目录编码重复，已跳过：") + qcode);
            continue;
        }
        // The tag holds the node's level. add refuses children under the deepest level shown, and
        // del treats level 0 as the root.
        KeyedTree::setTag(node, level);
        if (level > 1) tree->setIcon(parent, 2);
        placed[level] = node;
        placedCode[level] = code;
        // A new branch: deeper remembered nodes belong to the old one.
        for (int l = level + 1; l <= dircodes::kMaxShownLevel; ++l) placed[l] = nullptr;
        // Cards are read only for first-level directories, using the ID of the first row with that
        // code.
        if (withCards && level == 1) {
            const auto it = firstId.constFind(qcode);
            if (it != firstId.constEnd()) addCards(tree, node, qcode, it.value());
        }
    }
    root->setExpanded(true);
}

void CataLog::addCards(KeyedTree* tree, QTreeWidgetItem* directory, const QString& code, qint64 directoryId) {
    if (!m_deps.cardsOf) return;
    RecordsetPtr cards = m_deps.cardsOf(directoryId);
    // A missing card reader means no cards, but a reader that returns nothing throws, and the rest
    // of the load stops.
    if (!cards) throw std::runtime_error("无法读取目录中的名片");
    cards->setSort(QStringLiteral("Name"));
    const int idF = cards->fieldIndex(u"ID"), nameF = cards->fieldIndex(u"Name"),
              phoneF = cards->fieldIndex(u"CellPhone"), stateF = cards->fieldIndex(u"State");
    // A card's key is its ID, then "K", then the directory code. The same card can therefore
    // appear under several directories without a key clash.
    const QString tail = QLatin1Char('K') + code;
    for (qsizetype i = 0, n = cards->recordCount(); i < n; ++i) {
        // Only subscribed cards may receive messages.
        if (stateF < 0 || cards->isNullAt(i, stateF) || cards->valueAt(i, stateF).toLongLong() != 0) continue;
        const QString phone = cards->textAt(i, phoneF);
        const QString name = cards->textAt(i, nameF);
        QTreeWidgetItem* node =
            tree->addNode(directory, cards->textAt(i, idF) + tail, name.isEmpty() ? phone : name, 3);
        if (!node) {
            logError("LoadML", QStringLiteral("名片键重复，已跳过：") + cards->textAt(i, idF) + tail);
            continue;
        }
        KeyedTree::setTag(node, phone + QLatin1Char('K'));
    }
}

// ==== Adding =====================================================================================

bool CataLog::AddCL(KeyedTree* tree, Recordset& rows) {
    // Cards keep the name as trimmed; phrases store it as typed. The code field is fixed here
    // rather than passed in.
    return add(tree, rows, QStringLiteral("GpID"), true);
}

bool CataLog::AddDL(KeyedTree* tree, Recordset& rows) {
    return add(tree, rows, QStringLiteral("LBID"), false);
}

bool CataLog::add(KeyedTree* tree, Recordset& rows, const QString& codeField, bool trimStored) {
    if (!tree) return false;
    QTreeWidgetItem* parent = tree->currentItem();
    // With nothing selected, the new directory goes under the root. A tree without a root refuses.
    if (!parent) parent = tree->node(QStringLiteral("K"));
    if (!parent) return false;
    if (KeyedTree::tagNumber(parent) >= dircodes::kMaxShownLevel) {
        m_deps.prompter.message(QStringLiteral("当前目录已是最底层，不能在此下面增加目录"), kProgramTitle,
                                MsgIcon::None);
        return false;
    }
    const QString parentCode = codeOf(parent);
    // The number is chosen against every code in the rows, hidden ones included, so no existing
    // code is reused. No number comes back once the parent is full.
    const std::optional<int> number = dircodes::NextChildNumber(utf8(parentCode), allCodes(rows, codeField));
    if (!number) {
        m_deps.prompter.warn(QStringLiteral("当前目录下的子目录已达99个，不能再增加目录"));
        return false;
    }
    // Without a name dialog, or when the user cancels or enters nothing, nothing changes.
    if (!m_deps.askName) return false;
    const std::optional<QString> typed = m_deps.askName();
    if (!typed || typed->isEmpty()) return false;
    const QString name = *typed;
    const QString trimmed = name.trimmed();
    // The trimmed name is compared only with the texts of the parent's shown children.
    for (int i = 0; i < parent->childCount(); ++i) {
        if (parent->child(i)->text(0) == trimmed) {
            m_deps.prompter.warn(QStringLiteral("已存在同名目录"));
            return false;
        }
    }
    const QString code = fromUtf8(dircodes::ChildCode(utf8(parentCode), *number));
    const QString shown = trimStored ? trimmed : name;
    // The node is made before the row, so a clashing key leaves the rows untouched.
    QTreeWidgetItem* node = tree->addNode(parent, keyOf(code), shown, 3);
    if (!node) {
        logError("AddCL", QStringLiteral("目录键已存在：") + keyOf(code));
        return false;
    }
    // A new row is added holding the code and name. It stays pending until the caller saves.
    rows.addNew();
    rows.setValue(codeField, code);
    rows.setValue(u"Name", shown);
    KeyedTree::setTag(node, KeyedTree::tagNumber(parent) + 1);
    // The root keeps its own icon, and any other parent becomes a branch (icon 2).
    if (KeyedTree::tagNumber(parent) != 0) tree->setIcon(parent, 2);
    tree->setCurrentItem(node);
    return true;
}

// ==== Deleting ===================================================================================

bool CataLog::DelCL(KeyedTree* tree, Recordset& rows, const QString& codeField, bool ask, QTreeWidgetItem* node,
                    Deleted* deleted) {
    // The kind changes only the wording of the confirmation.
    return del(tree, rows, codeField, ask, node, deleted, QStringLiteral("card"));
}

bool CataLog::DelDL(KeyedTree* tree, Recordset& rows, const QString& codeField, bool ask, QTreeWidgetItem* node,
                    Deleted* deleted) {
    return del(tree, rows, codeField, ask, node, deleted, QStringLiteral("phrase"));
}

bool CataLog::del(KeyedTree* tree, Recordset& rows, const QString& codeField, bool ask, QTreeWidgetItem* node,
                  Deleted* deleted, const QString& kind) {
    if (!tree) return false;
    if (!node) node = tree->currentItem();
    if (!node) return false;
    // Level 0 is the root.
    if (KeyedTree::tagNumber(node) == 0) {
        m_deps.prompter.error(QStringLiteral("不能删除根目录"));
        return false;
    }
    const QString code = codeOf(node);
    const std::string scode = utf8(code);
    // Rows below the directory count even when the tree does not show them: deleting it
    // would leave them without a parent.
    if (node->childCount() > 0 || dircodes::HasRowsBelow(scode, allCodes(rows, codeField))) {
        m_deps.prompter.error(QStringLiteral("不能删除此目录(含有子目录)：\n\n") + node->text(0));
        return false;
    }
    // With ask false, the directory is deleted without a question.
    if (ask) {
        const QString question =
            kind == QLatin1String("card")
                ? QStringLiteral("您确定删除此目录：") + node->text(0) +
                      QStringLiteral("\n\n目录中的名片不会删除，不在其他目录中的名片将移到“名片目录”下。")
                : QStringLiteral("删除此目录：\n\n") + node->text(0);
        if (!m_deps.prompter.confirmRemoval(question)) return false;
    }

    // gone is filled even when no row carries the code (rowFound stays false). It reaches the
    // caller only when the deletion succeeds.
    Deleted gone;
    gone.code = code;
    {
        Recordset all = rows.clone();
        // Only the first row with the code is marked deleted.
        if (all.findFirst(Predicate::equal(codeField, code))) {
            gone.rowFound = true;
            gone.id = all.integer(u"ID");
            all.markDeleted();
        }
    }
    // Every code in the rows is rewritten relative to the deleted one, so later siblings and their
    // subtrees close the gap in the rows before the tree is rekeyed.
    rewriteCodes(rows, codeField, [&](const std::string& v) { return dircodes::RenumberAfterDelete(v, scode); });

    // The node goes; its later siblings and their subtrees take the new keys.
    QTreeWidgetItem* parent = node->parent();
    tree->removeNode(node);
    if (parent) {
        // A parent left with no children goes back to the leaf icon, unless it is the root.
        if (parent->childCount() == 0 && KeyedTree::tagNumber(parent) != 0) tree->setIcon(parent, 3);
        for (int i = 0; i < parent->childCount(); ++i) {
            QTreeWidgetItem* sibling = parent->child(i);
            // Siblings whose codes sort at or before the deleted code keep their keys. Each later
            // sibling is walked with its whole subtree, and every node is rekeyed by the same rule
            // the rows used.
            if (codeOf(sibling) <= code) continue;
            QList<QTreeWidgetItem*> stack{sibling};
            while (!stack.isEmpty()) {
                QTreeWidgetItem* n = stack.takeLast();
                const std::string c = dircodes::CodeOfKey(utf8(KeyedTree::key(n)));
                if (!tree->setKey(n, keyOf(fromUtf8(dircodes::RenumberAfterDelete(c, scode)))))
                    logError("DelCL", QStringLiteral("目录键已存在：") + KeyedTree::key(n));
                for (int k = 0; k < n->childCount(); ++k) stack.append(n->child(k));
            }
        }
    }
    if (deleted) *deleted = gone;
    return true;
}

// ==== Renaming ===================================================================================

CataLog::Rename CataLog::RenameDirectory(Recordset& rows, const QString& codeField, const QTreeWidgetItem* node,
                                         const QString& text) {
    // The name is checked after trimming. Length counts UTF-16 units, so 20 Chinese characters
    // pass and a 21st is refused.
    const QString t = text.trimmed();
    if (t.isEmpty()) {
        m_deps.prompter.warn(QStringLiteral("目录名不能为空"));
        return Rename::Refused;
    }
    if (t.size() > 20) {
        m_deps.prompter.message(QStringLiteral("目录名不能超过20位"), kProgramTitle, MsgIcon::None);
        return Rename::Refused;
    }
    // With no rows or no node there is nothing to store: the caller keeps the new text on screen
    // only.
    if (rows.isEmpty() || !node) return Rename::ScreenOnly;
    const QString code = codeOf(node);
    Recordset all = rows.clone();
    // Only the first row carrying the name counts, at the node's own level. A typed
    // criterion: a name holding an apostrophe is compared as the text it is.
    if (all.findFirst(Predicate::equal(QStringLiteral("Name"), t)) && all.text(codeField).size() == code.size()) {
        m_deps.prompter.info(QStringLiteral("目录名已存在，请重新输入"));
        return Rename::Refused;
    }
    // When the node's code has no row, only the screen changes.
    if (code.isEmpty() || !all.findFirst(Predicate::equal(codeField, code))) return Rename::ScreenOnly;
    // The new name is set on the clone and stays pending until it is saved.
    all.setValue(u"Name", t);
    return Rename::Changed;
}

bool CataLog::RenameAndSave(Recordset& rows, const QString& codeField, const QTreeWidgetItem* node, const QString& text,
                            const std::function<bool(Recordset& rows)>& save) {
    // Only a Changed result needs saving. A refusal returns false, and a screen-only change
    // returns true without calling save.
    switch (RenameDirectory(rows, codeField, node, text)) {
        case Rename::Refused:
            return false;
        case Rename::ScreenOnly:
            return true;
        case Rename::Changed:
            break;
    }
    if (save && save(rows)) return true;
    // If there is no save callback or it fails, the pending rename is cancelled, so the rows keep
    // the old name.
    rows.cancelPending();
    return false;
}

// ==== Moving =====================================================================================

void CataLog::MoveCL(KeyedTree* tree, Recordset& rows, Direction direction, const QString& codeField) {
    if (!tree) return;
    QTreeWidgetItem* s = tree->currentItem();
    // Nothing happens with no selection, with the root selected, or when the node is already first
    // (Up) or last (Down) among its siblings.
    if (!s || KeyedTree::key(s) == QLatin1String("K")) return;
    QTreeWidgetItem* parent = s->parent();
    if (!parent) return;
    const int at = parent->indexOfChild(s);
    const int other = direction == Direction::Up ? at - 1 : at + 1;
    if (other < 0 || other >= parent->childCount()) return;
    QTreeWidgetItem* n = parent->child(other);

    const std::string a = dircodes::CodeOfKey(utf8(KeyedTree::key(s)));
    const std::string b = dircodes::CodeOfKey(utf8(KeyedTree::key(n)));
    // Codes of different lengths (different levels), or equal codes, are not swapped.
    if (a.size() != b.size() || a == b) return;

    // In the rows, every code beginning with a now begins with b and the reverse, so the two
    // directories trade codes with their subtrees.
    rewriteCodes(rows, codeField, [&](const std::string& v) { return dircodes::SwapPrefix(v, a, b); });

    // The copy is built under temporary keys ("...KM") while both subtrees still hold the
    // regular ones; removing S frees the keys beginning with a for N's subtree, which in turn
    // frees those beginning with b for the copy.
    const QString temp = QStringLiteral("M");
    QTreeWidgetItem* c =
        tree->insertNode(n, direction == Direction::Up, KeyedTree::key(n) + temp, s->text(0), KeyedTree::icon(s));
    KeyedTree::setTag(c, KeyedTree::tag(s));
    std::function<void(QTreeWidgetItem*, QTreeWidgetItem*)> copy = [&](QTreeWidgetItem* from, QTreeWidgetItem* to) {
        const std::string code = dircodes::CodeOfKey(utf8(KeyedTree::key(from)));
        // A descendant's code keeps everything after S's prefix. With a = "01" and b = "02", the
        // child "0103" is copied as "0203" under the key "0203KM".
        const std::string moved = b + code.substr(std::min(code.size(), a.size()));
        QTreeWidgetItem* made = tree->addNode(to, keyOf(fromUtf8(moved)) + temp, from->text(0), KeyedTree::icon(from));
        // Each copied node's level tag is one more than its new parent's.
        KeyedTree::setTag(made, KeyedTree::tagNumber(to) + 1);
        for (int i = 0; i < from->childCount(); ++i) copy(from->child(i), made);
        made->setExpanded(from->isExpanded());
    };
    for (int i = 0; i < s->childCount(); ++i) copy(s->child(i), c);
    const bool expanded = s->isExpanded();
    // Removing S frees every key beginning with a, so N's subtree can take them.
    tree->removeNode(s);

    // In N's subtree, a b prefix becomes a. In the copy, every 'M' is removed from the key, which
    // drops the temporary suffix.
    std::function<void(QTreeWidgetItem*, bool)> rekey = [&](QTreeWidgetItem* node, bool dropTemp) {
        QString key = KeyedTree::key(node);
        if (dropTemp) {
            key.remove(QLatin1Char('M'));
        } else {
            const QString qb = fromUtf8(b);
            if (key.startsWith(qb)) key = fromUtf8(a) + key.mid(qb.size());
        }
        if (!tree->setKey(node, key)) logError("MoveCL", QStringLiteral("目录键已存在：") + key);
        for (int i = 0; i < node->childCount(); ++i) rekey(node->child(i), dropTemp);
    };
    // N is rekeyed first: that frees the b keys before the copy drops its "M" and takes them.
    rekey(n, false);
    rekey(c, true);
    c->setExpanded(expanded);

    tree->setFocus();
    tree->setCurrentItem(c);
    // The moved directory's new key is kept in m_lastMoved.
    m_lastMoved = KeyedTree::key(c);
}

// ==== Other trees ================================================================================

int CataLog::LoadTvw(KeyedTree* tree, Recordset& rows, bool clear, int layers, QString* error) {
    // The results are 1 for no tree or a failed load, 2 for no rows, and 0 for success. Clearing
    // happens before the empty check, so clear with no rows still empties the tree.
    if (!tree) return 1;
    if (layers < 0) layers = 0;
    // slot[l] is the last node made at layer l. Rows must therefore list each node after its
    // parent and before that parent's next sibling at the same layer.
    std::vector<QTreeWidgetItem*> slot(size_t(layers) + 1, nullptr);
    if (clear) tree->clearNodes();
    if (rows.isEmpty()) return 2;
    auto fail = [&](const QString& why) {
        if (error) *error = why;
        logError("LoadTvw", why);
        return 1;
    };
    for (rows.moveFirst(); !rows.eof(); rows.moveNext()) {
        const qint64 layer = rows.integer(u"Layer");
        // A bad row stops the load, and the nodes already added stay in the tree.
        if (layer < 0 || layer > layers) return fail(QStringLiteral("层次超出范围：%1").arg(layer));
        QTreeWidgetItem* parent = layer == 0 ? nullptr : slot[size_t(layer - 1)];
        if (layer > 0 && !parent) return fail(QStringLiteral("第%1层没有上一层节点").arg(layer));
        // The node is made without a key and keyed afterwards. An empty KeyValue leaves it
        // keyless, and a taken key stops the load.
        QTreeWidgetItem* node = tree->addNode(parent, QString(), rows.text(u"Content"), 0);
        slot[size_t(layer)] = node;
        const QString key = rows.text(u"KeyValue");
        if (!key.isEmpty() && !tree->setKey(node, key)) return fail(QStringLiteral("节点键已存在：") + key);
        // A value that is not a number reads as 0, which leaves the icon unset.
        const int image = rows.text(u"Image").toInt();
        if (image != 0) tree->setIcon(node, image);
        const int selected = rows.text(u"SelectedImage").toInt();
        if (selected != 0) node->setData(0, KeyedTree::SelectedIconRole, selected);
        const QString expanded = rows.text(u"Expanded").trimmed();
        // "0" or "False" in any case collapses the node, any other text expands it, and an empty
        // value leaves it as it is.
        if (!expanded.isEmpty())
            node->setExpanded(expanded != QLatin1String("0") &&
                              expanded.compare(QLatin1String("False"), Qt::CaseInsensitive) != 0);
    }
    if (tree->topLevelItemCount() > 0) tree->topLevelItem(0)->setExpanded(true);
    return 0;
}

int CataLog::LoadVote(KeyedTree* tree, Recordset* tips, const QString& sortField, const QString& nameField) {
    // The results are 0 for no tree or success and 1 when the types cannot be read. An empty type
    // list leaves the tree untouched.
    if (!tree) return 0;
    const std::optional<QStringList> types = m_deps.voteTypes ? m_deps.voteTypes() : std::nullopt;
    if (!types) {
        logError("LoadVote", QStringLiteral("无法读取使用建议的类别"));
        return 1;
    }
    if (types->isEmpty()) return 0;
    tree->clearNodes();
    // Group keys are the ordinal padded to two digits plus "K": the first type is "01K" and the
    // twelfth "12K".
    auto groupKey = [](int ordinal) { return QStringLiteral("%1K").arg(ordinal, 2, 10, QLatin1Char('0')); };
    if (!tips || tips->isEmpty()) {
        for (int i = 0; i < types->size(); ++i) tree->addNode(nullptr, groupKey(i + 1), types->at(i), 2);
        return 0;
    }
    BusyScope busy;
    // Sort and filter are set on the caller's tips and cleared at the end. Any sort or filter the
    // caller had before is not restored.
    tips->setSort(sortField);
    const int sortF = tips->fieldIndex(sortField), nameF = tips->fieldIndex(nameField);
    for (int i = 0; i < types->size(); ++i) {
        // A typed criterion: a type holding an apostrophe is matched as the text it is.
        tips->setFilter(Predicate::equal(QStringLiteral("VtType"), types->at(i)));
        QTreeWidgetItem* group = tree->addNode(nullptr, groupKey(i + 1), types->at(i), 2);
        // A group whose key is taken is skipped together with its tips.
        if (!group) continue;
        for (qsizetype r = 0, n = tips->recordCount(); r < n; ++r) {
            // A tip's key is its sort-field value plus "K". A tip whose key is already in the tree
            // is logged and skipped.
            const QString key = tips->textAt(r, sortF) + QLatin1Char('K');
            if (!tree->addNode(group, key, tips->textAt(r, nameF), 3))
                logError("LoadVote", QStringLiteral("节点键已存在，已跳过：") + key);
        }
    }
    tips->setSort(QString());
    tips->clearFilter();
    return 0;
}

}  // namespace tavo
