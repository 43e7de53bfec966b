// LoadOptions: option rows into the session state, defaults, and the address probe.
#include "client/shell/login/LoadOptions.h"
#include "tests/shell/login/LoginTestSupport.h"
#include "tests/support/ScriptedPrompter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace tavo::test {
namespace {

// A SysOpt set built in memory; a null QVariant content is a null field.
Recordset OptionRows(const std::vector<std::pair<QString, QVariant>>& rows) {
    // Builds two text columns, Title of width 50 and Content of width 255. Each pair becomes one
    // row in the given order.
    Recordset rs({FieldDef{QStringLiteral("Title"), FieldType::Text, 50},
                  FieldDef{QStringLiteral("Content"), FieldType::Text, 255}});
    for (const auto& [title, content] : rows) rs.appendRow({title, content});
    return rs;
}

struct Snapshot {
    bool btdAuto, hisBak;
    qint16 hisSave, revSpace, inTil;
    QString btdSend, btdContent, signature, serverUrl;
};

// Captures the session globals in declaration order so each test can compare them after
// LoadOptions.
Snapshot Take() {
    return {gBtdAuto, gHisBak, gHisSave, gRevSpace, gInTil, gBtdSend, gBtdContent, gSignature, gServerUrl};
}

class LoadOptionsTest : public ::testing::Test {
protected:
    // ResetSession runs both before and after each test, so globals set by one case cannot leak
    // into the next.
    void SetUp() override { ResetSession(); }
    void TearDown() override { ResetSession(); }
    ScriptedPrompter prompter;
};

TEST_F(LoadOptionsTest, EmptySetGivesEveryDefaultAndNoProbe) {
    // No connection: a probe or a connection test would end the program.
    EnvGuard offline("TAVOSMS_ONLINE", QByteArray("0"));
    // The non-default values here show that defaults overwrite earlier state: the flags become
    // false and InTil becomes 0. gServerUrl is left alone because the set has no Server row.
    // Without that row, being offline does not end the load.
    gServerUrl = QStringLiteral("http://left.by.update.window");
    gBtdAuto = gHisBak = true;
    gInTil = 7;
    Recordset rs = OptionRows({});
    ASSERT_TRUE(LoadOptions(&rs, prompter));
    const Snapshot s = Take();
    EXPECT_EQ(s.hisSave, 30);
    EXPECT_EQ(s.revSpace, 60);
    EXPECT_EQ(s.btdSend, QStringLiteral("09:00:00"));
    EXPECT_TRUE(s.btdContent.isEmpty());
    EXPECT_TRUE(s.signature.isEmpty());
    EXPECT_FALSE(s.btdAuto);
    EXPECT_FALSE(s.hisBak);
    EXPECT_EQ(s.inTil, 0);
    EXPECT_EQ(s.serverUrl, QStringLiteral("http://left.by.update.window"));
    EXPECT_TRUE(prompter.shown().empty());
}

TEST_F(LoadOptionsTest, NoSetAtAllGivesTheDefaultsToo) {
    EnvGuard offline("TAVOSMS_ONLINE", QByteArray("0"));
    // A null set is handled like an empty one and yields the same defaults.
    ASSERT_TRUE(LoadOptions(nullptr, prompter));
    EXPECT_EQ(gHisSave, 30);
    EXPECT_EQ(gRevSpace, 60);
    EXPECT_EQ(gBtdSend, QStringLiteral("09:00:00"));
}

struct ContentCase {
    const char* name;
    QString title;
    QVariant content;
    // Which variable to look at and what it must hold.
    std::function<bool()> holds;
};

class LoadOptionsContent : public LoadOptionsTest, public ::testing::WithParamInterface<ContentCase> {};

TEST_P(LoadOptionsContent, ConvertsOrFallsBackToTheDefault) {
    EnvGuard offline("TAVOSMS_ONLINE", QByteArray("0"));
    const ContentCase& c = GetParam();
    // Every other option has a valid row, so a failing one must not disturb them.
    std::vector<std::pair<QString, QVariant>> rows{
        {QStringLiteral("HisSave"), QStringLiteral("12")},       {QStringLiteral("RevSpace"), QStringLiteral("20")},
        {QStringLiteral("BtdSend"), QStringLiteral("08:30:00")}, {QStringLiteral("SmIsb"), QStringLiteral("【签名】")},
        {QStringLiteral("InTil"), QStringLiteral("1")},          {QStringLiteral("BtdAuto"), QStringLiteral("True")}};
    // Removes any valid row with the case's title, then appends the case's row, so each title
    // appears exactly once.
    rows.erase(std::remove_if(rows.begin(), rows.end(), [&](const auto& r) { return r.first == c.title; }), rows.end());
    rows.emplace_back(c.title, c.content);
    Recordset rs = OptionRows(rows);
    ASSERT_TRUE(LoadOptions(&rs, prompter));
    EXPECT_TRUE(c.holds()) << c.name;
    // The others loaded whatever happened to this one.
    if (c.title != QLatin1String("HisSave")) {
        EXPECT_EQ(gHisSave, 12);
    }
    if (c.title != QLatin1String("RevSpace")) {
        EXPECT_EQ(gRevSpace, 20);
    }
    if (c.title != QLatin1String("SmIsb")) {
        EXPECT_EQ(gSignature, QStringLiteral("【签名】"));
    }
    if (c.title != QLatin1String("InTil")) {
        EXPECT_EQ(gInTil, 1);
    }
    if (c.title != QLatin1String("BtdAuto")) {
        EXPECT_TRUE(gBtdAuto);
    }
    EXPECT_TRUE(prompter.shown().empty());
}

// Worked numbers for the cases. "45天" gives 45 from the leading digits. "天45" gives 0. "  12.5"
// gives 12 and "13.5days" gives 14, since halves round to even. "99999" and "40000" exceed the
// qint16 range of 32767, so the defaults 30 and 60 apply. "-1" counts as true, and "yes" falls
// back to false.
INSTANTIATE_TEST_SUITE_P(
    Table, LoadOptionsContent,
    ::testing::Values(
        ContentCase{"HisSaveNumberFollowedByWords", "HisSave", QStringLiteral("45天"), [] { return gHisSave == 45; }},
        ContentCase{"HisSaveWithoutLeadingNumberIsZero", "HisSave", QStringLiteral("天45"),
                    [] { return gHisSave == 0; }},
        ContentCase{"HisSaveLeadingBlanksAndFraction", "HisSave", QStringLiteral("  12.5"),
                    [] { return gHisSave == 12; }},
        ContentCase{"HisSaveRoundsHalfToEven", "HisSave", QStringLiteral("13.5days"), [] { return gHisSave == 14; }},
        ContentCase{"HisSaveTooLargeGivesDefault", "HisSave", QStringLiteral("99999"), [] { return gHisSave == 30; }},
        ContentCase{"HisSaveNullGivesDefault", "HisSave", QVariant(), [] { return gHisSave == 30; }},
        ContentCase{"RevSpaceLikeHisSave", "RevSpace", QStringLiteral("90 ticks"), [] { return gRevSpace == 90; }},
        ContentCase{"RevSpaceTooLargeGivesDefault", "RevSpace", QStringLiteral("40000"),
                    [] { return gRevSpace == 60; }},
        ContentCase{"BtdAutoWordTrue", "BtdAuto", QStringLiteral("true"), [] { return gBtdAuto; }},
        ContentCase{"BtdAutoNonZeroNumber", "BtdAuto", QStringLiteral("-1"), [] { return gBtdAuto; }},
        ContentCase{"BtdAutoZero", "BtdAuto", QStringLiteral("0"), [] { return !gBtdAuto; }},
        ContentCase{"BtdAutoNotAFlagGivesDefault", "BtdAuto", QStringLiteral("yes"), [] { return !gBtdAuto; }},
        ContentCase{"HisBakOne", "HisBak", QStringLiteral("1"), [] { return gHisBak; }},
        ContentCase{"InTilNotANumberGivesDefault", "InTil", QStringLiteral("abc"), [] { return gInTil == 0; }},
        ContentCase{"InTilNumber", "InTil", QStringLiteral(" 2 "), [] { return gInTil == 2; }},
        ContentCase{"BtdSendText", "BtdSend", QStringLiteral("07:15:00"), [] { return gBtdSend == "07:15:00"; }},
        ContentCase{"BtdSendNullGivesDefault", "BtdSend", QVariant(), [] { return gBtdSend == "09:00:00"; }},
        ContentCase{"BtdContentNullIsEmpty", "BtdContent", QVariant(), [] { return gBtdContent.isEmpty(); }},
        ContentCase{"SignatureNullIsEmpty", "SmIsb", QVariant(), [] { return gSignature.isEmpty(); }}),
    [](const ::testing::TestParamInfo<ContentCase>& info) { return std::string(info.param.name); });

TEST_F(LoadOptionsTest, EncryptedModeTakesTheServerRowUnchangedWithoutProbe) {
    EnvGuard offline("TAVOSMS_ONLINE", QByteArray("0"));
    // In encrypted mode the Server row is taken as written, with no probe and no prompt, even
    // while offline.
    gEncrypt = true;
    Recordset rs = OptionRows({{QStringLiteral("Server"), QStringLiteral("https://secure.example.org/SMSService")}});
    ASSERT_TRUE(LoadOptions(&rs, prompter));
    EXPECT_EQ(gServerUrl, QStringLiteral("https://secure.example.org/SMSService"));
    EXPECT_TRUE(prompter.shown().empty());
}

TEST_F(LoadOptionsTest, PlainModeWithoutConnectionEndsWithItsWarning) {
    EnvGuard offline("TAVOSMS_ONLINE", QByteArray("0"));
    // In plain mode with a Server row, being offline stops the load with a single warning box.
    Recordset rs = OptionRows({{QStringLiteral("Server"), QStringLiteral("https://secure.example.org/SMSService")},
                               {QStringLiteral("HisSave"), QStringLiteral("45")}});
    EXPECT_FALSE(LoadOptions(&rs, prompter));
    ASSERT_EQ(prompter.texts(), QStringList{QStringLiteral("请确保您已经连上Internet")});
    EXPECT_EQ(prompter.shown().front().kind, QStringLiteral("warning"));
}

// The probe against the emulator: its plain port and its second port (which also takes
// plain HTTP) stand for the two default service hosts.
class LoadOptionsProbe : public LoginTest {
protected:
    void SetUp() override {
        LoginTest::SetUp();
        // TAVOSMS_HOSTS lists both emulator ports in probe order. The guard lives in a unique_ptr
        // so it can be built after the ports are known and released before LoginTest::TearDown.
        m_hosts = std::make_unique<EnvGuard>(
            "TAVOSMS_HOSTS",
            (QStringLiteral("127.0.0.1:%1,127.0.0.1:%2").arg(s_emu->httpPort()).arg(s_emu->httpsPort())).toUtf8());
    }
    void TearDown() override {
        m_hosts.reset();
        LoginTest::TearDown();
    }
    // The probe result replaces this row's address, as the tests show by expecting an emulator
    // host instead.
    Recordset serverRow() { return OptionRows({{QStringLiteral("Server"), QStringLiteral("http://ignored.example")}}); }
    std::unique_ptr<EnvGuard> m_hosts;
};

TEST_F(LoadOptionsProbe, FirstHostAnsweringIsTaken) {
    Recordset rs = serverRow();
    // The third argument is the probe timeout in milliseconds. The first host answers, so its
    // plain address is taken.
    ASSERT_TRUE(LoadOptions(&rs, m_prompter, 3000));
    EXPECT_EQ(gServerUrl, QStringLiteral("http://127.0.0.1:%1").arg(s_emu->httpPort()));
}

TEST_F(LoadOptionsProbe, FirstHostSilentSecondAnsweringTakesTheSecond) {
    // Silencing "index" on the plain port makes the first host time out after 1500 ms. The second
    // host is then used without any prompt.
    ASSERT_TRUE(s_emu->addRule(QJsonObject{{"on", "index"}, {"port", "http"}, {"action", "silence"}}));
    Recordset rs = serverRow();
    ASSERT_TRUE(LoadOptions(&rs, m_prompter, 1500));
    EXPECT_EQ(gServerUrl, QStringLiteral("http://127.0.0.1:%1").arg(s_emu->httpsPort()));
    EXPECT_TRUE(m_prompter.shown().empty());
}

TEST_F(LoadOptionsProbe, BothHostsSilentEndWithTheNetworkError) {
    // With no port answering, the load ends with a network-error warning and gServerUrl stays
    // empty.
    ASSERT_TRUE(s_emu->addRule(QJsonObject{{"on", "index"}, {"action", "silence"}}));
    Recordset rs = serverRow();
    EXPECT_FALSE(LoadOptions(&rs, m_prompter, 1500));
    ASSERT_EQ(m_prompter.texts(), QStringList{QStringLiteral("网络错误，请稍后再试！")});
    EXPECT_EQ(m_prompter.shown().front().kind, QStringLiteral("warning"));
    EXPECT_TRUE(gServerUrl.isEmpty());
}

TEST_F(LoadOptionsProbe, AWrongMarkerCountsAsNoAnswer) {
    // A body of "T" from the first host is not the expected reply, so that host counts as silent
    // and the second one is taken.
    ASSERT_TRUE(s_emu->addRule(QJsonObject{{"on", "index"}, {"port", "http"}, {"action", "body"}, {"body", "T"}}));
    Recordset rs = serverRow();
    ASSERT_TRUE(LoadOptions(&rs, m_prompter, 3000));
    EXPECT_EQ(gServerUrl, QStringLiteral("http://127.0.0.1:%1").arg(s_emu->httpsPort()));
}

}  // namespace
}  // namespace tavo::test
