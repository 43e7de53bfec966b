// What both programs set up at start before their first window: Qt's per-user settings in the
// program's config folder, and the Chinese locale whatever the system's language (this test
// program runs under the C locale, see CMakeLists.txt).

#include "platform/gui/QtTranslations.h"
#include "platform/gui/QtUserSettings.h"
#include "tests/support/TempHome.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTranslator>
#include <QUrl>

#include <gtest/gtest.h>

using namespace tavo;
using namespace tavo::test;

namespace {

QString desktopQtSettings() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("QtProject.conf"));
}

TEST(QtUserSettingsTest, FileDialogHistoryStaysInTheConfigFolder) {
    TempHome home;
    QFile::remove(desktopQtSettings());
    KeepQtSettingsInConfigFolder();
    {
        QFileDialog dialog;  // keeps its folder history when it goes
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setDirectory(home.program());
    }
    // Put back where Qt keeps them by default, for the other tests of this program.
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(format, QSettings::UserScope, desktop);

    EXPECT_FALSE(QFile::exists(desktopQtSettings()));
    const QString kept = QDir(home.config()).filePath(QStringLiteral("QtProject.conf"));
    ASSERT_TRUE(QFile::exists(kept));
    QSettings qt(kept, QSettings::IniFormat);
    EXPECT_EQ(QUrl(qt.value(QStringLiteral("FileDialog/lastVisited")).toString()).toLocalFile(), home.program());
}

class ChineseLocaleTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(QLocale::system().language(), QLocale::Chinese) << "the test needs a non-Chinese system locale";
        UseChineseLocale();
        m_translator = InstallQtTranslations();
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
    const auto* month = calendar->findChild<QToolButton*>(QStringLiteral("qt_calendar_monthbutton"));
    ASSERT_NE(month, nullptr);
    EXPECT_EQ(month->text(), QStringLiteral("十二月"));
    const auto* days = calendar->findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview"));
    ASSERT_NE(days, nullptr);
    QStringList header;  // the row of day names
    for (int col = 0; col < days->model()->columnCount(); ++col)
        header << days->model()->index(0, col).data().toString();
    for (const char* day : {"周一", "周二", "周三", "周四", "周五", "周六", "周日"})
        EXPECT_TRUE(header.contains(QString::fromUtf8(day))) << day << " in " << header.join(u'|').toStdString();
    EXPECT_EQ(edit.locale().name(), QStringLiteral("zh_CN"));
}

TEST_F(ChineseLocaleTest, FileDialogKindsReadInChinese) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString text = dir.filePath(QStringLiteral("a.txt"));
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("a\n");
    f.close();
    const QFileIconProvider kinds;
    EXPECT_EQ(kinds.type(QFileInfo(dir.path())), QStringLiteral("文件夹"));
    EXPECT_EQ(kinds.type(QFileInfo(text)), QStringLiteral("纯文本文档"));
}

}  // namespace
