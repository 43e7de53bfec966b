#pragma once

// The fixture base of the tests that talk to the service emulator.

#include "client/common/Session.h"
#include "tests/support/Emulator.h"

#include <gtest/gtest.h>

namespace tavo::test {

// One emulator for the whole suite (starting it is the slow part), reset before each test;
// every test starts from an empty session pointed at the emulator's web address. A derived
// SetUp calls this one first and returns when it failed (HasFatalFailure).
class EmulatorSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_emu = new Emulator(); }
    static void TearDownTestSuite() {
        delete s_emu;
        s_emu = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(s_emu->ok()) << s_emu->error().toStdString();
        ASSERT_TRUE(s_emu->reset());
        ResetSession();
        gServerUrl = s_emu->httpBase();
    }
    void TearDown() override { ResetSession(); }

    // For suites whose code reads the emulator's certificate and addresses from the
    // environment: a derived SetUpTestSuite calls this one.
    static void SetUpTestSuiteWithEnvironment() {
        SetUpTestSuite();
        if (s_emu->ok()) s_emu->applyEnvironment();
    }

    Emulator& emu() { return *s_emu; }

    static inline Emulator* s_emu = nullptr;
};

}  // namespace tavo::test
