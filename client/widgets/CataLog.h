#pragma once

// The directory-tree class: turns a table of directory rows (a code of two digits per
// level, a name, an ID) into the nodes of a KeyedTree and keeps table and tree in step when
// directories are added, deleted or moved. Every directory tree of the client goes through
// it: the card directories (LoadCL), the phrase directories (LoadDL), the compose page's
// grouped card tree (LoadML), the statistics tree (LoadTvw) and the tips tree (LoadVote).
//
// It changes only the caller's tree and recordset and never saves: saving the rows, and
// dealing with the members of a deleted directory, is the caller's work.
//
// Nodes: the root has key "K", icon 1 and an empty tag; a directory has key code + "K",
// icon 2 when it has sub-directories (else 3) and its level (1-5) as tag; a card node of
// LoadML has key "<ID>K<code>", icon 3 and tag CellPhone + "K".

#include "platform/store/Recordset.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QTreeWidgetItem;

namespace tavo {

class IPrompter;
class KeyedTree;

class CataLog {
public:
    struct Deps {
        IPrompter& prompter;
        // The name dialog "增加目录": the name as typed; none when cancelled or left empty.
        std::function<std::optional<QString>()> askName = {};
        // LoadML: the cards of the directory with this ID; null when they cannot be read.
        std::function<RecordsetPtr(qint64 directoryId)> cardsOf = {};
        // LoadVote: the tip types of the local store in the store's order; none when the
        // store cannot be read.
        std::function<std::optional<QStringList>()> voteTypes = {};
    };

    enum class Direction { Up, Down };

    // What a delete took away, for the caller's store work.
    struct Deleted {
        bool rowFound = false;
        qint64 id = 0;  // the deleted row's ID (when found)
        QString code;
    };

    explicit CataLog(Deps deps);

    static const QString kCardRootText;    // "名片目录"
    static const QString kPhraseRootText;  // "日常用语"

    // ---- Loading (the tree is replaced; the recordset comes back unchanged, unsorted) -----
    void LoadCL(KeyedTree* tree, Recordset& rows, const QString& codeField, const QString& nameField);
    void LoadDL(KeyedTree* tree, Recordset& rows, const QString& codeField, const QString& nameField);
    // Throws std::runtime_error when the cards of a directory cannot be read.
    void LoadML(KeyedTree* tree, Recordset& rows, const QString& codeField, const QString& nameField);

    // ---- Adding and deleting -------------------------------------------------------------
    // Adds a sub-directory under the selected node (the root when none): asks the name, appends
    // its row and its node and selects the node. AddCL stores the name trimmed, AddDL as typed.
    bool AddCL(KeyedTree* tree, Recordset& rows);
    bool AddDL(KeyedTree* tree, Recordset& rows);
    // Deletes the node's directory (the selected node's when node is null): its row goes, the
    // later siblings and what lies below them move up one number in rows and keys alike.
    // Refuses the root and a directory with rows below it; with ask, the user confirms first.
    bool DelCL(KeyedTree* tree, Recordset& rows, const QString& codeField, bool ask, QTreeWidgetItem* node = nullptr,
               Deleted* deleted = nullptr);
    bool DelDL(KeyedTree* tree, Recordset& rows, const QString& codeField, bool ask, QTreeWidgetItem* node = nullptr,
               Deleted* deleted = nullptr);

    // ---- Renaming -------------------------------------------------------------------------
    enum class Rename { Refused, ScreenOnly, Changed };
    // The rules of an in-place rename of node ending with text (trimmed: not empty, at most
    // 20 characters, not the name of the first row carrying it when that row lies at the
    // node's level). Refusals are shown. Changed: the node's row took the trimmed name and
    // the caller saves; ScreenOnly: there is no row to change (the root, no rows).
    Rename RenameDirectory(Recordset& rows, const QString& codeField, const QTreeWidgetItem* node, const QString& text);
    // RenameDirectory, then save(rows) when the row changed; a failed save is undone in rows
    // and refuses the edit. True when the edit stands (the node may show the text).
    bool RenameAndSave(Recordset& rows, const QString& codeField, const QTreeWidgetItem* node, const QString& text,
                       const std::function<bool(Recordset& rows)>& save);

    // ---- Moving ---------------------------------------------------------------------------
    // Swaps the selected directory with its previous (Up) or next (Down) sibling, rows and
    // nodes alike; the moved directory stays selected under its new key.
    void MoveCL(KeyedTree* tree, Recordset& rows, Direction direction, const QString& codeField);
    QString lastMovedKey() const { return m_lastMoved; }

    // ---- Other trees ---------------------------------------------------------------------
    // A layered tree from rows of Layer, Content, KeyValue, Image, SelectedImage, Expanded.
    // 0 when drawn, 2 when rows holds no rows, 1 on a bad row (layer above `layers`, a layer
    // without a parent, a key the tree holds) with the reason in *error; the nodes added
    // before the bad row stay.
    int LoadTvw(KeyedTree* tree, Recordset& rows, bool clear, int layers, QString* error = nullptr);
    // One group node per tip type ("01K", "02K", ...; icon 2), under each the tips of that
    // type ordered by sortField (key "<sort value>K", text nameField, icon 3). Types come from
    // the store; without any the tree is left as it was. 0, or 1 when the types could not be
    // read. tips may be null (groups only).
    int LoadVote(KeyedTree* tree, Recordset* tips, const QString& sortField, const QString& nameField);

private:
    void load(KeyedTree* tree, Recordset& rows, const QString& codeField, const QString& nameField,
              const QString& rootText, bool withCards);
    bool add(KeyedTree* tree, Recordset& rows, const QString& codeField, bool trimStored);
    bool del(KeyedTree* tree, Recordset& rows, const QString& codeField, bool ask, QTreeWidgetItem* node,
             Deleted* deleted, const QString& question);
    void addCards(KeyedTree* tree, QTreeWidgetItem* directory, const QString& code, qint64 directoryId);

    Deps m_deps;
    QString m_lastMoved;
};

}  // namespace tavo
