// A page command that cannot run yet waits for its page's work without spinning: it is looked
// at again when a work ends, and otherwise only now and then.

#include "client/common/WorkScope.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace tavo {
namespace {

TEST(WorkScopeTest, AWaitingPageCommandLooksAgainWhenTheWorkEndsNotInABusyLoop) {
    QObject page;
    // The page's own work (a copy turning), which the command waits for.
    auto copy = std::make_unique<WorkScope>(nullptr);
    int looks = 0;
    bool ran = false;
    WorkScope::afterViews(
        &page, [&] { ran = true; },
        [&] {
            ++looks;
            return copy == nullptr;
        });

    // Half a second of an idle event loop.
    QEventLoop idle;
    QTimer::singleShot(500, &idle, &QEventLoop::quit);
    idle.exec();
    EXPECT_FALSE(ran);
    EXPECT_GE(looks, 1);
    EXPECT_LE(looks, 50) << "looked " << looks << " times in 500 ms";

    // The work ends: the command runs from the event loop at once, not on the next look's time.
    copy.reset();
    for (int i = 0; i < 3 && !ran; ++i) QCoreApplication::processEvents();
    EXPECT_TRUE(ran);
    EXPECT_FALSE(WorkScope::commandsWaiting());
}

}  // namespace
}  // namespace tavo
