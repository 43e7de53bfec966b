/*
 * Tests WriteErrorLog against a FixedClock inside a TempHome. Each entry is appended to a per-day
 * file under Logs as the message, a tab, the time, and two CRLFs. A path blocked by a file or a
 * folder loses the entry without failing. The tests also cover the folder and file helpers, the
 * hook that logs exceptions thrown by message-box answers run from the event loop, and the
 * environment override of IsOnline.
 */
#include "client/common/ErrLog.h"
#include "tests/support/FixedClock.h"

#include "platform/core/Clock.h"
#include "platform/core/Prompter.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTest>

#include <new>
#include <stdexcept>

namespace tavo {
namespace {

// Returns empty bytes when the file cannot be opened, so a missing log compares equal to an empty
// one.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class ErrLogTest : public ::testing::Test {
protected:
    test::TempHome home;
    // A fixed time makes both the day file's name and the stamped time known in advance.
    FixedClock clock{QDateTime(QDate(2026, 12, 13), QTime(14, 5, 9))};
};

TEST_F(ErrLogTest, EntryLandsInTheDaysFileWithTabTimeAndEmptyLine) {
    WriteErrorLog(QStringLiteral("KWT-frmSmsUdp-SendUdp:5 无效的过程调用"), clock);

    // The day file is named by two-digit year, month and day: 2026-12-13 gives 26-12-13.Err.
    const QString file = home.file(QStringLiteral("Logs/26-12-13.Err"));
    EXPECT_EQ(ErrorLogPath(QDate(2026, 12, 13)), file);
    EXPECT_EQ(readAll(file), QStringLiteral("KWT-frmSmsUdp-SendUdp:5 无效的过程调用\t14:05:09\r\n\r\n").toUtf8());
}

TEST_F(ErrLogTest, LaterEntriesAppendAndEmptyOrMultiLineMessagesAreKept) {
    WriteErrorLog(QStringLiteral("first"), clock);
    clock.advanceSecs(61);
    // An empty message still writes the tab, the time and the blank line; 61 seconds after
    // 14:05:09 stamps 14:06:10.
    WriteErrorLog(QString(), clock);
    clock.advanceSecs(1);
    // The CRLF inside the message is written as it stands, before the tab.
    WriteErrorLog(QStringLiteral("a\r\nb"), clock);
    EXPECT_EQ(readAll(home.file(QStringLiteral("Logs/26-12-13.Err"))),
              QByteArray("first\t14:05:09\r\n\r\n\t14:06:10\r\n\r\na\r\nb\t14:06:11\r\n\r\n"));

    // The next day starts its own file.
    clock.set(QDateTime(QDate(2027, 1, 2), QTime(0, 0, 1)));
    WriteErrorLog(QStringLiteral("x"), clock);
    EXPECT_EQ(readAll(home.file(QStringLiteral("Logs/27-01-02.Err"))), QByteArray("x\t00:00:01\r\n\r\n"));
}

TEST_F(ErrLogTest, AFileWhereTheLogsFolderBelongsLosesTheEntrySilently) {
    // A plain file named Logs stands where the folder must go.
    QFile blocker(home.file(QStringLiteral("Logs")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.write("not a folder");
    blocker.close();

    WriteErrorLog(QStringLiteral("lost"), clock);  // must simply return
    EXPECT_EQ(readAll(home.file(QStringLiteral("Logs"))), QByteArray("not a folder"));
}

TEST_F(ErrLogTest, AFolderWhereTheDayFileBelongsLosesTheEntrySilently) {
    ASSERT_TRUE(QDir(home.program()).mkpath(QStringLiteral("Logs/26-12-13.Err")));
    WriteErrorLog(QStringLiteral("lost"), clock);
    EXPECT_TRUE(QFileInfo(home.file(QStringLiteral("Logs/26-12-13.Err"))).isDir());
}

TEST_F(ErrLogTest, EnsureFolderMakesOnlyTheLastLevelAndFileExistsIgnoresFolders) {
    // The parent "missing" does not exist, so the call fails and creates neither level.
    EXPECT_FALSE(EnsureFolder(home.file(QStringLiteral("missing/child"))));
    EXPECT_FALSE(QFileInfo::exists(home.file(QStringLiteral("missing"))));
    EXPECT_TRUE(EnsureFolder(home.file(QStringLiteral("one"))));
    EXPECT_TRUE(EnsureFolder(home.file(QStringLiteral("one"))));  // already there

    // A folder does not count as an existing file.
    EXPECT_FALSE(FileExists(home.file(QStringLiteral("one"))));
    QFile f(home.file(QStringLiteral("one/a.txt")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_TRUE(FileExists(home.file(QStringLiteral("one/a.txt"))));
}

// A box's answer runs from the event loop: what it throws must not end the program.
TEST_F(ErrLogTest, ABoxAnswerThatThrowsIsWrittenAsAHandlerErrorAndTheNextAnswerRuns) {
    // Installs the logging hook; the guard removes it so later tests run without it.
    LogAnswerFaults();
    const auto unset = qScopeGuard([] { SetAnswerFaultHook(nullptr); });
    QObject context;
    QStringList answered;
    AnswerFromLoop(
        &context, [](MsgAnswer) { throw std::bad_alloc(); }, MsgAnswer::Ok);
    AnswerFromLoop(
        &context, [](MsgAnswer) { throw std::runtime_error("记录集已关闭"); }, MsgAnswer::Ok);
    AnswerFromLoop(
        &context, [&](MsgAnswer) { answered << QStringLiteral("next"); }, MsgAnswer::Yes);
    // The third answer is queued after the two that throw, so its arrival means both faults were
    // handled and the loop went on.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !answered.isEmpty(); }, 5000));
    // The hook logs with the real clock, so today's file is read, not the fixed clock's day.
    const QString log = QString::fromUtf8(readAll(ErrorLogPath(QDate::currentDate())));
    // A failed allocation is expected under number 7 with its own text; another exception is
    // expected under 9999 with its message.
    EXPECT_TRUE(log.contains(QStringLiteral("KWT-Prompter-openMessage:7 内存不足\t"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("KWT-Prompter-openMessage:9999 记录集已关闭\t"))) << log.toStdString();
}

TEST(IsOnlineTest, TheEnvironmentForcesTheAnswer) {
    // Saved so the test can restore it; isNull tells an unset variable from an empty one.
    const QByteArray saved = qgetenv("TAVOSMS_ONLINE");
    qputenv("TAVOSMS_ONLINE", "0");
    EXPECT_FALSE(IsOnline());
    qputenv("TAVOSMS_ONLINE", "1");
    EXPECT_TRUE(IsOnline());
    if (saved.isNull())
        qunsetenv("TAVOSMS_ONLINE");
    else
        qputenv("TAVOSMS_ONLINE", saved);
}

}  // namespace
}  // namespace tavo
