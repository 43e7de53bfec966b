#include "client/catalog/DataUpkeep.h"
#include "client/common/ErrLog.h"
#include "client/common/Session.h"
#include "client/common/StoreWait.h"
#include "tests/store/StoreFixture.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TempHome.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <unistd.h>

#include <cerrno>

using namespace tavo;
using namespace tavo::test;

namespace {

class DataUpkeepTest : public StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        ASSERT_TRUE(
            db().exec("INSERT INTO tblCdDat (Name, CellPhone) VALUES ('甲','13900000001');"
                      "INSERT INTO tblSendSM (ID, Content, State) VALUES (7,'a',1),(9,'b',2);"
                      "INSERT INTO tblSendPlan (Content) VALUES ('提醒');"));
    }
    UpkeepDeps deps() {
        UpkeepDeps d{prompter, [] { return DataSets::processStore(); }};
        d.restoreChunkRows = 1;
        d.backupFolder = backupFolder;
        return d;
    }
    static void tick(CategoryTree& tree, const QString& key, bool on) {
        tree.item(key)->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
    }
    static QStringList marks(CategoryTree& tree) {
        QStringList out;
        for (const char* k : {"K", "1K", "2K", "3K", "5K"})
            if (auto* it = tree.item(k)) out << (it->checkState(0) == Qt::Checked ? "x" : "-");
        return out;
    }
    // Runs f once the next modal window is up (the file check before it may turn the loop while
    // it reads), then lets the test go on.
    static void whenModal(std::function<void(QWidget*)> f) {
        QTimer::singleShot(0, [f] {
            if (QWidget* w = QApplication::activeModalWidget())
                f(w);
            else
                whenModal(f);
        });
    }
    QString bak(const QString& name = "a.bak") { return dir.filePath(name); }
    ScriptedPrompter prompter;
    std::shared_ptr<QString> backupFolder = std::make_shared<QString>();
};

TEST_F(DataUpkeepTest, BackupTreeCheckRule) {
    frmBak window(deps());
    auto& tree = window.tree();
    tick(tree, "K", true);
    EXPECT_EQ(marks(tree), QStringList({"x", "x", "x", "x", "x"}));
    tick(tree, "2K", false);
    EXPECT_EQ(marks(tree), QStringList({"-", "x", "-", "x", "x"}));
    tick(tree, "2K", true);  // all four ticked: the root stays unticked
    EXPECT_EQ(marks(tree), QStringList({"-", "x", "x", "x", "x"}));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("数据备分"));
}

TEST_F(DataUpkeepTest, BackupNeedsAChoiceThenWritesAndCloses) {
    frmBak window(deps());
    window.show();
    window.backup();
    EXPECT_EQ(prompter.texts(), QStringList({"请先选择要备份的内容"}));
    EXPECT_TRUE(window.isVisible());

    tick(window.tree(), "1K", true);
    tick(window.tree(), "3K", true);
    window.backup();  // cancelled file dialog: nothing written, window stays
    EXPECT_TRUE(window.isVisible());
    prompter.pushFile(bak());
    window.backup();
    EXPECT_EQ(prompter.texts().last(), QStringLiteral("备份完成"));
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(LocalStoreHeld());
    QStringList offered;
    EXPECT_EQ(CheckBackupFile(bak(), path, &offered, nullptr), BackupFileCheck::Ok);
    EXPECT_EQ(offered, QStringList({"1K", "3K"}));
}

TEST_F(DataUpkeepTest, AFailedBackupIsReported) {
    frmBak window(deps());
    tick(window.tree(), "K", true);
    prompter.pushFile(dir.filePath("missing/a.bak"));
    window.backup();
    ASSERT_EQ(prompter.texts().size(), 1);
    EXPECT_TRUE(prompter.texts()[0].startsWith("数据备份发生错误：")) << prompter.texts()[0].toStdString();
    EXPECT_TRUE(prompter.texts()[0].endsWith("，备份失败"));
}

// A backup the system refuses says in words what is wrong, naming the folder; what the system
// said goes to the error log. Real folders: one that is not there (nor is its parent), a file
// standing where the folder should be.
TEST_F(DataUpkeepTest, AFailedBackupSaysWhatWentWrongWithTheFolderAndNamesIt) {
    TempHome home;
    QFile file(dir.filePath("plain.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QString gone = QDir::toNativeSeparators(dir.filePath("gone"));
    const QString deeper = QDir::toNativeSeparators(dir.filePath("gone/deeper"));
    const QString plain = QDir::toNativeSeparators(dir.filePath("plain.txt"));
    struct Case {
        QString target;
        QString shown;
    } cases[] = {
        {"gone/a.bak", QStringLiteral("目标文件夹“%1”不存在").arg(gone)},
        {"gone/deeper/a.bak", QStringLiteral("目标文件夹“%1”不存在").arg(deeper)},
        {"plain.txt/a.bak", QStringLiteral("无法在目标文件夹“%1”中写入：那是一个文件，不是文件夹").arg(plain)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target.toStdString());
        prompter.clear();
        frmBak window(deps());
        tick(window.tree(), "K", true);
        prompter.pushFile(dir.filePath(c.target));
        window.backup();
        EXPECT_EQ(prompter.texts(), QStringList({QStringLiteral("数据备份发生错误：%1，备份失败").arg(c.shown)}));
        const QString log = readText(ErrorLogPath(QDate::currentDate()));
        EXPECT_TRUE(log.contains("KWT-frmBak-xbBak_Click:")) << log.toStdString();
        EXPECT_TRUE(log.contains(c.shown)) << log.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("gone")));
}

// A disk that fills while the last piece of the file is written says so, whatever the file
// system does with the write that fits in part (here: writes what fits, errno as it was).
TEST_F(DataUpkeepTest, ABackupOnAFullDiskSaysTheDiskIsFull) {
    TempHome home;
    QFile old(bak());
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("previous");
    old.close();
    const qint64 room = QFileInfo(path).size() / 2 + 100;
    int shortWrites = 0;
    auto d = deps();
    d.backup.writeAt = [&](int fd, const void* data, size_t size, qint64 at) -> qint64 {
        const qint64 n = qBound<qint64>(0, room - at, qint64(size));
        if (n == 0) {
            errno = ENOSPC;
            return -1;
        }
        errno = ENOENT;
        if (n < qint64(size)) ++shortWrites;
        return ::pwrite(fd, data, size_t(n), off_t(at));
    };
    frmBak window(d);
    tick(window.tree(), "K", true);
    prompter.pushFile(bak());
    window.backup();
    ASSERT_GT(shortWrites, 0) << "the backup was not written through the disk";
    // The old backup is replaced only when the user says so (here: the box's first button).
    EXPECT_EQ(prompter.texts(),
              QStringList({"“a.bak”已经存在。\n要替换它吗？", "数据备份发生错误：磁盘空间不足，备份失败"}));
    EXPECT_TRUE(readText(ErrorLogPath(QDate::currentDate())).contains("No space left on device"));
    EXPECT_EQ(readText(bak()), QStringLiteral("previous"));
}

TEST(BackupErrorTextTest, PutsTheSystemsEnglishIntoWordsAndKeepsOurOwn) {
    struct Case {
        const char* error;
        const char* shown;
    } cases[] = {
        {"No space left on device", "磁盘空间不足"},
        {"database or disk is full", "磁盘空间不足"},
        {"无法在目标文件夹中写入：No space left on device", "磁盘空间不足"},
        {"Disk quota exceeded", "磁盘空间不足"},
        {"无法在目标文件夹中写入：Permission denied", "没有在目标文件夹中写入的权限"},
        {"attempt to write a readonly database", "没有在目标文件夹中写入的权限"},
        {"Read-only file system", "没有在目标文件夹中写入的权限"},
        {"无法在目标文件夹中写入：No such file or directory", "目标文件夹不存在"},
        {"unable to open database file", "目标文件夹不存在"},
        {"disk I/O error", "读写磁盘时出错"},
        {"Input/output error", "读写磁盘时出错"},
        // Ours pass; an English tail we have no words for is left to the log.
        {"写入备份文件失败", "写入备份文件失败"},
        {"数据库正在维护，请稍后再试", "数据库正在维护，请稍后再试"},
        {"无法写入文件 /home/u/a.bak", "无法写入文件 /home/u/a.bak"},
        {"无法在目标文件夹中写入：Too many open files", "无法在目标文件夹中写入"},
        {"Too many open files", "写入备份文件失败"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BackupErrorText(QString::fromUtf8(c.error)), QString::fromUtf8(c.shown)) << c.error;
}

TEST_F(DataUpkeepTest, ABackupNamedWithoutItsEndingGetsIt) {
    struct Case {
        const char* typed;
        const char* written;
    };
    const Case cases[] = {{"plain", "plain.bak"}, {"b.BAK", "b.BAK"}, {"c.bak", "c.bak"}, {"d.mdb", "d.mdb.bak"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        frmBak window(deps());
        tick(window.tree(), "K", true);
        prompter.pushFile(bak(c.typed));
        window.backup();
        EXPECT_EQ(prompter.texts().last(), QStringLiteral("备份完成"));
        EXPECT_EQ(CheckBackupFile(bak(c.written), path, nullptr, nullptr), BackupFileCheck::Ok);
        if (QLatin1String(c.typed) != QLatin1String(c.written)) {
            EXPECT_FALSE(QFileInfo::exists(bak(c.typed)));
        }
    }

    // The longer name is taken already: it is replaced only when the user says so.
    auto offered = [&] {
        QStringList keys;
        CheckBackupFile(bak("plain.bak"), path, &keys, nullptr);
        return keys;
    };
    ASSERT_GT(offered().size(), 1);
    for (const MsgAnswer answer : {MsgAnswer::No, MsgAnswer::Yes}) {
        prompter.clear();
        frmBak window(deps());
        window.show();
        tick(window.tree(), "3K", true);
        prompter.pushFile(bak("plain"));
        prompter.pushAnswer(answer);
        window.backup();
        ASSERT_FALSE(prompter.texts().isEmpty());
        EXPECT_EQ(prompter.texts().first(), QStringLiteral("“plain.bak”已经存在。\n要替换它吗？"));
        EXPECT_EQ(window.isVisible(), answer == MsgAnswer::No);
        EXPECT_EQ(offered() == QStringList{"3K"}, answer == MsgAnswer::Yes);
    }
}

// The file dialog does not offer to replace the file chosen, which the backup may leave alone:
// the live store's own name is written with ".bak" after it. The backup asks itself, once, of
// the file it will replace.
TEST_F(DataUpkeepTest, TheDialogDoesNotOfferToReplaceAFileTheBackupLeavesAlone) {
    const QString live = path;  // StanDard.mdb, in use
    const QString written = live + QStringLiteral(".bak");
    const QDateTime liveChanged = QFileInfo(live).lastModified();
    {
        frmBak window(deps());
        tick(window.tree(), "K", true);
        prompter.pushFile(live);
        window.backup();
    }
    EXPECT_EQ(prompter.saveDialogsAskingToReplace(), QList<bool>{false});
    EXPECT_EQ(prompter.texts(), QStringList{"备份完成"});
    EXPECT_EQ(CheckBackupFile(written, path, nullptr, nullptr), BackupFileCheck::Ok);
    EXPECT_EQ(QFileInfo(live).lastModified(), liveChanged);

    // Chosen again, the name written is there now: the one question is of that file.
    prompter.clear();
    {
        frmBak window(deps());
        tick(window.tree(), "K", true);
        prompter.pushFile(live);
        prompter.pushAnswer(MsgAnswer::No);
        window.backup();
    }
    EXPECT_EQ(prompter.saveDialogsAskingToReplace(), (QList<bool>{false, false}));
    EXPECT_EQ(prompter.texts(), QStringList{"“StanDard.mdb.bak”已经存在。\n要替换它吗？"});

    // A backup chosen by its own name is asked of by the backup too, not by the dialog.
    prompter.clear();
    {
        frmBak window(deps());
        tick(window.tree(), "K", true);
        prompter.pushFile(written);
        prompter.pushAnswer(MsgAnswer::Yes);
        window.backup();
    }
    EXPECT_EQ(prompter.saveDialogsAskingToReplace(), (QList<bool>{false, false, false}));
    EXPECT_EQ(prompter.texts(), (QStringList{"“StanDard.mdb.bak”已经存在。\n要替换它吗？", "备份完成"}));
}

// Replacing a backup loses it: a stray Enter on the backup's own question keeps the older one.
TEST_F(DataUpkeepTest, EnterOnTheReplaceQuestionKeepsTheOlderBackup) {
    const QString written = path + QStringLiteral(".bak");
    {
        frmBak window(deps());
        tick(window.tree(), "K", true);
        prompter.pushFile(path);
        window.backup();
    }
    ASSERT_EQ(CheckBackupFile(written, path, nullptr, nullptr), BackupFileCheck::Ok);
    QFile older(written);
    ASSERT_TRUE(older.open(QIODevice::ReadOnly));
    const QByteArray olderBytes = older.readAll();
    older.close();
    ASSERT_TRUE(db().exec("DELETE FROM tblSendSM"));

    prompter.clear();
    {
        frmBak window(deps());
        tick(window.tree(), "K", true);
        prompter.pushFile(path);
        prompter.pushEnter();
        window.backup();
    }
    ASSERT_EQ(prompter.shown().size(), 1u);
    EXPECT_EQ(prompter.shown()[0].text, QStringLiteral("“StanDard.mdb.bak”已经存在。\n要替换它吗？"));
    EXPECT_EQ(prompter.shown()[0].buttons, MsgButtons::YesNo);
    EXPECT_EQ(prompter.shown()[0].defaultButton, MsgDefault::Cancel);
    ASSERT_TRUE(older.open(QIODevice::ReadOnly));
    EXPECT_EQ(older.readAll(), olderBytes);
}

// A stray Enter on the clear question keeps the store: the question opens on 取消.
TEST_F(DataUpkeepTest, EnterOnTheClearQuestionKeepsTheStore) {
    auto d = deps();
    prompter.pushEnter();
    EXPECT_FALSE(ClearLocalData(d));
    EXPECT_EQ(prompter.texts(), QStringList{"您确定要清除本地所有资料吗？本操作执行后，将无法撤销"});
    EXPECT_EQ(count("tblSendSM"), 2);
}

TEST_F(DataUpkeepTest, ClearAsksAndCancelChangesNothing) {
    auto d = deps();
    prompter.pushAnswer(MsgAnswer::Cancel);
    EXPECT_FALSE(ClearLocalData(d));
    EXPECT_EQ(count("tblSendSM"), 2);
    EXPECT_TRUE(ClearLocalData(d));
    EXPECT_EQ(prompter.texts(), QStringList({"您确定要清除本地所有资料吗？本操作执行后，将无法撤销",
                                             "您确定要清除本地所有资料吗？本操作执行后，将无法撤销", "清除数据完成"}));
    EXPECT_EQ(count("tblSendSM"), 0);
    ASSERT_TRUE(
        db().exec("CREATE TRIGGER trFail BEFORE DELETE ON tblSendPlan BEGIN SELECT RAISE(ABORT,'boom'); END;"
                  "INSERT INTO tblSendPlan (Content) VALUES ('x')"));
    prompter.clear();
    EXPECT_FALSE(ClearLocalData(d));
    EXPECT_EQ(prompter.texts().last(), QStringLiteral("清除数据发生错误：boom，清除失败"));
    EXPECT_EQ(count("tblSendPlan"), 1);
}

// The restore's file dialog opens where the last backup was written; one that failed, or none
// made yet, leaves the dialog where it would open anyway.
TEST_F(DataUpkeepTest, TheRestoreLooksForTheBackupWhereTheLastOneWasWritten) {
    auto d = deps();
    ASSERT_TRUE(QDir(dir.path()).mkpath("backups"));
    const auto restoreDialogAt = [&] {
        const qsizetype before = prompter.fileDialogDirs().size();
        EXPECT_FALSE(RestoreLocalData(d, nullptr));  // the dialog cancelled
        return prompter.fileDialogDirs().size() == before + 1 ? prompter.fileDialogDirs().last() : QStringLiteral("?");
    };
    EXPECT_EQ(restoreDialogAt(), QString());
    for (const char* written : {"backups/a.bak", "b.bak"}) {
        frmBak window(d);
        tick(window.tree(), "K", true);
        prompter.pushFile(dir.filePath(written));
        window.backup();
        ASSERT_EQ(prompter.texts().last(), QStringLiteral("备份完成"));
        EXPECT_EQ(restoreDialogAt(), QFileInfo(dir.filePath(written)).absolutePath()) << written;
    }
    frmBak window(d);
    tick(window.tree(), "K", true);
    prompter.pushFile(dir.filePath("gone/c.bak"));
    window.backup();
    EXPECT_EQ(restoreDialogAt(), QFileInfo(dir.path()).absoluteFilePath()) << "a failed backup moved it";
}

TEST_F(DataUpkeepTest, RestoreRefusesBadFilesWithoutAWindow) {
    auto d = deps();
    QFile text(bak("t.bak"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("hello");
    text.close();
    prompter.pushFile(bak("t.bak"));
    EXPECT_FALSE(RestoreLocalData(d, nullptr));
    prompter.pushFile(path);
    EXPECT_FALSE(RestoreLocalData(d, nullptr));
    EXPECT_FALSE(RestoreLocalData(d, nullptr));  // cancelled dialog: nothing
    ASSERT_EQ(prompter.texts().size(), 2);
    EXPECT_EQ(prompter.texts()[0], QStringLiteral("所选备份文件的文件格式不正确或文件已经损坏"));
    EXPECT_TRUE(prompter.texts()[1].startsWith("数据恢复发生错误："));
}

// The live store is known by the file itself, whatever name it is picked under: its own, a
// symbolic link, or a hard link (the same file under another name). Each is refused before any
// window opens, saying that it is the store in use.
TEST_F(DataUpkeepTest, RestoreKnowsTheLiveStoreUnderAnyName) {
    ASSERT_EQ(::symlink(QFile::encodeName(path).constData(), QFile::encodeName(bak("soft.bak")).constData()), 0)
        << errno;
    ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(bak("hard.bak")).constData()), 0) << errno;
    auto d = deps();
    int windows = 0;
    QTimer closer;
    closer.setInterval(10);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            ++windows;
            w->close();
        }
    });
    closer.start();
    for (const QString& picked : {path, bak("soft.bak"), bak("hard.bak")}) {
        SCOPED_TRACE(picked.toStdString());
        prompter.clear();
        prompter.pushFile(picked);
        EXPECT_FALSE(RestoreLocalData(d, nullptr));
        EXPECT_EQ(prompter.texts(),
                  QStringList{QStringLiteral("数据恢复发生错误：所选文件是正在使用的数据库，恢复失败")});
    }
    EXPECT_EQ(windows, 0);
    EXPECT_EQ(column("SELECT ID FROM tblSendSM ORDER BY ID"), QStringList({"7", "9"}));
    EXPECT_EQ(count("tblSendPlan"), 1);
}

TEST_F(DataUpkeepTest, RestoreWindowOffersTheBackupsCategoriesAndRestores) {
    QString error;
    ASSERT_TRUE(BackupStore(db(), bak(), {"1K", "3K"}, &error));
    ASSERT_TRUE(db().exec("DELETE FROM tblSendSM"));
    auto d = deps();
    QStringList offeredCaptions;
    QVector<int> values;
    whenModal([&](QWidget* w) {
        auto* win = qobject_cast<frmRestore*>(w);
        ASSERT_TRUE(win);
        auto* root = win->tree().root();
        for (int i = 0; i < root->childCount(); ++i) offeredCaptions << root->child(i)->text(0);
        win->restore();  // nothing ticked: warning, window stays
        EXPECT_TRUE(win->isVisible());
        QObject::connect(win->pbProc(), &QProgressBar::valueChanged, [&](int v) { values << v; });
        win->tree().item("3K")->setCheckState(0, Qt::Checked);
        win->xbRes()->click();
    });
    prompter.pushFile(bak());
    EXPECT_TRUE(RestoreLocalData(d, nullptr));
    EXPECT_EQ(offeredCaptions, QStringList({"名片资料", "发送记录"}));
    EXPECT_EQ(prompter.texts(), QStringList({"请先选择要恢复的项目", "数据恢复成功"}));
    EXPECT_EQ(column("SELECT ID FROM tblSendSM ORDER BY ID"), QStringList({"7", "9"}));
    EXPECT_EQ(values, QVector<int>({28, 46, 64, 82, 100}));

    // A second restore, cancelled: nothing reported.
    prompter.clear();
    whenModal([](QWidget* w) { w->close(); });
    prompter.pushFile(bak());
    EXPECT_FALSE(RestoreLocalData(d, nullptr));
    EXPECT_TRUE(prompter.texts().isEmpty());
}

TEST_F(DataUpkeepTest, RestoreFailureIsReportedByTheWindowOnly) {
    TempHome home;
    QString error;
    ASSERT_TRUE(BackupStore(db(), bak(), {"3K", "5K"}, &error));
    ASSERT_TRUE(db().exec("CREATE TRIGGER trFail BEFORE INSERT ON tblSendPlan BEGIN SELECT RAISE(ABORT,'boom'); END"));
    auto d = deps();
    whenModal([](QWidget* w) {
        auto* win = qobject_cast<frmRestore*>(w);
        ASSERT_TRUE(win);
        win->tree().root()->setCheckState(0, Qt::Checked);
        win->xbRes()->click();
    });
    prompter.pushFile(bak());
    EXPECT_FALSE(RestoreLocalData(d, nullptr));
    EXPECT_EQ(prompter.texts(), QStringList({"数据恢复发生错误：备份文件中的数据无法写入本地数据库，恢复失败"}));
    EXPECT_TRUE(readText(ErrorLogPath(QDate::currentDate())).contains("KWT-frmRestore-xbRes_Click:"));
    EXPECT_TRUE(readText(ErrorLogPath(QDate::currentDate())).contains("boom"));
    EXPECT_EQ(count("tblSendSM"), 2);
    EXPECT_FALSE(LocalStoreHeld());
}

// A backup whose rows break a uniqueness the store keeps is refused, the store unchanged, and
// the user is told in words which table and field hold the repeated values.
TEST_F(DataUpkeepTest, ARestoreRefusedByAConstraintSaysWhatIsWrongWithTheFile) {
    TempHome home;
    ASSERT_TRUE(db().exec("UPDATE tblSendSM SET Content = 'same'"));
    QString error;
    ASSERT_TRUE(BackupStore(db(), bak(), {"3K"}, &error));
    ASSERT_TRUE(db().exec("DELETE FROM tblSendSM WHERE ID = 9; CREATE UNIQUE INDEX ixOnce ON tblSendSM (Content)"));
    auto d = deps();
    whenModal([](QWidget* w) {
        auto* win = qobject_cast<frmRestore*>(w);
        ASSERT_TRUE(win);
        win->tree().root()->setCheckState(0, Qt::Checked);
        win->xbRes()->click();
    });
    prompter.pushFile(bak());
    EXPECT_FALSE(RestoreLocalData(d, nullptr));
    EXPECT_EQ(prompter.texts(),
              QStringList({"数据恢复发生错误：备份文件中表 tblSendSM 的字段 Content 有重复的值，恢复失败"}));
    EXPECT_TRUE(readText(ErrorLogPath(QDate::currentDate())).contains("UNIQUE constraint failed: tblSendSM.Content"));
    EXPECT_EQ(column("SELECT ID FROM tblSendSM"), QStringList({"7"}));
}

}  // namespace
