// The phone-style preview: its own keyword check, the pages it shows, its time limit, and
// the window that returns whether "立即发送" closed it.
#include "client/common/Ansi.h"
#include "client/common/Session.h"
#include "client/send/frmSendView.h"
#include "platform/core/Prompter.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/SendFakes.h"
#include "tests/support/TempHome.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace tavo {
namespace {

using test::ScriptedKeywordClient;

// Tests the send preview controller and its modal window by driving them with scripted keyword
// replies. Each test builds a Preview fixture, which resets the session globals and supplies the
// controller's dependencies: a recording prompter, a factory that makes a new scripted keyword
// client on each call, the compose state to preview, and a seal that returns its text unchanged.
// Form_Load sends the check through a client made by that factory. The test then answers with a
// reply string and checks the pages, page label, spinner, boxes shown and close requests. The text
// helper gives n characters that cycle through 50 consecutive code points starting at 一.
QString text(int n) {
    QString s;
    for (int i = 0; i < n; ++i) s += QChar(u'一' + i % 50);
    return s;
}

// Shared setup for every test; the factory and compose lambdas from deps() capture this, so the
// fixture must outlive the controller it feeds.
struct Preview {
    test::TempHome home;  // the error log goes here
    ScriptedPrompter prompter;
    SendViewController::ComposeState compose;
    // Becomes null once the controller destroys the client it was given, which is how tests
    // observe that a request in flight was dropped.
    QPointer<ScriptedKeywordClient> client;
    // Counts factory calls; an empty text must leave it at 0.
    int clientsMade = 0;

    // The session is reset before the globals are set, so values left by an earlier test cannot
    // leak in.
    Preview() {
        ResetSession();
        gOnline = true;
        gUsID = QStringLiteral("E001");
        gAccount = QStringLiteral("acc");
        gServerUrl = QStringLiteral("http://127.0.0.1:9");
    }
    // Resets again so this test's online state and account do not reach the next test.
    ~Preview() { ResetSession(); }

    SendViewController::Deps deps() {
        return SendViewController::Deps{prompter,
                                        [this] {
                                            auto c = std::make_unique<ScriptedKeywordClient>();
                                            client = c.get();
                                            ++clientsMade;
                                            // Ownership passes to the controller; only the
                                            // QPointer above stays here.
                                            return std::unique_ptr<IKeywordClient>(std::move(c));
                                        },
                                        [this] { return compose; }, [](const QString& t) { return t; }};
    }
};

// A 140-character text with a single-part length of 70 comes back in three parts, and the last
// part carries the 18 characters from index 122 onward.
TEST(SendViewPreview, PagesOfASplitText) {
    Preview f;
    f.compose.text = text(140);
    SendViewController v(f.deps());
    v.Form_Load();
    ASSERT_TRUE(f.client);
    ASSERT_EQ(f.client->requests.size(), 1);
    EXPECT_TRUE(v.loading());
    f.client->reply(QStringLiteral("OK:0:70:67:100"));
    EXPECT_FALSE(v.loading());
    ASSERT_EQ(v.parts().size(), 3);
    EXPECT_EQ(v.parts()[2], QStringLiteral("(3/3)") + f.compose.text.mid(122));
    EXPECT_EQ(v.screen(), v.parts()[0]);
    EXPECT_EQ(v.pageLabel(), QStringLiteral("1/3"));
    EXPECT_TRUE(v.spinnerVisible());
    EXPECT_TRUE(v.spinnerEnabled());

    const struct {
        bool up;
        QString label;
    } steps[] = {{true, "2/3"}, {true, "3/3"}, {true, "3/3"}, {false, "2/3"}, {false, "1/3"}, {false, "1/3"}};
    for (const auto& s : steps) {
        s.up ? v.UpClick() : v.DownClick();
        EXPECT_EQ(v.pageLabel(), s.label);
        // The label's first character is read as the page number, which works only while there are
        // fewer than ten pages.
        EXPECT_EQ(v.screen(), v.parts()[s.label.left(1).toInt() - 1]);
    }
    EXPECT_TRUE(f.prompter.shown().empty());
}

TEST(SendViewPreview, FixedLengthPagesThatNothingCalls) {
    const struct {
        int length;
        bool isClew, isTil;
        bool result;
        int parts;      // elements of the array afterwards
        bool spinner;   // the page spinner enabled by the call
        bool numbered;  // the elements are filled with numbered parts
    } cases[] = {
        {69, true, false, true, 1, false, false},
        {70, false, false, true, 2, false, true},
        {70, true, false, false, 2, true, true},
        {121, true, false, false, 3, true, true},
        {66, true, true, true, 1, false, false},
        {67, true, true, true, 2, true, false},  // counted with a salutation: not filled
        {130, false, true, true, 3, false, false},
    };
    // Each case gets a fresh fixture and controller so that spinner state from one case cannot
    // carry into the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.length << (c.isClew ? " clew" : "") << (c.isTil ? " til" : ""));
        Preview p;
        p.compose.text = QStringLiteral("abc");
        SendViewController v(p.deps());
        v.Form_Load();
        // A three-character text makes one page, so the spinner starts disabled, and any enabled
        // spinner afterwards comes from SplitPages itself.
        p.client->reply(QStringLiteral("OK:0:70:67:100"));  // one page: the spinner is off
        ASSERT_FALSE(v.spinnerEnabled());
        const QString t = text(c.length);
        QStringList parts;
        EXPECT_EQ(v.SplitPages(t, parts, c.isClew, c.isTil), c.result);
        ASSERT_EQ(parts.size(), c.parts);
        EXPECT_EQ(parts[0].startsWith(QStringLiteral("(1/")), c.numbered);
        if (c.numbered) {
            // Numbered pages take 60 characters each, so the last part holds the remainder; for
            // 121 characters and 3 parts that is "(3/3)" plus the single character at index 120.
            EXPECT_EQ(parts.last(), QStringLiteral("(%1/%1)").arg(c.parts) + t.mid(60 * (c.parts - 1)));
        } else if (c.parts == 1) {
            EXPECT_EQ(parts[0], t);
        }
        EXPECT_TRUE(p.prompter.shown().empty()) << "it never asks";
        EXPECT_EQ(v.spinnerEnabled(), c.spinner);
    }
}

TEST(SendViewPreview, ReplyForms) {
    struct Case {
        const char* name;
        QString reply;
        int length;
        bool signature;
        QString box;
        bool closes;
        int parts;  // -1: long mode (whole text, no indicator), 0: unchanged
    } cases[] = {
        {"one part", QStringLiteral("OK:0:70:67:100"), 70, false, {}, false, 1},
        {"four fields are enough here", QStringLiteral("OK:0:70:67"), 140, false, {}, false, 3},
        {"long mode with signature", QStringLiteral("OK:1:70:67:100"), 140, true, {}, false, -1},
        {"three fields", QStringLiteral("OK:0:70"), 140, false, QStringLiteral("网络出错，请稍后再试.."), false, 0},
        {"mode not digits", QStringLiteral("OK:a:70:67"), 140, false, QStringLiteral("网络出错，请稍后再试."), false,
         0},
        {"length no number", QStringLiteral("OK:0:x:67"), 140, false, {}, false, 0},
        {"length 9", QStringLiteral("OK:0:9:67"), 140, false, QStringLiteral("短信字符出错，请联系管理员!"), false, 0},
        {"refused", QStringLiteral("NO:坏词"), 10, false,
         QStringLiteral("你好，你所发的内容含有非法关键字：[坏词]，请检查后再进行发送。"), true, 0},
        {"error page", QStringLiteral("<html>"), 10, false, QStringLiteral("网络阻塞，请稍后再试。"), false, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Preview f;
        // Set after the fixture's reset and before Form_Load, so the check request is built with
        // the signature appended.
        gSignature = QStringLiteral("天地");
        // The compose state is given as text plus a signature flag.
        f.compose = {text(k.length), k.signature};
        SendViewController v(f.deps());
        QSignalSpy close(&v, &SendViewController::closeRequested);
        v.Form_Load();
        if (k.signature) {
            EXPECT_TRUE(f.client->requests[0].body.endsWith(QStringLiteral("【天地】"))) << "checked as it is sent";
        }
        f.client->reply(k.reply);
        EXPECT_EQ(f.prompter.texts(), k.box.isEmpty() ? QStringList{} : QStringList{k.box});
        EXPECT_EQ(close.count(), k.closes ? 1 : 0);
        // No reply form, including a refusal that closes the window, counts as confirming the
        // send.
        EXPECT_FALSE(v.confirmed());
        if (k.parts == -1) {
            EXPECT_EQ(v.screen(), f.compose.text + QStringLiteral("【天地】"));
            EXPECT_FALSE(v.indicatorVisible());
            EXPECT_FALSE(v.spinnerVisible());
        } else if (k.parts > 0) {
            EXPECT_EQ(v.parts().size(), k.parts);
            EXPECT_EQ(v.pageLabel(), QStringLiteral("1/%1").arg(k.parts));
            EXPECT_TRUE(v.spinnerVisible());
            EXPECT_EQ(v.spinnerEnabled(), k.parts >= 2);
            if (k.parts == 1) {
                EXPECT_EQ(v.screen(), f.compose.text) << "a single message is shown without prefix";
            }
        } else {
            // A reply that is not accepted leaves the loading text on screen.
            EXPECT_TRUE(v.screen().startsWith(QStringLiteral("正在加载中，请稍后")));
        }
    }
}

TEST(SendViewPreview, LengthsAreKeptUnbounded) {
    Preview f;
    f.compose.text = QStringLiteral("hi");
    SendViewController v(f.deps());
    v.Form_Load();
    // The lengths are taken as the reply states them, even with the long length below the single
    // length.
    f.client->reply(QStringLiteral("OK:0:80:30"));
    EXPECT_EQ(gWordNum, 80);
    EXPECT_EQ(gLongWordNum, 30);
}

TEST(SendViewPreview, EmptyTextAsksNothing) {
    Preview f;
    SendViewController v(f.deps());
    v.Form_Load();
    EXPECT_EQ(f.clientsMade, 0);
    EXPECT_EQ(v.screen(), QString());
    EXPECT_FALSE(v.spinnerVisible());
    EXPECT_FALSE(v.loading());
    // With nothing to check, Send confirms at once.
    v.xpSend_Click();
    EXPECT_TRUE(v.takeConfirmed()) << "the normal send then makes its own checks";
    // takeConfirmed hands the flag over once and clears it, so a second read is false.
    EXPECT_FALSE(v.takeConfirmed());
}

TEST(SendViewPreview, TimeLimitClosesAndTheCheckIsDroppedWithTheWindow) {
    Preview f;
    f.compose.text = QStringLiteral("hello");
    SendViewController v(f.deps());
    // A 10 ms wait with no reply lets the time limit fire quickly; the 1 ms animation keeps the
    // close from waiting on an effect.
    v.setKeywordWaitMs(10);
    v.setAnimationMs(1);
    QSignalSpy close(&v, &SendViewController::closeRequested);
    v.Form_Load();
    ASSERT_TRUE(close.wait(5000));
    EXPECT_EQ(f.prompter.texts(), QStringList{QStringLiteral("网络阻塞，请稍后再试!")});
    EXPECT_FALSE(v.confirmed());
    // Unloading the window must destroy the client whose request is still pending.
    v.Form_Unload();
    EXPECT_TRUE(f.client.isNull()) << "the request in flight goes with the window";
}

TEST(SendViewWindow, SendNowClosesAndConfirms) {
    Preview f;
    f.compose.text = text(140);
    bool seen = false;
    // SendVeiwSms blocks in a modal loop, so the checks run from a zero-delay timer that fires
    // inside that loop and finds the window as the active modal widget.
    QTimer::singleShot(0, [&] {
        auto* view = qobject_cast<frmSendView*>(QApplication::activeModalWidget());
        ASSERT_NE(view, nullptr);
        seen = true;
        EXPECT_EQ(view->windowTitle(), QStringLiteral("发送预览"));
        f.client->reply(QStringLiteral("OK:0:70:67:100"));
        EXPECT_EQ(view->lblNum->text(), QStringLiteral("1/3"));
        EXPECT_EQ(view->TxtSend->toPlainText(), view->controller().parts()[0]);
        EXPECT_TRUE(view->UpDownPage->isVisibleTo(view));
        view->UpButton->click();
        EXPECT_EQ(view->lblNum->text(), QStringLiteral("2/3"));
        // A screenshot is saved only when the environment variable names a directory.
        const QString dir = qEnvironmentVariable("TAVO_SCREENSHOT_DIR");
        if (!dir.isEmpty()) {
            EXPECT_TRUE(view->grab().save(QDir(dir).filePath(QStringLiteral("send-preview.png"))));
        }
        view->xpSend->click();
    });
    // The call returns true because 立即发送 closed the window, and the keyword client has already
    // been released by then.
    EXPECT_TRUE(frmSendView::SendVeiwSms(nullptr, f.deps()));
    EXPECT_TRUE(seen);
    EXPECT_TRUE(f.client.isNull());

    QTimer::singleShot(0, [&] {
        auto* view = qobject_cast<frmSendView*>(QApplication::activeModalWidget());
        ASSERT_NE(view, nullptr);
        view->xpEnd->click();
    });
    // A second window closed with the end button reports that nothing was confirmed.
    EXPECT_FALSE(frmSendView::SendVeiwSms(nullptr, f.deps()));
}

}  // namespace
}  // namespace tavo
