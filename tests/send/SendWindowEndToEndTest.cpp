// The send window against the service emulator: opened from three cards of the card page, a
// text of 100 characters checked over HTTP, split in two, sent over UDP and recorded; the
// window stays open, empty, for the next message.
#include "client/common/Session.h"
#include "client/protocol/HttpSync.h"
#include "client/protocol/UdpConfig.h"
#include "client/protocol/clsAccess.h"
#include "client/protocol/ui/FrmSmsUdp.h"
#include "client/send/BatchLink.h"
#include "client/send/CardDirectory.h"
#include "client/send/ComposeController.h"
#include "client/send/ComposePage.h"
#include "client/send/KeywordClient.h"
#include "client/send/frmSend.h"
#include "client/widgets/UniformGridView.h"
#include "platform/core/Clock.h"
#include "platform/core/Prompter.h"
#include "platform/store/DataSets.h"
#include "platform/store/Sqlite.h"
#include "platform/store/Store.h"
#include "tests/send/OnlineSendFixture.h"
#include "tests/support/Emulator.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TempHome.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace tavo {
namespace {

// The send window opened over a shown main window, checking over HTTP and sending its batch
// over UDP to the emulator, its cards read from the store.
struct OpenSendWindow {
    QWidget mainWindow;
    HttpKeywordClient keyword;
    FrmSmsUdpBatchLink batch;
    std::unique_ptr<ICardDirectory> cards = makeStoreCardDirectory();
    frmSend* w = nullptr;

    OpenSendWindow(test::OnlineSendFixture& online, const SendWindowRequest& request)
        : batch(nullptr, online.udpDeps()) {
        mainWindow.show();
        w = new frmSend(
            SendWindowController::Deps{
                ComposeController::Deps{
                    online.prompter, SystemClock::instance(), keyword, batch, *cards, {}, {}, nullptr, {}},
                {},
                {},
                {}},
            &mainWindow);
        w->open(request);
    }
};

TEST(SendWindowEndToEnd, FromThreeCardsToTheRecords) {
    SendWindowRequest request;
    request.callingControl = QStringLiteral("vfgCB");
    QList<QPair<QString, QString>> cardRows;
    for (int i = 1; i <= 3; ++i) {
        const QString phone = QStringLiteral("1390013900%1").arg(i);
        const QString name = QStringLiteral("客户%1").arg(i);
        cardRows.append({phone, name});
        request.recipients.append({phone, name, 0});
    }
    test::OnlineSendFixture online;
    const QString failure = online.start(cardRows);
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    ScriptedPrompter& prompter = online.prompter;
    test::Emulator& emu = *online.emu;

    OpenSendWindow open(online, request);
    QWidget& mainWindow = open.mainWindow;
    frmSend* w = open.w;
    QPointer<frmSend> window(w);
    ASSERT_EQ(w->page()->lblTil15->text(), QStringLiteral("短信接收者：(3个)"));
    // Modal over the main window, which is blocked but not disabled.
    EXPECT_EQ(QGuiApplication::modalWindow(), w->windowHandle());
    EXPECT_TRUE(mainWindow.isEnabled());

    QString text;
    for (int i = 0; i < 100; ++i) text += (i % 2) ? QChar(u'0' + i % 10) : QChar(u'通');
    w->page()->txtTCt->setPlainText(text);
    QSignalSpy sent(&w->controller().compose(), &ComposeController::sent);
    w->page()->xpTSend->click();
    ASSERT_TRUE(sent.wait(30000)) << prompter.texts().join(QLatin1Char('|')).toStdString();

    const QJsonArray batches = emu.batches();
    ASSERT_EQ(batches.size(), 1);
    const QJsonObject b = batches[0].toObject();
    EXPECT_TRUE(b[QStringLiteral("valid")].toBool()) << b[QStringLiteral("error")].toString().toStdString();
    EXPECT_EQ(
        b[QStringLiteral("numbers")].toArray(),
        (QJsonArray{QStringLiteral("13900139001"), QStringLiteral("13900139002"), QStringLiteral("13900139003")}));
    const QStringList parts{QStringLiteral("(1/2)") + text.mid(0, 61) + QStringLiteral("(待续)"),
                            QStringLiteral("(2/2)") + text.mid(61)};
    EXPECT_EQ(b[QStringLiteral("parts")].toArray(), QJsonArray::fromStringList(parts));

    SqliteStatement st(*DataSets::processStore(),
                       QStringLiteral("SELECT RevCode, UserNames, Content, State FROM tblSendSM ORDER BY ID"));
    QStringList rows;
    while (st.step())
        rows << st.text(0) + QLatin1Char('|') + st.text(1) + QLatin1Char('|') + st.text(2) + QLatin1Char('|') +
                    st.text(3);
    QStringList expected;
    for (const QString& p : parts)
        for (int i = 1; i <= 3; ++i)
            expected << QStringLiteral("1390013900%1|客户%1|").arg(i) + p + QStringLiteral("|1");
    EXPECT_EQ(rows, expected);

    // The window stays open and empty; closing it gives the main window back.
    ASSERT_FALSE(window.isNull());
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->page()->lblTil15->text(), QStringLiteral("短信接收者：(0个)"));
    EXPECT_TRUE(w->page()->txtTCt->toPlainText().isEmpty());
    w->close();
    EXPECT_EQ(QGuiApplication::modalWindow(), nullptr);
    EXPECT_TRUE(mainWindow.isEnabled());
}

// A text pasted into the window with a name outside code page 936: the box names the character,
// nothing reaches the service (no check, no batch, no record) and the text stays to be changed;
// changed, it goes.
TEST(SendWindowEndToEnd, APastedCharacterTheCodePageCannotCarryStopsTheSend) {
    SendWindowRequest request;
    request.callingControl = QStringLiteral("vfgCB");
    request.recipients.append({QStringLiteral("13900139001"), QStringLiteral("吉田"), 0});
    test::OnlineSendFixture online;
    const QString failure = online.start({{QStringLiteral("13900139001"), QStringLiteral("吉田")}});
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    ScriptedPrompter& prompter = online.prompter;
    test::Emulator& emu = *online.emu;

    OpenSendWindow open(online, request);
    frmSend* w = open.w;

    const QString yoshi = QString::fromUtf16(u"\U00020BB7");
    QGuiApplication::clipboard()->setText(yoshi + QStringLiteral("田先生您好，明天上午九点复诊。"));
    w->page()->txtTCt->setFocus();
    w->page()->txtTCt->paste();
    ASSERT_TRUE(w->page()->txtTCt->toPlainText().startsWith(yoshi));
    w->page()->xpTSend->click();
    QTest::qWait(200);  // a request, had one gone out, would have reached the emulator
    EXPECT_EQ(prompter.texts(),
              QStringList{
                  QStringLiteral("短信内容中有以下字符无法发送：“%1”（U+20BB7，第1个字），请修改后再发送").arg(yoshi)});
    EXPECT_TRUE(emu.requests(QStringLiteral("CheckKeyWord")).isEmpty());
    EXPECT_TRUE(emu.datagrams(QStringLiteral("batch")).isEmpty());
    EXPECT_TRUE(emu.batches().isEmpty());
    SqliteStatement none(*DataSets::processStore(), QStringLiteral("SELECT count(*) FROM tblSendSM"));
    ASSERT_TRUE(none.step());
    EXPECT_EQ(none.text(0), QStringLiteral("0"));
    EXPECT_TRUE(w->page()->txtTCt->toPlainText().startsWith(yoshi)) << "what was pasted stays";
    EXPECT_EQ(w->page()->lblTil15->text(), QStringLiteral("短信接收者：(1个)"));

    // The name written another way, the message goes.
    prompter.clear();
    w->page()->txtTCt->setPlainText(QStringLiteral("吉田先生您好，明天上午九点复诊。"));
    QSignalSpy sent(&w->controller().compose(), &ComposeController::sent);
    w->page()->xpTSend->click();
    ASSERT_TRUE(sent.wait(30000)) << prompter.texts().join(QLatin1Char('|')).toStdString();
    ASSERT_EQ(emu.batches().size(), 1);
    EXPECT_EQ(emu.batches()[0].toObject()[QStringLiteral("parts")].toArray(),
              QJsonArray{QStringLiteral("吉田先生您好，明天上午九点复诊。")});
    w->close();
}

}  // namespace
}  // namespace tavo
