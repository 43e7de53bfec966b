// The monthly bill window's logic: the month's address, the picker's range and the page switch.
#include "client/accounts/BillController.h"
#include "client/accounts/BillPageLoader.h"
#include "client/common/Ansi.h"
#include "client/common/Session.h"
#include "platform/core/Clock.h"
#include "platform/core/Prompter.h"
#include "tests/support/FixedClock.h"
#include "tests/support/ScriptedPrompter.h"

#include <gtest/gtest.h>

namespace tavo {
namespace {

// Session id 2046, the server address and the clock are fixed. make records each address the
// controller asks to load instead of loading it.
class BillControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetSession();
        gOnline = true;
        gUsID = QStringLiteral("2046");
        gServerUrl = QStringLiteral("http://127.0.0.1:8080");
        clock.set(QDateTime(QDate(2012, 2, 15), QTime(10, 0)));
    }
    BillController make() {
        return BillController({prompter, clock, [this] { return online; }, [this](const QUrl& u) { asked.append(u); }});
    }
    ScriptedPrompter prompter;
    FixedClock clock;
    bool online = true;
    QList<QUrl> asked;
};

// MonthBillUrl appends the fixed page path to the base, keeping any path the base already has, and
// writes the month without a leading zero. The picker starts at the clock's day and is clamped
// below to a fixed earliest day and above to the clock's day. query asks for exactly one load and
// does not switch pages by itself.
TEST_F(BillControllerTest, TheMonthPickedMakesTheAddress) {
    EXPECT_EQ(MonthBillUrl(QStringLiteral("http://h"), QStringLiteral("2046"), QDate(2009, 9, 30)),
              QStringLiteral("http://h/TavoSMSJM/GetMonthBill.asp?ActiveID=2046&theYear=2009&theMonth=9"));
    EXPECT_EQ(MonthBillUrl(QStringLiteral("https://h/SMSService"), QStringLiteral("7"), QDate(2007, 3, 1)),
              QStringLiteral("https://h/SMSService/TavoSMSJM/GetMonthBill.asp?ActiveID=7&theYear=2007&theMonth=3"));
    auto c = make();
    EXPECT_EQ(c.date(), QDate(2012, 2, 15));
    c.setDate(QDate(2001, 1, 1));
    EXPECT_EQ(c.date(), QDate(2004, 7, 1));
    c.setDate(QDate(2013, 1, 1));
    EXPECT_EQ(c.date(), QDate(2012, 2, 15));
    c.setDate(QDate(2009, 9, 12));
    c.query();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].toString(),
              QStringLiteral("http://127.0.0.1:8080/TavoSMSJM/GetMonthBill.asp?ActiveID=2046&theYear=2009&theMonth=9"));
    EXPECT_EQ(c.currentPage(), 0);  // not before the page has loaded
}

// navigationComplete switches to page 1 only when the address equals the one for the month now
// picked. Another path leaves page 0, and so does the right address after the date has moved to
// another month. A match also emits browserFocusRequested once.
TEST_F(BillControllerTest, OnlyTheExactAddressOfTheCurrentMonthShowsTheBrowser) {
    auto c = make();
    c.setDate(QDate(2009, 9, 1));
    c.query();
    const QUrl bill = asked.value(0);
    c.navigationComplete(QUrl(QStringLiteral("http://127.0.0.1:8080/Login.htm")));
    EXPECT_EQ(c.currentPage(), 0);
    c.setDate(QDate(2009, 10, 1));  // changed while the page was loading
    c.navigationComplete(bill);
    EXPECT_EQ(c.currentPage(), 0);
    c.setDate(QDate(2009, 9, 1));
    int focus = 0;
    QObject::connect(&c, &BillController::browserFocusRequested, [&] { ++focus; });
    c.navigationComplete(bill);
    EXPECT_EQ(c.currentPage(), 1);
    EXPECT_EQ(focus, 1);
}

// With the session offline, and then with no connection, query asks for no load and shows one
// message each, in that order.
TEST_F(BillControllerTest, WithoutLoginOrConnectionTheBrowserIsNotTouched) {
    gOnline = false;
    make().query();
    gOnline = true;
    online = false;
    make().query();
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(prompter.texts(), (QStringList{QStringLiteral("当前没有登录，本功能只能在登录状态下进行。"),
                                             QStringLiteral("请确保您已经连上Internet")}));
}

// decodePage picks the codec from the charset in the content type, in any letter case. When the
// header names none, it falls back to a meta charset inside the HTML.
TEST(BillPage, TheDeclaredCharacterSetDecidesTheDecoding) {
    const QString text = QStringLiteral("2009年9月帐单");
    EXPECT_EQ(BillPageLoader::decodePage(toAnsi(text), "text/html; charset=gb2312"), text);
    EXPECT_EQ(BillPageLoader::decodePage(toAnsi(text), "text/html; Charset=GBK"), text);
    EXPECT_EQ(BillPageLoader::decodePage(text.toUtf8(), "text/html; charset=utf-8"), text);
    const QByteArray meta = "<html><head><meta charset=gb2312></head><body>" + toAnsi(text) + "</body></html>";
    EXPECT_TRUE(BillPageLoader::decodePage(meta, "text/html").contains(text));
}

}  // namespace
}  // namespace tavo
