// The send window: pre-load from the card page and the phrase page, the captions at opening,
// typed numbers, "加载", "清空", and where its send differs from the compose page's.
#include "client/common/ErrLog.h"
#include "client/common/Session.h"
#include "client/send/AddClNumController.h"
#include "client/send/ComposePage.h"
#include "client/send/SendWindowController.h"
#include "client/send/frmSend.h"
#include "client/widgets/UniformGridView.h"
#include "platform/core/Clock.h"
#include "platform/core/Prompter.h"
#include "tests/support/FixedClock.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/SendFakes.h"
#include "tests/support/TempHome.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

namespace tavo {
namespace {

using test::FakeCardDirectory;
using test::RecordingBatchLink;
using test::ScriptedKeywordClient;

struct Window {
    test::TempHome home;
    ScriptedPrompter prompter;
    FixedClock clock{QDateTime(QDate(2026, 3, 10), QTime(23, 30, 0))};
    ScriptedKeywordClient keyword;
    RecordingBatchLink batch;
    FakeCardDirectory cards;
    std::optional<NumberPicks> picked;
    std::unique_ptr<SendWindowController> w;

    Window() {
        ResetSession();
        gOnline = true;
        gUsID = QStringLiteral("E001");
        gAccount = QStringLiteral("acc");
        gServerUrl = QStringLiteral("http://127.0.0.1:9");
        ComposeController::Deps compose{prompter, clock, keyword, batch, cards, {}, [] {}, nullptr, {}};
        compose.seal = [](const QString& t) { return t; };
        w = std::make_unique<SendWindowController>(
            SendWindowController::Deps{compose, [this] { return picked; }, {}, [] {}});
        w->compose().recipients().setYield([] {});
    }
    ~Window() { ResetSession(); }
    ComposeController& c() { return w->compose(); }
    QString caption() { return c().recipients().caption(); }
};

SendWindowRequest cardsRequest() {
    SendWindowRequest r;
    r.callingControl = QStringLiteral("vfgCB");
    r.recipients = {{QStringLiteral("13900000001"), QStringLiteral("张三"), 0},
                    {QStringLiteral("13900000002"), QStringLiteral("退订"), 1},
                    {QString(), QStringLiteral("无号码"), 0},
                    {QStringLiteral("13900000004"), QString(), 0}};
    return r;
}

TEST(SendWindow, OpensFromTheCardPage) {
    Window f;
    f.w->Form_Load(cardsRequest());
    ASSERT_EQ(f.w->list().count(), 2);
    EXPECT_EQ(f.w->list().item(0).text, QStringLiteral("张三"));
    EXPECT_EQ(f.w->list().item(0).icon, kIconGridCard);
    EXPECT_EQ(f.w->list().item(1).number, QStringLiteral("13900000004"));
    EXPECT_EQ(f.w->list().item(1).text, QString());
    EXPECT_EQ(f.caption(), QStringLiteral("短信接收者：(2个)"));
    // At 23:30 the next full hour is midnight; today is the earliest date.
    EXPECT_EQ(f.c().sendTime(), QTime(0, 0));
    EXPECT_EQ(f.c().minSendDate(), QDate(2026, 3, 10));
    EXPECT_EQ(f.c().lengthLabel(), QStringLiteral("(内容限长300；短消息正文长度2字)"));
    EXPECT_EQ(f.c().maxLength(), 298);
}

TEST(SendWindow, OpensFromThePhrasePage) {
    Window f;
    gSignature = QStringLiteral("物业");
    SendWindowRequest r;
    r.callingControl = QStringLiteral("lvwDB");
    r.phrase = QStringLiteral("节日\r\n快乐");
    f.w->Form_Load(r);
    EXPECT_EQ(f.c().text(), QStringLiteral("节日快乐"));
    EXPECT_EQ(f.c().lengthLabel(), QStringLiteral("(内容限长300；短消息正文长度8字)"));
    EXPECT_EQ(f.c().maxLength(), 296);
    EXPECT_EQ(f.caption(), QStringLiteral("短信接收者：(0个)"));
}

TEST(SendWindow, TypedNumbersClearAndDelete) {
    Window f;
    f.cards.addCard(QStringLiteral("13900000009"), QStringLiteral("退订"), 1);
    f.w->Form_Load({});
    RecipientController& rc = f.c().recipients();
    rc.txtRev_Change(QStringLiteral("13700001111"));
    ASSERT_EQ(f.w->list().count(), 1);
    EXPECT_EQ(f.w->list().item(0).icon, kIconLandline);
    rc.txtRev_Change(QStringLiteral("13900000009"));
    EXPECT_EQ(f.prompter.texts(), QStringList{QStringLiteral("当前添加的接收者号码为退订或无效")});
    EXPECT_EQ(f.caption(), QStringLiteral("短信接收者：(1个)"));

    f.prompter.clear();
    rc.xpTDelRe_Click({});
    EXPECT_EQ(f.prompter.texts(), QStringList{QStringLiteral("请先选择要删除的接收者")});
    f.prompter.clear();
    rc.xpTClsRe_Click();  // no question here
    EXPECT_TRUE(f.prompter.texts().isEmpty());
    EXPECT_EQ(f.caption(), QStringLiteral("短信接收者：(0个)"));
}

TEST(SendWindow, LoadsNumbersFromTheImportWindow) {
    Window f;
    f.w->Form_Load({});
    f.cards.addCard(QStringLiteral("13000000005"), QStringLiteral("退订"), 2);
    f.c().recipients().txtRev_Change(QStringLiteral("13000000007"));
    NumberPicks numbers;
    for (int i = 0; i < 230; ++i)
        numbers.append(QString::number(13000000000LL + i), i == 3 ? QStringLiteral("李四") : QString());
    numbers.setInvalidRows(2);  // lines of the file that held no mobile number
    f.picked = numbers;
    QSignalSpy shown(f.w.get(), &SendWindowController::progressShown);
    QSignalSpy closed(f.w.get(), &SendWindowController::progressClosed);
    int countWhenShown = -1;
    QObject::connect(f.w.get(), &SendWindowController::progressShown, [&] { countWhenShown = f.w->list().count(); });
    f.w->xpTInRev_Click();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.first().at(0).toString(), QStringLiteral("正在加载数据，请稍候..."));
    EXPECT_LE(countWhenShown, 2);  // from the second number on
    EXPECT_EQ(closed.size(), 1);
    // 230 less the barred card, with the typed one already there.
    EXPECT_EQ(f.w->list().count(), 229);
    EXPECT_EQ(f.w->list().item(4).text, QStringLiteral("李四"));
    EXPECT_EQ(f.w->list().item(4).icon, kIconCard);
    EXPECT_EQ(f.caption(), QStringLiteral("短信接收者：(229个)"));
    // The barred card and the two lines left out are told once; the number listed before is
    // a duplicate and needs no word.
    EXPECT_EQ(f.prompter.texts(), QStringList{QStringLiteral("有3个接收者号码为退订或无效，本次不向其发送")});

    f.picked.reset();  // the import window gave nothing
    f.w->xpTInRev_Click();
    EXPECT_EQ(f.w->list().count(), 229);
}

// A text joined from files that each began with a byte-order mark holds U+FEFF at the start
// of a line: the send window's 加载 (through the number import window) and its paste take the
// numbers beside it, as they take those beside blanks.
TEST(SendWindow, NumbersBesideAByteOrderMarkAreLoadedAndPasted) {
    Window f;
    f.w->Form_Load({});
    const QString path = f.home.file(QStringLiteral("joined.txt"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        const QByteArray bom = "\xEF\xBB\xBF";
        file.write(bom + "13800138001\n13800138002\n" + bom + "13800138003\n13800138004" + bom + "\n" + bom + "\n");
    }
    AddClNumController import(AddClNumController::Deps{f.prompter, [] {}});
    import.browse(path);
    ASSERT_TRUE(import.xpOK_Click());
    f.picked = import.dctAddClNum();
    EXPECT_EQ(f.picked->invalidRows(), 0) << "a line of a mark alone is a blank line";
    f.w->xpTInRev_Click();
    EXPECT_EQ(f.w->list().numbers(), (QStringList{QStringLiteral("13800138001"), QStringLiteral("13800138002"),
                                                  QStringLiteral("13800138003"), QStringLiteral("13800138004")}));
    EXPECT_EQ(f.caption(), QStringLiteral("短信接收者：(4个)"));
    EXPECT_TRUE(f.prompter.texts().isEmpty()) << f.prompter.texts().join(u'|').toStdString();

    f.c().recipients().xpTClsRe_Click();
    f.c().recipients().pasteClipboard(QString::fromUtf16(
        u"13800138001\r\n13800138002\r\n\uFEFF13800138003\r\n13800138004\uFEFF\r\n\u200B13800138005\u2060"));
    EXPECT_EQ(f.w->list().count(), 5);
    EXPECT_EQ(f.w->list().numbers().last(), QStringLiteral("13800138005"));
}

TEST(SendWindow, SendKeepsTheServerLengthsAndAsksWithoutIcon) {
    Window f;
    f.w->Form_Load(cardsRequest());
    f.c().txtTCt_Change(QString(90, QChar(u'字')));
    f.prompter.pushAnswer(MsgAnswer::Ok);  // yes to the long message
    f.c().xpTSend_Click();
    f.keyword.reply(QStringLiteral("OK:1:80:40:5"));
    ASSERT_EQ(f.prompter.shown().size(), 2u);
    EXPECT_EQ(f.prompter.shown()[0].text, QStringLiteral("短信内容超长，每条短信扣费条数为：3，您确定要发送吗？"));
    EXPECT_EQ(f.prompter.shown()[1].text, QStringLiteral("短信余额不足，请及时充值！"));
    EXPECT_EQ(f.prompter.shown()[1].kind, QStringLiteral("message"));  // no icon
    EXPECT_EQ(gLongWordNum, 40);
    EXPECT_EQ(gWordNum, 80);
    EXPECT_TRUE(f.batch.batches.isEmpty());
}

TEST(SendWindow, AfterASendTheWindowStaysEmptyAndOpen) {
    Window f;
    f.w->Form_Load(cardsRequest());
    QSignalSpy closing(&f.c(), &ComposeController::closeRequested);
    f.c().txtTCt_Change(QStringLiteral("通知"));
    f.c().xpTSend_Click();
    f.keyword.reply(QStringLiteral("OK:0:70:67:100"));
    ASSERT_EQ(f.batch.batches.size(), 1);
    EXPECT_EQ(f.batch.batches[0].phonesText(), QStringLiteral("13900000001,13900000004"));
    EXPECT_EQ(f.caption(), QStringLiteral("短信接收者：(0个)"));
    EXPECT_TRUE(f.c().text().isEmpty());
    EXPECT_EQ(closing.size(), 0);

    // A failing reply field is silent here.
    f.prompter.clear();
    f.c().recipients().txtRev_Change(QStringLiteral("13700001111"));
    f.c().txtTCt_Change(QStringLiteral("通知"));
    f.c().xpTSend_Click();
    f.keyword.reply(QStringLiteral("OK:0:70:67:99999999999"));
    EXPECT_TRUE(f.prompter.texts().isEmpty());
    EXPECT_TRUE(f.c().sendEnabled());
}

TEST(SendWindow, AnEmptyOrOddReplyEndsAsTheWindowsRoadSays) {
    // An empty reply (nothing came back, or the connection dropped) has no first field: the
    // window ends silently with the button free; a reply with an unknown first field is told.
    const struct {
        QString reply;
        QStringList shown;
    } cases[] = {
        {QString(), {}},
        {QStringLiteral(":"), {QStringLiteral("网络阻塞，请稍后再试。")}},
        {QStringLiteral("<html>500</html>"), {QStringLiteral("网络阻塞，请稍后再试。")}},
    };
    for (const auto& c : cases) {
        Window f;
        f.w->Form_Load(cardsRequest());
        f.c().txtTCt_Change(QStringLiteral("通知"));
        f.c().xpTSend_Click();
        ASSERT_FALSE(f.c().sendEnabled());
        f.keyword.reply(c.reply);
        EXPECT_EQ(f.prompter.texts(), c.shown) << c.reply.toStdString();
        EXPECT_TRUE(f.c().sendEnabled()) << c.reply.toStdString();
        EXPECT_FALSE(f.c().awaitingKeyword());
        EXPECT_TRUE(f.batch.batches.isEmpty());
        EXPECT_EQ(f.w->list().count(), 2) << "the list stays for another try";
        // The silent failure is logged under the window the reply came to.
        const QString log = test::readText(ErrorLogPath(QDate::currentDate()));
        EXPECT_EQ(log.contains(QStringLiteral("KWT-frmSend-xmlKeyWord_RevStateFinish:9 下标越界")), c.reply.isEmpty())
            << log.toStdString();
        EXPECT_FALSE(log.contains(QStringLiteral("frmMain"))) << log.toStdString();
    }
}

TEST(SendWindow, AFailingCommandEmptiesAndClosesTheWindow) {
    Window f;
    ComposeController::Deps compose{f.prompter, f.clock, f.keyword, f.batch, f.cards, {}, [] {}, nullptr, {}};
    compose.seal = [](const QString&) -> QString { throw std::runtime_error("sealing failed"); };
    SendWindowController w({compose, {}, {}, [] {}});
    w.Form_Load(cardsRequest());
    QSignalSpy closing(&w.compose(), &ComposeController::closeRequested);
    w.compose().txtTCt_Change(QStringLiteral("通知"));
    w.compose().chkTime_Click(true);
    w.compose().setSendDate(QDate(2026, 3, 11));
    w.compose().xpTSend_Click();
    EXPECT_EQ(closing.size(), 1);
    EXPECT_EQ(f.prompter.texts(), QStringList{QStringLiteral("sealing failed")});
    EXPECT_EQ(w.list().count(), 0);
    EXPECT_TRUE(w.compose().text().isEmpty());
    EXPECT_FALSE(w.compose().timedBox());
    EXPECT_FALSE(w.compose().awaitingKeyword());
}

TEST(SendWindow, TheWindowIsModalOverItsOwnerAndKeepsTheKeyboard) {
    Window f;
    QWidget owner;
    owner.setGeometry(20, 20, 760, 560);
    owner.show();
    ComposeController::Deps compose{f.prompter, f.clock, f.keyword, f.batch, f.cards, {}, [] {}, nullptr, {}};
    auto* w = new frmSend(SendWindowController::Deps{compose, {}, {}, [] {}}, &owner);
    QPointer<frmSend> alive(w);
    w->open(cardsRequest());
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    // Modal over the owner, above it, centred on it, and the owner is not disabled for it.
    EXPECT_EQ(QGuiApplication::modalWindow(), w->windowHandle());
    EXPECT_EQ(w->windowModality(), Qt::WindowModal);
    ASSERT_NE(w->windowHandle(), nullptr);
    EXPECT_EQ(w->windowHandle()->transientParent(), owner.windowHandle());
    EXPECT_LE((w->frameGeometry().center() - owner.frameGeometry().center()).manhattanLength(), 2);
    EXPECT_TRUE(owner.isEnabled());
    EXPECT_TRUE(w->page()->xpTSend->isEnabled());
    EXPECT_FALSE(w->page()->xpSendView->isVisible());
    EXPECT_TRUE(w->xpTInRev->isVisible());
    EXPECT_FALSE(w->xpTRevPre->isVisible());
    EXPECT_EQ(w->page()->lblTil15->text(), QStringLiteral("短信接收者：(2个)"));
    // Letters do not enter the number box; a typed non-card number is taken at its 11th digit.
    QTest::keyClicks(w->page()->txtRev, QStringLiteral("1a3700001111"));
    EXPECT_EQ(w->controller().list().count(), 3);

    // Work of the main window that disables it and enables it again (a timer's send does, once
    // a minute) leaves this window usable with the keyboard where it was.
    w->page()->txtTCt->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), w->page()->txtTCt);
    for (int round = 0; round < 3; ++round) {
        owner.setEnabled(false);
        QCoreApplication::processEvents();
        EXPECT_TRUE(w->isEnabled()) << round;
        EXPECT_TRUE(w->page()->txtTCt->isEnabled()) << round;
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("a"));
        owner.setEnabled(true);
        QCoreApplication::processEvents();
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("b"));
    }
    EXPECT_EQ(QApplication::activeWindow(), w);
    EXPECT_EQ(QApplication::focusWidget(), w->page()->txtTCt);
    EXPECT_EQ(w->page()->txtTCt->toPlainText(), QStringLiteral("ababab"));

    if (const QString dir = qEnvironmentVariable("TAVO_SCREENSHOT_DIR"); !dir.isEmpty())
        w->grab().save(dir + QStringLiteral("/send-window.png"));
    QTest::keyClick(w, Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_EQ(QGuiApplication::modalWindow(), nullptr);
    EXPECT_TRUE(owner.isEnabled());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
}

// Tab goes through the window as it is laid out, the recipient list included, and wraps;
// Shift+Tab goes back the same way.
TEST(SendWindow, TabFollowsTheLayoutAndWraps) {
    Window f;
    QWidget owner;
    owner.show();
    ComposeController::Deps compose{f.prompter, f.clock, f.keyword, f.batch, f.cards, {}, [] {}, nullptr, {}};
    auto* w = new frmSend(SendWindowController::Deps{compose, {}, {}, [] {}}, &owner);
    w->open(cardsRequest());
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    ComposePage* p = w->page();
    const QList<QWidget*> order{p->txtRev, p->xpMpj,   w->xpTInRev, p->xpTDelRe, p->xpTClsRe, p->lvwTRev,
                                p->txtTCt, p->chkTIsb, p->chkTime,  p->xpTInsD,  p->xpTSend};
    const auto walk = [&](Qt::KeyboardModifiers modifiers) {
        p->txtRev->setFocus(Qt::TabFocusReason);
        QList<QWidget*> seen{QApplication::focusWidget()};
        for (qsizetype i = 0; i < order.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, modifiers);
            seen << QApplication::focusWidget();
        }
        return seen;
    };
    QList<QWidget*> forward = order;
    forward << p->txtRev;
    EXPECT_EQ(walk(Qt::NoModifier), forward);
    QList<QWidget*> backward{p->txtRev};
    for (qsizetype i = order.size() - 1; i >= 0; --i) backward << order[i];
    EXPECT_EQ(walk(Qt::ShiftModifier), backward);
}

// Numbers loaded through "加载" show in the window's list as the file gave them: a name where
// there was one, else the number with its leading zero; a number without a compact form too.
TEST(SendWindow, LoadedNumbersShowInTheWindowsList) {
    Window f;
    QWidget owner;
    owner.show();
    f.cards.addCard(QStringLiteral("13900000003"), QStringLiteral("退订"), 1);
    NumberPicks picks;
    picks.append(QStringLiteral("13900000001"), QStringLiteral("张三"));
    picks.append(QStringLiteral("01012345678"));
    picks.append(QStringLiteral("13900000003"));                          // a card that may not receive
    picks.append(QStringLiteral("1391234.678"), QStringLiteral("李四"));  // no compact form
    picks.append(QStringLiteral("13900000004"));
    ComposeController::Deps compose{f.prompter, f.clock, f.keyword, f.batch, f.cards, {}, [] {}, nullptr, {}};
    auto* w = new frmSend(
        SendWindowController::Deps{compose, [&] { return std::optional<NumberPicks>(picks); }, {}, [] {}}, &owner);
    w->open({});
    w->controller().compose().recipients().txtRev_Change(QStringLiteral("13900000004"));  // listed already
    w->xpTInRev->click();
    const QAbstractItemModel* shown = w->page()->lvwTRev->model();
    QStringList texts, keys;
    for (int r = 0; r < shown->rowCount(); ++r) {
        texts << shown->index(r, 0).data().toString();
        keys << shown->index(r, 0).data(RecipientListModel::KeyRole).toString();
    }
    EXPECT_EQ(texts, (QStringList{QStringLiteral("13900000004"), QStringLiteral("张三"), QStringLiteral("01012345678"),
                                  QStringLiteral("李四")}));
    EXPECT_EQ(keys, (QStringList{QStringLiteral("13900000004K"), QStringLiteral("13900000001K"),
                                 QStringLiteral("01012345678K"), QStringLiteral("1391234.678K")}));
    EXPECT_EQ(w->page()->lblTil15->text(), QStringLiteral("短信接收者：(4个)"));
    if (const QString dir = qEnvironmentVariable("TAVO_SCREENSHOT_DIR"); !dir.isEmpty())
        w->grab().save(dir + QStringLiteral("/send-window-loaded.png"));
    w->close();
}

TEST(SendWindow, TheWindowGoesWithItsOwner) {
    Window f;
    auto owner = std::make_unique<QWidget>();
    owner->show();
    ComposeController::Deps compose{f.prompter, f.clock, f.keyword, f.batch, f.cards, {}, [] {}, nullptr, {}};
    QPointer<frmSend> w = new frmSend(SendWindowController::Deps{compose, {}, {}, [] {}}, owner.get());
    w->open({});
    owner.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.isNull());
}

}  // namespace
}  // namespace tavo
