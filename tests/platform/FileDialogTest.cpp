// The program's file dialogs open in the user's home the first time and wide enough that a
// file's name, size, type and date read whole in the Chinese locale.

#include "platform/gui/QtPrompter.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLocale>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

using namespace tavo;

namespace {

class FileDialogTest : public ::testing::Test {
protected:
    // Sizes, kinds and dates are formatted in the default locale, so the Chinese one gives the
    // texts whose widths are measured.
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China)); }
    // Goes back to the C locale so the other tests of this program format as before.
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
};

TEST_F(FileDialogTest, TheListShowsEveryColumnWholeAndTheWindowFitsTheScreen) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // A long name with full-width brackets, so the name column needs real width.
    const QString name = QStringLiteral("客户名单2026年12月（第四季度）.xlsx");
    QFile file(folder.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // 46 * 1024 + 300 = 47,404 bytes, about 46.3 in units of 1024, so the size column shows a
    // scaled figure, not a short byte count.
    file.write(QByteArray(46 * 1024 + 300, 'x'));
    file.close();

    QFileDialog dialog(nullptr, QStringLiteral("输入要加载号码的文件名"), QString(),
                       QStringLiteral("Excel文件(*.xls *.xlsx);;文本文档(*.txt)"));
    // Only Qt's own dialog has the child widget named "treeView" that is looked up below.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    PrepareFileDialog(dialog, folder.path());
    auto* list = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_NE(list, nullptr);
    auto* model = qobject_cast<QFileSystemModel*>(list->model());
    ASSERT_NE(model, nullptr);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // QFileSystemModel fills in the background. The wait lasts until the file's row exists and its
    // column 3, the date, has text, up to 30 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(model->index(folder.filePath(name)).isValid() &&
                                 !model->data(model->index(folder.filePath(name), 3)).toString().isEmpty(),
                             30000);
    // Lets queued events, such as column resizing after the rows arrive, run before anything is
    // measured.
    QTest::qWait(0);

    // The temporary folder holds only the one file, so row 0 is that file.
    const QModelIndex row = list->model()->index(0, 0, list->rootIndex());
    ASSERT_TRUE(row.isValid());
    // sizeHintForColumn is protected in QTreeView but public in QAbstractItemView, so it is called
    // through the base; the call still reaches the tree view's override.
    const QAbstractItemView* view = list;
    for (int c = 0; c < 4; ++c) {
        SCOPED_TRACE(c);
        const QString text = list->model()->index(row.row(), c, list->rootIndex()).data().toString();
        EXPECT_FALSE(text.isEmpty());
        // A section at least as wide as its contents' hint shows the text without eliding it.
        EXPECT_GE(list->header()->sectionSize(c), view->sizeHintForColumn(c)) << text.toStdString();
        const QRect cell = list->visualRect(list->model()->index(row.row(), c, list->rootIndex()));
        // The cell's right edge lies inside the viewport, so the column reads without scrolling.
        EXPECT_LE(cell.right(), list->viewport()->width()) << "in sight at the opening size: " << text.toStdString();
    }
    // Widening the dialog must not push it past the screen's usable area.
    EXPECT_LE(dialog.frameGeometry().width(), dialog.screen()->availableGeometry().width());
}

TEST_F(FileDialogTest, ItStartsInTheHomeFolderOrWhereItIsAskedThenWhereTheLastOneWasConfirmed) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // An empty request or a bare file name opens the home folder; a folder opens that folder; a
    // path to a file opens its folder with the name in the file box.
    const struct {
        QString asked;
        QString directory;
        QString selected;  // the name in the file box
    } cases[] = {
        {QString(), QDir::homePath(), QString()},
        {QStringLiteral("联系人.xlsx"), QDir::homePath(), QStringLiteral("联系人.xlsx")},
        {folder.path(), folder.path(), QString()},
        {folder.filePath(QStringLiteral("备份.bak")), folder.path(), QStringLiteral("备份.bak")},
    };
    // If the working folder were home, a dialog that opened in the working folder would pass the
    // first two cases.
    ASSERT_NE(QDir::currentPath(), QDir::homePath()) << "the test tells the two apart";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked.toStdString());
        QFileDialog dialog;
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        // In save mode a name that does not exist yet can stand selected in the file box.
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        PrepareFileDialog(dialog, c.asked);
        // Canonical paths resolve symbolic links, so one folder reached two ways still compares
        // equal.
        EXPECT_EQ(QDir(dialog.directory()).canonicalPath(), QDir(c.directory).canonicalPath());
        if (!c.selected.isEmpty()) {
            ASSERT_EQ(dialog.selectedFiles().size(), 1);
            EXPECT_EQ(QFileInfo(dialog.selectedFiles()[0]).fileName(), c.selected);
        }
    }
    // A confirmed dialog's folder is where the next one opens.
    QFileDialog confirmed;
    confirmed.setOption(QFileDialog::DontUseNativeDialog);
    PrepareFileDialog(confirmed, folder.path());
    // None of the dialogs in the loop was accepted, so the folder that the next dialog opens in
    // can only come from this signal.
    emit confirmed.accepted();  // as a click on its button ends it
    QFileDialog next;
    next.setOption(QFileDialog::DontUseNativeDialog);
    PrepareFileDialog(next, QString());
    EXPECT_EQ(QDir(next.directory()).canonicalPath(), QDir(folder.path()).canonicalPath());
}

}  // namespace
