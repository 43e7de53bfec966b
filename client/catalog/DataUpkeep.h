#pragma once

// Backup, restore and clearing of the local data: the windows "数据备分" and "数据恢复" and
// the clear command. The work itself is the store's (platform/store/Maintenance.h); these
// add the choice of categories, the questions and messages, and the work scope that holds
// the store meanwhile, so the background timers' ticks wait until it is free.

#include "platform/store/Maintenance.h"

#include <QDialog>

#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace tavo {

class IPrompter;
class SqliteDb;

struct UpkeepDeps {
    IPrompter& prompter;
    // The open local store (nullptr when none).
    std::function<std::shared_ptr<SqliteDb>()> store;
    BackupOptions backup{};
    int restoreChunkRows = 2000;
    // The folder the last backup was written in, shared by the backup and restore windows the
    // program opens (null: none is kept).
    std::shared_ptr<QString> backupFolder{};
};

// The category tree of both windows: a root and its categories, each with a check box. Ticking
// the root ticks every category; changing a category unticks the root; a root without
// categories cannot stay ticked.
class CategoryTree {
public:
    CategoryTree(QTreeWidget* tree, const QString& rootCaption);
    void addCategory(const DataCategory& category);
    QTreeWidgetItem* root() const { return m_root; }
    QTreeWidgetItem* item(const QString& key) const;
    // Keys of the ticked categories, in tree order.
    QStringList tickedKeys() const;
    bool anyTicked() const;

private:
    void onChanged(QTreeWidgetItem* item);
    QTreeWidget* m_tree;
    QTreeWidgetItem* m_root;
    bool m_guard = false;  // set while the rule changes marks itself
};

// "数据备分": the categories to back up and the button that writes them.
class frmBak : public QDialog {
    Q_OBJECT
public:
    explicit frmBak(UpkeepDeps deps, QWidget* owner = nullptr);
    CategoryTree& tree() { return *m_tree; }
    QPushButton* xbBak() const { return m_xbBak; }
    QPushButton* xbCancel() const { return m_xbCancel; }
    QProgressBar* pbBak() const { return m_pb; }
    bool isWriting() const { return m_writing; }

    // The click of "备份": asks for the file and writes the backup, the bar moving and the
    // event loop turning meanwhile (the window disabled, a second click or a close waits);
    // the window closes after every attempt that got past the file dialog.
    void backup();

    // While the backup is written the window stays: it closes once the work is done.
    void done(int result) override;

private:
    UpkeepDeps m_deps;
    QStackedWidget* m_pages;
    QTreeWidget* m_tvw;
    std::unique_ptr<CategoryTree> m_tree;
    QPushButton* m_xbBak;
    QPushButton* m_xbCancel;
    QProgressBar* m_pb;
    bool m_writing = false;
};

// "数据恢复": the categories a chosen backup file offers, and the restore with its progress.
class frmRestore : public QDialog {
    Q_OBJECT
public:
    frmRestore(UpkeepDeps deps, QString backupPath, const QStringList& offered, QWidget* owner = nullptr);
    CategoryTree& tree() { return *m_tree; }
    QProgressBar* pbProc() const { return m_pb; }
    QPushButton* xbRes() const { return m_xbRes; }

    // Shows the window modally; true exactly when a restore was committed in this showing.
    bool MeShow();
    // The click of "恢复".
    void restore();

private:
    UpkeepDeps m_deps;
    QString m_path;
    QStackedWidget* m_pages;
    QTreeWidget* m_tvw;
    std::unique_ptr<CategoryTree> m_tree;
    QPushButton* m_xbRes;
    QProgressBar* m_pb;
    bool m_success = false;
};

// What a backup's error tells the user: the system's and SQLite's English (a full disk, no
// permission, a folder that is gone) becomes a Chinese description; our own descriptions pass
// unchanged. The error itself belongs in the error log.
QString BackupErrorText(const QString& error);

// The clear command: asks, clears in one transaction and says so. True when data was cleared.
bool ClearLocalData(UpkeepDeps& deps);
// The restore command: the file dialog, the file check, the restore window and the final
// report. True when a restore was committed. owner: the restore window's owner.
bool RestoreLocalData(UpkeepDeps& deps, QWidget* owner);

}  // namespace tavo
