// The service client against the service emulator over real loopback HTTP (and TLS).

#include "client/common/Session.h"
#include "client/protocol/CerCheck.h"
#include "client/protocol/CheckServer.h"
#include "client/protocol/clsAccess.h"
#include "platform/store/Recordset.h"
#include "tests/support/Emulator.h"
#include "tests/support/EmulatorSuite.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTcpServer>

#include <functional>

namespace tavo {
namespace {

using test::Emulator;

// Drives the client's access class against the in-process service emulator over loopback HTTP, and
// in one test over TLS, checking both what each page puts on the wire and what its reply leaves in
// the client. The fixture logs in through login(), and lastRequest() reads the emulator's request
// log for one page, whose method, path, headers, field source and decoded fields the tests
// compare. The edge-case tests install an emulator script rule before a call, so that one page
// answers with an empty, HTML, closed, silent or oddly shaped reply, and then check the numeric
// code the client returns. kShortTimeoutMs bounds the waits on a silent server so that the test
// finishes quickly. TearDown puts back the CA environment variable, which some tests unset.
constexpr int kShortTimeoutMs = 400;

// Builds "major.minor.patch" from the three build macros; with values 2, 0 and 5 it gives "2.0.5".
// The login text must end with exactly this string after "Ver=".
QString version() {
    return QStringLiteral("%1.%2.%3").arg(TAVO_VERSION_MAJOR).arg(TAVO_VERSION_MINOR).arg(TAVO_VERSION_PATCH);
}

class EmulatorPagesTest : public test::EmulatorSuite {
protected:
    // Uses the base class's environment-setting variant of suite setup. TearDown below reads
    // s_emu, so the emulator must already exist when each test ends.
    static void SetUpTestSuite() { SetUpTestSuiteWithEnvironment(); }

    // The base teardown runs first. Then TAVOSMS_CAFILE is pointed back at the emulator's CA file,
    // because the TLS and CerCheck tests unset it, and the next test would otherwise run without
    // that CA.
    void TearDown() override {
        EmulatorSuite::TearDown();
        qputenv("TAVOSMS_CAFILE", s_emu->caFile().toUtf8());
    }

    // Logs in as the administrator of the default model.
    void login() {
        // A Login result of 0 means success. ASSERT_* inside this void helper only returns from
        // the helper, so a test that calls login() keeps running after a failure here.
        ASSERT_EQ(acc.Login(inet, Emulator::enterpriseId(), Emulator::adminAccount(), Emulator::adminPassword(),
                            QStringLiteral("1")),
                  0);
        // A successful login must leave the global session id set; every later call passes it on
        // as ActiveID.
        ASSERT_FALSE(gActiveID.isEmpty());
    }

    // The emulator keeps each page's requests in arrival order, so last() is the request just
    // made. A page that was never requested gives an empty object, which the callers then reject
    // with ASSERT_FALSE(e.isEmpty()).
    QJsonObject lastRequest(const QString& page) {
        const QJsonArray all = emu().requests(page);
        return all.isEmpty() ? QJsonObject() : all.last().toObject();
    }

    test::TempHome home;  // an empty config folder: no installed CA certificate
    // One synchronous fetcher is shared by all calls in a test. The TLS tests build fresh ones
    // because this fetcher may keep an already verified connection.
    HttpSync inet;
    // Holds the values parsed from replies (Stock, ErrPhones, mrecRev and others). Within a test
    // it is reused, so these values build up across calls.
    clsAccess acc;
};

// The three request shapes the loop checks. Get sends its fields in the query. PostUrl is a POST
// that still carries its fields in the query, with an empty body. PostForm sends a form body
// starting with "D=" and an empty query.
enum class Wire { Get, PostUrl, PostForm };

// page is used twice: to build the expected path /TavoSMSJM/<page>.asp and to look the request up
// in the log. call returns the client's code. fields is the exact decoded field map the emulator
// must have seen. after, when set, checks state left in the client.
struct PageCase {
    QString page;
    Wire wire;
    std::function<qint32(clsAccess&, HttpSync&)> call;
    qint32 code;
    QJsonObject fields;
    std::function<void(const clsAccess&)> after = {};
};

// Runs every page once against the emulator's default model, in a fixed order, then checks the
// state the replies accumulated in acc.
TEST_F(EmulatorPagesTest, EveryPageOnTheWireAndItsAnswerFromTheModel) {
    const QString phone = QStringLiteral("13800138000");
    const QString date = QStringLiteral("12/13/2026");
    // The login first: its text carries the build's version.
    const QJsonObject loginFields{
        {"ProductID", "1"}, {"UserID", "10001"}, {"Account", "admin"}, {"Password", "admin123"}, {"Ver", version()}};
    login();
    // Copied once because the lambdas below capture id by reference and send it on every call.
    const QString id = gActiveID;
    // The login reply must set this global to 1.
    EXPECT_EQ(gIsReport, 1);
    {
        const QJsonObject e = lastRequest(QStringLiteral("SMSClientLogin"));
        // "text" is the plain field string before sealing, so this comparison also fixes the field
        // order.
        EXPECT_EQ(e["text"].toString(),
                  QStringLiteral("ProductID=1&UserID=10001&Account=admin&Password=admin123&Ver=") + version());
        EXPECT_EQ(e["fields"].toObject(), loginFields);
    }

    // The cases run in order, and that order matters. AddAccount creates "newuser1" before
    // DelAccount removes it. The logoff comes last, because after it the heartbeat at the end
    // returns 9000.
    const PageCase cases[] = {
        {"GetSMSStock",
         Wire::Get,
         [&](clsAccess& a, HttpSync& f) { return a.GetSMSStock(f, id); },
         0,
         {{"ActiveID", id}}},
        {"MessSMSQuery",
         Wire::Get,
         [&](clsAccess& a, HttpSync& f) {
             // The expected SMSs value is the escaped form the emulator recorded, with the space
             // as '+', '-' as %2D and the non-ASCII characters as escaped bytes rather than text.
             return a.MessSMSQuery(f, id, QStringLiteral("10"), QStringLiteral("你好 a-b"));
         },
         0,
         {{"ActiveID", id}, {"Count", "10"}, {"SMSs", "%C4%E3%BA%C3+a%2Db"}}},
        {"SendSMS",
         Wire::PostUrl,
         [&](clsAccess& a, HttpSync& f) { return a.SendSMS(f, id, phone, QStringLiteral("测试&x=1|y")); },
         0,
         {{"ActiveID", id}, {"Phone", phone}, {"SMS", "测试&x=1|y"}}},
        {"SendMessSMS",
         Wire::PostForm,
         [&](clsAccess& a, HttpSync& f) {
             // The model rejects the second number, so this page returns 2202 instead of 0, and
             // after() checks the rejected list and the count that was sent.
             return a.SendMessSMS(f, id, QStringLiteral("群发"), QStringLiteral("13800138000;12345"));
         },
         2202,
         {{"ActiveID", id}, {"SMSs", "群发"}, {"Phones", "13800138000;12345"}},
         [](const clsAccess& a) {
             EXPECT_EQ(a.ErrPhones, u"12345");
             EXPECT_EQ(a.SendCount, u"1");
         }},
        {"SendLongMessSMS",
         Wire::PostForm,
         [&](clsAccess& a, HttpSync& f) { return a.SendLongMessSMS(f, id, QStringLiteral("长短信"), phone); },
         0,
         {{"ActiveID", id}, {"SMSs", "长短信"}, {"Phones", phone}}},
        {"SendSMSLater",
         Wire::PostForm,
         [&](clsAccess& a, HttpSync& f) { return a.SendSMSLater(f, id, phone, QStringLiteral("定时"), date, 9); },
         0,
         {{"ActiveID", id}, {"Phone", phone}, {"SMS", "定时"}, {"SendDate", date}, {"SendHour", "9:00"}}},
        {"MessSMSQueryLater",
         Wire::Get,
         [&](clsAccess& a, HttpSync& f) {
             // Unlike the send pages, which send the hour as "9:00", this query sends a bare "9".
             // The '.' in the text is escaped as %2E.
             return a.MessSMSQueryLater(f, id, QStringLiteral("3"), QStringLiteral("a.b"), date, 9);
         },
         0,
         {{"ActiveID", id}, {"Count", "3"}, {"SMSs", "a%2Eb"}, {"SendDate", date}, {"SendHour", "9"}}},
        {"SendMessSMSLater",
         Wire::PostForm,
         [&](clsAccess& a, HttpSync& f) { return a.SendMessSMSLater(f, id, QStringLiteral("m"), phone, date, 23); },
         0,
         {{"ActiveID", id}, {"SMSs", "m"}, {"Phones", phone}, {"SendDate", date}, {"SendHour", "23:00"}}},
        {"SendLongMessSMSLater",
         Wire::PostForm,
         [&](clsAccess& a, HttpSync& f) { return a.SendLongMessSMSLater(f, id, QStringLiteral("m"), phone, date, 0); },
         0,
         {{"ActiveID", id}, {"SMSs", "m"}, {"Phones", phone}, {"SendDate", date}, {"SendHour", "0:00"}}},
        {"ReceiveSMS",
         Wire::Get,
         [&](clsAccess& a, HttpSync& f) { return a.ReceiveSMS(f, id); },
         0,
         {{"ActiveID", id}}},
        {"GetAccounts",
         Wire::Get,
         [&](clsAccess& a, HttpSync& f) { return a.GetAccounts(f, id); },
         0,
         {{"ActiveID", id}}},
        {"AddAccount",
         Wire::Get,
         [&](clsAccess& a, HttpSync& f) {
             return a.AddAccount(f, id, QStringLiteral("newuser1"), QStringLiteral("pass_123"));
         },
         0,
         {{"ActiveID", id}, {"NewAccount", "newuser1"}, {"NewPassword", "pass_123"}}},
        {"DelAccount",
         Wire::Get,
         [&](clsAccess& a, HttpSync& f) { return a.DelAccount(f, id, QStringLiteral("newuser1")); },
         0,
         {{"ActiveID", id}, {"OldAccount", "newuser1"}}},
        {"ModifyAccount1",
         Wire::Get,
         [&](clsAccess& a, HttpSync& f) { return a.ModifyAccount(f, id, QStringLiteral("sales01"), QString()); },
         0,
         {{"ActiveID", id}, {"ModifiedAccount", "sales01"}, {"NewPassword", ""}}},
        {"GetUserInfo",
         Wire::Get,
         [&](clsAccess& a, HttpSync& f) { return a.GetUserInfo(f, id); },
         0,
         {{"ActiveID", id}}},
        {"GetAgentSign",
         Wire::Get,
         [&](clsAccess& a, HttpSync& f) { return a.GetAgentSign(f, id); },
         0,
         {{"ActiveID", id}}},
        {"AssignSMSs",
         Wire::Get,
         [&](clsAccess& a, HttpSync& f) {
             // The count goes out as the string given; the client does not parse it.
             return a.AssignSMSs(f, id, QStringLiteral("sales01"), QStringLiteral("100"));
         },
         0,
         {{"ActiveID", id}, {"Account", "sales01"}, {"Count", "100"}}},
        {"GetSegmentMaxCount",
         Wire::Get,
         [&](clsAccess& a, HttpSync& f) { return a.GetSegmentMaxCount(f, id); },
         0,
         {{"ActiveID", id}}},
        {"SMSClientHeartBeat",
         Wire::Get,
         [&](clsAccess& a, HttpSync& f) { return a.SMSClientHeartBeat(f, id); },
         0,
         {{"ActiveID", id}}},
        {"SMSClientLogoff",
         Wire::Get,
         [&](clsAccess& a, HttpSync& f) { return a.LoginOff(f, id); },
         0,
         {{"ActiveID", id}}},
    };

    for (const PageCase& c : cases) {
        // Tags any failure inside this iteration with the page name.
        SCOPED_TRACE(c.page.toStdString());
        // EXPECT rather than ASSERT, so a wrong code still lets the wire checks below run.
        EXPECT_EQ(c.call(acc, inet), c.code);
        const QJsonObject e = lastRequest(c.page);
        // Ends the whole test if the page never reached the emulator, since every later check
        // would read an empty record.
        ASSERT_FALSE(e.isEmpty());
        const QJsonObject headers = e["headers"].toObject();
        EXPECT_EQ(e["path"].toString(), QStringLiteral("/TavoSMSJM/") + c.page + QStringLiteral(".asp"));
        switch (c.wire) {
            case Wire::Get:
                EXPECT_EQ(e["method"].toString(), u"GET");
                EXPECT_EQ(e["d_source"].toString(), u"query");
                break;
            case Wire::PostUrl:
                EXPECT_EQ(e["method"].toString(), u"POST");
                EXPECT_EQ(e["d_source"].toString(), u"query");
                // A POST whose fields stay in the query: the body must be empty, with a gb2312
                // text content type.
                EXPECT_EQ(headers["Content-Type"].toString(), u"text/html;charset=gb2312");
                EXPECT_EQ(e["body"].toString(), u"");
                break;
            case Wire::PostForm:
                EXPECT_EQ(e["method"].toString(), u"POST");
                EXPECT_EQ(e["d_source"].toString(), u"body");
                EXPECT_EQ(e["query"].toString(), u"");
                EXPECT_EQ(headers["Content-Type"].toString(), u"application/x-www-form-urlencoded");
                // The whole sealed payload travels in a single form field named D.
                EXPECT_TRUE(e["body"].toString().startsWith(u"D="));
                break;
        }
        // The emulator's own verdicts on the received payload must all be true.
        EXPECT_TRUE(e["hex_upper"].toBool());
        EXPECT_TRUE(e["seal_ok"].toBool());
        EXPECT_TRUE(e["fields_ok"].toBool());
        // The decoded map must match exactly, so an extra or a missing field fails.
        EXPECT_EQ(e["fields"].toObject(), c.fields);
        if (c.after) c.after(acc);
    }

    // What the replies left in the fields.
    EXPECT_EQ(acc.MaxCount, u"1000");
    // These values were left in acc by earlier replies in this same run; they hold because one acc
    // is reused across all the cases.
    EXPECT_EQ(acc.UserID, u"10001");
    EXPECT_EQ(acc.UserName, u"演示企业");
    EXPECT_EQ(acc.Line1, u"Zorv短信平台");
    // mrecRev was last replaced by a rowset with Account and SMSCount columns. The
    // received-message rowset in the next test has Type, From and SMS instead.
    ASSERT_TRUE(acc.mrecRev);
    EXPECT_EQ(acc.mrecRev->fieldNames(), (QStringList{"Account", "SMSCount"}));
    EXPECT_EQ(acc.mrecRev->recordCount(), 3);
    // The session is gone after the logoff.
    EXPECT_EQ(acc.SMSClientHeartBeat(inet, id), 9000);
}

// A fresh fixture: the model reports a stock of 10000 and exactly one received message.
TEST_F(EmulatorPagesTest, StockAndReceivedMessagesFromTheModel) {
    login();
    ASSERT_EQ(acc.GetSMSStock(inet, gActiveID), 0);
    EXPECT_EQ(acc.Stock, 10000);
    ASSERT_EQ(acc.ReceiveSMS(inet, gActiveID), 0);
    ASSERT_TRUE(acc.mrecRev);
    ASSERT_EQ(acc.mrecRev->recordCount(), 1);
    // Positions the rowset on its single record before any field is read.
    acc.mrecRev->moveFirst();
    EXPECT_EQ(acc.mrecRev->integer(u"Type"), 0);
    EXPECT_EQ(acc.mrecRev->text(u"From"), u"13900139000");
    EXPECT_EQ(acc.mrecRev->text(u"SMS"), u"收到，谢谢");
}

// rule is one emulator script rule. "on" names the page, "action" picks the reply form, and the
// other keys (body, code, suffix, status) tune it.
struct EdgeCase {
    const char* name;
    QJsonObject rule;
    std::function<qint32(clsAccess&, HttpSync&)> call;
    qint32 code;
};

// Logs in once, then runs each case against a fresh client with its own one-rule script.
TEST_F(EmulatorPagesTest, ReplyFormEdgeCases) {
    login();
    const QString id = gActiveID;
    const QString phone = QStringLiteral("13800138000");
    // The expected codes follow a pattern. Heartbeat failures give 9000, most other broken replies
    // give 9099, and an empty login reply gives 9999. A refused request passes the server's code
    // through, and a trailing CR LF is accepted. SendMessSMS and SendMessSMSLater differ when the
    // error code follows another field.
    const EdgeCase cases[] = {
        {"login reply ending in CR LF",
         {{"on", "SMSClientLogin"}, {"action", "crlf"}},
         [](clsAccess& a, HttpSync& f) {
             // Reset first, so that the result proves this login set the flag again. Both
             // conditions are folded into 0 or -1.
             gIsReport = 0;
             const qint32 rc = a.Login(f, "10001", "admin", "admin123", "1");
             return rc == 0 && gIsReport == 1 ? 0 : -1;
         },
         0},
        {"empty login reply",
         {{"on", "SMSClientLogin"}, {"action", "body"}, {"body", ""}},
         [](clsAccess& a, HttpSync& f) { return a.Login(f, "10001", "admin", "admin123", "1"); },
         9999},
        {"HTML error page at login",
         {{"on", "SMSClientLogin"}, {"action", "html"}},
         [](clsAccess& a, HttpSync& f) { return a.Login(f, "10001", "admin", "admin123", "1"); },
         9099},
        {"refused login",
         {{"on", "SMSClientLogin"}, {"action", "code"}, {"code", 1000}},
         [](clsAccess& a, HttpSync& f) { return a.Login(f, "10001", "admin", "admin123", "1"); },
         1000},
        {"heartbeat ending in CR LF",
         {{"on", "SMSClientHeartBeat"}, {"action", "crlf"}},
         [&](clsAccess& a, HttpSync& f) { return a.SMSClientHeartBeat(f, id); },
         0},
        {"heartbeat HTML page",
         {{"on", "SMSClientHeartBeat"}, {"action", "html"}},
         [&](clsAccess& a, HttpSync& f) { return a.SMSClientHeartBeat(f, id); },
         9000},
        {"empty heartbeat",
         {{"on", "SMSClientHeartBeat"}, {"action", "body"}, {"body", ""}},
         [&](clsAccess& a, HttpSync& f) { return a.SMSClientHeartBeat(f, id); },
         9000},
        {"heartbeat connection closed",
         {{"on", "SMSClientHeartBeat"}, {"action", "close"}},
         [&](clsAccess& a, HttpSync& f) { return a.SMSClientHeartBeat(f, id); },
         9000},
        {"logoff not a bare code",
         {{"on", "SMSClientLogoff"}, {"action", "code"}, {"code", 0}, {"suffix", "|x=1"}},
         [&](clsAccess& a, HttpSync& f) { return a.LoginOff(f, id); },
         9099},
        {"stock ending in CR LF",
         {{"on", "GetSMSStock"}, {"action", "crlf"}},
         [&](clsAccess& a, HttpSync& f) { return a.GetSMSStock(f, id) == 0 && a.Stock == 10000 ? 0 : -1; },
         0},
        {"empty stock value",
         {{"on", "GetSMSStock"}, {"action", "body"}, {"body", "ErrorCode=0|Stock="}},
         [&](clsAccess& a, HttpSync& f) { return a.GetSMSStock(f, id); },
         9099},
        {"account list refused",
         {{"on", "GetAccounts"}, {"action", "code"}, {"code", 4601}},
         [&](clsAccess& a, HttpSync& f) { return a.GetAccounts(f, id); },
         4601},
        {"account list HTML page",
         {{"on", "GetAccounts"}, {"action", "html"}},
         [&](clsAccess& a, HttpSync& f) { return a.GetAccounts(f, id); },
         9099},
        {"received rowset ending in CR LF",
         {{"on", "ReceiveSMS"}, {"action", "crlf"}},
         [&](clsAccess& a, HttpSync& f) { return a.ReceiveSMS(f, id); },
         0},
        {"no stock for SendSMS",
         {{"on", "SendSMS"}, {"action", "code"}, {"code", 2003}},
         [&](clsAccess& a, HttpSync& f) { return a.SendSMS(f, id, phone, "x"); },
         2003},
        {"SendSMS HTML page",
         {{"on", "SendSMS"}, {"action", "html"}, {"status", 404}},
         [&](clsAccess& a, HttpSync& f) { return a.SendSMS(f, id, phone, "x"); },
         9099},
        {"bulk reply with the code late",
         {{"on", "SendMessSMS"}, {"action", "body"}, {"body", "SendCount=1|ErrorCode=0"}},
         [&](clsAccess& a, HttpSync& f) { return a.SendMessSMS(f, id, "x", phone); },
         9099},
        {"later bulk reply with the code late",
         {{"on", "SendMessSMSLater"}, {"action", "body"}, {"body", "SendCount=1|ErrorCode=0"}},
         [&](clsAccess& a, HttpSync& f) { return a.SendMessSMSLater(f, id, "x", phone, "12/13/2026", 9); },
         0},
        {"query with too small a MaxCount",
         {{"on", "MessSMSQuery"}, {"action", "body"}, {"body", "ErrorCode=0|JobID=1|MaxCount=5"}},
         [&](clsAccess& a, HttpSync& f) { return a.MessSMSQuery(f, id, "10", "x"); },
         2003},
        {"agent sign ending in |",
         {{"on", "GetAgentSign"}, {"action", "answer"}, {"suffix", "|"}},
         [&](clsAccess& a, HttpSync& f) { return a.GetAgentSign(f, id); },
         9099},
        {"empty assignment reply",
         {{"on", "AssignSMSs"}, {"action", "body"}, {"body", ""}},
         [&](clsAccess& a, HttpSync& f) { return a.AssignSMSs(f, id, "sales01", "1"); },
         9099},
        {"user info ending in CR LF",
         {{"on", "GetUserInfo"}, {"action", "crlf"}},
         [&](clsAccess& a, HttpSync& f) { return a.GetUserInfo(f, id); },
         0},
    };
    // The client is fresh for every case, while the fetcher inet is shared.
    for (const EdgeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // setScript replaces the whole script, so a rule from the previous case cannot affect this
        // one.
        ASSERT_TRUE(emu().setScript(QJsonArray{c.rule}));
        // A new client for each case, so that state parsed by an earlier case cannot hide a
        // failure.
        clsAccess fresh;
        EXPECT_EQ(c.call(fresh, inet), c.code);
    }
}

// Once logged in, the script makes every page silent, and each call must give up at the short
// timeout with its failure code.
TEST_F(EmulatorPagesTest, ASilentServerGivesTheFailureCodeAtTheConfiguredTimeOut) {
    login();
    const QString id = gActiveID;
    // "*" matches any page, including the index page probed by CheckServer.
    ASSERT_TRUE(emu().setScript(QJsonArray{QJsonObject{{"on", "*"}, {"action", "silence"}}}));
    // Both limits are shortened: the fetcher's own, and the client's separate POST timeout.
    inet.setTimeoutMs(kShortTimeoutMs);
    clsAccess silent;
    silent.setPostTimeoutMs(kShortTimeoutMs);
    // The heartbeat reports 9000 and the other pages 9099, as with the other transport failures.
    EXPECT_EQ(silent.SMSClientHeartBeat(inet, id), 9000);
    EXPECT_EQ(silent.Login(inet, "10001", "admin", "admin123", "1"), 9099);
    EXPECT_EQ(silent.GetSMSStock(inet, id), 9099);
    EXPECT_EQ(silent.GetAccounts(inet, id), 9099);
    EXPECT_EQ(silent.SendSMS(inet, id, "13800138000", "x"), 9099);
    EXPECT_EQ(silent.SendMessSMS(inet, id, "x", "13800138000"), 9099);
    EXPECT_EQ(silent.SendSMSLater(inet, id, "13800138000", "x", "12/13/2026", 9), 9099);
    // The probe takes its own timeout argument.
    EXPECT_FALSE(CheckServer(emu().httpBase(), kShortTimeoutMs));
    // Each of them did reach the server.
    EXPECT_EQ(emu().requests("SMSClientHeartBeat").size(), 1);
    EXPECT_EQ(emu().requests("SendMessSMS").size(), 1);
    EXPECT_EQ(emu().requests("index").size(), 1);
}

TEST_F(EmulatorPagesTest, AClosedPortGivesTheFailureCode) {
    // The port is taken from a listener that is destroyed at the end of the block, so nothing is
    // listening on it during the calls.
    quint16 port = 0;
    {
        QTcpServer s;
        ASSERT_TRUE(s.listen(QHostAddress::LocalHost, 0));
        port = s.serverPort();
    }
    // The global base URL steers every later client call to the closed port.
    gServerUrl = QStringLiteral("http://127.0.0.1:%1").arg(port);
    EXPECT_EQ(acc.Login(inet, "10001", "admin", "admin123", "1"), 9099);
    // "S1" is an arbitrary session id, since no login has succeeded here.
    EXPECT_EQ(acc.SMSClientHeartBeat(inet, "S1"), 9000);
    EXPECT_EQ(acc.GetSMSStock(inet, "S1"), 9099);
    EXPECT_EQ(acc.SendSMS(inet, "S1", "13800138000", "x"), 9099);
    EXPECT_EQ(acc.SendMessSMS(inet, "S1", "x", "13800138000"), 9099);
    // The one-argument probe uses its default timeout.
    EXPECT_FALSE(CheckServer(gServerUrl));
}

TEST_F(EmulatorPagesTest, EncryptedModeTalksTlsUnderOurCaOnly) {
    // Switches the global base URL to the emulator's TLS endpoint before logging in.
    gServerUrl = emu().secureWebBase();
    login();
    // The emulator marks requests that arrived over TLS.
    EXPECT_TRUE(lastRequest("SMSClientLogin")["tls"].toBool());
    EXPECT_TRUE(CheckServer(emu().httpsBase()));

    // Without our CA the TLS handshake fails and nothing is sent. (A fresh fetcher: an
    // open connection, verified when it was made, would be reused.)
    qunsetenv("TAVOSMS_CAFILE");
    // Clearing the log means the final check sees only the requests made after the CA was removed.
    emu().clearLog();
    HttpSync fresh;
    clsAccess other;
    // With the CA removed, login, heartbeat and send all return their usual transport failure
    // codes.
    EXPECT_EQ(other.Login(fresh, "10001", "admin", "admin123", "1"), 9099);
    EXPECT_EQ(other.SMSClientHeartBeat(fresh, gActiveID), 9000);
    EXPECT_EQ(other.SendSMS(fresh, gActiveID, "13800138000", "x"), 9099);
    EXPECT_FALSE(CheckServer(emu().httpsBase()));
    // The login request never reached the emulator, since the handshake failed first.
    EXPECT_TRUE(emu().requests("SMSClientLogin").isEmpty());
}

// CerCheck succeeds only if a plain page and a TLS page are both read, and the TLS one is checked
// against the CA file or the installed copy.
TEST_F(EmulatorPagesTest, CerCheckNeedsOurCaAndBothPages) {
    // With the CA available, the check passes and requests each page exactly once.
    EXPECT_TRUE(acc.CerCheck(inet));
    EXPECT_EQ(emu().requests("HttpCheck").size(), 1);
    EXPECT_EQ(emu().requests("HttpsCheck").size(), 1);

    // Without the CA: the plain page is read, the secure one fails. (Fresh fetchers: an
    // open connection, verified when it was made, would be reused.)
    qunsetenv("TAVOSMS_CAFILE");
    {
        HttpSync fresh;
        // Without the CA the plain page is read but the secure one fails, so the check fails.
        EXPECT_FALSE(acc.CerCheck(fresh));
    }

    // The installed copy in the config folder is trusted like the extra CA file.
    ASSERT_TRUE(QFile::copy(emu().caFile(), InstalledCaPath()));
    {
        HttpSync fresh;
        EXPECT_TRUE(acc.CerCheck(fresh));
    }
    // The installed copy is removed so the remaining steps depend only on the environment variable
    // again.
    QFile::remove(InstalledCaPath());

    // A plain page without a marker ends the check before any HTTPS request.
    qputenv("TAVOSMS_CAFILE", emu().caFile().toUtf8());
    emu().clearLog();
    ASSERT_TRUE(emu().setScript(QJsonArray{QJsonObject{
        {"on", "HttpCheck"}, {"action", "body"}, {"body", "<html>" + Emulator::certMarker2() + "</html>"}}}));
    EXPECT_FALSE(acc.CerCheck(inet));
    EXPECT_EQ(emu().requests("HttpCheck").size(), 1);
    // The check stopped after the plain page, so no HTTPS request was logged.
    EXPECT_TRUE(emu().requests("HttpsCheck").isEmpty());
}

// The default index reply passes the probe, which is sent as a POST form to /index.asp.
TEST_F(EmulatorPagesTest, TheProbeWantsTheExactMarker) {
    EXPECT_TRUE(CheckServer(emu().httpBase()));
    const QJsonObject e = lastRequest("index");
    EXPECT_EQ(e["method"].toString(), u"POST");
    EXPECT_EQ(e["path"].toString(), u"/index.asp");
    EXPECT_EQ(e["headers"].toObject()["Content-Type"].toString(), u"application/x-www-form-urlencoded");

    // A trailing CR LF, a different letter case or an empty body each fail the probe, so the reply
    // comparison is exact.
    for (const char* body : {"t\r\n", "T", ""}) {
        ASSERT_TRUE(emu().setScript(QJsonArray{QJsonObject{{"on", "index"}, {"action", "body"}, {"body", body}}}));
        EXPECT_FALSE(CheckServer(emu().httpBase())) << body;
    }
}

}  // namespace
}  // namespace tavo
