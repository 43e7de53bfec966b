#pragma once

// The card page "名片管理": the tree of card directories, the grid of the shown directory's
// cards with its find, the directory commands and the cards' membership (copy, cut, paste,
// removal), and the hand-over of chosen cards to the send window. It shows no window:
// dialogs come in as callbacks, messages go through the prompter.

#include "client/addressbook/CardGridModel.h"
#include "client/widgets/CataLog.h"
#include "platform/store/Recordset.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QTreeWidgetItem;

namespace tavo {

class DataSets;
class IPrompter;
class KeyedTree;
class WorkScope;

// Availability of the card menu 400 (items 201-206, 213, 214; 207 is the clipboard's).
struct CardMenuAvailability {
    bool add = false, edit = false, del = false, remove = false, cut = false, copy = false, columns = false,
         send = false;
    bool operator==(const CardMenuAvailability&) const = default;
};
CardMenuAvailability CardMenuFor(bool root, bool currentCardRow);

// Availability of 304 "目录向上移" and 305 "目录向下移".
struct DirectoryMoveAvailability {
    bool up = false, down = false;
    bool operator==(const DirectoryMoveAvailability&) const = default;
};
DirectoryMoveAvailability DirectoryMoveFor(bool root, bool firstChild, bool lastChild);

// A chosen card handed to the send window, as values.
struct ChosenCard {
    QString number;
    QString name;
    qint64 state = 0;
};

class CardPageController : public QObject {
    Q_OBJECT
public:
    struct Deps {
        IPrompter& prompter;
        std::shared_ptr<DataSets> store;
        // The cards of a directory (0: the root), sorted by sort (empty: read order; rows
        // that come otherwise are sorted after); null when they cannot be read. turn is the
        // read's turn of the event loop, to be called at least every few tens of milliseconds
        // while it runs (a directory may be clicked or the page left meanwhile); once stop is
        // true the rows are not wanted.
        std::function<RecordsetPtr(qint64 directoryId, const QString& sort, const std::function<void()>& turn,
                                   const std::atomic<bool>& stop)>
            readCards = {};
        // The directory-name dialog "增加目录".
        std::function<std::optional<QString>()> askDirectoryName = {};
        // Opens the send window with these recipients.
        std::function<void(const QList<ChosenCard>&)> sendCards = {};
        // The card dialog: the card's values when it edits one (null: a new card); the
        // confirmed values, none when cancelled.
        std::function<std::optional<QVariantMap>(const QVariantMap* card, const Recordset& columns)> askCard = {};
        // The window whose input a paste or a directory's deletion holds while it works.
        QObject* window = nullptr;
        // The progress of a paste: a label and how far (shown from the first call, gone with
        // total 0).
        std::function<void(const QString& label, qint64 done, qint64 total)> progress = {};
        // How many cards a paste writes between two turns of the event loop.
        int chunkRows = 5000;
        // The import window for the directory of that code, over the page's definitions and
        // directories.
        std::function<void(const Recordset& columns, const Recordset& directories, const QString& code)> importCards =
            {};
        // The export of the shown directory's cards; gridRows: the rows the grid shows.
        std::function<void(const Recordset& columns, const RecordsetPtr& cards, qsizetype gridRows)> exportCards = {};
    };

    CardPageController(Deps deps, KeyedTree& tree, QObject* parent = nullptr);
    ~CardPageController() override;

    CardGridModel& grid() { return m_grid; }
    KeyedTree& tree() { return m_tree; }

    bool LoadCardPage();
    void ReleaseCardPage();
    // The column definitions read again (after a re-login or a restore); the shown directory
    // is read again too.
    void ReloadColumns();
    // The local data was replaced (a restore, a clear): the card clipboard names cards by ID,
    // which now may be other cards or none, so it is emptied; the columns are read again.
    void storeReplaced();

    // Shows a node's cards. byClick: a real mouse click, which is skipped on the directory
    // shown already, unless a find result is listed.
    void showDirectory(QTreeWidgetItem* node, bool byClick = false);
    // The tree's own choice of a node (its current node changed, a click): the node is shown
    // from the event loop, never on the stack of the tree's press or key handler, which would
    // put its selection back on its own node after a read turning inside it. A read under way
    // stops meanwhile; the page's commands wait for the node to be shown.
    void treeChose(QTreeWidgetItem* node, bool byClick);
    void showSelected() { showDirectory(currentNode()); }
    // "名片数:<n>"
    QString countCaption() const { return QStringLiteral("名片数:") + QString::number(m_count); }
    // The find list: shown, captioned fields other than 生日, 状态 and 性别.
    QStringList findFields() const;
    // Find: the cards of the selected directory whose field (by grid caption) contains key.
    void find(const QString& key, const QString& caption);
    bool findListed() const { return m_findListed; }

    // ---- Directories ----------------------------------------------------------------------
    void mnuAddCL();
    // Whether an in-place rename may start (the root is refused with its message).
    bool mayRename(QTreeWidgetItem* node);
    bool renameDirectory(QTreeWidgetItem* node, const QString& text);
    void mnuDelCL();
    void moveDirectory(CataLog::Direction direction);
    DirectoryMoveAvailability moveAvailability() const;

    // ---- Cards (rows are grid rows; current: the grid's current row, -1 none) ---------------
    CardMenuAvailability menuAvailability(int currentRow) const;
    void addCard();
    // Edits the card of the grid's current row; anySelected: whether the grid has a selection.
    void editCard(int currentRow, bool anySelected);
    // Deletes the cards of the selected rows after asking; with no row selected it deletes
    // nothing (a current row alone is no choice). Afterwards the grid is told which rows to
    // select through rowsToSelect.
    void deleteCards(const QList<int>& rows);
    bool pasteAvailable() const { return m_pasteAvailable; }
    void copyCards(const QList<int>& rows);
    void cutCards(const QList<int>& rows);
    void paste();
    // Unlinks the cards of the selected rows from the shown directory; nothing without a
    // selected row.
    void removeFromDirectory(const QList<int>& rows, int currentRow);
    void sendToCards(const QList<int>& rows);
    // "导入": into the selected directory (not the root); the directory is shown afresh after.
    void importCards();
    // "导出": the shown directory's cards.
    void exportCards();

    bool isRootSelected() const;
    // Whether a directory is being read or waits to be read (the grid does not show the
    // selected node yet), or a paste or a deletion works: the page's commands called directly
    // do nothing meanwhile.
    bool working() const { return m_load || m_work || m_chosen > 0 || m_rereadWanted; }
    // Runs a command of the page's (its buttons and keys, the card menus' items): now when the
    // page is not working and no command waits, else once it is done, from the event loop: a
    // read under way is not stopped for it but ends first, and a directory chosen meanwhile is
    // shown first. Commands that wait run once each, in the order given. What it works on (the
    // grid's rows, the find's words) it takes when it runs. Dropped when the page is left or
    // the program quits meanwhile.
    void command(std::function<void()> run);
    RecordsetPtr shownCards() const { return m_shown; }

signals:
    void countChanged(const QString& caption);
    void pasteAvailabilityChanged(bool available);
    // After a delete refilled the grid: the rows it selects (empty: none), the first current.
    void rowsToSelect(const QList<int>& rows);

private:
    QTreeWidgetItem* currentNode() const;
    // The directory ID of a node: 0 for the root or a node without a row.
    qint64 directoryIdOf(const QTreeWidgetItem* node) const;
    void setCount(qsizetype n);
    void setPasteAvailable(bool on);
    void collect(const QList<int>& rows, bool cut);
    QStringList numbersOf(const QList<int>& rows) const;
    // The positions among the shown cards of the cards at these grid rows, in order; -1 where a
    // row holds none.
    QList<qsizetype> cardPositions(const QList<int>& rows) const;
    // The rows that are card rows of the grid, each once, in grid order.
    QList<int> cardRows(const QList<int>& rows) const;
    void reloadDirectories();
    void failed(const char* procedure, const QString& what);
    // Reads and shows the directory of that key, as long as nothing asks the read to stop.
    void load(const QString& key);
    // Reads a directory's cards with the window turning; stopped: a call meanwhile asked the
    // read to stop (then null).
    RecordsetPtr readTurning(qint64 directoryId, const QString& sort, bool* stopped);
    // Stops a read under way; the directory of nextKey (none: nothing) is read once it has
    // unwound.
    void stopLoad(const QString& nextKey);
    // Reads the directory a stopped read left to read, if any.
    void loadPending();
    // The key of the directory the grid shows or is about to show.
    QString wantedKey() const;
    // A read stopped for a command of the window's leaves the grid on another directory than
    // the tree: the selected node is read again once the commands are done.
    void rereadAfterCommands();
    // Links the cards of these IDs still there, by their current numbers, into target (and for a
    // cut out of the clipboard's source), a chunk at a time in one transaction, with the
    // scope's turns between chunks.
    bool pasteCards(const QList<qint64>& ids, qint64 target, bool cut, WorkScope& scope, QString* error);

    Deps m_deps;
    KeyedTree& m_tree;
    CardGridModel m_grid;
    std::unique_ptr<CataLog> m_catalog;
    RecordsetPtr m_columns;
    RecordsetPtr m_dirs;
    RecordsetPtr m_shown;
    QString m_lastShownKey;
    bool m_directoryChange = false;
    bool m_findListed = false;
    qsizetype m_count = 0;
    // The read under way (on the stack below) and the key to read once it has stopped.
    WorkScope* m_load = nullptr;
    QString m_nextKey;
    bool m_nextPending = false;
    // The tree's choices posted and not yet handled; whether a read again is asked for.
    int m_chosen = 0;
    bool m_rereadWanted = false;
    // A paste or a deletion under way.
    WorkScope* m_work = nullptr;
    // How many times the page was left: a command waiting from before is dropped.
    quint64 m_releases = 0;
    // The card clipboard outlives the page's loads: the cards' IDs, looked up at the paste.
    QList<qint64> m_clipIds;
    int m_clipMode = 0;  // 0 nothing, 1 copy, 2 cut
    qint64 m_clipSource = 0;
    bool m_pasteAvailable = false;
};

}  // namespace tavo
