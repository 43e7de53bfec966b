// The busy-cursor stack: nested pushes give back the pointer in force before them.
#include "client/common/Session.h"
#include "client/widgets/BusyCursor.h"

#include <gtest/gtest.h>

#include <QCursor>
#include <QGuiApplication>

#include <string>
#include <vector>

namespace tavo {
namespace {

// One parameterized case: the pointer set first, a string of pushes and pops, and the pointer
// expected after each of them.
struct CursorCase {
    const char* name;
    qint16 startPointer;           // the pointer in force before the sequence
    std::string ops;               // 'u' = push, 'o' = pop
    std::vector<qint16> pointers;  // the pointer after each operation
    qsizetype finalStackSize;      // size of gCursorStack at the end (0 = never used)
};

class BusyCursorTest : public ::testing::TestWithParam<CursorCase> {
protected:
    // gCursorStack is global, so every case starts and ends with it empty and the default pointer
    // set; otherwise one case's leftover entries would change the next one's results.
    void SetUp() override {
        gCursorStack.clear();
        SetScreenMousePointer(kPointerDefault);
    }
    void TearDown() override {
        gCursorStack.clear();
        SetScreenMousePointer(kPointerDefault);
    }
};

// Trace of "uoouo" from 5: the push saves 5 and shows 11; the first pop restores 5; the second,
// with only entry 0 left, sets the default 0 and keeps that entry; the next push saves 0, so its
// pop gives 0 again. A pop on a never-used stack leaves pointer and size alone.
TEST_P(BusyCursorTest, PointerAfterEachStep) {
    const CursorCase& c = GetParam();
    SetScreenMousePointer(c.startPointer);
    // The loop below indexes pointers by the op index, so both must be the same length.
    ASSERT_EQ(c.ops.size(), c.pointers.size());
    for (size_t i = 0; i < c.ops.size(); ++i) {
        if (c.ops[i] == 'u')
            PushBusyCursor();
        else
            PopBusyCursor();
        EXPECT_EQ(ScreenMousePointer(), c.pointers[i]) << "after step " << i + 1 << " of " << c.ops;
    }
    EXPECT_EQ(gCursorStack.size(), c.finalStackSize);
    if (!gCursorStack.isEmpty()) {
        EXPECT_EQ(gCursorStack[0], 0) << "entry 0 always holds the default pointer";
    }
}

// Pointer 5 stands for "some pointer other than the default" set before the sequence.
INSTANTIATE_TEST_SUITE_P(
    Sequences, BusyCursorTest,
    ::testing::Values(CursorCase{"PushPushPopPopRestoresTheFirstPointer", 5, "uuoo", {11, 11, 11, 5}, 1},
                      CursorCase{"PushPopPopEndsWithTheDefaultPointer", 5, "uoo", {11, 5, 0}, 1},
                      CursorCase{"PopBeforeAnyPushChangesNothing", 5, "o", {5}, 0},
                      CursorCase{"PopAfterTheStackWasEmptiedSetsTheDefault", 5, "uooo", {11, 5, 0, 0}, 1},
                      CursorCase{"PushAfterEmptyingStartsAgainFromEntryOne", 5, "uoouo", {11, 5, 0, 11, 0}, 1},
                      CursorCase{"ThreeDeepUnwindsInOrder", 0, "uuuooo", {11, 11, 11, 11, 11, 0}, 1}),
    [](const ::testing::TestParamInfo<CursorCase>& info) { return std::string(info.param.name); });

// After 40,001 pushes the stack holds entries 0 to kCursorStackMax only: further pushes overwrite
// the top entry, which ends up holding the hourglass in force at that time, while entry 1 still
// has the 5 saved by the first push; one pop then shrinks it by one.
TEST(BusyCursorLimit, TheTopIndexStopsAt32767AndItsEntryIsOverwritten) {
    gCursorStack.clear();
    SetScreenMousePointer(5);
    PushBusyCursor();  // entry 1 keeps 5
    for (int i = 0; i < 40000; ++i) PushBusyCursor();
    EXPECT_EQ(gCursorStack.size(), qsizetype(kCursorStackMax) + 1);
    EXPECT_EQ(gCursorStack[1], 5);
    EXPECT_EQ(gCursorStack[kCursorStackMax], kPointerHourglass);
    PopBusyCursor();
    EXPECT_EQ(gCursorStack.size(), qsizetype(kCursorStackMax));
    gCursorStack.clear();
    SetScreenMousePointer(kPointerDefault);
}

// The first pop leaves the override in place because the entry it restores is the hourglass; only
// the last pop, back to the default pointer, removes the application's override cursor.
TEST(BusyCursorScreen, TheHourglassIsTheApplicationsWaitCursor) {
    gCursorStack.clear();
    SetScreenMousePointer(kPointerDefault);
    PushBusyCursor();
    PushBusyCursor();
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    PopBusyCursor();
    EXPECT_NE(QGuiApplication::overrideCursor(), nullptr);
    PopBusyCursor();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    gCursorStack.clear();
}

}  // namespace
}  // namespace tavo
