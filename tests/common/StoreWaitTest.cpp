// Work that waits for a free store is work the quit waits for: the quit lets the windows and
// the store go only after it has run, and the shutdown can run every such work whose store is
// free before it closes the store. What a work run from the event loop throws ends that work
// alone, written to the error log.

#include "client/common/ErrLog.h"
#include "client/common/StoreWait.h"
#include "client/common/WorkScope.h"
#include "tests/support/TempHome.h"

#include <QFile>
#include <QObject>
#include <QStringList>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <new>

namespace tavo {
namespace {

constexpr int kHangMs = 10000;  // an upper bound for a hang, never a measure

class StoreWaitTest : public ::testing::Test {
protected:
    void TearDown() override {
        // Nothing of a test may keep the next one's quit waiting.
        EXPECT_EQ(StoreWaitsPending(), 0);
        EXPECT_EQ(WorkScope::running(), 0);
        EXPECT_FALSE(WorkScope::quitting());
    }
    QStringList order;
};

// The quit asked while the work waits (the store held, or its first look still to come from
// the event loop) ends only after the work has run.
TEST_F(StoreWaitTest, AQuitWaitsForTheWorkThatWaitsForTheStore) {
    struct Case {
        const char* name;
        bool heldAtFirst;
        FirstLook first;
    };
    for (const Case& c :
         {Case{"store held", true, FirstLook::Now}, Case{"held, from the loop", true, FirstLook::FromLoop},
          Case{"free, from the loop", false, FirstLook::FromLoop}}) {
        SCOPED_TRACE(c.name);
        order.clear();
        bool held = c.heldAtFirst;
        QObject context;
        WhenStoreFree(
            &context, [&] { order << "work"; }, [&] { return held; }, c.first);
        EXPECT_TRUE(order.isEmpty());
        EXPECT_EQ(StoreWaitsPending(), 1);
        EXPECT_EQ(WorkScope::running(), 1);

        WorkScope::stopAll(&context, [&] { order << "quit"; });
        if (c.heldAtFirst) {
            // Several looks at the store go by while it is held.
            QTest::qWait(3 * kStoreFreeCheckMs);
            EXPECT_TRUE(order.isEmpty());
            held = false;
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return order.contains("quit"); }, kHangMs));
        EXPECT_EQ(order, (QStringList{"work", "quit"}));
    }
}

// The quit waits for what the work does as well: work that turns the loop (a batch's records
// written a chunk at a time) is over before the quit goes on.
TEST_F(StoreWaitTest, AQuitWaitsUntilTheWorkHasReturned) {
    bool held = true;
    QObject context;
    WhenStoreFree(
        &context,
        [&] {
            order << "work begins";
            WorkScope turns(nullptr);
            turns.waitFor([] { return false; }, 3 * kStoreFreeCheckMs);
            order << "work ends";
        },
        [&] { return held; });
    WorkScope::stopAll(&context, [&] { order << "quit"; });
    held = false;
    ASSERT_TRUE(QTest::qWaitFor([&] { return order.contains("quit"); }, kHangMs));
    EXPECT_EQ(order, (QStringList{"work begins", "work ends", "quit"}));
}

TEST_F(StoreWaitTest, AWaitWhoseContextIsGoneNeitherRunsNorHoldsTheQuit) {
    QObject quitContext;
    auto context = std::make_unique<QObject>();
    WhenStoreFree(
        context.get(), [&] { order << "work"; }, [] { return true; });
    WorkScope::stopAll(&quitContext, [&] { order << "quit"; });
    context.reset();
    EXPECT_EQ(StoreWaitsPending(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return order.contains("quit"); }, kHangMs));
    EXPECT_EQ(order, QStringList{"quit"});
}

// The shutdown's last call before it closes the store: every wait whose store is free runs
// now, oldest first, with what they begin meanwhile; one still held is left waiting.
TEST_F(StoreWaitTest, RunStoreWaitsNowRunsTheFreeOnesInOrder) {
    bool held = true;
    bool stillHeld = true;
    QObject context;
    WhenStoreFree(
        &context, [&] { order << "first"; }, [&] { return held; });
    WhenStoreFree(
        &context, [&] { order << "held"; }, [&] { return stillHeld; });
    WhenStoreFree(
        &context,
        [&] {
            order << "second";
            WhenStoreFree(
                &context, [&] { order << "begun by second"; }, {}, FirstLook::FromLoop);
        },
        [&] { return held; }, FirstLook::FromLoop);
    held = false;
    EXPECT_EQ(RunStoreWaitsNow(), 1);
    EXPECT_EQ(order, (QStringList{"first", "second", "begun by second"}));
    stillHeld = false;
    EXPECT_EQ(RunStoreWaitsNow(), 0);
    EXPECT_EQ(order.last(), "held");
    // Nothing runs twice from the checks still queued.
    QTest::qWait(2 * kStoreFreeCheckMs);
    EXPECT_EQ(order.size(), 4);
}

TEST_F(StoreWaitTest, AWorkOrCheckThatThrowsFromTheLoopEndsThereAndTheNextWaitRuns) {
    QFile::remove(ErrorLogPath(QDate::currentDate()));
    QObject context;
    bool held = true, checkThrows = true;
    WhenStoreFree(
        &context, [] { throw std::bad_alloc(); }, [&] { return held; });
    // A check that throws counts as a held store: the work waits on.
    WhenStoreFree(
        &context, [&] { order << "second"; },
        [&] {
            if (std::exchange(checkThrows, false)) throw std::bad_alloc();
            return held;
        },
        FirstLook::FromLoop);
    QTest::qWait(2 * kStoreFreeCheckMs);
    EXPECT_TRUE(order.isEmpty());
    EXPECT_EQ(StoreWaitsPending(), 2);
    held = false;
    ASSERT_TRUE(QTest::qWaitFor([&] { return StoreWaitsPending() == 0; }, kHangMs));
    EXPECT_EQ(order, QStringList{"second"});
    const QString log = test::readText(ErrorLogPath(QDate::currentDate()));
    EXPECT_EQ(log.count(QStringLiteral("KWT-StoreWait-WhenStoreFree:7 ")), 2) << log.toStdString();
}

}  // namespace
}  // namespace tavo
