// The send window and its recipient list while their work turns the event loop: what a click,
// an Esc, a close or the owner going does from inside the turn of a load (加载), of the send
// (the batch window's run) and of a paste into the list. The work ends whole, the list holds
// what the user confirmed, and the window goes only once the work is off the stack.
#include "client/common/Session.h"
#include "client/send/ComposePage.h"
#include "client/send/SendWindowController.h"
#include "client/send/frmSend.h"
#include "tests/support/FixedClock.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/SendFakes.h"
#include "tests/support/TempHome.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace tavo {
namespace {

using test::FakeCardDirectory;
using test::RecordingBatchLink;
using test::ScriptedKeywordClient;

constexpr int kLoaded = 20000;

NumberPicks manyNumbers() {
    NumberPicks numbers;
    for (int i = 0; i < kLoaded; ++i) numbers.append(QString::number(13000000000LL + i));
    return numbers;
}

// A send window over an owner, its load's turns running `inTurn` first.
struct Window {
    test::TempHome home;
    ScriptedPrompter prompter;
    FixedClock clock{QDateTime(QDate(2026, 3, 10), QTime(14, 30, 0))};
    ScriptedKeywordClient keyword;
    RecordingBatchLink batch;
    FakeCardDirectory cards;
    std::unique_ptr<QWidget> owner = std::make_unique<QWidget>();
    QPointer<frmSend> w;
    std::function<void()> inTurn;
    int turns = 0;

    Window() {
        ResetSession();
        gOnline = true;
        gUsID = QStringLiteral("E001");
        gAccount = QStringLiteral("acc");
        gServerUrl = QStringLiteral("http://127.0.0.1:9");
        owner->show();
        ComposeController::Deps compose{prompter, clock, keyword, batch, cards, {}, [] {}, nullptr, {}};
        compose.seal = [](const QString& t) { return t; };
        w = new frmSend(
            SendWindowController::Deps{compose,
                                       [] { return std::optional<NumberPicks>(manyNumbers()); },
                                       {},
                                       [this] {
                                           ++turns;
                                           if (inTurn) inTurn();
                                           QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
                                       }},
            owner.get());
        w->open({});
    }
    ~Window() {
        if (w) delete w.data();
        ResetSession();
    }
    RecipientListModel& list() { return w->controller().list(); }
    // Presses every button of the window (as a click would) and asks it to close both ways.
    void pressEverythingAndClose() {
        for (QPushButton* b : w->findChildren<QPushButton*>()) b->click();
        w->reject();
        w->close();
    }
};

void sendDeferredDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(SendWindowTurns, ALoadEndsWholeAndTheWindowClosesAfterIt) {
    Window f;
    f.list().add(QStringLiteral("13900000001"), QStringLiteral("张三"), kIconCard);
    int countInTurn = -1;
    bool visibleInTurn = false;
    f.inTurn = [&] {
        if (f.turns != 2) return;
        const int before = f.list().count();
        f.pressEverythingAndClose();
        countInTurn = f.list().count() - before;  // what the presses changed
        visibleInTurn = f.w->isVisible();
    };
    f.w->xpTInRev->click();
    EXPECT_GE(f.turns, 2);
    EXPECT_EQ(countInTurn, 0);
    EXPECT_TRUE(visibleInTurn);
    EXPECT_TRUE(f.keyword.requests.isEmpty());  // 发送 did nothing
    EXPECT_TRUE(f.prompter.texts().isEmpty());  // nor did 清空 or 删除 ask anything
    // The load ran to its end; the close asked for meanwhile came after it.
    ASSERT_TRUE(f.w);
    EXPECT_EQ(f.list().count(), kLoaded + 1);
    EXPECT_FALSE(f.w->isVisible());
    sendDeferredDeletes();
    EXPECT_TRUE(f.w.isNull());
}

TEST(SendWindowTurns, TheOwnerGoingDuringALoadTakesTheWindowOnlyAfterIt) {
    Window f;
    int turnsAfterOwnerWent = 0;
    f.inTurn = [&] {
        if (f.turns == 1) {
            f.owner.reset();
            sendDeferredDeletes();  // as a loop level below would
            return;
        }
        if (f.w) ++turnsAfterOwnerWent;
    };
    f.w->xpTInRev->click();
    EXPECT_GT(turnsAfterOwnerWent, 0);
    ASSERT_TRUE(f.w);
    EXPECT_EQ(f.list().count(), kLoaded);
    sendDeferredDeletes();
    EXPECT_TRUE(f.w.isNull());
}

// The send: the batch window's run turns the loop; presses, Esc, a close and the owner going
// from inside it change nothing of the batch, and the list is emptied once, as sent.
TEST(SendWindowTurns, TheSendGoesOnceAndTheWindowGoesAfterIt) {
    for (const bool ownerGoes : {false, true}) {
        SCOPED_TRACE(ownerGoes ? "owner goes" : "window closed");
        Window f;
        f.list().add(QStringLiteral("13900000001"), QStringLiteral("张三"), kIconCard);
        f.list().add(QStringLiteral("13900000002"), QStringLiteral("13900000002"), kIconCard);
        f.w->page()->txtTCt->setPlainText(QStringLiteral("你好"));
        bool enabledInSend = true;
        f.batch.onSend = [&](const NormalBatch&) {
            enabledInSend = f.w->page()->isEnabled();
            f.pressEverythingAndClose();
            if (ownerGoes) f.owner.reset();
            sendDeferredDeletes();
            EXPECT_TRUE(f.w);
        };
        f.w->page()->xpTSend->click();
        ASSERT_EQ(f.keyword.requests.size(), 1);
        f.keyword.reply(QStringLiteral("OK:0:70:67:100"));
        EXPECT_FALSE(enabledInSend);
        ASSERT_EQ(f.batch.batches.size(), 1);
        EXPECT_EQ(f.batch.batches[0].phonesText(), QStringLiteral("13900000001,13900000002"));
        ASSERT_TRUE(f.w);
        EXPECT_EQ(f.list().count(), 0);
        if (!ownerGoes) {
            EXPECT_FALSE(f.w->isVisible());
        }
        EXPECT_EQ(f.keyword.requests.size(), 1);  // the press of 发送 inside the send did nothing
        sendDeferredDeletes();
        EXPECT_TRUE(f.w.isNull());
    }
}

// A paste into the list turns the loop as it adds; a second paste arriving inside that turn is
// not woven into the first, and the first ends with all its numbers.
TEST(SendWindowTurns, APasteInsideAPasteIsNotWovenIn) {
    Window f;
    RecipientController& r = f.w->controller().compose().recipients();
    int turns = 0;
    r.setYield([&] {
        if (++turns == 1) r.PasteRecipients(QStringLiteral("13900000001\r\n13900000002"));
    });
    QString text;
    for (int i = 0; i < 3000; ++i) text += QString::number(13000000000LL + i) + QStringLiteral("\r\n");
    r.PasteRecipients(text);
    EXPECT_GT(turns, 0);
    EXPECT_EQ(f.list().count(), 3000);
    EXPECT_FALSE(r.model()->contains(QStringLiteral("13900000001")));
}

}  // namespace
}  // namespace tavo
