// What both programs set up at start before their first window: Qt's per-user settings in the
// program's config folder, and the Chinese locale whatever the system's language (this test
// program runs under the C locale, see CMakeLists.txt).

#include "platform/gui/QtTranslations.h"
#include "platform/gui/QtUserSettings.h"
#include "tests/support/TempHome.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDateEdit>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMap>
#include <QSettings>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTranslator>
#include <QTreeView>
#include <QUrl>

#include <gtest/gtest.h>

using namespace tavo;
using namespace tavo::test;

namespace {

// Where Qt keeps its own per-user settings unless told otherwise; the file existing here means the
// dialog history went to the shared config folder.
QString desktopQtSettings() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("QtProject.conf"));
}

TEST(QtUserSettingsTest, FileDialogHistoryStaysInTheConfigFolder) {
    TempHome home;
    // Clears any file left by an earlier run, so the check below sees only what this test writes.
    QFile::remove(desktopQtSettings());
    // This must come before the dialog exists, because the dialog writes its history when it is
    // destroyed.
    KeepQtSettingsInConfigFolder();
    {
        // The block ends the dialog's life, so lastVisited is written before the checks run.
        QFileDialog dialog;  // keeps its folder history when it goes
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setDirectory(home.program());
    }
    // Put back where Qt keeps them by default, for the other tests of this program.
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // QSettings::setPath applies to the whole process, and home's temporary folder goes at the end
    // of the test. Both formats are pointed back so that later tests do not write there.
    for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(format, QSettings::UserScope, desktop);

    EXPECT_FALSE(QFile::exists(desktopQtSettings()));
    const QString kept = QDir(home.config()).filePath(QStringLiteral("QtProject.conf"));
    ASSERT_TRUE(QFile::exists(kept));
    QSettings qt(kept, QSettings::IniFormat);
    // lastVisited is stored as a URL; toLocalFile turns it back into a path to compare.
    EXPECT_EQ(QUrl(qt.value(QStringLiteral("FileDialog/lastVisited")).toString()).toLocalFile(), home.program());
}

class ChineseLocaleTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Under a Chinese system locale, the test could not tell whether UseChineseLocale did
        // anything.
        ASSERT_NE(QLocale::system().language(), QLocale::Chinese) << "the test needs a non-Chinese system locale";
        UseChineseLocale();
        m_translator = InstallQtTranslations();
        // A null translator means no Chinese catalogue was found to install.
        ASSERT_NE(m_translator, nullptr) << "Qt's Chinese catalogue (qt6-translations-l10n) is not installed";
    }
    void TearDown() override {
        QLocale::setDefault(QLocale::system());
        delete m_translator;  // and its supplement
    }
    QTranslator* m_translator = nullptr;
};

TEST_F(ChineseLocaleTest, DatePickerCalendarReadsInChinese) {
    QDateEdit edit(QDate(2026, 12, 14));
    edit.setCalendarPopup(true);
    QCalendarWidget* calendar = edit.calendarWidget();
    ASSERT_NE(calendar, nullptr);
    // Looks up the calendar's internal month button and day table by their Qt object names.
    const auto* month = calendar->findChild<QToolButton*>(QStringLiteral("qt_calendar_monthbutton"));
    ASSERT_NE(month, nullptr);
    EXPECT_EQ(month->text(), QStringLiteral("十二月"));
    const auto* days = calendar->findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview"));
    ASSERT_NE(days, nullptr);
    QStringList header;  // the row of day names
    // Row 0 of the day table's model is the header of day names. Each of the seven names is looked
    // for anywhere in it, so the first day of the week does not matter.
    for (int col = 0; col < days->model()->columnCount(); ++col)
        header << days->model()->index(0, col).data().toString();
    for (const char* day : {"周一", "周二", "周三", "周四", "周五", "周六", "周日"})
        EXPECT_TRUE(header.contains(QString::fromUtf8(day))) << day << " in " << header.join(u'|').toStdString();
    // The editor takes the default locale that SetUp set.
    EXPECT_EQ(edit.locale().name(), QStringLiteral("zh_CN"));
}

TEST_F(ChineseLocaleTest, FileDialogDetailsReadInChinese) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A folder and a file, so that both a file's kind and the folder kind are checked.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("d")));
    const QString text = dir.filePath(QStringLiteral("a.txt"));
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // "ab\n" is 3 bytes, which is read back as "3 字节".
    f.write("ab\n");
    f.close();

    QFileDialog dialog(nullptr, QString(), dir.path());
    dialog.setOption(QFileDialog::DontUseNativeDialog);  // the dialog Qt draws itself
    dialog.setViewMode(QFileDialog::Detail);
    dialog.show();
    const auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_NE(view, nullptr);
    // The rows' texts by name: name, size, kind, date.
    QMap<QString, QStringList> rows;
    // The model fills asynchronously. The map is rebuilt on each pass, keyed by the name column,
    // until both rows appear or 5 seconds pass.
    for (QDeadlineTimer deadline(5000); rows.size() < 2 && !deadline.hasExpired();) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        rows.clear();
        const QAbstractItemModel* model = view->model();
        for (int r = 0; r < model->rowCount(view->rootIndex()); ++r) {
            QStringList cells;
            for (int c = 0; c < 4; ++c) cells << model->index(r, c, view->rootIndex()).data().toString();
            rows.insert(cells.first(), cells);
        }
    }
    ASSERT_TRUE(rows.contains(QStringLiteral("a.txt")) && rows.contains(QStringLiteral("d")));
    // The expected date uses the same locale, format and modification time, so the result does not
    // depend on when the test runs or the time zone.
    const QString date = ChineseLocale().toString(QFileInfo(text).lastModified(), QLocale::ShortFormat);
    EXPECT_EQ(rows[QStringLiteral("a.txt")],
              QStringList({QStringLiteral("a.txt"), QStringLiteral("3 字节"), QStringLiteral("纯文本文档"), date}));
    // Only the kind is checked for the folder.
    EXPECT_EQ(rows[QStringLiteral("d")].at(2), QStringLiteral("文件夹"));
}

}  // namespace
