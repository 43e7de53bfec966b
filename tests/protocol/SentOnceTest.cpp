// A service request goes on the wire once. The emulator closes the connection after reading
// a request and before answering; the client must not send the same request again, neither
// on a fresh connection nor after an earlier exchange (a rule with "after" lets the first
// request through), and the page gives its failure code. Also: line ends at the end of a
// keyed reply are no part of its values.
#include "client/common/Ansi.h"
#include "client/common/Session.h"
#include "client/protocol/HttpSync.h"
#include "client/protocol/clsAccess.h"
#include "client/protocol/xHttpKeyWord.h"
#include "tests/support/Emulator.h"
#include "tests/support/EmulatorSuite.h"
#include "tests/support/TempHome.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>

namespace tavo {
namespace {

using test::Emulator;

// Fixture over the emulator that EmulatorSuite shares as s_emu. The temporary home, the HTTP
// client and the access object are fresh for each test, while the session globals such as
// gActiveID are not.
class SentOnceTest : public test::EmulatorSuite {
protected:
    void SetUp() override {
        EmulatorSuite::SetUp();
        // ASSERTs inside SetUp only return from SetUp, so a fatal failure in the base setup has to
        // be checked here before the client is touched.
        if (HasFatalFailure()) return;
        inet.setTimeoutMs(10000);
    }

    // ASSERT_EQ in a void helper only returns from the helper: a failed login is reported, but the
    // caller goes on with no session.
    void login() {
        ASSERT_EQ(acc.Login(inet, Emulator::enterpriseId(), Emulator::adminAccount(), Emulator::adminPassword(),
                            QStringLiteral("1")),
                  0);
    }
    // An emulator rule that reads a request for the page and closes the connection without
    // answering; with after 1 the first such request is answered and only the next one is closed.
    static QJsonObject closeRule(const QString& page, int after) {
        return QJsonObject{{"on", page}, {"action", "close"}, {"after", after}};
    }

public:  // the table's calls reach them through a reference
    test::TempHome home;
    HttpSync inet;
    clsAccess acc;
};

TEST_F(SentOnceTest, AClosedConnectionIsThePagesFailureAndTheRequestGoesOutOnce) {
    struct Case {
        const char* page;
        bool needsSession;
        // Returns the page's code: 0 when answered, clsAccess::kFailed when the connection is
        // closed.
        std::function<qint32(SentOnceTest&)> call;
    };
    const Case cases[] = {
        {"SMSClientLogin", false,
         [](SentOnceTest& t) {
             return t.acc.Login(t.inet, Emulator::enterpriseId(), Emulator::adminAccount(), Emulator::adminPassword(),
                                QStringLiteral("1"));
         }},
        {"SendSMS", true,  // sealed request in the URL of a POST
         [](SentOnceTest& t) {
             return t.acc.SendSMS(t.inet, gActiveID, QStringLiteral("13800138000"), QStringLiteral("hi"));
         }},
        {"SendMessSMS", true,  // form POST
         [](SentOnceTest& t) {
             return t.acc.SendMessSMS(t.inet, gActiveID, QStringLiteral("hi"), QStringLiteral("13800138000"));
         }},
    };
    for (const Case& c : cases) {
        for (const int after : {0, 1}) {
            SCOPED_TRACE(std::string(c.page) + (after ? " after an answered one" : " on a fresh connection"));
            // Each round starts from an emptied emulator and a reset session, so request counts
            // and gActiveID belong to this round only.
            ASSERT_TRUE(s_emu->reset());
            ResetSession();
            gServerUrl = s_emu->httpBase();
            // The login comes before the rule is added, so it is never closed itself; its request
            // is logged under SMSClientLogin, not under the page counted below.
            if (c.needsSession) login();
            ASSERT_TRUE(s_emu->addRule(closeRule(QString::fromLatin1(c.page), after)));
            if (after) {
                EXPECT_EQ(c.call(*this), 0) << "the rule lets the first request through";
            }
            EXPECT_EQ(c.call(*this), clsAccess::kFailed);
            const QJsonArray seen = s_emu->requests(QString::fromLatin1(c.page));
            // For example, with after 1 one answered and one closed request make 2; a retry on a
            // new connection would make 3.
            ASSERT_EQ(seen.size(), after + 1) << "the closed request is on the wire exactly once";
            // The last logged request being the closed one shows that the rule ended it, not some
            // other failure.
            EXPECT_EQ(seen.last().toObject().value("action").toString(), QStringLiteral("close"));
        }
    }
}

TEST_F(SentOnceTest, TheKeywordCheckIsPostedOnceAndAClosedConnectionGivesAnEmptyReply) {
    for (const int after : {0, 1}) {
        SCOPED_TRACE(after ? "after an answered check" : "on a fresh connection");
        ASSERT_TRUE(s_emu->reset());
        ASSERT_TRUE(s_emu->addRule(closeRule(QStringLiteral("CheckKeyWord"), after)));
        xHttpKeyWord check;
        // The spy is attached before the first check so no RevStateFinish emission is missed; each
        // wait below consumes one entry with takeFirst.
        QSignalSpy replies(&check, &xHttpKeyWord::RevStateFinish);
        const QString body =
            QString::fromLatin1(SealRequest(QStringLiteral("guseSvi=10001&guseName=admin&Content=hello")));
        const QString url = s_emu->httpBase() + QStringLiteral("/TavoSMSJM/CheckKeyWord.asp?");
        if (after) {
            ASSERT_TRUE(check.chkHttpKeyWord(url, body));
            ASSERT_TRUE(replies.wait(10000));
            // takeFirst removes the answered reply, so the next takeFirst reads only the closed
            // request's reply.
            EXPECT_TRUE(replies.takeFirst().at(0).toString().startsWith(QStringLiteral("OK:")));
        }
        ASSERT_TRUE(check.chkHttpKeyWord(url, body));
        ASSERT_TRUE(replies.wait(10000));
        EXPECT_EQ(replies.takeFirst().at(0).toString(), QString()) << "no reply: the check's failure";
        // Waits 300 ms for a second emission, which a resent request would cause.
        EXPECT_FALSE(replies.wait(300)) << "one event per request";
        EXPECT_EQ(s_emu->requests(QStringLiteral("CheckKeyWord")).size(), after + 1);
    }
}

TEST_F(SentOnceTest, ALoginReplyEndingInALineEndGivesTheBareSessionId) {
    // The body ends in CR LF, so the last key's value is followed by the line end.
    ASSERT_TRUE(s_emu->addRule(QJsonObject{
        {"on", "SMSClientLogin"}, {"action", "body"}, {"body", "ErrorCode=0|isReport=1|ActiveID=S-1\r\n"}}));
    login();
    EXPECT_EQ(gActiveID, QStringLiteral("S-1"));
    EXPECT_EQ(gIsReport, 1);
    acc.SMSClientHeartBeat(inet, gActiveID);
    const QJsonArray beats = s_emu->requests(QStringLiteral("SMSClientHeartBeat"));
    ASSERT_EQ(beats.size(), 1);
    // The emulator logs the heartbeat's body as sent: the id went out without the CR LF.
    EXPECT_EQ(beats[0].toObject().value("text").toString(), QStringLiteral("ActiveID=S-1"));
}

}  // namespace
}  // namespace tavo
