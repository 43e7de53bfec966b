// A number file handed from the number import window ("导入") to the send window's list (加载),
// both windows shown: the event loop turns all along (counted, not timed), and a close or a click
// from inside those turns ends with the list as the user confirmed it.
#include "client/common/Session.h"
#include "client/common/TextHelpers.h"
#include "client/send/ComposePage.h"
#include "client/send/FrmAddClNum.h"
#include "client/send/SendWindowController.h"
#include "client/send/frmSend.h"
#include "tests/support/FixedClock.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/SendFakes.h"
#include "tests/support/TempHome.h"

#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QPushButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace tavo {
namespace {

QString number(qint64 i) {
    return QString::number(13000000000LL + i);
}

// A text file of n distinct numbers from the first'th on, a repeat of an earlier one now and then
// and a line that is no number, which "导入" leaves out.
QString writeNumbers(const QString& path, int n, int first = 0) {
    QByteArray text;
    for (int i = first; i < first + n; ++i) {
        text += number(i).toLatin1() + "\r\n";
        if (i % 1000 == 999) text += number(i - 500).toLatin1() + "\r\nnone\r\n";
    }
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(text);
    return path;
}

// The send window over an owner, with one number typed in; 加载 opens the number import window on
// the file, presses "导入" and deletes the window, as the running program does. Both windows turn
// at every chance (so the turns can be counted) and run inImportTurn / inSendTurn first.
struct HandOver {
    test::TempHome home;
    ScriptedPrompter prompter;
    FixedClock clock{QDateTime(QDate(2026, 3, 10), QTime(14, 30, 0))};
    test::ScriptedKeywordClient keyword;
    test::RecordingBatchLink batch;
    test::FakeCardDirectory cards;
    std::unique_ptr<QWidget> owner = std::make_unique<QWidget>();
    QPointer<FrmAddClNum> importWindow;
    QPointer<frmSend> w;
    QString path;
    std::function<void()> inImportTurn, inSendTurn;
    int importTurns = 0, sendTurns = 0;
    int mostRowsBetweenTurns = 0;  // rows the send window's list took between two of its turns
    int countAtTurn = 0;

    explicit HandOver(int n) : path(writeNumbers(home.file(QStringLiteral("numbers.txt")), n)) {
        ResetSession();
        owner->show();
        ComposeController::Deps compose{prompter, clock, keyword, batch, cards, {}, [] {}, nullptr, {}};
        compose.seal = [](const QString& t) { return t; };
        SendWindowController::Deps deps{compose, [this] { return pick(); }, {}, [this] { sendTurn(); }};
        deps.yieldEveryMs = 0;
        w = new frmSend(deps, owner.get());
        w->open({});
        w->controller().compose().recipients().txtRev_Change(QStringLiteral("13900000001"));
    }
    ~HandOver() {
        delete importWindow.data();
        delete w.data();
        ResetSession();
    }

    std::optional<NumberPicks> pick() {
        importWindow = new FrmAddClNum({prompter, [this] { importTurn(); }, {}, 0}, w);
        importWindow->show();
        importWindow->controller().browse(path);
        importTurns = 0;
        std::optional<NumberPicks> picks;
        if (importWindow->controller().xpOK_Click()) picks = importWindow->controller().takeResult();
        delete importWindow.data();
        countAtTurn = list().count();
        return picks;
    }
    void importTurn() {
        ++importTurns;
        if (inImportTurn) inImportTurn();
        QCoreApplication::processEvents();
    }
    void sendTurn() {
        ++sendTurns;
        mostRowsBetweenTurns = std::max(mostRowsBetweenTurns, list().count() - countAtTurn);
        countAtTurn = list().count();
        if (inSendTurn) inSendTurn();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }

    RecipientListModel& list() { return w->controller().list(); }
    // The list in order: the typed number, then the numbers 0 .. n-1.
    bool listIsTypedThenImported(int n) {
        if (list().count() != n + 1 || list().number(0) != QStringLiteral("13900000001")) return false;
        for (int i = 0; i < n; ++i)
            if (list().number(i + 1) != number(i)) return false;
        return true;
    }
    void pressEverything() {
        for (QPushButton* b : w->findChildren<QPushButton*>()) b->click();
    }
};

void sendDeferredDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The send window's part of the hand-over turns at least once every 256 numbers it takes; the
// import window's part turns as well, and the list ends as the file gave it.
TEST(NumberHandOver, BothWindowsTurnAllAlongAndTheListIsTheFilesFirstOfEach) {
    const int n = 300000;
    HandOver f(n);
    f.w->xpTInRev->click();
    EXPECT_GE(f.importTurns, n / 4096);
    EXPECT_GE(f.sendTurns, n / 256);
    EXPECT_GT(f.mostRowsBetweenTurns, 0);
    EXPECT_LE(f.mostRowsBetweenTurns, 256);
    EXPECT_TRUE(f.listIsTypedThenImported(n));
    // The repeats are passed over in silence; the lines that are no number are told once.
    EXPECT_EQ(f.prompter.texts(), QStringList{PassedOverNumbersText(n / 1000)});
    EXPECT_TRUE(f.w->page()->isEnabled());
}

// A second file into a list that holds many numbers already: before the first new number lands
// the list moves to its larger room a piece at a time, with turns between, and it ends as it was
// followed by the file's numbers it did not hold.
TEST(NumberHandOver, ALoadIntoALongListTurnsWhileTheListMakesRoom) {
    const int n = 300000;
    HandOver f(n);
    f.w->xpTInRev->click();
    ASSERT_TRUE(f.listIsTypedThenImported(n));
    f.path = writeNumbers(f.home.file(QStringLiteral("more.txt")), n, n / 2);  // half of them listed
    // The bar shows as the second number is taken: the turns before it are the list's making room.
    int turnsBeforeTheNumbers = -1;
    QObject::connect(&f.w->controller(), &SendWindowController::progressShown, [&] {
        if (turnsBeforeTheNumbers < 0) turnsBeforeTheNumbers = f.sendTurns;
    });
    f.sendTurns = 0;
    f.mostRowsBetweenTurns = 0;
    f.w->xpTInRev->click();
    // n + 1 entries moved 2^16 at a time, and the index's 2^19 slots placed 2^16 at a time.
    EXPECT_GE(turnsBeforeTheNumbers, (n + 1) / (1 << 16) + (1 << 19) / (1 << 16));
    EXPECT_LE(f.mostRowsBetweenTurns, 256);
    ASSERT_EQ(f.list().count(), 1 + n + n / 2);
    EXPECT_EQ(f.list().number(0), QStringLiteral("13900000001"));
    for (int i = 0; i < n + n / 2; ++i) ASSERT_EQ(f.list().number(i + 1), number(i)) << i;
    // Every number is found once, the old ones through the index the list moved to.
    for (int i = 0; i < n + n / 2; i += 997) ASSERT_TRUE(f.list().contains(number(i))) << i;
    EXPECT_FALSE(f.list().contains(number(n + n / 2)));
}

// From inside a turn of either window: every button pressed and a window closed. What the user
// confirmed is what the list holds: all of the file when "导入" went through, none of it when the
// import window was closed first; a close of the send window waits for the load to end.
TEST(NumberHandOver, ACloseOrAClickFromInsideATurnEndsWithTheListAsConfirmed) {
    const int n = 20000;
    struct Case {
        const char* what;
        bool inImport;     // act from a turn of "导入" (else of the send window's load)
        bool closeImport;  // close the import window (else the send window)
        bool listLoaded;   // the file's numbers end in the list
        bool sendWindowGoes;
    };
    const Case cases[] = {
        {"send window closed while it loads", false, false, true, true},
        {"import window closed during 导入", true, true, false, false},
        {"send window closed during 导入", true, false, true, true},
    };
    for (const Case& k : cases) {
        HandOver f(n);
        bool acted = false;
        int listInTurn = -1;
        const auto act = [&] {
            if (acted) return;
            acted = true;
            const int before = f.list().count();
            f.pressEverything();
            if (k.closeImport) {
                f.importWindow->reject();
            } else {
                f.w->reject();  // Esc
                f.w->close();
            }
            listInTurn = f.list().count() - before;
        };
        (k.inImport ? f.inImportTurn : f.inSendTurn) = [&] {
            if ((k.inImport ? f.importTurns : f.sendTurns) == 2) act();
        };
        f.w->xpTInRev->click();
        ASSERT_TRUE(acted) << k.what;
        EXPECT_EQ(listInTurn, 0) << k.what;                   // the presses changed nothing of the list
        EXPECT_TRUE(f.keyword.requests.isEmpty()) << k.what;  // 发送 did nothing
        ASSERT_TRUE(f.w) << k.what;
        if (k.listLoaded)
            EXPECT_TRUE(f.listIsTypedThenImported(n)) << k.what;
        else
            EXPECT_EQ(f.list().count(), 1) << k.what;
        // No box but the one telling the lines left out, and only after a load.
        EXPECT_EQ(f.prompter.texts(), k.listLoaded ? QStringList{PassedOverNumbersText(n / 1000)} : QStringList{})
            << k.what;
        EXPECT_EQ(f.w->isVisible(), !k.sendWindowGoes) << k.what;
        EXPECT_TRUE(f.w->page()->isEnabled()) << k.what;
        sendDeferredDeletes();
        EXPECT_EQ(f.w.isNull(), k.sendWindowGoes) << k.what;
    }
}

}  // namespace
}  // namespace tavo
