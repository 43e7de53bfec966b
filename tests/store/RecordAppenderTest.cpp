// Send records written in chunks through one transaction.
#include "platform/store/StoreHold.h"
#include "tests/store/StoreFixture.h"
#include "tests/support/FileReader.h"

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace tavo;
using tavo::test::FileReader;
using tavo::test::StoreFixture;

namespace {

const QString kBusy = QStringLiteral("数据库正在维护，请稍后再试");

class RecordAppenderTest : public StoreFixture {
protected:
    // Adds record i (every third without a State or a SendDate, so the defaults apply).
    static void add(Recordset& rs, int i) {
        rs.addNew();
        rs.setValue(u"SmID", QStringLiteral("240305102030"));
        rs.setValue(u"RevCode", QString::number(13800000000LL + i));
        rs.setValue(u"UserNames", i % 2 ? QStringLiteral("张三") : QString());
        rs.setValue(u"Content", QStringLiteral("(1/2)第%1条").arg(i));
        rs.setValue(u"Note", QStringLiteral("原文"));
        if (i % 3) {
            rs.setValue(u"State", 1);
            rs.setValue(u"SendDate", QStringLiteral("2024-03-05 09:00:00"));
        }
    }
    QStringList table() {
        return column(
            "SELECT ID||'|'||SmID||'|'||RevCode||'|'||UserNames||'|'||Content||'|'||SendDate||'|'||"
            "Note||'|'||State||'|'||ifnull(Num,'-') FROM tblSendSM ORDER BY ID");
    }
};

}  // namespace

TEST_F(RecordAppenderTest, ChunksWriteWhatOneSaveWrites) {
    RecordsetPtr all = ds->GetRs("SendSm");
    for (int i = 0; i < 25; ++i) add(*all, i);
    ASSERT_TRUE(ds->DatSave("SendSm", all)) << ds->lastError().toStdString();
    const QStringList saved = table();
    ASSERT_TRUE(db().exec("DELETE FROM tblSendSM; DELETE FROM sqlite_sequence WHERE name='tblSendSM'"));

    auto app = ds->BeginAppend("SendSm");
    ASSERT_TRUE(app) << ds->lastError().toStdString();
    for (int i = 0; i < 25; ++i) {
        add(app->rows(), i);
        if (i % 10 == 9) {
            ASSERT_TRUE(app->append()) << app->error().toStdString();
            EXPECT_EQ(app->rows().recordCount(), 0);  // the chunk is let go once written
        }
    }
    ASSERT_TRUE(app->commit()) << app->error().toStdString();
    EXPECT_EQ(app->written(), 25);
    EXPECT_EQ(table(), saved);
}

TEST_F(RecordAppenderTest, NothingIsWrittenWithoutCommitOrAfterAFailure) {
    {
        auto app = ds->BeginAppend("SendSm");
        ASSERT_TRUE(app);
        add(app->rows(), 1);
        ASSERT_TRUE(app->append());
        // Other saves wait for the appender, as they do for a backup.
        RecordsetPtr other = ds->GetRs("SendSm");
        add(*other, 2);
        EXPECT_FALSE(ds->DatSave("SendSm", other));
        EXPECT_FALSE(ds->BeginAppend("SendSm"));
    }  // dropped without commit
    EXPECT_EQ(count("tblSendSM"), 0);

    auto app = ds->BeginAppend("SendSm");
    ASSERT_TRUE(app);
    add(app->rows(), 1);
    ASSERT_TRUE(app->append());
    // The table goes away inside the transaction: the next chunk cannot be written.
    ASSERT_TRUE(db().exec("ALTER TABLE tblSendSM RENAME TO tblGone"));
    add(app->rows(), 2);
    EXPECT_FALSE(app->append());
    EXPECT_FALSE(app->error().isEmpty());
    EXPECT_FALSE(app->commit());
    app.reset();
    EXPECT_EQ(count("tblSendSM"), 0);  // the rename and the first chunk were rolled back

    EXPECT_FALSE(ds->BeginAppend("CardData"));
    RecordsetPtr after = ds->GetRs("SendSm");
    add(*after, 3);
    EXPECT_TRUE(ds->DatSave("SendSm", after));
}

// The commit runs beside the caller's turns. It is held up by a reader of the file that lets go
// only from a turn, so the commit cannot end before the caller has turned: a commit on the
// caller's own thread would wait out the busy time-out with no turn and fail. Inside the turn
// the store is held: a save and a read asked there are refused as busy, and the save asked
// again afterwards lands once, after the batch.
TEST_F(RecordAppenderTest, TheCommitTurnsTheLoopAndTheStoreWaitsMeanwhile) {
    auto app = ds->BeginAppend("SendSm");
    ASSERT_TRUE(app);
    for (int i = 0; i < 5000; ++i) add(app->rows(), i);
    ASSERT_TRUE(app->append()) << app->error().toStdString();
    add(app->rows(), 5000);  // the last chunk is written by commit()

    // A save asked from inside the commit's turn, of rows made before the commit.
    RecordsetPtr late = ds->GetRs("SendSm");
    ASSERT_TRUE(late);
    add(*late, 9999);

    FileReader reader(path);
    ASSERT_TRUE(reader.reading());
    int turns = 0;
    bool refusedSave = false, refusedRead = false, held = false;
    const auto turn = [&] {
        if (++turns > 1) return;
        held = ProcessStoreHeld();
        RecordsetPtr other = ds->GetRs("SendSm");
        refusedRead = other == nullptr && ds->lastError() == kBusy;
        refusedSave = !ds->DatSave("SendSm", late) && ds->lastError() == kBusy;
        reader.release();
    };
    ASSERT_TRUE(app->commit(turn, 1)) << app->error().toStdString();
    EXPECT_GE(turns, 1);
    EXPECT_TRUE(held);
    EXPECT_TRUE(refusedRead);
    EXPECT_TRUE(refusedSave);
    EXPECT_FALSE(ProcessStoreHeld());
    EXPECT_EQ(app->written(), 5001);
    EXPECT_EQ(count("tblSendSM"), 5001);

    ASSERT_TRUE(ds->DatSave("SendSm", late)) << ds->lastError().toStdString();
    EXPECT_EQ(count("tblSendSM"), 5002);
    EXPECT_EQ(count("tblSendSM", "RevCode='13800009999'"), 1);
    EXPECT_EQ(scalar("SELECT max(ID) FROM tblSendSM WHERE RevCode='13800009999'").toLongLong(), 5002);
}

// A commit that cannot be made (the reader never lets go) fails after the busy time-out,
// turning all the while, is told with the store's reason and leaves the store as it was.
TEST_F(RecordAppenderTest, AFailedCommitTurnsAndLeavesTheStoreAsItWas) {
    RecordsetPtr before = ds->GetRs("SendSm");
    add(*before, 1);
    ASSERT_TRUE(ds->DatSave("SendSm", before));
    const QStringList was = table();

    auto app = ds->BeginAppend("SendSm");
    ASSERT_TRUE(app);
    for (int i = 0; i < 100; ++i) add(app->rows(), i);
    FileReader reader(path);
    ASSERT_TRUE(reader.reading());
    int turns = 0;
    EXPECT_FALSE(app->commit([&] { ++turns; }, 1));
    EXPECT_GT(turns, 1);
    EXPECT_FALSE(app->error().isEmpty());
    reader.release();
    app.reset();
    EXPECT_FALSE(ProcessStoreHeld());
    EXPECT_EQ(table(), was);

    RecordsetPtr after = ds->GetRs("SendSm");
    add(*after, 2);
    EXPECT_TRUE(ds->DatSave("SendSm", after)) << ds->lastError().toStdString();
}

namespace {

// Set by the caller's turn; a row's insert waits for it (at most a few seconds), so the write
// cannot end before the caller has turned unless it ran on the caller's own thread.
std::atomic<bool> gTurned{false};

void waitForTurn(sqlite3_context* ctx, int, sqlite3_value**) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!gTurned.load() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    sqlite3_result_int(ctx, gTurned.load() ? 1 : 0);
}

}  // namespace

// A chunk's rows are written beside the caller's turns too; the store is held meanwhile and
// the rows are what they would have been.
TEST_F(RecordAppenderTest, AChunkIsWrittenBesideTheTurns) {
    gTurned = false;
    ASSERT_TRUE(db().createFunction("wait_for_turn", waitForTurn));
    ASSERT_TRUE(
        db().exec("CREATE TEMP TABLE waited (ok INTEGER);"
                  "CREATE TEMP TRIGGER slow AFTER INSERT ON main.tblSendSM WHEN NEW.RevCode='13800000002' "
                  "BEGIN INSERT INTO waited VALUES (wait_for_turn()); END;"))
        << db().lastError().toStdString();

    auto app = ds->BeginAppend("SendSm");
    ASSERT_TRUE(app);
    int turns = 0;
    bool held = false;
    app->setYield(
        [&] {
            ++turns;
            held = ProcessStoreHeld() && db().isLent();
            gTurned = true;
        },
        1);
    for (int i = 0; i < 5; ++i) add(app->rows(), i);
    ASSERT_TRUE(app->append()) << app->error().toStdString();
    EXPECT_GE(turns, 1);
    EXPECT_TRUE(held);
    EXPECT_EQ(scalar("SELECT ok FROM waited").toInt(), 1);
    ASSERT_TRUE(app->commit()) << app->error().toStdString();
    EXPECT_EQ(count("tblSendSM"), 5);
    EXPECT_EQ(column("SELECT RevCode FROM tblSendSM ORDER BY ID"),
              (QStringList{"13800000000", "13800000001", "13800000002", "13800000003", "13800000004"}));
}
