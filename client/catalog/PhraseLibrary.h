#pragma once

// The phrase library behind the three places that show it: the library window, the picker
// and the main window's phrase page. It holds the window's own data component and its three
// row sets (column definitions, phrase directories, phrases), drives the directory tree
// through CataLog and fills the phrase list; every change is saved at once.
//
// It shows no window itself: dialogs come in as callbacks, messages go through the prompter.

#include "client/widgets/CataLog.h"
#include "platform/store/Recordset.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QTreeWidgetItem;

namespace tavo {

class DataSets;
class IPrompter;
class KeyedTree;
class ListModel;

class PhraseLibrary {
public:
    struct Deps {
        IPrompter& prompter;
        // The window's own data component.
        std::shared_ptr<DataSets> store;
        // The phrase dialog: initial text and whether it edits ("修改用语") or adds ("添加用语");
        // the confirmed, trimmed text, or none when cancelled.
        std::function<std::optional<QString>(const QString& initial, bool edit)> askPhrase = {};
        // The directory-name dialog "增加目录".
        std::function<std::optional<QString>()> askDirectoryName = {};
    };

    PhraseLibrary(Deps deps, KeyedTree& tree, ListModel& list);
    ~PhraseLibrary();

    // Reads the three sets, builds the tree, selects the root and shows its phrases. False
    // (with the reason in lastError) when the store cannot be read.
    bool load();
    // load(), showing the reason when the store cannot be read.
    bool loadOrTell();
    // Drops the row sets and empties the tree and the list.
    void release();
    bool isLoaded() const { return m_phrases != nullptr; }
    QString lastError() const { return m_error; }

    // Shows the phrases of the tree's selected directory (nothing while a directory is being
    // added or deleted). gViewRs and gViewColsRs take what is shown.
    void showSelected();

    // ---- Phrases -------------------------------------------------------------------------
    bool addPhrase();
    // The list's current item (the button and command).
    bool editCurrent();
    // The item under the pointer of a double-click (-1: none).
    bool editAt(int row);
    bool deletePhrases();
    // The text of a list row.
    QString phraseAt(int row) const;
    // The current item when it is also selected, else -1.
    int currentSelectedRow() const;

    // ---- Directories ---------------------------------------------------------------------
    bool addDirectory();
    bool deleteDirectory();
    // The in-place rename of a node ended with text: true when the new name is taken.
    bool renameDirectory(QTreeWidgetItem* node, const QString& text);
    // Moves the selected directory among its siblings and saves at once.
    bool moveDirectory(CataLog::Direction direction);

    // For tests and the views.
    Recordset* directories() const { return m_dirs.get(); }
    Recordset* phrases() const { return m_phrases.get(); }

private:
    QString codeOf(const QTreeWidgetItem* node) const;
    // The directory row's ID for a node's code; none for the root or a node without a row.
    std::optional<qint64> directoryId(const QString& code) const;
    bool editRow(int row);
    // A failed save: the window must not show what the store does not hold.
    void savedPhrasesFailed(const char* procedure);
    void reloadDirectories();
    void fill();

    Deps m_deps;
    KeyedTree& m_tree;
    ListModel& m_list;
    std::unique_ptr<CataLog> m_catalog;
    RecordsetPtr m_columns;
    RecordsetPtr m_dirs;
    RecordsetPtr m_phrases;
    bool m_directoryChange = false;
    QString m_error;
};

}  // namespace tavo
