// Single settings values by root key, key path and value name.

#include "client/shell/startup/RegHelpers.h"
#include "platform/core/SettingsStore.h"
#include "tests/support/TempHome.h"

#include <QDateTime>

#include <gtest/gtest.h>

using namespace tavo;

namespace {

// The key path uses backslashes, as the callers pass it; the store keeps it under a group made
// from the root's name and the path with slashes, as the raw write in the next test shows.
const QString kRun = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Run");

TEST(RegHelpers, ValuesReadBackAsWritten) {
    test::TempHome home;
    SettingsStore store(home.file("reg.ini"));
    // Each row writes one value, named after the row, under the Run key and reads it back with
    // "None" as the default.
    struct Case {
        const char* name;
        QVariant written;
        QVariant read;  // invalid: nothing was written, the default comes back
    } const cases[] = {
        {"text", QStringLiteral("\"/opt/tavo/TavoSMS\" /Run"), QStringLiteral("\"/opt/tavo/TavoSMS\" /Run")},
        {"chinese", QStringLiteral("短信 客户端, 版本"), QStringLiteral("短信 客户端, 版本")},
        {"empty text", QString(""), QString("")},
        {"text like a number", QStringLiteral("dword:00000001"), QStringLiteral("dword:00000001")},
        {"prefixed text", QStringLiteral("sz:x"), QStringLiteral("sz:x")},
        {"true", QVariant(true), QVariant(qint32(-1))},
        {"false", QVariant(false), QVariant(qint32(0))},
        {"int", QVariant(int(123456)), QVariant(qint32(123456))},
        {"negative short", QVariant::fromValue<short>(-2), QVariant(qint32(-2))},
        {"byte", QVariant::fromValue<uchar>(200), QVariant(qint32(200))},
        {"double", QVariant(2.5), QStringLiteral("2.5")},
        {"date", QVariant(QDateTime(QDate(2024, 3, 15), QTime(9, 5))), QStringLiteral("2024-03-15 09:05:00")},
        {"single", QVariant(1.5f), QVariant()},
        {"64-bit", QVariant(qint64(1) << 40), QVariant()},
        {"null", QVariant(), QVariant()},
        {"list", QVariant(QStringList{"a", "b"}), QVariant()},
    };
    // Booleans come back as 32-bit -1 and 0, and smaller integers are widened to qint32. Doubles
    // and dates come back as text ("2.5", "2024-03-15 09:05:00"). A float, a 64-bit integer, a
    // null and a list are never written, so the default is read.
    for (const Case& c : cases) {
        SetRegValue(kHkeyLocalMachine, kRun, QString::fromUtf8(c.name), c.written, &store);
        const QVariant got = GetRegValue(kHkeyLocalMachine, kRun, QString::fromUtf8(c.name), "None", &store);
        if (!c.read.isValid()) {
            EXPECT_EQ(got, QVariant("None")) << c.name;
        } else {
            EXPECT_EQ(got, c.read) << c.name;
            // This pins the exact type that is read back, not only a value that compares equal.
            EXPECT_EQ(got.typeId(), c.read.typeId()) << c.name;
        }
    }
}

TEST(RegHelpers, MissingKeysValuesAndOtherKindsGiveTheDefault) {
    test::TempHome home;
    SettingsStore store(home.file("reg.ini"));
    // A key that was never written gives the default, here an empty string.
    EXPECT_EQ(GetRegValue(kHkeyLocalMachine, "SOFTWARE\\Nowhere", "PATH", "", &store), QVariant(""));
    SetRegValue(kHkeyCurrentUser, "SOFTWARE\\Tavo", "A", "x", &store);
    // The key exists but the named value does not, so the default comes back as passed, an int
    // here.
    EXPECT_EQ(GetRegValue(kHkeyCurrentUser, "SOFTWARE\\Tavo", "B", 7, &store), QVariant(7));
    // The same path under another root is another key.
    EXPECT_EQ(GetRegValue(kHkeyLocalMachine, "SOFTWARE\\Tavo", "A", "none", &store), QVariant("none"));
    // A value of a kind this store does not write (binary data) reads as the default.
    store.setValue("HKEY_CURRENT_USER/SOFTWARE/Tavo", "Bin", QByteArray("\x01\x02", 2));
    // The raw write went to group "HKEY_CURRENT_USER/SOFTWARE/Tavo", which is where this root and
    // backslash path lead, so the value is found but its kind is refused.
    EXPECT_EQ(GetRegValue(kHkeyCurrentUser, "SOFTWARE\\Tavo", "Bin", "d", &store), QVariant("d"));
}

}  // namespace
