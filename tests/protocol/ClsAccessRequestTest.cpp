// What the service client puts on the wire for each page: transport, URL, headers and the
// sealed request text, and which values never leave the client.

#include "client/protocol/clsAccess.h"

#include "client/common/Session.h"
#include "tests/support/FakeFetcher.h"

#include <gtest/gtest.h>
#include <QRegularExpression>

#include <functional>

namespace tavo {
namespace {

using test::FakeFetcher;

// The address put into gServerUrl before each test. Every expected page URL is kBase +
// "/TavoSMSJM/" + page + ".asp?".
const QString kBase = QStringLiteral("http://svc.test/UnSecService");

class ClsAccessRequestTest : public ::testing::Test {
protected:
    // Each test starts from ResetSession and from kBase as the service address. TearDown calls
    // ResetSession again because tests change shared globals such as gServerUrl.
    void SetUp() override {
        ResetSession();
        gServerUrl = kBase;
    }
    void TearDown() override { ResetSession(); }

    // The fetcher handed to each page method; the loop below expects a GET page's single call here
    // and none on the POST fetcher.
    FakeFetcher inet;  // the caller's fetcher: GET pages
    // The fetcher given to clsAccess at construction, which must be declared before acc. The loop
    // expects PostUrl and PostForm pages to make their single call here and none on inet.
    FakeFetcher post;  // the POST transport
    clsAccess acc{&post};
};

// Builds the "major.minor.patch" text from the build macros. The expected login text ends with it,
// and VersionText must equal it.
QString version() {
    return QStringLiteral("%1.%2.%3").arg(TAVO_VERSION_MAJOR).arg(TAVO_VERSION_MINOR).arg(TAVO_VERSION_PATCH);
}

// The three request shapes the loop checks. Get is a GET whose URL carries "D=" plus the sealed
// text. PostUrl is a POST with that same URL shape, an empty body and a gb2312 content type.
// PostForm is a form POST to the bare page URL.
enum class Wire { Get, PostUrl, PostForm };

// One page's expectation: its page name, its transport, a call that drives the page method with
// the GET fetcher, and the plain text that call.text() must give back.
struct PageCase {
    const char* page;
    Wire wire;
    std::function<void(clsAccess&, IUrlFetcher&)> call;
    QString text;
};

TEST_F(ClsAccessRequestTest, EveryPageSendsItsFieldsInOrderByItsTransport) {
    const QString id = QStringLiteral("S1");
    const QString phone = QStringLiteral("13800138000");
    const QString two = QStringLiteral("13800138000;13900139000");
    const QString date = QStringLiteral("12/13/2026");
    const PageCase cases[] = {
        {"SMSClientLogin", Wire::Get,
         [](clsAccess& a, IUrlFetcher& f) {
             // The password's "&", "=" and "|" appear unchanged in the expected text, so these
             // fields are joined as they are. MessSMSQuery's SMSs field is escaped instead: a
             // space becomes "+", "&" becomes "%26", and the Chinese character becomes two escaped
             // bytes.
             a.Login(f, QStringLiteral("10001"), QStringLiteral("admin"), QStringLiteral("p&w=1|x"),
                     QStringLiteral("1"));
         },
         QStringLiteral("ProductID=1&UserID=10001&Account=admin&Password=p&w=1|x&Ver=") + version()},
        {"SMSClientLogoff", Wire::Get, [&](clsAccess& a, IUrlFetcher& f) { a.LoginOff(f, id); },
         QStringLiteral("ActiveID=S1")},
        {"SMSClientHeartBeat", Wire::Get, [&](clsAccess& a, IUrlFetcher& f) { a.SMSClientHeartBeat(f, id); },
         QStringLiteral("ActiveID=S1")},
        {"SendSMS", Wire::PostUrl,
         [&](clsAccess& a, IUrlFetcher& f) { a.SendSMS(f, id, phone, QStringLiteral("a&b=c|d 你好")); },
         QStringLiteral("ActiveID=S1&Phone=13800138000&SMS=a&b=c|d 你好")},
        {"MessSMSQuery", Wire::Get,
         [&](clsAccess& a, IUrlFetcher& f) { a.MessSMSQuery(f, id, QStringLiteral("100"), QStringLiteral("a b&啊")); },
         QStringLiteral("ActiveID=S1&Count=100&SMSs=a+b%26%B0%A1")},
        {"SendMessSMS", Wire::PostForm,
         [&](clsAccess& a, IUrlFetcher& f) { a.SendMessSMS(f, id, QStringLiteral("hi&x=1"), two); },
         QStringLiteral("ActiveID=S1&SMSs=hi&x=1&Phones=") + two},
        {"SendLongMessSMS", Wire::PostForm,
         [&](clsAccess& a, IUrlFetcher& f) { a.SendLongMessSMS(f, id, QStringLiteral("长"), two); },
         QStringLiteral("ActiveID=S1&SMSs=长&Phones=") + two},
        {"SendSMSLater", Wire::PostForm,
         [&](clsAccess& a, IUrlFetcher& f) { a.SendSMSLater(f, id, phone, QStringLiteral("x"), date, 9); },
         QStringLiteral("ActiveID=S1&Phone=13800138000&SMS=x&SendDate=12/13/2026&SendHour=9:00")},
        {"MessSMSQueryLater", Wire::Get,
         [&](clsAccess& a, IUrlFetcher& f) {
             // The SMSs field here is escaped even for ".", which becomes "%2E". SendHour goes out
             // as the bare hour "9", while the Later send pages add ":00".
             a.MessSMSQueryLater(f, id, QStringLiteral("5"), QStringLiteral("x.y"), date, 9);
         },
         QStringLiteral("ActiveID=S1&Count=5&SMSs=x%2Ey&SendDate=12/13/2026&SendHour=9")},
        {"SendMessSMSLater", Wire::PostForm,
         [&](clsAccess& a, IUrlFetcher& f) { a.SendMessSMSLater(f, id, QStringLiteral("m"), phone, date, 23); },
         QStringLiteral("ActiveID=S1&SMSs=m&Phones=13800138000&SendDate=12/13/2026&SendHour=23:00")},
        {"SendLongMessSMSLater", Wire::PostForm,
         [&](clsAccess& a, IUrlFetcher& f) { a.SendLongMessSMSLater(f, id, QStringLiteral("m"), two, date, 0); },
         QStringLiteral("ActiveID=S1&SMSs=m&Phones=") + two + QStringLiteral("&SendDate=12/13/2026&SendHour=0:00")},
        {"ReceiveSMS", Wire::Get, [&](clsAccess& a, IUrlFetcher& f) { a.ReceiveSMS(f, id); },
         QStringLiteral("ActiveID=S1")},
        {"GetSMSStock", Wire::Get, [&](clsAccess& a, IUrlFetcher& f) { a.GetSMSStock(f, id); },
         QStringLiteral("ActiveID=S1")},
        {"GetAccounts", Wire::Get, [&](clsAccess& a, IUrlFetcher& f) { a.GetAccounts(f, id); },
         QStringLiteral("ActiveID=S1")},
        {"AddAccount", Wire::Get,
         [&](clsAccess& a, IUrlFetcher& f) {
             // "newuser" meets the add-account name rule that the next test enforces, so this
             // request is sent.
             a.AddAccount(f, id, QStringLiteral("newuser"), QStringLiteral("pw_123"));
         },
         QStringLiteral("ActiveID=S1&NewAccount=newuser&NewPassword=pw_123")},
        {"DelAccount", Wire::Get, [&](clsAccess& a, IUrlFetcher& f) { a.DelAccount(f, id, QStringLiteral("sales01")); },
         QStringLiteral("ActiveID=S1&OldAccount=sales01")},
        {"ModifyAccount1", Wire::Get,
         [&](clsAccess& a, IUrlFetcher& f) { a.ModifyAccount(f, id, QStringLiteral("sales01"), QString()); },
         QStringLiteral("ActiveID=S1&ModifiedAccount=sales01&NewPassword=")},
        {"GetUserInfo", Wire::Get, [&](clsAccess& a, IUrlFetcher& f) { a.GetUserInfo(f, id); },
         QStringLiteral("ActiveID=S1")},
        {"GetAgentSign", Wire::Get, [&](clsAccess& a, IUrlFetcher& f) { a.GetAgentSign(f, id); },
         QStringLiteral("ActiveID=S1")},
        {"AssignSMSs", Wire::Get,
         [&](clsAccess& a, IUrlFetcher& f) { a.AssignSMSs(f, id, QStringLiteral("sales01"), QStringLiteral("200")); },
         QStringLiteral("ActiveID=S1&Account=sales01&Count=200")},
        {"GetSegmentMaxCount", Wire::Get, [&](clsAccess& a, IUrlFetcher& f) { a.GetSegmentMaxCount(f, id); },
         QStringLiteral("ActiveID=S1")},
    };
    // Each sealed form must be "D=" followed by an even number of uppercase hex digits.
    // call.text() is then compared with the expected plain text.
    static const QRegularExpression upperHex(QStringLiteral("^D=([0-9A-F]{2})+$"));

    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.page);
        // Both fetchers are cleared per case, so the size and isEmpty checks see only this page's
        // call.
        inet.calls.clear();
        post.calls.clear();
        c.call(acc, inet);
        const bool isGet = c.wire == Wire::Get;
        // Exactly one call on the transport the page should use, and none on the other.
        ASSERT_EQ((isGet ? inet : post).calls.size(), 1);
        EXPECT_TRUE((isGet ? post : inet).calls.isEmpty());
        const FakeFetcher::Call& call = (isGet ? inet : post).calls.front();
        const QString pageUrl = kBase + QStringLiteral("/TavoSMSJM/") + QLatin1String(c.page) + QStringLiteral(".asp?");
        switch (c.wire) {
            case Wire::Get:
                EXPECT_EQ(call.method, "GET");
                EXPECT_TRUE(call.url.toString().startsWith(pageUrl + QStringLiteral("D=")));
                break;
            case Wire::PostUrl:
                EXPECT_EQ(call.method, "POST");
                EXPECT_TRUE(call.url.toString().startsWith(pageUrl + QStringLiteral("D=")));
                EXPECT_EQ(call.contentType, "text/html;charset=gb2312");
                EXPECT_TRUE(call.body.isEmpty());
                break;
            case Wire::PostForm:
                EXPECT_EQ(call.method, "POST");
                // A form POST goes to the page URL ending in "?" with nothing after it, so the
                // sealed text is not in the URL.
                EXPECT_EQ(call.url.toString(), pageUrl);
                EXPECT_EQ(call.contentType, "application/x-www-form-urlencoded");
                break;
        }
        // On a mismatch the first 40 sealed bytes are printed, enough to see a bad prefix.
        EXPECT_TRUE(upperHex.match(QString::fromLatin1(call.sealed())).hasMatch()) << call.sealed().left(40).data();
        EXPECT_EQ(call.text(), c.text);
    }
}

// Each malformed value must be refused with a return code and no call on either fetcher. Phones,
// lists and counts give 9099, add-account names give 9011, and modify-account names give 9013.
TEST_F(ClsAccessRequestTest, NumbersCountsAndAccountNamesOutsideTheirRulesNeverLeaveTheClient) {
    const QString id = QStringLiteral("S1");
    const QString date = QStringLiteral("12/13/2026");
    // Refused single numbers: a letter, an injected field, empty, two numbers joined by ";", and a
    // leading space. The single-number pages take one bare number.
    const QStringList badPhones = {QStringLiteral("1380013800a"), QStringLiteral("138&SMS=x"), QString(),
                                   QStringLiteral("13800138000;13900139000"), QStringLiteral(" 13800138000")};
    for (const QString& p : badPhones) {
        SCOPED_TRACE(p.toStdString());
        EXPECT_EQ(acc.SendSMS(inet, id, p, QStringLiteral("x")), 9099);
        EXPECT_EQ(acc.SendSMSLater(inet, id, p, QStringLiteral("x"), date, 9), 9099);
    }
    // Refused number lists: an empty item, a trailing ";", one bad item, an injected field, and
    // the empty list.
    const QStringList badLists = {QStringLiteral("13800138000;;13900139000"), QStringLiteral("13800138000;"),
                                  QStringLiteral("13800138000;1390013900x"), QStringLiteral("13800138000&SMSs=x"),
                                  QString()};
    for (const QString& p : badLists) {
        SCOPED_TRACE(p.toStdString());
        EXPECT_EQ(acc.SendMessSMS(inet, id, QStringLiteral("x"), p), 9099);
        EXPECT_EQ(acc.SendLongMessSMS(inet, id, QStringLiteral("x"), p), 9099);
        EXPECT_EQ(acc.SendMessSMSLater(inet, id, QStringLiteral("x"), p, date, 9), 9099);
        EXPECT_EQ(acc.SendLongMessSMSLater(inet, id, QStringLiteral("x"), p, date, 9), 9099);
    }
    // Refused counts: empty, trailing letter, negative, injected field, and a fraction. The same
    // rule holds for both query pages and AssignSMSs.
    for (const char* count : {"", "10a", "-1", "1&Account=admin", "1.5"}) {
        SCOPED_TRACE(count);
        EXPECT_EQ(acc.MessSMSQuery(inet, id, QString::fromLatin1(count), QStringLiteral("x")), 9099);
        EXPECT_EQ(acc.MessSMSQueryLater(inet, id, QString::fromLatin1(count), QStringLiteral("x"), date, 9), 9099);
        EXPECT_EQ(acc.AssignSMSs(inet, id, QStringLiteral("sales01"), QString::fromLatin1(count)), 9099);
    }
    // The add-account rule: a letter first, letters, digits and "_", 5 to 20 characters.
    for (const char* name :
         {"", "1abcd", "ab_c", "ab cde", "abcde&NewPassword=x", "a23456789012345678901", "用户名abc"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(acc.AddAccount(inet, id, QString::fromUtf8(name), QStringLiteral("secret1")), 9011);
    }
    // The modify rule refuses empty, injected, spaced and ";" names. 9013 comes back without a
    // request.
    for (const char* name : {"", "sales01&NewPassword=", "sales 01", "a;b"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(acc.ModifyAccount(inet, id, QString::fromUtf8(name), QStringLiteral("secret1")), 9013);
    }
    // None of the refusals above reached either fetcher.
    EXPECT_TRUE(inet.calls.isEmpty());
    EXPECT_TRUE(post.calls.isEmpty());

    // Names the rules accept do go out; the login's account is never checked.
    EXPECT_EQ(acc.AddAccount(inet, id, QStringLiteral("Ab_12"), QStringLiteral("secret1")), 9099);
    // An empty new password does not stop a modify request.
    EXPECT_EQ(acc.ModifyAccount(inet, id, QStringLiteral("admin"), QString()), 9099);
    acc.Login(inet, QStringLiteral("10001"), QStringLiteral("odd name&x"), QStringLiteral("p"), QStringLiteral("1"));
    // Three calls: the accepted add, the modify, and the login with an unchecked account name. The
    // accepted pages return the same 9099 as a refusal, so only this count shows they were sent.
    EXPECT_EQ(inet.calls.size(), 3);
}

// The sealed size decides whether a request is sent. The check happens before any fetcher is
// called, and a refused request gets a return code.
TEST_F(ClsAccessRequestTest, ARequestWhoseSealedBytesExceed32768IsNotSent) {
    const QString prefix = QStringLiteral("ActiveID=S1&Phone=13800138000&SMS=");
    // 8 * ceil((n + 12) / 8) sealed bytes: n = 32756 gives exactly 32768.
    const QString fits = QString(32756 - prefix.size(), QLatin1Char('x'));
    // Sets the POST fetcher's reply, so the send that fits returns 0.
    post.reply(QStringLiteral("ErrorCode=0"));
    EXPECT_EQ(acc.SendSMS(inet, QStringLiteral("S1"), QStringLiteral("13800138000"), fits), 0);
    ASSERT_EQ(post.calls.size(), 1);
    // Worked: the prefix has 34 characters, so fits has 32722 and the text has 32756 bytes. The
    // seal gives 8 * ceil(32768 / 8) = 32768 bytes; as hex that is 65536 characters, plus "D=".
    EXPECT_EQ(post.calls.front().sealed().size(), 2 + 2 * 32768);

    // One byte more (or a Chinese character, two bytes in the byte form) and nothing goes out.
    EXPECT_EQ(acc.SendSMS(inet, QStringLiteral("S1"), QStringLiteral("13800138000"), fits + QLatin1Char('x')), 9099);
    // The character count is unchanged, but the Chinese character takes two bytes, pushing the
    // sealed size one block past the limit.
    EXPECT_EQ(acc.SendSMS(inet, QStringLiteral("S1"), QStringLiteral("13800138000"), fits.chopped(1) + u'长'), 9099);
    // A 40000-character id is over the limit on a GET page too. GetUserInfo returns 9099, but the
    // heartbeat returns 9000 for the same refusal.
    EXPECT_EQ(acc.GetUserInfo(inet, QString(40000, QLatin1Char('9'))), 9099);
    EXPECT_EQ(acc.SMSClientHeartBeat(inet, QString(40000, QLatin1Char('9'))), 9000);
    // Only the first send, the one that fit, went out.
    EXPECT_EQ(post.calls.size(), 1);
    EXPECT_TRUE(inet.calls.isEmpty());
}

// An empty gServerUrl stops requests before any fetcher call. Login returns 9099 and the heartbeat
// returns 9000, matching their codes in the size test.
TEST_F(ClsAccessRequestTest, WithoutAServiceAddressNothingIsSent) {
    gServerUrl.clear();
    EXPECT_EQ(acc.Login(inet, QStringLiteral("1"), QStringLiteral("a"), QStringLiteral("p"), QStringLiteral("1")),
              9099);
    EXPECT_EQ(acc.SMSClientHeartBeat(inet, QStringLiteral("S1")), 9000);
    EXPECT_TRUE(inet.calls.isEmpty());
}

TEST_F(ClsAccessRequestTest, TheVersionTextIsThatOfTheBuild) {
    EXPECT_EQ(clsAccess::VersionText(), version());
}

}  // namespace
}  // namespace tavo
