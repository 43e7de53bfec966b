#include "platform/store/StoreHold.h"
#include "tests/store/StoreFixture.h"
#include "tests/support/SqliteTestAccess.h"

#include <sqlite3.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <thread>

using namespace tavo;
using tavo::test::StoreFixture;

namespace {

const QString kBusy = QStringLiteral("数据库正在维护，请稍后再试");

// The process store lent to a worker that keeps writing on the raw connection (a transaction
// of its own each time round, so the connection's state changes all along) while the test's
// turn runs. The turn waits until the worker has written once and only then probes, so every
// probe meets a connection in use on the other thread: a probe that reached it would race
// with the worker, which ThreadSanitizer or Helgrind report.
class LentStoreTest : public StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        ASSERT_TRUE(
            db().exec("INSERT INTO tblSendSM (SmID, RevCode, UserNames, Content, SendDate, State) VALUES "
                      "('240101090000','13800000001','张伟','a','2024-01-01 09:00:00',1),"
                      "('240101090000','13800000002','李娜','b','2024-01-01 09:00:00',2),"
                      "('240102090000','13800000003','王芳','c','2024-01-02 09:00:00',0);"
                      "INSERT INTO tblCdDat (Name, CellPhone, State) VALUES ('甲','13900000001',0);"
                      "INSERT INTO tblCMIdx (GID, CellPhone) VALUES (0,'13900000001');"))
            << db().lastError().toStdString();
    }

    // Runs probe from a turn taken while the worker holds the lent store and writes on it.
    // Returns how many times round the worker went.
    int whileLent(const std::function<void()>& probe) {
        // A mutex, not atomics, so that Helgrind sees the hand-over between the two threads.
        std::mutex m;
        int rounds = 0;
        bool stop = false;
        const auto roundsDone = [&] {
            const std::lock_guard<std::mutex> lock(m);
            return rounds;
        };
        bool probed = false;
        Pacer pacer(
            [&] {
                if (probed) return;
                probed = true;
                while (roundsDone() == 0) std::this_thread::yield();
                EXPECT_TRUE(db().isLent());
                probe();
                const std::lock_guard<std::mutex> lock(m);
                stop = true;
            },
            1);
        QString error;
        const bool ok = RunLent(
            db(), pacer,
            [&](sqlite3* connection, QString* why) {
                for (;;) {
                    {
                        const std::lock_guard<std::mutex> lock(m);
                        if (stop) break;
                    }
                    char* err = nullptr;
                    const int rc = sqlite3_exec(connection,
                                                "BEGIN IMMEDIATE; UPDATE tblOpt SET Content = Content WHERE "
                                                "ID = (SELECT min(ID) FROM tblOpt); COMMIT;",
                                                nullptr, nullptr, &err);
                    if (rc != SQLITE_OK) {
                        *why = QString::fromUtf8(err ? err : sqlite3_errstr(rc));
                        sqlite3_free(err);
                        return false;
                    }
                    const std::lock_guard<std::mutex> lock(m);
                    ++rounds;
                }
                return true;
            },
            &error);
        EXPECT_TRUE(ok) << error.toStdString();
        EXPECT_TRUE(probed);
        return roundsDone();
    }

    // Statements open on the store's connection.
    int openStatements() {
        int n = 0;
        sqlite3* c = SqliteTestAccess::connection(db());
        for (sqlite3_stmt* st = sqlite3_next_stmt(c, nullptr); st; st = sqlite3_next_stmt(c, st)) ++n;
        return n;
    }
};

// Every call on the connection itself is refused and leaves it alone; afterwards it answers.
TEST_F(LentStoreTest, TheConnectionRefusesEveryCall) {
    whileLent([&] {
        EXPECT_FALSE(db().exec("SELECT 1"));
        EXPECT_EQ(db().lastError(), kBusy);
        EXPECT_FALSE(db().exec(QStringLiteral("UPDATE tblOpt SET Content = ?1"), {QStringLiteral("x")}));
        EXPECT_FALSE(db().scalar("SELECT count(*) FROM tblSendSM").isValid());
        EXPECT_FALSE(db().autocommit());
        EXPECT_EQ(db().lastInsertId(), 0);
        EXPECT_EQ(db().changes(), 0);
        EXPECT_FALSE(db().createFunction(
            "probe", [](sqlite3_context* ctx, int, sqlite3_value**) { sqlite3_result_int(ctx, 1); }));
        EXPECT_FALSE(db().open(path));
        {
            // Not even a nested transaction: its rollback would doom the lender's own.
            SqliteTransaction tx(db());
            EXPECT_FALSE(tx.isActive());
        }
        EXPECT_FALSE(db().begin());
        EXPECT_FALSE(db().inTransaction());
        SqliteStatement fresh(db(), "SELECT 1");
        EXPECT_FALSE(fresh.isValid());
        EXPECT_FALSE(fresh.step());
        // A second loan is refused while the first runs.
        Pacer none({}, 1);
        QString error;
        EXPECT_FALSE(ExecBeside(db(), QStringLiteral("SELECT 1"), none, &error));
        EXPECT_EQ(error, kBusy);
        EXPECT_EQ(SqliteTestAccess::connection(db()), nullptr);
    });
    EXPECT_FALSE(db().isLent());
    EXPECT_TRUE(db().autocommit());
    EXPECT_EQ(db().scalar("SELECT count(*) FROM tblSendSM").toLongLong(), 3);
}

// A statement made before the loan can neither bind, read, step nor be finalized while it runs;
// one dropped meanwhile is finalized when the connection is given back.
TEST_F(LentStoreTest, StatementsOfTheConnectionRefuseEveryCall) {
    const int before = openStatements();
    auto onRow =
        std::make_unique<SqliteStatement>(db(), "SELECT ID, RevCode, SendDate FROM tblSendSM WHERE State = ?1");
    onRow->bind(1, 1);
    ASSERT_TRUE(onRow->step());
    auto dropped = std::make_unique<SqliteStatement>(db(), "SELECT count(*) FROM tblSendSM");
    whileLent([&] {
        EXPECT_EQ(onRow->columnCount(), 0);
        EXPECT_TRUE(onRow->isNull(0));
        EXPECT_EQ(onRow->int64(0), 0);
        EXPECT_EQ(onRow->real(0), 0.0);
        EXPECT_TRUE(onRow->text(1).isNull());
        EXPECT_FALSE(onRow->value(2).isValid());
        int size = -1;
        EXPECT_EQ(onRow->utf8(1, &size), nullptr);
        EXPECT_EQ(size, 0);
        EXPECT_TRUE(onRow->columnName(0).isEmpty());
        EXPECT_TRUE(onRow->columnDeclType(0).isEmpty());
        EXPECT_EQ(onRow->parameterCount(), 0);
        onRow->rewind();
        onRow->reset();
        onRow->bind(1, 2);
        EXPECT_FALSE(onRow->ok());
        EXPECT_EQ(onRow->error(), kBusy);
        onRow->bindUtf8(1, "2", 1, SqliteStatement::Bytes::Copied);
        onRow->bind(1, QVariant(QByteArray("2")));
        EXPECT_FALSE(onRow->step());
        dropped.reset();  // finalized later, never on this thread while the worker runs
    });
    // The statement kept its place: bound to 1, standing on the first sent record.
    EXPECT_EQ(onRow->text(1), QStringLiteral("13800000001"));
    EXPECT_FALSE(onRow->step());
    onRow.reset();
    EXPECT_EQ(openStatements(), before);
}

// The store's named reads and saves, each through its own path (recordset reads, saves in a
// transaction, the record query in chunks under a read lock, the batch walk, the card look-ups,
// the appender, the logins), are refused while lent, change nothing, and work afterwards.
TEST_F(LentStoreTest, DataSetsRefuseEveryReadAndSave) {
    RecordsetPtr plans = ds->GetRs("TaskPlan");
    ASSERT_TRUE(plans);
    plans->addNew();
    plans->setValue(u"Content", QStringLiteral("提醒"));
    DataSets::SentRecordQuery query;
    query.begin = QDate(2024, 1, 1);
    query.end = QDate(2024, 1, 31);
    whileLent([&] {
        const auto refused = [&](bool answered, const char* what) {
            EXPECT_FALSE(answered) << what;
            EXPECT_EQ(ds->lastError(), kBusy) << what;
        };
        for (const char* set : {"SysOpt", "CardData", "SendList", "RevLast"}) refused(ds->GetRs(set) != nullptr, set);
        refused(ds->GetRs("SendMRec", "5") != nullptr, "SendMRec 5");
        refused(ds->GetRs("SendSm", "1,2") != nullptr, "SendSm 1,2");
        refused(ds->QuerySentRecords(query) != nullptr, "QuerySentRecords");
        refused(ds->DatSave("TaskPlan", *plans), "DatSave");
        refused(ds->PurgeSentRecords(), "PurgeSentRecords");
        refused(ds->LinkCards(1, {"13900000001"}), "LinkCards");
        refused(ds->BeginAppend("SendSm") != nullptr, "BeginAppend");
        quint8 flags = 0;
        refused(ds->ReadCardImportNumbers(
                    0, 1, [](qsizetype) { return std::string_view("13900000001"); }, &flags),
                "ReadCardImportNumbers");
        ds->CardNumberTaken("13900000001");
        EXPECT_EQ(ds->lastError(), kBusy);
        EXPECT_FALSE(ds->CheckOfflineLogin("10001", "x"));
    });
    EXPECT_EQ(plans->pendingRows().size(), 1);
    ASSERT_TRUE(ds->DatSave("TaskPlan", *plans)) << ds->lastError().toStdString();
    const RecordsetPtr found = ds->QuerySentRecords(query);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->recordCount(), 2);
    const RecordsetPtr batches = ds->GetRs("SendMRec", "5");
    ASSERT_TRUE(batches);
    EXPECT_EQ(batches->recordCount(), 1);
}

// The loan is given back however the work ends, also by an exception.
TEST_F(LentStoreTest, TheLoanEndsWhenTheWorkThrows) {
    Pacer here({}, 1);  // no turns: the work runs on this thread
    QString error;
    EXPECT_THROW(RunLent(
                     db(), here,
                     [&](sqlite3*, QString*) -> bool {
                         EXPECT_TRUE(db().isLent());
                         throw std::runtime_error("work failed");
                     },
                     &error),
                 std::runtime_error);
    EXPECT_FALSE(db().isLent());
    EXPECT_TRUE(db().exec("SELECT 1"));
    EXPECT_TRUE(ExecBeside(db(), QStringLiteral("UPDATE tblOpt SET Content = Content"), here, &error))
        << error.toStdString();
}

// A flag the two threads hand over under a mutex (seen as such by Helgrind).
class Flag {
public:
    void set() {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_set = true;
    }
    bool isSet() {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_set;
    }
    void await() {
        while (!isSet()) std::this_thread::yield();
    }

private:
    std::mutex m_mutex;
    bool m_set = false;
};

// Adds one card on the raw connection, as a lent step does.
bool addCard(sqlite3* connection, const char* number, QString* why) {
    const std::string sql =
        std::string("INSERT INTO tblCdDat (Name, CellPhone, State) VALUES ('借','") + number + "',0)";
    char* err = nullptr;
    const int rc = sqlite3_exec(connection, sql.c_str(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) *why = QString::fromUtf8(err ? err : sqlite3_errstr(rc));
    sqlite3_free(err);
    return rc == SQLITE_OK;
}

// Out of memory in a long step on its thread, or in a turn the caller takes meanwhile: the caller
// gets the exception once the step has returned, the loan is over and the store answers again.
TEST_F(LentStoreTest, AnExceptionInTheWorkOrATurnReachesTheCallerAfterTheWork) {
    enum class Thrower { Work, Turn };
    for (const Thrower thrower : {Thrower::Work, Thrower::Turn}) {
        const char* what = thrower == Thrower::Work ? "work" : "turn";
        Flag turned, workEnded;
        int turns = 0;
        Pacer pacer(
            [&] {
                ++turns;
                turned.set();
                if (thrower == Thrower::Turn) throw std::bad_alloc();
            },
            1);
        QString error;
        bool caught = false;
        try {
            RunLent(
                db(), pacer,
                [&](sqlite3* connection, QString* why) -> bool {
                    turned.await();
                    if (thrower == Thrower::Work) throw std::bad_alloc();
                    // The turn has thrown by now: the step still runs to its end, its result
                    // lost, before the caller hears of the exception.
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    const bool ok = addCard(connection, "13900000099", why);
                    workEnded.set();
                    return ok;
                },
                &error);
        } catch (const std::bad_alloc&) {
            caught = true;
        }
        EXPECT_TRUE(caught) << what;
        EXPECT_EQ(workEnded.isSet(), thrower == Thrower::Turn) << what;
        if (thrower == Thrower::Turn) {
            EXPECT_EQ(turns, 1) << what << ": no turn after one threw";
        }
        EXPECT_FALSE(db().isLent()) << what;
        EXPECT_FALSE(ProcessStoreHeld()) << what;
        EXPECT_TRUE(db().autocommit()) << what;
        // The store is usable again, lent included.
        Pacer again([] {}, 1);
        EXPECT_TRUE(
            ExecBeside(db(), QStringLiteral("DELETE FROM tblCdDat WHERE CellPhone = '13900000099'"), again, &error))
            << what << " " << error.toStdString();
        EXPECT_EQ(count(QStringLiteral("tblCdDat")), 1) << what;
    }
}

// A transaction begun before the loan and ended by a turn during it (a save dropped, a commit
// made) ends when the loan does, as asked: the store is no longer held afterwards, also when the
// loan ends by an exception of the work.
TEST_F(LentStoreTest, ATransactionEndedDuringTheLoanEndsWithIt) {
    enum class End { Rollback, Commit, CommitDoomed, RollbackThenWorkThrows };
    const struct Case {
        const char* what;
        End end;
        bool committed;     // what commit() answered (where one is asked for)
        qint64 cardsAfter;  // the cards of the store afterwards
    } cases[] = {
        {"rollback", End::Rollback, false, 1},
        {"commit", End::Commit, true, 3},
        {"commit of a transaction an inner rollback doomed", End::CommitDoomed, false, 1},
        {"rollback, then the work throws", End::RollbackThenWorkThrows, false, 1},
    };
    for (const Case& k : cases) {
        ASSERT_EQ(count(QStringLiteral("tblCdDat")), 1) << k.what;
        // A transaction that outlives the frame that began it (an appender's, say).
        std::optional<SqliteTransaction> tx(std::in_place, db());
        ASSERT_TRUE(tx->isActive()) << k.what;
        ASSERT_TRUE(db().exec("INSERT INTO tblCdDat (Name, CellPhone, State) VALUES ('前','13900000010',0)"));
        if (k.end == End::CommitDoomed) {
            ASSERT_TRUE(db().begin());
            ASSERT_TRUE(db().exec("INSERT INTO tblCdDat (Name, CellPhone, State) VALUES ('内','13900000011',0)"));
        }
        Flag ended;
        std::optional<bool> committed;
        Pacer pacer(
            [&] {
                if (ended.isSet()) return;
                switch (k.end) {
                    case End::Rollback:
                    case End::RollbackThenWorkThrows:
                        tx.reset();
                        break;
                    case End::Commit:
                        committed = tx->commit();
                        break;
                    case End::CommitDoomed:
                        db().rollback();
                        committed = tx->commit();
                        break;
                }
                EXPECT_FALSE(db().inTransaction()) << k.what;
                EXPECT_TRUE(ProcessStoreHeld()) << k.what << ": the loan still holds the store";
                ended.set();
            },
            1);
        QString error;
        bool threw = false;
        try {
            const bool ok = RunLent(
                db(), pacer,
                [&](sqlite3* connection, QString* why) -> bool {
                    ended.await();
                    if (k.end == End::RollbackThenWorkThrows) throw std::runtime_error("step failed");
                    // Still inside the transaction, which ends only when the loan does.
                    return addCard(connection, "13900000012", why);
                },
                &error);
            EXPECT_TRUE(ok) << k.what << " " << error.toStdString();
        } catch (const std::runtime_error&) {
            threw = true;
        }
        EXPECT_EQ(threw, k.end == End::RollbackThenWorkThrows) << k.what;
        if (committed) {
            EXPECT_EQ(*committed, k.committed) << k.what;
        }
        EXPECT_FALSE(db().isLent()) << k.what;
        EXPECT_FALSE(db().inTransaction()) << k.what;
        EXPECT_TRUE(db().autocommit()) << k.what << ": the transaction is still open on the connection";
        EXPECT_FALSE(ProcessStoreHeld()) << k.what;
        EXPECT_EQ(count(QStringLiteral("tblCdDat")), k.cardsAfter) << k.what;
        // The store takes a new transaction.
        {
            SqliteTransaction next(db());
            EXPECT_TRUE(next.isActive()) << k.what;
        }
        ASSERT_TRUE(db().exec("DELETE FROM tblCdDat WHERE CellPhone LIKE '1390000001_'")) << k.what;
    }
}

}  // namespace
