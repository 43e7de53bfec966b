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

    QWidget mainWindow;
    mainWindow.show();
    HttpKeywordClient keyword;
    FrmSmsUdpBatchLink batch(nullptr, online.udpDeps());
    std::unique_ptr<ICardDirectory> cards = makeStoreCardDirectory();
    auto* w = new frmSend(
        SendWindowController::Deps{
            ComposeController::Deps{prompter, SystemClock::instance(), keyword, batch, *cards, {}, {}, nullptr, {}},
            {},
            {},
            {}},
        &mainWindow);
    QPointer<frmSend> window(w);
    w->open(request);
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

}  // namespace
}  // namespace tavo
