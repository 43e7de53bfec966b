// The autostart entry on disk, under a temporary XDG_CONFIG_HOME, and the Exec quoting.
#include "client/common/Session.h"
#include "client/shell/options/Autostart.h"
#include "tests/shell/options/OptionsFakes.h"
#include "tests/store/StoreFixture.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tavo {
namespace {

TEST(DesktopExec, ArgumentsAreQuotedAndReadBack) {
    // Each case pairs a program path with its expected Exec text. One backslash in the path
    // becomes four, a '"', '$' or '`' gets two backslashes before it, '%' is doubled, and a real
    // newline becomes the two characters backslash and n.
    struct Case {
        const char* path;
        const char* exec;
    } cases[] = {
        {"/opt/tavo/TavoSMS", R"("/opt/tavo/TavoSMS")"},
        {"/home/li ming/程序/TavoSMS", R"("/home/li ming/程序/TavoSMS")"},
        {"/opt/a\"b/TavoSMS", R"("/opt/a\\"b/TavoSMS")"},
        {"/opt/$HOME`x`/TavoSMS", R"("/opt/\\$HOME\\`x\\`/TavoSMS")"},
        {"/opt/back\\slash/TavoSMS", R"("/opt/back\\\\slash/TavoSMS")"},
        {"/opt/100%/TavoSMS", R"("/opt/100%%/TavoSMS")"},
        {"/opt/two\nlines/TavoSMS", R"("/opt/two\nlines/TavoSMS")"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.path);
        const QString path = QString::fromUtf8(k.path);
        EXPECT_EQ(DesktopExecArgument(path), QString::fromUtf8(k.exec));
        // Reading the quoted text back must give the original path, so the two functions stay
        // exact inverses.
        EXPECT_EQ(DesktopExecProgram(DesktopExecArgument(path)), path);
    }
    // An unquoted value yields the text before the first space, and its arguments are dropped.
    EXPECT_EQ(DesktopExecProgram(QStringLiteral("/usr/bin/other --flag")), QStringLiteral("/usr/bin/other"));
    // An opening quote with no closing quote yields an empty string, not a partial path.
    EXPECT_EQ(DesktopExecProgram(QStringLiteral("\"/unterminated")), QString());
}

class AutostartFolderTest : public ::testing::Test {
protected:
    // Each test gets a fresh temporary folder as its config home, so the entry is written there
    // and not into the user's real autostart folder.
    void SetUp() override { env.set("XDG_CONFIG_HOME", config.path().toUtf8()); }
    QString entry() const { return config.path() + QStringLiteral("/autostart/TavoSMS.desktop"); }

    QTemporaryDir config;
    test::ScopedEnv env;
};

TEST_F(AutostartFolderTest, TheEntryIsWrittenFoundAndRemoved) {
    XdgAutostart autostart;
    // The static entry path follows the variable set in SetUp.
    EXPECT_EQ(XdgAutostart::entryPath(), entry());
    EXPECT_FALSE(autostart.namesFolder(QStringLiteral("/opt/my tavo")));
    ASSERT_TRUE(autostart.write(QStringLiteral("/opt/my tavo/TavoSMS")));
    const QString text = test::readText(entry());
    EXPECT_TRUE(text.contains(QStringLiteral("\nName=Pellam信息科技\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nExec=\"/opt/my tavo/TavoSMS\"\n")));
    // The folder matches with or without a trailing slash. "/opt/my" does not match, although it
    // is a prefix of "/opt/my tavo", so the comparison is by whole folder.
    EXPECT_TRUE(autostart.namesFolder(QStringLiteral("/opt/my tavo")));
    EXPECT_TRUE(autostart.namesFolder(QStringLiteral("/opt/my tavo/")));
    EXPECT_FALSE(autostart.namesFolder(QStringLiteral("/opt/my")));
    EXPECT_FALSE(autostart.namesFolder(QStringLiteral("/opt/other")));
    ASSERT_TRUE(autostart.remove());
    EXPECT_FALSE(QFile::exists(entry()));
    EXPECT_TRUE(autostart.remove());  // nothing left to remove is no failure
}

TEST_F(AutostartFolderTest, AFileWhereTheFolderBelongsMakesTheWriteFail) {
    // A plain file named autostart takes the place where the folder must be made. The write then
    // reports failure by returning false.
    QFile blocker(config.path() + QStringLiteral("/autostart"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    XdgAutostart autostart;
    EXPECT_FALSE(autostart.write(QStringLiteral("/opt/tavo/TavoSMS")));
}

// Ticking the greetings box writes the real entry at once and locks the autostart box.
class GreetingsAutostartTest : public test::StoreFixture {};

TEST_F(GreetingsAutostartTest, TickingGreetingsWritesTheEntryAtOnce) {
    QTemporaryDir config;
    test::ScopedEnv env;
    env.set("XDG_CONFIG_HOME", config.path().toUtf8());
    ResetSession();
    ScriptedPrompter prompter;
    test::FakeSqlExchange sql;
    XdgAutostart autostart;
    // The controller is built over the store fixture and a fake SQL exchange. Its program lives in
    // /opt/tavo, so the entry it writes names that folder.
    OptionsController c({prompter,
                         *ds,
                         sql,
                         autostart,
                         [] { return false; },
                         {},
                         QStringLiteral("/opt/tavo"),
                         QStringLiteral("/opt/tavo/TavoSMS")});
    c.load();
    EXPECT_FALSE(c.autoStart());
    // Ticking the box writes the entry at once, with no save step. Afterwards the box reads ticked
    // and cannot be changed.
    c.setBtdAuto(true);
    EXPECT_TRUE(QFile::exists(config.path() + QStringLiteral("/autostart/TavoSMS.desktop")));
    EXPECT_TRUE(c.autoStart());
    EXPECT_FALSE(c.autoStartEnabled());

    // The next opening finds the entry; an entry of another copy leaves the box unticked.
    OptionsController again({prompter,
                             *ds,
                             sql,
                             autostart,
                             [] { return false; },
                             {},
                             QStringLiteral("/opt/tavo"),
                             QStringLiteral("/opt/tavo/TavoSMS")});
    // A second controller for the same folder reads the entry written above.
    again.load();
    EXPECT_TRUE(again.autoStart());
    OptionsController elsewhere({prompter,
                                 *ds,
                                 sql,
                                 autostart,
                                 [] { return false; },
                                 {},
                                 QStringLiteral("/srv/tavo"),
                                 QStringLiteral("/srv/tavo/TavoSMS")});
    // This copy lives in /srv/tavo, but the entry names /opt/tavo, so its box loads unticked.
    elsewhere.load();
    EXPECT_FALSE(elsewhere.autoStart());
}

}  // namespace
}  // namespace tavo
