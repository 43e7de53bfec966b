// How the service client reads the three reply forms, page by page.

#include "client/protocol/clsAccess.h"

#include "client/common/Session.h"
#include "platform/store/Recordset.h"
#include "tests/support/FakeFetcher.h"

#include <gtest/gtest.h>

#include <QObject>

#include <optional>

namespace tavo {
namespace {

using test::FakeFetcher;

// Each test runs between two ResetSession calls, so session globals that Login writes, such as
// gActiveID and gIsReport, do not carry from one test into the next.
class ClsAccessReplyTest : public ::testing::Test {
protected:
    // The reset comes before the server address is set, so it cannot clear that address for the
    // test.
    void SetUp() override {
        ResetSession();
        gServerUrl = QStringLiteral("http://svc.test");
    }
    void TearDown() override { ResetSession(); }

    // Answers the next request with body, or with a transport failure when body is nullopt.
    void next(const std::optional<QString>& body) {
        // Both fakes get the same answer because a page may fetch through the inet argument or
        // through the post fetcher acc was built with. Every next within one case queues the same
        // body, so whichever queue a call reads from, it finds this case's reply at the front.
        if (body) {
            inet.reply(*body);
            post.reply(*body);
        } else {
            // A nullopt body makes both fakes fail the transport, standing for a page that got no
            // reply at all.
            inet.fail();
            post.fail();
        }
    }
    // The fetcher a page did not use keeps every reply queued for it, up to six per case in the
    // bare-code test; clearing both queues stops those leftovers from answering a call in the next
    // case.
    void drain() {
        inet.replies.clear();
        post.replies.clear();
    }

    FakeFetcher inet;
    FakeFetcher post;
    // post is declared before acc, and members are built in declaration order, so post already
    // exists when acc is built with its address.
    clsAccess acc{&post};
    const QString id = QStringLiteral("S1");
};

// Named so the case tables read as a missing reply; next turns it into a transport failure on both
// fetchers.
const std::nullopt_t kNoReply = std::nullopt;

// A bare-code page accepts only ErrorCode=n, with blanks and line ends allowed around it, and
// rounds a fraction half to even, so 2.5 gives 2. A second element, a lower-case key, a value past
// qint32 such as 99999999999, a server error page or no reply each give the page's failure code.
TEST_F(ClsAccessReplyTest, BareCodesToleratingWhiteSpaceAndHeartbeatFailuresReadAsNotLoggedIn) {
    const struct {
        std::optional<QString> reply;
        qint32 code;  // 0 = the failure code of the page
        bool failure;
    } cases[] = {
        {QStringLiteral("ErrorCode=0"), 0, false},
        {QStringLiteral("ErrorCode=4102"), 4102, false},
        {QStringLiteral("ErrorCode= 7 "), 7, false},
        {QStringLiteral("ErrorCode=0\r\n"), 0, false},
        {QStringLiteral("\tErrorCode=\v12\f\n"), 12, false},
        {QStringLiteral("ErrorCode=2.5"), 2, false},  // rounded half to even
        {QStringLiteral("ErrorCode=-3"), -3, false},
        {QStringLiteral("ErrorCodeErrorCode=="), 0, true},
        {QStringLiteral("ErrorCode=abc"), 0, true},
        {QStringLiteral(""), 0, true},
        {QStringLiteral("ErrorCode=0|ActiveID=x"), 0, true},
        {QStringLiteral("errorcode=0"), 0, true},
        {QStringLiteral("ErrorCode=99999999999"), 0, true},
        {QStringLiteral("<html><body>500 Internal Server Error</body></html>"), 0, true},
        {kNoReply, 0, true},
    };
    // Every page call consumes one queued reply, hence a next before each of the six calls.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply.value_or(QStringLiteral("<no reply>")).toStdString());
        next(c.reply);
        // The heartbeat's failure code is 9000, where every other bare-code page here gives 9099.
        EXPECT_EQ(acc.SMSClientHeartBeat(inet, id), c.failure ? 9000 : c.code);
        next(c.reply);
        EXPECT_EQ(acc.LoginOff(inet, id), c.failure ? 9099 : c.code);
        next(c.reply);
        EXPECT_EQ(acc.DelAccount(inet, id, QStringLiteral("sales01")), c.failure ? 9099 : c.code);
        next(c.reply);
        EXPECT_EQ(acc.SendSMS(inet, id, QStringLiteral("13800138000"), QStringLiteral("x")), c.failure ? 9099 : c.code);
        next(c.reply);
        EXPECT_EQ(acc.SendSMSLater(inet, id, QStringLiteral("13800138000"), QStringLiteral("x"),
                                   QStringLiteral("12/13/2026"), 9),
                  c.failure ? 9099 : c.code);
        next(c.reply);
        EXPECT_EQ(acc.AssignSMSs(inet, id, QStringLiteral("sales01"), QStringLiteral("5")), c.failure ? 9099 : c.code);
        drain();
    }
}

// Login stores ActiveID and isReport whenever the reply carries them, even beside a non-zero code
// or a lower-case errorcode that fails the call. An empty or non-numeric isReport gives 0 and 01
// gives 1, but 70000, past qint16's 32767, fails with 9099 and leaves 7. An empty reply gives
// 9999, apart from the 9099 of no reply or an HTML page.
TEST_F(ClsAccessReplyTest, LoginStoresSessionValuesWhateverTheCode) {
    const struct {
        std::optional<QString> reply;
        qint32 code;
        const char* activeId;  // gActiveID after the call (starts as "old")
        qint16 isReport;       // gIsReport after the call (starts as 7)
    } cases[] = {
        {QStringLiteral("ErrorCode=0|ActiveID=A1|isReport=1"), 0, "A1", 1},
        {QStringLiteral("ErrorCode=0|ActiveID=A1|isReport=1\r\n"), 0, "A1", 1},
        {QStringLiteral("ErrorCode=1000|ActiveID=A2|isReport=0"), 1000, "A2", 0},
        {QStringLiteral("ActiveID=A3|ErrorCode=0"), 0, "A3", 7},
        {QStringLiteral("ErrorCode=0"), 0, "old", 7},
        {QStringLiteral("ErrorCode=0|isReport="), 0, "old", 0},
        {QStringLiteral("ErrorCode=0|isReport=x1"), 0, "old", 0},
        {QStringLiteral("ErrorCode=0|isReport=01"), 0, "old", 1},
        {QStringLiteral("ErrorCode=0|isReport=70000"), 9099, "old", 7},
        {QStringLiteral("errorcode=0|ActiveID=A4"), 9099, "A4", 7},
        {QStringLiteral("ErrorCode=9004"), 9004, "old", 7},
        {QStringLiteral("<html>error</html>"), 9099, "old", 7},
        {QStringLiteral(""), 9999, "old", 7},
        {kNoReply, 9099, "old", 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply.value_or(QStringLiteral("<no reply>")).toStdString());
        // Both globals start each case at known values, because cases whose reply lacks a key must
        // show "old" and 7 untouched.
        gActiveID = QStringLiteral("old");
        gIsReport = 7;
        next(c.reply);
        EXPECT_EQ(acc.Login(inet, QStringLiteral("10001"), QStringLiteral("admin"), QStringLiteral("pw"),
                            QStringLiteral("1")),
                  c.code);
        EXPECT_EQ(gActiveID, QLatin1String(c.activeId));
        EXPECT_EQ(gIsReport, c.isReport);
        drain();
    }
}

// A query page gives 2003 when MaxCount is 50 against an asked 100, or is not a number, and 0 when
// the two match. An ErrorCode that appears after MaxCount replaces that 2003 with its own value,
// so the second case gives 0.
TEST_F(ClsAccessReplyTest, QueryPagesCompareMaxCountWithTheCountAskedAbout) {
    const struct {
        QString reply;
        const char* count;
        qint32 code;
    } cases[] = {
        {QStringLiteral("ErrorCode=0|JobID=J7|MaxCount=50"), "100", 2003},
        {QStringLiteral("JobID=J7|MaxCount=50|ErrorCode=0"), "100", 0},  // a later code overrides
        {QStringLiteral("ErrorCode=0|JobID=J7|MaxCount=100"), "100", 0},
        {QStringLiteral("ErrorCode=0|JobID=J7|MaxCount=none"), "1", 2003},
        {QStringLiteral("ErrorCode=0|JobID=J7|MaxCount=80\r\n"), "80", 0},
        {QStringLiteral("ErrorCode=9000"), "1", 9000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply.toStdString());
        // Both query pages read from inet, so one reply is queued before each of the two calls.
        inet.reply(c.reply);
        EXPECT_EQ(acc.MessSMSQuery(inet, id, QLatin1String(c.count), QStringLiteral("x")), c.code);
        inet.reply(c.reply);
        EXPECT_EQ(acc.MessSMSQueryLater(inet, id, QLatin1String(c.count), QStringLiteral("x"),
                                        QStringLiteral("12/13/2026"), 9),
                  c.code);
    }
    // The last case carries neither key, so the fields keep what the fifth case stored: J7, and 80
    // with its trailing \r\n dropped.
    EXPECT_EQ(acc.JobID, u"J7");
    EXPECT_EQ(acc.MaxCount, u"80");  // a line end is no part of the value
}

// The immediate pages return 9099 for a reply whose first element is not ErrorCode and read
// nothing further. The Later pages take the code in any position. A non-zero code such as 2202
// still fills SendCount and ErrPhones.
TEST_F(ClsAccessReplyTest, BulkRepliesFillTheirFieldsAndOnlyTheImmediatePagesNeedTheCodeFirst) {
    const QString phones = QStringLiteral("13800138000;13900139000");
    // These pages read from post, the fetcher acc was built with, not from the inet argument
    // passed to the call.
    post.reply(QStringLiteral("ErrorCode=2202|SendCount=1|ErrPhones=13900139000"));
    EXPECT_EQ(acc.SendMessSMS(inet, id, QStringLiteral("x"), phones), 2202);
    EXPECT_EQ(acc.SendCount, u"1");
    EXPECT_EQ(acc.ErrPhones, u"13900139000");

    // A reply lacking the keys leaves the fields as the earlier call set them.
    post.reply(QStringLiteral("ErrorCode=0"));
    EXPECT_EQ(acc.SendLongMessSMS(inet, id, QStringLiteral("x"), phones), 0);
    EXPECT_EQ(acc.SendCount, u"1");
    EXPECT_EQ(acc.ErrPhones, u"13900139000");

    const QString late = QStringLiteral("SendCount=2|ErrorCode=0");
    post.reply(late);
    EXPECT_EQ(acc.SendMessSMS(inet, id, QStringLiteral("x"), phones), 9099);
    post.reply(late);
    EXPECT_EQ(acc.SendLongMessSMS(inet, id, QStringLiteral("x"), phones), 9099);
    EXPECT_EQ(acc.SendCount, u"1");  // the immediate pages stopped before reading it
    post.reply(late);
    EXPECT_EQ(acc.SendMessSMSLater(inet, id, QStringLiteral("x"), phones, QStringLiteral("12/13/2026"), 9), 0);
    EXPECT_EQ(acc.SendCount, u"2");
    // A trailing empty element after ErrPhones= is accepted here and leaves ErrPhones empty,
    // whereas GetAgentSign fails the same trailing bar with 9099.
    post.reply(QStringLiteral("ErrorCode=0|SendCount=3|ErrPhones=|"));
    EXPECT_EQ(acc.SendLongMessSMSLater(inet, id, QStringLiteral("x"), phones, QStringLiteral("12/13/2026"), 9), 0);
    EXPECT_EQ(acc.SendCount, u"3");
    EXPECT_EQ(acc.ErrPhones, u"");
    // A transport failure on a Later page gives 9099 as well.
    post.fail();
    EXPECT_EQ(acc.SendMessSMSLater(inet, id, QStringLiteral("x"), phones, QStringLiteral("12/13/2026"), 9), 9099);
}

// Stock must parse as a whole qint32, with blanks and line ends trimmed. An empty value, a
// fraction, or 3000000000 (past 2147483647) fails with 9099 and leaves Stock as it was. Parsing
// continues past a bad Stock, so a later good one still lands, and a reply with no ErrorCode fails
// the call yet stores its Stock.
TEST_F(ClsAccessReplyTest, StockIsAWholeNumberOrTheCallFailsAndKeepsIt) {
    const struct {
        QString reply;
        qint32 code;
        qint32 stock;  // Stock after the call (starts at 5)
    } cases[] = {
        {QStringLiteral("ErrorCode=0|Stock=1200"), 0, 1200},
        {QStringLiteral("ErrorCode=0|Stock= 1200\r\n"), 0, 1200},
        {QStringLiteral("ErrorCode=0|Stock="), 9099, 5},
        {QStringLiteral("ErrorCode=0|Stock=12.5"), 9099, 5},
        {QStringLiteral("ErrorCode=0|Stock=3000000000"), 9099, 5},
        {QStringLiteral("ErrorCode=0|Stock=x|Stock=9"), 9099, 9},  // carries on after the failure
        {QStringLiteral("Stock=8"), 9099, 8},
        {QStringLiteral("ErrorCode=9001"), 9001, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply.toStdString());
        // Each case starts from 5, so a failing case can show Stock unchanged.
        acc.Stock = 5;
        inet.reply(c.reply);
        EXPECT_EQ(acc.GetSMSStock(inet, id), c.code);
        EXPECT_EQ(acc.Stock, c.stock);
    }
}

// Keys match only in their exact case, so Fax=999 sets nothing while FAX= does. Inside a value,
// key text such as addr= is removed whatever its case, turning Road addr=5 into Road 5; Email
// alone keeps such text, giving a@b email=c.
TEST_F(ClsAccessReplyTest, UserInfoKeysAreCaseSignificantButValuesLoseKeysInAnyCaseExceptEmail) {
    inet.reply(
        QStringLiteral("ErrorCode=0|UserID=10001|TotalAccounts=5|UnusedAccounts=2|UserName=演示企业|"
                       "Addr=Road addr=5|Code=100000|URL=http://x|Contact=Li|Phone=010-1|FAX=010-2|"
                       "Email=a@b email=c|SignName=Sig"));
    EXPECT_EQ(acc.GetUserInfo(inet, id), 0);
    EXPECT_EQ(acc.UserID, u"10001");
    EXPECT_EQ(acc.TotalAccounts, u"5");
    EXPECT_EQ(acc.UnusedAccounts, u"2");
    EXPECT_EQ(acc.UserName, u"演示企业");
    EXPECT_EQ(acc.Addr, u"Road 5");
    EXPECT_EQ(acc.Code, u"100000");
    EXPECT_EQ(acc.URL, u"http://x");
    EXPECT_EQ(acc.Contact, u"Li");
    EXPECT_EQ(acc.Phone, u"010-1");
    EXPECT_EQ(acc.Fax, u"010-2");
    EXPECT_EQ(acc.Email, u"a@b email=c");
    EXPECT_EQ(acc.SignName, u"Sig");

    // "Fax=" is no key: the field stays. A value naming an earlier key counts as that key.
    inet.reply(QStringLiteral("ErrorCode=0|Fax=999|SignName=UserID"));
    EXPECT_EQ(acc.GetUserInfo(inet, id), 0);
    EXPECT_EQ(acc.Fax, u"010-2");
    // UserID receives the whole element text SignName=UserID, and SignName is not written at all.
    EXPECT_EQ(acc.UserID, u"SignName=UserID");
    EXPECT_EQ(acc.SignName, u"Sig");

    // A reply with no ErrorCode gives 9099 but still stores UserName.
    inet.reply(QStringLiteral("UserName=X"));
    EXPECT_EQ(acc.GetUserInfo(inet, id), 9099);
    EXPECT_EQ(acc.UserName, u"X");
}

// GetAgentSign accepts a reply without ErrorCode, so Line1=a|Line2=b gives 0, and it passes over
// UserID. A stray element after the code, whether Other=1 or the empty one a trailing bar makes,
// gives 9099, while the same Other=1 placed before the code is accepted.
TEST_F(ClsAccessReplyTest, AgentSignPassesOverUserIdAndFailsOnAnyOtherStrayElement) {
    const struct {
        QString reply;
        qint32 code;
    } cases[] = {
        {QStringLiteral("ErrorCode=0|Line1=a|Line2=b|Line3=c|Line4=|Line5="), 0},
        {QStringLiteral("ErrorCode=0|UserID=10001|Line1=a"), 0},
        {QStringLiteral("Line1=a|Line2=b"), 0},
        {QStringLiteral("ErrorCode=0|Line1=a|"), 9099},
        {QStringLiteral("ErrorCode=0|Other=1"), 9099},
        {QStringLiteral("Other=1|ErrorCode=0"), 0},
        {QStringLiteral(""), 9099},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply.toStdString());
        inet.reply(c.reply);
        EXPECT_EQ(acc.GetAgentSign(inet, id), c.code);
    }
    // No later case carries Line3, so the c from the first case remains.
    EXPECT_EQ(acc.Line1, u"a");
    EXPECT_EQ(acc.Line2, u"b");
    EXPECT_EQ(acc.Line3, u"c");
    // A transport failure gives 9099.
    inet.fail();
    EXPECT_EQ(acc.GetAgentSign(inet, id), 9099);
}

// Blanks and line ends are trimmed around text values wherever they sit: leading ones as in JobID=
// 77, and trailing ones mid-reply as after 演示企业, not only the line end at the close.
TEST_F(ClsAccessReplyTest, LineEndsAndBlanksAroundTextValuesAreNoPartOfThem) {
    // The last element of a keyed reply may carry the line end of the server's page.
    for (const QString& end : {QStringLiteral("\r\n"), QStringLiteral("\n"), QStringLiteral(" \t\r\n")}) {
        SCOPED_TRACE(end.toStdString());
        inet.reply(QStringLiteral("ErrorCode=0|isReport=1|ActiveID=S-1") + end);
        EXPECT_EQ(acc.Login(inet, QStringLiteral("1"), QStringLiteral("a"), QStringLiteral("p"), QStringLiteral("1")),
                  0);
        EXPECT_EQ(gActiveID, u"S-1");
        inet.reply(QStringLiteral("ErrorCode=0|MaxCount=50|JobID= 77") + end);
        EXPECT_EQ(acc.MessSMSQuery(inet, id, QStringLiteral("3"), QStringLiteral("x")), 0);
        EXPECT_EQ(acc.JobID, u"77");
        post.reply(QStringLiteral("ErrorCode=0|SendCount=2|ErrPhones=13900139000") + end);
        EXPECT_EQ(acc.SendMessSMS(inet, id, QStringLiteral("x"), QStringLiteral("13800138000;13900139000")), 0);
        EXPECT_EQ(acc.ErrPhones, u"13900139000");
        inet.reply(QStringLiteral("ErrorCode=0|UserName=演示企业 |SignName=Sig") + end);
        EXPECT_EQ(acc.GetUserInfo(inet, id), 0);
        EXPECT_EQ(acc.UserName, u"演示企业");
        EXPECT_EQ(acc.SignName, u"Sig");
        inet.reply(QStringLiteral("ErrorCode=0|Line1=a|Line5=e") + end);
        EXPECT_EQ(acc.GetAgentSign(inet, id), 0);
        EXPECT_EQ(acc.Line5, u"e");
        inet.reply(QStringLiteral("ErrorCode=0|MaxCount=1000") + end);
        EXPECT_EQ(acc.GetSegmentMaxCount(inet, id), 0);
        EXPECT_EQ(acc.MaxCount, u"1000");
    }
}

// MaxCount is stored as the text 1000, and a transport failure leaves it unchanged.
TEST_F(ClsAccessReplyTest, SegmentMaxCountIsKeptAsText) {
    inet.reply(QStringLiteral("ErrorCode=0|MaxCount=1000"));
    EXPECT_EQ(acc.GetSegmentMaxCount(inet, id), 0);
    EXPECT_EQ(acc.MaxCount, u"1000");
    inet.fail();
    EXPECT_EQ(acc.GetSegmentMaxCount(inet, id), 9099);
    EXPECT_EQ(acc.MaxCount, u"1000");
}

// A rowset page whose schema types Account as a string and SMSCount as an int, holding two rows:
// admin with 9500 and sales01 with 500. Tests replace sales01 to plant other data in the rows.
const char kAccountsXml[] =
    "<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882' xmlns:dt='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882' "
    "xmlns:rs='urn:schemas-microsoft-com:rowset' xmlns:z='#RowsetSchema'>"
    "<s:Schema id='RowsetSchema'><s:ElementType name='row' content='eltOnly'>"
    "<s:AttributeType name='Account' rs:number='1'><s:datatype dt:type='string' dt:maxLength='20'/></s:AttributeType>"
    "<s:AttributeType name='SMSCount' rs:number='2'><s:datatype dt:type='int' dt:maxLength='4'/></s:AttributeType>"
    "<s:extends type='rs:rowbase'/></s:ElementType></s:Schema>"
    "<rs:data><z:row Account='admin' SMSCount='9500'/><z:row Account='sales01' SMSCount='500'/></rs:data></xml>";

// A reply read as a code keeps the same recordset object, and so does a failed transport. This
// includes a rowset whose row data holds the word ErrorCode. Each check compares the shared
// pointer with first.
TEST_F(ClsAccessReplyTest, RowsetRepliesReplaceTheRecordsetUnlessTheyCarryACode) {
    inet.reply(QString::fromLatin1(kAccountsXml));
    ASSERT_EQ(acc.GetAccounts(inet, id), 0);
    ASSERT_TRUE(acc.mrecRev);
    EXPECT_EQ(acc.mrecRev->recordCount(), 2);
    acc.mrecRev->moveFirst();
    EXPECT_EQ(acc.mrecRev->text(u"Account"), u"admin");
    EXPECT_EQ(acc.mrecRev->integer(u"SMSCount"), 9500);
    // The pointer is kept so later checks can tell whether the same recordset object survived or a
    // new one replaced it.
    const auto first = acc.mrecRev;

    // A code leaves the recordset as it was; so does a failed transport.
    inet.reply(QStringLiteral("ErrorCode=4601"));
    EXPECT_EQ(acc.GetAccounts(inet, id), 4601);
    inet.reply(QStringLiteral("ErrorCode=9000\r\n"));
    EXPECT_EQ(acc.ReceiveSMS(inet, id), 9000);
    inet.fail();
    EXPECT_EQ(acc.GetAccounts(inet, id), 9099);
    EXPECT_EQ(acc.mrecRev, first);

    // A rowset whose data holds the word ErrorCode is read as a bare code.
    inet.reply(QString::fromLatin1(kAccountsXml).replace(QStringLiteral("sales01"), QStringLiteral("ErrorCode")));
    EXPECT_EQ(acc.GetAccounts(inet, id), 9099);
    EXPECT_EQ(acc.mrecRev, first);

    // A reply that does not open leaves a new, empty recordset.
    for (const char* bad : {"", "<html><body>Server Error</body></html>", "<xml><broken"}) {
        SCOPED_TRACE(bad);
        inet.reply(QString::fromLatin1(bad));
        EXPECT_EQ(acc.ReceiveSMS(inet, id), 9099);
        ASSERT_TRUE(acc.mrecRev);
        EXPECT_NE(acc.mrecRev, first);
        EXPECT_EQ(acc.mrecRev->fieldCount(), 0);
    }
}

// A transport that gives a reply's body only a few bytes at a time as it comes, never whole.
class PiecesFetcher final : public IUrlFetcher {
public:
    QByteArray body;
    qsizetype piece = 1;

    // Only the streamed calls carry a body; plain get and post return an empty reply.
    HttpReply get(const QUrl&) override { return {}; }
    HttpReply post(const QUrl&, const QByteArray&, const QByteArray&) override { return {}; }
    HttpReply fetchInto(const QByteArray&, const QUrl&, const QByteArray&, const QByteArray&,
                        const BodySink& sink) override {
        // Feeds the body in slices of piece bytes, the last one shorter, and stops early when the
        // sink returns false; with 10 bytes and piece 3, the sink sees 3, 3, 3 and 1. The reply
        // still reports ok with status 200 after an early stop.
        for (qsizetype at = 0; at < body.size(); at += piece)
            if (!sink(body.constData() + at, qMin(piece, body.size() - at))) break;
        HttpReply r;
        r.ok = true;
        r.status = 200;
        return r;
    }
    void startInto(QObject*, const QByteArray& method, const QUrl& url, const QByteArray& contentType,
                   const QByteArray& requestBody, BodySink sink, ReplyHandler done) override {
        // done runs before startInto returns, so a call driven through this path finishes within
        // the caller's own call.
        done(fetchInto(method, url, contentType, requestBody, sink));
    }
};

// What a rowset page left: its code, and the recordset's rows (-1: unchanged, -2: none).
struct RowsOutcome {
    qint32 code = 0;
    int rows = -1;
    // Defaulted equality compares both code and rows, so EXPECT_EQ can check a whole outcome
    // against the table.
    bool operator==(const RowsOutcome&) const = default;
};

// Every body is read whole, then in pieces of 1, 3 and 4096 bytes through both GetAccounts and the
// callback form of ReceiveSMS. Each reading must give the outcome the whole body gives.
TEST_F(ClsAccessReplyTest, RowsetRepliesGivenAPieceAtATimeReadAsWhole) {
    const QByteArray accounts(kAccountsXml);
    QByteArray chinese = accounts;
    // The Chinese name, in the bytes toAnsi gives, lets small pieces cut a character between two
    // sink calls.
    chinese.replace("sales01", toAnsi(QStringLiteral("销售部门一组")));
    QByteArray codeInRows = accounts;
    codeInRows.replace("sales01", "ErrorCode");
    // A lead byte takes the E: the text holds "rrorCode", no code.
    const QByteArray leadTakesE =
        "\x81"
        "ErrorCode=5";
    // The body is 100014 bytes: ten of key, 100000 blanks, then 17 and a line end. Even 4096-byte
    // pieces split it 25 ways, so the code must be gathered across pieces.
    QByteArray longCode = "ErrorCode=" + QByteArray(100000, ' ') + "17\r\n";
    // Rows of -1 mean the call left mrecRev null and built nothing; 0 means it built a recordset
    // without fields. A rowset with ErrorCode after it or in its rows builds nothing. A lead byte
    // before the code, an empty body, HTML or broken text each build an empty recordset.
    const struct {
        const char* name;
        QByteArray body;
        RowsOutcome expected;
    } cases[] = {
        {"rowset", accounts, {0, 2}},
        {"Chinese rowset", chinese, {0, 2}},
        {"code", "ErrorCode=4601", {4601, -1}},
        {"code with blanks", "  ErrorCode=9000\r\n", {9000, -1}},
        {"code twice", "ErrorCode=ErrorCode=12", {12, -1}},
        {"long code", longCode, {17, -1}},
        {"code word in the rows", codeInRows, {9099, -1}},
        {"code after a rowset", accounts + "ErrorCode=3", {9099, -1}},
        {"lead byte before the code", leadTakesE, {9099, 0}},
        {"empty", "", {9099, 0}},
        {"html", "<html><body>Server Error</body></html>", {9099, 0}},
        {"broken", "<xml><broken", {9099, 0}},
    };
    // mrecRev is cleared before each call, so any recordset afterwards can only be one that this
    // call made.
    auto outcome = [&](const auto& call) {
        acc.mrecRev = nullptr;
        RowsOutcome o;
        o.code = call();
        // A recordset without fields counts as 0 rows, one with fields as its record count, and
        // none as -1.
        o.rows = acc.mrecRev ? (acc.mrecRev->fieldCount() ? acc.mrecRev->recordCount() : 0) : -1;
        return o;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The whole body at once, as the reference.
        FakeFetcher whole;
        HttpReply r;
        r.ok = true;
        r.status = 200;
        r.body = c.body;
        whole.replies << r;
        EXPECT_EQ(outcome([&] { return acc.GetAccounts(whole, id); }), c.expected);
        // Piece 1 splits every key and multibyte character, and 3 cuts them at other offsets. 4096
        // passes most bodies in one piece, but not the long code.
        for (const qsizetype piece : {qsizetype(1), qsizetype(3), qsizetype(4096)}) {
            SCOPED_TRACE(piece);
            PiecesFetcher pieces;
            pieces.body = c.body;
            pieces.piece = piece;
            EXPECT_EQ(outcome([&] { return acc.GetAccounts(pieces, id); }), c.expected);
            // The callback form needs a QObject context. code starts at -7, so a callback that
            // never ran shows as a mismatch against the table.
            QObject context;
            EXPECT_EQ(outcome([&] {
                          qint32 code = -7;
                          acc.ReceiveSMS(pieces, id, &context, [&](qint32 got) { code = got; });
                          return code;
                      }),
                      c.expected);
        }
    }
}

}  // namespace
}  // namespace tavo
