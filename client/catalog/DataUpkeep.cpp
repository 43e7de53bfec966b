/*
 * Implements the backup, restore and clear commands over the local store, and the two dialogs that
 * share a checkable category tree. Each dialog stacks two pages: the category choice, then a
 * progress bar shown while the store work runs inside an UpkeepScope, which holds the store, keeps
 * the window from input and shows the busy cursor, the event loop turning through the work's yield
 * callback. RestoreLocalData checks the chosen file first and opens frmRestore only on the
 * categories that file offers. Failures put the raw error text in the log and a Chinese wording,
 * from BackupErrorText or RestoreErrorText, before the user.
 */
#include "client/catalog/DataUpkeep.h"

#include "client/common/HandlerError.h"
#include "client/common/Session.h"
#include "client/common/WorkScope.h"
#include "client/widgets/BusyCursor.h"
#include "platform/core/Prompter.h"
#include "platform/store/Sqlite.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace tavo {

namespace {

// The file-type filter of both the backup save dialog and the restore open dialog; it matches the
// extension backup() appends.
const QString kFilter = QStringLiteral("(*.Bak) (*.bak)");

// One upkeep operation: work that holds the store for its whole run (no timer sends or saves
// meanwhile), keeps its window from input and shows the hourglass.
class UpkeepScope {
public:
    // The WorkScope member is built before the cursor is pushed; after the destructor pops the
    // cursor, the member's own destructor releases the store, so every push gets exactly one pop
    // when the block ends.
    explicit UpkeepScope(QObject* window) : m_work(window, WorkScope::Store::Held) { PushBusyCursor(); }
    ~UpkeepScope() { PopBusyCursor(); }
    // Not copyable: a copy would pop the busy cursor a second time.
    UpkeepScope(const UpkeepScope&) = delete;
    UpkeepScope& operator=(const UpkeepScope&) = delete;

    // Handed to the store work as its yield and progress step, so the loop turns while the store
    // stays held.
    void turn() { m_work.turn(); }

private:
    WorkScope m_work;
};

// Both dialogs get the same fixed-size tool window; CustomizeWindowHint drops the default
// decorations, leaving only the title bar and the close button.
void setupWindow(QDialog& dlg, const QString& caption) {
    dlg.setWindowTitle(caption);
    dlg.setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    // 5430 x 3690 twips at 15 twips a pixel.
    dlg.setFixedSize(362, 246);
}

// One column and no header: each item shows only its caption.
QTreeWidget* makeTree(QWidget* parent) {
    auto* tvw = new QTreeWidget(parent);
    tvw->setHeaderHidden(true);
    tvw->setColumnCount(1);
    return tvw;
}

}  // namespace

// ---- CategoryTree ------------------------------------------------------------------------------

CategoryTree::CategoryTree(QTreeWidget* tree, const QString& rootCaption) : m_tree(tree) {
    m_guard = true;
    m_root = new QTreeWidgetItem(m_tree, {rootCaption});
    // The root carries the key "K", which item() maps straight back to the root.
    m_root->setData(0, Qt::UserRole, QStringLiteral("K"));
    m_root->setFlags(m_root->flags() | Qt::ItemIsUserCheckable);
    m_root->setCheckState(0, Qt::Unchecked);
    m_root->setExpanded(true);
    m_guard = false;
    // The tree widget is the connection's context, so the connection goes away with the widget.
    QObject::connect(m_tree, &QTreeWidget::itemChanged, m_tree,
                     [this](QTreeWidgetItem* item, int) { onChanged(item); });
}

void CategoryTree::addCategory(const DataCategory& category) {
    // The guard keeps the new item's setData and initial Unchecked state from reaching onChanged,
    // which would otherwise untick the root.
    m_guard = true;
    auto* item = new QTreeWidgetItem(m_root, {category.caption});
    // tickedKeys() and item() read the category key back from the user role.
    item->setData(0, Qt::UserRole, category.key);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, Qt::Unchecked);
    m_root->setExpanded(true);
    m_guard = false;
}

// Categories sit only directly under the root, so one pass over its children is enough; an unknown
// key gives nullptr.
QTreeWidgetItem* CategoryTree::item(const QString& key) const {
    if (key == QLatin1String("K")) return m_root;
    for (int i = 0; i < m_root->childCount(); ++i)
        if (m_root->child(i)->data(0, Qt::UserRole).toString() == key) return m_root->child(i);
    return nullptr;
}

// The root's own mark adds no key: the list holds category keys only.
QStringList CategoryTree::tickedKeys() const {
    QStringList keys;
    for (int i = 0; i < m_root->childCount(); ++i)
        if (m_root->child(i)->checkState(0) == Qt::Checked)
            keys.append(m_root->child(i)->data(0, Qt::UserRole).toString());
    return keys;
}

bool CategoryTree::anyTicked() const {
    return m_root->checkState(0) == Qt::Checked || !tickedKeys().isEmpty();
}

// Applies the tree's rules after each change; m_guard swallows the itemChanged signals its own
// setCheckState calls raise, which would otherwise re-enter this method.
void CategoryTree::onChanged(QTreeWidgetItem* item) {
    if (m_guard || !item) return;
    m_guard = true;
    // Example: ticking the root with three categories ticks all three; unticking one of them then
    // unticks the root while the other two stay ticked.
    if (item != m_root) {
        // A category never ticks the root, even when every category is ticked now.
        m_root->setCheckState(0, Qt::Unchecked);
    } else if (m_root->childCount() == 0) {
        // A tick on a root without categories is taken back at once, so it never sticks.
        m_root->setCheckState(0, Qt::Unchecked);
    } else {
        // The root's new mark, ticked or not, is copied to every category; unticking the root
        // clears them all.
        const Qt::CheckState mark = m_root->checkState(0);
        for (int i = 0; i < m_root->childCount(); ++i) m_root->child(i)->setCheckState(0, mark);
    }
    m_guard = false;
}

// ---- frmBak ------------------------------------------------------------------------------------

frmBak::frmBak(UpkeepDeps deps, QWidget* owner) : QDialog(owner), m_deps(std::move(deps)) {
    setupWindow(*this, QStringLiteral("数据备分"));
    auto* outer = new QVBoxLayout(this);
    m_pages = new QStackedWidget(this);
    outer->addWidget(m_pages);

    auto* choice = new QWidget(m_pages);
    auto* layout = new QVBoxLayout(choice);
    layout->addWidget(new QLabel(QStringLiteral("选择要备份的内容："), choice));
    m_tvw = makeTree(choice);
    m_tvw->setAccessibleName(QStringLiteral("备份项目"));
    layout->addWidget(m_tvw);
    m_tree = std::make_unique<CategoryTree>(m_tvw, QStringLiteral("备份项目"));
    // The backup always offers these four categories; FindCategory's result is dereferenced
    // directly, so each key must be one it knows.
    for (const char* key : {"1K", "2K", "3K", "5K"}) m_tree->addCategory(*FindCategory(QLatin1String(key)));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_xbBak = new QPushButton(QStringLiteral("备份"), choice);
    m_xbCancel = new QPushButton(QStringLiteral("取消"), choice);
    buttons->addWidget(m_xbBak);
    buttons->addWidget(m_xbCancel);
    layout->addLayout(buttons);
    // Page 0 is the choice; the progress page added next is page 1, which backup() switches to.
    m_pages->addWidget(choice);

    auto* progress = new QWidget(m_pages);
    auto* playout = new QVBoxLayout(progress);
    playout->addWidget(new QLabel(QStringLiteral("正在进行数据备份，请稍候..."), progress));
    m_pb = new QProgressBar(progress);
    m_pb->setAccessibleName(QStringLiteral("数据备份进度"));
    m_pb->setRange(0, 100);
    m_pb->setValue(0);
    playout->addWidget(m_pb);
    playout->addStretch();
    m_pages->addWidget(progress);

    connect(m_xbBak, &QPushButton::clicked, this, &frmBak::backup);
    connect(m_xbCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Accept, reject, Escape and the close button all pass through done(), so none of them closes the
// window while a backup is being written.
void frmBak::done(int result) {
    if (m_writing) return;
    QDialog::done(result);
}

void frmBak::backup() {
    // A click delivered while the loop turns during the write returns at once.
    if (m_writing) return;
    if (!m_tree->anyTicked()) {
        m_deps.prompter.warn(QStringLiteral("请先选择要备份的内容"));
        return;
    }
    // The file dialog asks nothing about a file that exists: the name chosen may not be the
    // one written. The question is asked here, of the file the backup will replace.
    QString target = m_deps.prompter.saveFileNameAskingNothing(QStringLiteral("备份为"), QString(), kFilter);
    // An empty name means the dialog was cancelled: nothing is written and the window stays open.
    if (target.isEmpty()) return;
    // The restore offers *.bak files only: a backup under another name could not be chosen
    // there.
    if (!target.endsWith(QLatin1String(".bak"), Qt::CaseInsensitive)) target += QLatin1String(".bak");
    // Replacing loses the older backup: a stray Enter answers 否.
    if (QFileInfo::exists(target) &&
        m_deps.prompter.messageWithDefault(
            QStringLiteral("“%1”已经存在。\n要替换它吗？").arg(QFileInfo(target).fileName()), kProgramTitle,
            MsgIcon::Question, MsgButtons::YesNo, MsgDefault::Cancel) != MsgAnswer::Yes)
        return;
    QString error;
    bool ok = false;
    {
        UpkeepScope scope(this);
        // Raised inside the scope, so done() and a second backup() refuse for exactly as long as
        // the store is held; it drops before the scope releases the store.
        m_writing = true;
        setEnabled(false);
        m_pages->setCurrentIndex(1);
        m_pb->setValue(0);
        const auto turn = [&scope] { scope.turn(); };
        turn();  // the bar is up before the work starts
        // A copy of the configured options gets this window's callbacks; m_deps.backup itself is
        // left unchanged.
        BackupOptions options = m_deps.backup;
        options.progress = [this](int value) { m_pb->setValue(value); };
        // Timers and painting go on while the copy runs; the window's input waits.
        options.yield = turn;
        // An empty store getter and a getter that returns null both end in the same "not open"
        // error, with no file written.
        const auto store = m_deps.store ? m_deps.store() : nullptr;
        if (!store)
            error = QStringLiteral("本地数据库没有打开");
        else
            ok = BackupStore(*store, target, m_tree->tickedKeys(), &error, options);
        setEnabled(true);
        m_writing = false;
    }
    if (ok) {
        // The restore looks for a backup where this one went.
        if (m_deps.backupFolder) *m_deps.backupFolder = QFileInfo(target).absolutePath();
        m_deps.prompter.warn(QStringLiteral("备份完成"));
    } else {
        // The user reads what went wrong in words; the system's own text goes to the log.
        logHandlerError(QStringLiteral("frmBak"), QStringLiteral("xbBak_Click"), error);
        m_deps.prompter.warn(QStringLiteral("数据备份发生错误：%1，备份失败").arg(BackupErrorText(error)));
    }
    // Success and failure both close the window; a cancelled file dialog or a refused replacement
    // returned earlier and left it open.
    accept();
}

// ---- frmRestore --------------------------------------------------------------------------------

frmRestore::frmRestore(UpkeepDeps deps, QString backupPath, const QStringList& offered, QWidget* owner)
    : QDialog(owner), m_deps(std::move(deps)), m_path(std::move(backupPath)) {
    setupWindow(*this, QStringLiteral("数据恢复"));
    auto* outer = new QVBoxLayout(this);
    m_pages = new QStackedWidget(this);
    outer->addWidget(m_pages);

    auto* choice = new QWidget(m_pages);
    auto* layout = new QVBoxLayout(choice);
    layout->addWidget(new QLabel(QStringLiteral("选择要恢复的内容："), choice));
    m_tvw = makeTree(choice);
    m_tvw->setAccessibleName(QStringLiteral("恢复项目"));
    layout->addWidget(m_tvw);
    m_tree = std::make_unique<CategoryTree>(m_tvw, QStringLiteral("恢复项目"));
    // Only offered keys that FindCategory knows become categories; any other key is skipped.
    for (const QString& key : offered)
        if (const DataCategory* c = FindCategory(key)) m_tree->addCategory(*c);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_xbRes = new QPushButton(QStringLiteral("恢复"), choice);
    auto* cancel = new QPushButton(QStringLiteral("取消"), choice);
    buttons->addWidget(m_xbRes);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    m_pages->addWidget(choice);

    auto* progress = new QWidget(m_pages);
    auto* playout = new QVBoxLayout(progress);
    auto* heading = new QLabel(QStringLiteral("正在进行数据恢复，请稍候..."), progress);
    playout->addWidget(heading);
    m_pb = new QProgressBar(progress);
    m_pb->setAccessibleName(QStringLiteral("数据恢复进度"));
    m_pb->setRange(0, 100);
    m_pb->setValue(10);
    playout->addWidget(m_pb);
    playout->addStretch();
    m_pages->addWidget(progress);

    connect(m_xbRes, &QPushButton::clicked, this, &frmRestore::restore);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Cleared first so that a result from an earlier showing cannot carry over; restore() sets it
// before accept or reject ends exec().
bool frmRestore::MeShow() {
    m_success = false;
    exec();
    return m_success;
}

void frmRestore::restore() {
    // Only ticked categories count; with none ticked the warning is shown and the window stays
    // open.
    const QStringList keys = m_tree->tickedKeys();
    if (keys.isEmpty()) {
        m_deps.prompter.warn(QStringLiteral("请先选择要恢复的项目"));
        return;
    }
    QString error;
    bool ok = false;
    {
        UpkeepScope scope(this);
        // The disabled window takes no clicks while the scope turns the event loop during the
        // restore.
        setEnabled(false);
        m_pages->setCurrentIndex(1);
        m_pb->setValue(10);
        scope.turn();
        RestoreOptions options;
        // The restore works in chunks of this many rows, 2000 unless the deps set another number.
        options.chunkRows = m_deps.restoreChunkRows;
        options.progress = [this](int value) { m_pb->setValue(value); };
        // Timers and painting go on between chunks and during the long steps; the window's input
        // waits.
        options.yield = [&scope] { scope.turn(); };
        const auto store = m_deps.store ? m_deps.store() : nullptr;
        if (!store)
            error = QStringLiteral("本地数据库没有打开");
        else
            ok = RestoreStore(*store, m_path, keys, &error, options);
        setEnabled(true);
    }
    // Set before accept or reject, since MeShow reads it as soon as exec() returns.
    m_success = ok;
    if (!ok) {
        // The user reads what is wrong with the file; SQLite's own text goes to the log.
        logHandlerError(QStringLiteral("frmRestore"), QStringLiteral("xbRes_Click"), error);
        m_deps.prompter.warn(QStringLiteral("数据恢复发生错误：%1，恢复失败").arg(RestoreErrorText(error)));
    }
    // A failed restore ends with reject, so MeShow gives false and RestoreLocalData shows no
    // success message.
    if (ok)
        accept();
    else
        reject();
}

// ---- Error wording -----------------------------------------------------------------------------

QString BackupErrorText(const QString& error) {
    // The system's texts (strerror, also behind our own words after a colon) and SQLite's.
    static const struct {
        // A fragment looked for anywhere in the error, ignoring case.
        const char* raw;
        // The UTF-8 text shown in place of the whole error.
        const char* words;
    } kKnown[] = {
        {"No space left on device", "磁盘空间不足"},
        {"Disk quota exceeded", "磁盘空间不足"},
        {"database or disk is full", "磁盘空间不足"},
        {"Permission denied", "没有在目标文件夹中写入的权限"},
        {"Operation not permitted", "没有在目标文件夹中写入的权限"},
        {"Read-only file system", "没有在目标文件夹中写入的权限"},
        {"attempt to write a readonly database", "没有在目标文件夹中写入的权限"},
        {"No such file or directory", "目标文件夹不存在"},
        {"Not a directory", "目标文件夹不存在"},
        {"unable to open database file", "目标文件夹不存在"},
        {"disk I/O error", "读写磁盘时出错"},
        {"Input/output error", "读写磁盘时出错"},
    };
    // The first entry whose fragment appears wins, so table order sets priority; e.g. "写入失败：No
    // space left on device" gives 磁盘空间不足.
    for (const auto& k : kKnown)
        if (error.contains(QLatin1String(k.raw), Qt::CaseInsensitive)) return QString::fromUtf8(k.words);
    // An error with no character above 0x7f is pure ASCII that matched no entry, and it is
    // replaced by the generic write-failure text.
    bool ours = false;
    for (const QChar c : error)
        if (c.unicode() > 0x7f) ours = true;
    if (!ours) return QStringLiteral("写入备份文件失败");
    // Our own words, with any English the system added after them left for the log.
    const qsizetype colon = error.lastIndexOf(QStringLiteral("："));
    // Excludes a colon at the very start as well as a missing one (-1).
    if (colon > 0) {
        const QStringView tail = QStringView(error).mid(colon + 1);
        // A tail that is blank or holds any non-ASCII character counts as ours, and the whole
        // error is returned unchanged.
        bool english = !tail.trimmed().isEmpty();
        for (const QChar c : tail)
            if (c.unicode() > 0x7f) english = false;
        if (english) return error.left(colon);
    }
    return error;
}

// ---- Commands ----------------------------------------------------------------------------------

bool ClearLocalData(UpkeepDeps& deps) {
    // The store is looked up before the question, so a missing store is reported without asking
    // anything.
    const auto store = deps.store ? deps.store() : nullptr;
    if (!store) {
        deps.prompter.warn(QStringLiteral("清除数据发生错误：本地数据库没有打开，清除失败"));
        return false;
    }
    // Declining the question returns false with no further message.
    if (!deps.prompter.confirmRemoval(QStringLiteral("您确定要清除本地所有资料吗？本操作执行后，将无法撤销")))
        return false;
    QString error;
    bool ok = false;
    {
        // There is no window to block: the scope only holds the store and shows the busy cursor
        // while ClearStore runs.
        UpkeepScope scope(nullptr);
        ok = ClearStore(*store, &error);
    }
    if (!ok) {
        // The message carries ClearStore's error text as it was returned.
        deps.prompter.warn(QStringLiteral("清除数据发生错误：%1，清除失败").arg(error));
        return false;
    }
    deps.prompter.warn(QStringLiteral("清除数据完成"));
    return true;
}

bool RestoreLocalData(UpkeepDeps& deps, QWidget* owner) {
    // Where the last backup went; else where the file dialogs would open anyway.
    const QString path = deps.prompter.openFileName(QStringLiteral("选择要恢复的备份文件"),
                                                    deps.backupFolder ? *deps.backupFolder : QString(), kFilter);
    // A cancelled file dialog returns false without a message.
    if (path.isEmpty()) return false;
    // A missing store does not stop the check: it gets an empty store path, and frmRestore reports
    // the missing store when the restore is tried.
    const auto store = deps.store ? deps.store() : nullptr;
    QStringList offered;
    QString error;
    BackupFileCheck verdict;
    {
        // The check reads the whole file; the windows keep painting meanwhile, the one that
        // asked for it takes no input.
        PushBusyCursor();
        WorkScope work(owner);
        // Fills offered with the categories the file holds; the callback turns the event loop
        // while the file is read.
        verdict = CheckBackupFile(path, store ? store->path() : QString(), &offered, &error, [&work] { work.turn(); });
        PopBusyCursor();
    }
    // Only Ok goes on to the restore window; the other two verdicts each warn and return false.
    switch (verdict) {
        case BackupFileCheck::BadFormat:
            deps.prompter.warn(QStringLiteral("所选备份文件的文件格式不正确或文件已经损坏"));
            return false;
        case BackupFileCheck::IsLiveStore:
            deps.prompter.warn(QStringLiteral("数据恢复发生错误：%1，恢复失败").arg(error));
            return false;
        case BackupFileCheck::Ok:
            break;
    }
    // deps is copied into the window, which shares the prompter reference, the store getter and
    // the backupFolder pointer.
    frmRestore window(deps, path, offered, owner);
    // Cancel and a failed restore both return false; a failure was already reported inside the
    // window.
    if (!window.MeShow()) return false;
    deps.prompter.warn(QStringLiteral("数据恢复成功"));
    return true;
}

}  // namespace tavo
