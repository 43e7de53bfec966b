// The usage tips of a new store speak of the program as it is: every caption a tip quotes is
// one the main window or the login window shows, and the card directory tip and the question
// before a directory is deleted say the same about the directory's cards.

#include "client/accounts/InstallAccountWindows.h"
#include "client/addressbook/InstallAddressBook.h"
#include "client/catalog/InstallCatalog.h"
#include "client/common/Session.h"
#include "client/records/InstallRecordsPage.h"
#include "client/schedule/InstallSchedulePages.h"
#include "client/send/InstallComposePage.h"
#include "client/send/InstallCustomPage.h"
#include "client/shell/login/frmLogin.h"
#include "client/shell/mainwindow/MainController.h"
#include "client/shell/mainwindow/frmMain.h"
#include "client/shell/options/InstallOptionsWindow.h"
#include "client/widgets/CataLog.h"
#include "client/widgets/KeyedTree.h"
#include "platform/store/DataSets.h"
#include "platform/store/Recordset.h"
#include "platform/store/Store.h"
#include "tests/support/FixedClock.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TempHome.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace tavo {
namespace {

// A caption as a tip would quote it: no accelerator, no colon, no blanks.
QString plain(QString caption) {
    // Accelerator groups such as "(&S)" are removed first, then any lone '&', then whitespace and
    // both ASCII and full-width colons: "Save (&S):" becomes "Save :" and then "Save".
    caption.remove(QRegularExpression(QStringLiteral("\\(&.\\)")));
    caption.remove(QLatin1Char('&'));
    caption.remove(QRegularExpression(QStringLiteral("[\\s：:]")));
    return caption;
}

// Gathers buttons, labels, group titles, actions, tab texts and column 0 of every tree item at
// every depth. The const_cast is there only because the tree iterator takes a non-const tree.
void addCaptions(const QWidget& window, QSet<QString>& out) {
    for (const auto* b : window.findChildren<QAbstractButton*>()) out << plain(b->text());
    for (const auto* l : window.findChildren<QLabel*>()) out << plain(l->text());
    for (const auto* g : window.findChildren<QGroupBox*>()) out << plain(g->title());
    for (const auto* a : window.findChildren<QAction*>()) out << plain(a->text());
    for (const auto* t : window.findChildren<QTabWidget*>())
        for (int i = 0; i < t->count(); ++i) out << plain(t->tabText(i));
    for (const auto* tree : window.findChildren<QTreeWidget*>())
        for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(tree)); *it; ++it) out << plain((*it)->text(0));
}

TEST(UsageTipsTest, TheTipsQuoteOnlyCaptionsTheProgramShowsAndAgreeWithTheDeleteQuestion) {
    test::TempHome home;
    const QString path = home.file(QStringLiteral("StanDard.mdb"));
    ASSERT_TRUE(CreateStore(path));
    FixedClock clock(QDateTime(QDate(2026, 7, 9), QTime(10, 0)));
    DataSets store(&clock);
    ASSERT_TRUE(store.DatInit(DataSets::ConnectionString(path)));
    ASSERT_TRUE(store.DatQefInit(DataSets::ConnectionString(path))) << store.lastError().toStdString();
    RecordsetPtr tips = store.GetRs(QStringLiteral("vote"));
    ASSERT_TRUE(tips) << store.lastError().toStdString();
    // Requiring at least five rows stops an empty tip table from passing the loop below without
    // checking anything.
    ASSERT_GE(tips->recordCount(), 5);

    // The session is reset before the windows are built and again after, so state from other tests
    // neither shapes the captions nor leaks out.
    ResetSession();
    ScriptedPrompter prompter;
    MainEnvironment env;
    env.prompter = &prompter;
    env.clock = &clock;
    env.isOnline = [] { return false; };
    QSet<QString> captions;
    {
        frmMain window(env);
        installComposePage(window);
        installCustomPage(window);
        installCatalog(window);
        installAddressBook(window);
        installSchedulePages(window);
        installOptionsWindow(window);
        installAccountWindows(window);
        installRecordsPage(window);
        addCaptions(window, captions);
        window.controller().stopTimers();
    }
    frmLogin login;
    addCaptions(login, captions);
    // The root text is added by hand because the tree shows it only after the page has loaded.
    captions << CataLog::kCardRootText;  // the card tree's root, once the page has loaded
    ResetSession();

    // Captures the text between the curly quotes. Each capture passes through plain() before
    // lookup, so a quoted caption written with a colon or blanks still matches.
    const QRegularExpression quoted(QStringLiteral("“([^”]+)”"));
    QString directoryTip;
    for (tips->moveFirst(); !tips->eof(); tips->moveNext()) {
        const QString title = tips->text(u"Title"), text = tips->text(u"Content");
        // The directory tip is kept for the comparison with the delete question below.
        if (title == QStringLiteral("名片目录")) directoryTip = text;
        for (auto m = quoted.globalMatch(text); m.hasNext();) {
            const QString name = m.next().captured(1);
            EXPECT_TRUE(captions.contains(plain(name)))
                << "the tip " << title.toStdString() << " quotes " << name.toStdString();
        }
    }

    // Deleting a directory keeps its cards: the tip and the question both say so.
    KeyedTree tree;
    Recordset dirs(QList<FieldDef>{{"ID", FieldType::Integer}, {"GpID", FieldType::Text}, {"Name", FieldType::Text}});
    dirs.addNew();
    dirs.setValue(u"ID", 1);
    dirs.setValue(u"GpID", QStringLiteral("01"));
    dirs.setValue(u"Name", QStringLiteral("客户"));
    CataLog catalog(CataLog::Deps{prompter});
    // LoadCL builds the tree from the one-row recordset, so child(0) of the top-level item is the
    // single directory.
    catalog.LoadCL(&tree, dirs, QStringLiteral("GpID"), QStringLiteral("Name"));
    // Cancel makes DelCL return false without deleting anything; the test needs only the text of
    // its question.
    prompter.pushAnswer(MsgAnswer::Cancel);
    EXPECT_FALSE(catalog.DelCL(&tree, dirs, QStringLiteral("GpID"), true, tree.topLevelItem(0)->child(0)));
    ASSERT_EQ(prompter.texts().size(), 1);
    const QString keeps = QStringLiteral("名片不会删除");
    EXPECT_TRUE(prompter.texts()[0].contains(keeps)) << prompter.texts()[0].toStdString();
    EXPECT_TRUE(directoryTip.contains(keeps)) << directoryTip.toStdString();
    // The recordset is released before the process store is closed.
    tips.reset();
    DataSets::closeProcessStore();
}

}  // namespace
}  // namespace tavo
