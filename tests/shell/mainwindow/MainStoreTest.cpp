// The main window's store work on a real store made from db/: the history purge through the
// store's purge operation, the server signature kept in the options, the phrase list filled
// from the store's own column definitions, and the usage tips.

#include "client/shell/mainwindow/MainControllerAccess.h"
#include "client/shell/mainwindow/frmVote.h"
#include "client/widgets/ListHelpers.h"
#include "client/widgets/ListModels.h"
#include "platform/store/DataSets.h"
#include "platform/store/Sqlite.h"
#include "platform/store/Store.h"
#include "tests/support/FixedClock.h"
#include "tests/support/MainWindowFakes.h"
#include "tests/support/ScriptedPrompter.h"

#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace tavo;
using namespace tavo::test;

namespace {

// Each test gets a fresh store file in a temporary home, opened as the process-wide store, so
// tests never see each other's rows.
class MainStore : public ::testing::Test {
protected:
    // The session is reset before the store is built. Both the plain and the Qef connection are
    // opened on the same file, so later raw SQL through db() sees what DataSets writes.
    void SetUp() override {
        ResetSession();
        const QString path = home.file(QStringLiteral("StanDard.mdb"));
        QString error;
        ASSERT_TRUE(CreateStore(path, &error)) << error.toStdString();
        data = std::make_shared<DataSets>();
        ASSERT_TRUE(data->DatInit(DataSets::ConnectionString(path)));
        ASSERT_TRUE(data->DatQefInit(DataSets::ConnectionString(path))) << data->lastError().toStdString();
    }
    // The shared DataSets is released before the process store is closed, so no dataset is left
    // holding a closed connection.
    void TearDown() override {
        data.reset();
        DataSets::closeProcessStore();
        ResetSession();
    }
    SqliteDb& db() { return *DataSets::processStore(); }
    // Runs SQL with no bound parameters on the process store and returns its single value.
    QVariant scalar(const QString& sql) { return db().scalar(sql, {}); }

    TempHome home;
    std::shared_ptr<DataSets> data;
};

// Two rows are inserted for each state from 0 to 5, so the result shows both which states are
// removed and that each kept state keeps both its rows.
TEST_F(MainStore, PurgeRemovesOnlySentAndFailedRecords) {
    for (int state = 0; state <= 5; ++state) {
        for (int i = 0; i < 2; ++i) {
            db().scalar(QStringLiteral("INSERT INTO tblSendSM (SmID, RevCode, Content, SendDate, State) "
                                       "VALUES ('B1', '13800000000', 'x', '2024-01-01 10:00:00', ?)"),
                        {state});
        }
    }
    DataSetsMainStore store(data);
    ASSERT_TRUE(store.purgeSentRecords());
    // The ordered subquery makes the concatenated string deterministic. States 1 and 2 are gone,
    // and 0, 3, 4 and 5 each survive twice.
    EXPECT_EQ(scalar("SELECT group_concat(State) FROM (SELECT State FROM tblSendSM ORDER BY State)").toString(),
              "0,0,3,3,4,4,5,5");
}

// The last purge date is 2024-01-01 and the clock reads 2024-03-15. Loading the controller purges
// the state-1 row, keeps the state-3 row, and stamps the clock's date as the new purge date.
TEST_F(MainStore, PurgeRunsFromTheLoadWhenDue) {
    db().scalar(QStringLiteral("INSERT INTO tblSendSM (SmID, Content, State) VALUES ('B1', 'sent', 1)"), {});
    db().scalar(QStringLiteral("INSERT INTO tblSendSM (SmID, Content, State) VALUES ('B2', 'timed', 3)"), {});
    ScriptedPrompter prompter;
    FixedClock clock(QDateTime(QDate(2024, 3, 15), QTime(9, 0)));
    SettingsStore settings(home.file("settings.ini"));
    settings.setValue("HisDate", "Date", "2024-01-01");
    DataSetsMainStore store(data);
    PageHooks hooks;
    MainEnvironment env;
    env.prompter = &prompter;
    env.clock = &clock;
    env.settings = &settings;
    env.store = &store;
    env.hooks = &hooks;
    loginOffline();
    MainController controller(std::move(env));
    controller.load();
    EXPECT_EQ(scalar("SELECT group_concat(Content) FROM tblSendSM").toString(), "timed");
    EXPECT_EQ(settings.value("HisDate", "Date").toString(), "2024-03-15");
}

// The signature is written into the existing SmIsb option row.
TEST_F(MainStore, ServerSignatureIsKeptInTheOptions) {
    DataSetsMainStore store(data);
    EXPECT_TRUE(store.saveSignature(QStringLiteral("【某某公司】")));
    EXPECT_EQ(scalar("SELECT Content FROM tblOpt WHERE Title = 'SmIsb'").toString(), "【某某公司】");
    // Once that row is deleted, saving fails rather than recreating it, so the save only updates
    // an existing row.
    db().scalar(QStringLiteral("DELETE FROM tblOpt WHERE Title = 'SmIsb'"), {});
    EXPECT_FALSE(store.saveSignature(QStringLiteral("【别的】")));
}

// VwCmCd supplies the column definitions for tblDiction. The phrase rows are reloaded after saving
// so the list is filled from stored data.
TEST_F(MainStore, PhraseListFillsFromTheStoresColumnDefinitions) {
    RecordsetPtr defs = data->GetRs(QStringLiteral("VwCmCd"), QStringLiteral("tblDiction"));
    RecordsetPtr rows = data->GetRs(QStringLiteral("DtData"));
    ASSERT_TRUE(defs && rows);
    rows->addNew();
    rows->setValue(u"LBID", 0);
    rows->setValue(u"Content", QStringLiteral("节日快乐！"));
    ASSERT_TRUE(data->DatSave(QStringLiteral("DtData"), rows));
    rows = data->GetRs(QStringLiteral("DtData"));
    ListModel list;
    ASSERT_TRUE(FillListFromRecordset(&list, rows.get(), defs.get()));
    ASSERT_GE(list.count(), 1);
    // The first header is the sequence-number column and the last column's key is Num.
    EXPECT_EQ(list.headerData(0, Qt::Horizontal).toString(), "序号");
    EXPECT_EQ(list.column(list.columnTotal() - 1).key, "Num");
    bool found = false;
    // Every cell is scanned, so the test does not depend on where the Content column lands.
    for (int r = 0; r < list.count(); ++r)
        for (int c = 0; c < list.columnCount(); ++c)
            if (list.data(list.index(r, c)).toString() == QStringLiteral("节日快乐！")) found = true;
    EXPECT_TRUE(found);
}

// The form takes no store argument. The test only requires at least one tip group that has at
// least one child.
TEST_F(MainStore, UsageTipsComeFromTheStore) {
    frmVote vote;
    EXPECT_GT(vote.tvwVote()->topLevelItemCount(), 0);
    EXPECT_GT(vote.tvwVote()->topLevelItem(0)->childCount(), 0);
}

}  // namespace
