// The road of one send, headless, against the service emulator: a login, then on the compose
// page two recipients and a text of 140 characters, the keyword check over HTTP, the split
// confirmed, the batch over UDP, and the local send records.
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

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace tavo {
namespace {

TEST(SendEndToEnd, ComposeCheckSplitSendAndRecord) {
    test::OnlineSendFixture online;
    const QString failure = online.start({{QStringLiteral("13900139001"), QStringLiteral("王经理")}});
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    ScriptedPrompter& prompter = online.prompter;
    test::Emulator& emu = *online.emu;
    ASSERT_FALSE(gActiveID.isEmpty());

    // The compose page over the real keyword check, batch link and card lookup.
    HttpKeywordClient keyword;
    FrmSmsUdpBatchLink batch(nullptr, online.udpDeps());
    std::unique_ptr<ICardDirectory> cards = makeStoreCardDirectory();
    ComposeController c(ComposeController::Deps{prompter, SystemClock::instance(), keyword, batch, *cards, {}, [] {}});
    c.Form_Load();
    ComposePage page(c);
    page.show();

    QTest::keyClicks(page.txtRev, QStringLiteral("13800138001"));
    QTest::keyClicks(page.txtRev, QStringLiteral("13900139001"));
    ASSERT_EQ(c.recipients().model()->count(), 2);
    EXPECT_EQ(c.recipients().model()->item(1).text, QStringLiteral("王经理"));

    QString text;
    for (int i = 0; i < 140; ++i) text += (i % 2) ? QChar(u'0' + i % 10) : QChar(u'好');
    page.txtTCt->setPlainText(text);
    ASSERT_EQ(c.text(), text);

    QSignalSpy sent(&c, &ComposeController::sent);
    page.xpTSend->click();
    ASSERT_TRUE(sent.wait(30000)) << prompter.texts().join(QLatin1Char('|')).toStdString();

    // The user was asked about three parts, and the batch window said it went out.
    EXPECT_EQ(prompter.texts().first(), QStringLiteral("短信内容超长，每条短信扣费条数为：3，您确定要发送吗？"));

    // The service saw the check, then exactly these parts and numbers.
    const QJsonArray checks = emu.requests(QStringLiteral("CheckKeyWord"));
    ASSERT_EQ(checks.size(), 1);
    EXPECT_EQ(checks[0].toObject()[QStringLiteral("text")].toString(),
              QStringLiteral("guseSvi=10001&guseName=admin&Content=") + text);
    const QJsonArray batches = emu.batches();
    ASSERT_EQ(batches.size(), 1);
    const QJsonObject b = batches[0].toObject();
    EXPECT_TRUE(b[QStringLiteral("valid")].toBool()) << b[QStringLiteral("error")].toString().toStdString();
    EXPECT_EQ(b[QStringLiteral("numbers")].toArray(),
              (QJsonArray{QStringLiteral("13800138001"), QStringLiteral("13900139001")}));
    const QStringList parts{QStringLiteral("(1/3)") + text.mid(0, 61) + QStringLiteral("(待续)"),
                            QStringLiteral("(2/3)") + text.mid(61, 61) + QStringLiteral("(待续)"),
                            QStringLiteral("(3/3)") + text.mid(122)};
    EXPECT_EQ(b[QStringLiteral("parts")].toArray(), QJsonArray::fromStringList(parts));
    EXPECT_EQ(b[QStringLiteral("flag")].toString(), QStringLiteral("1"));
    EXPECT_EQ(b[QStringLiteral("enterprise")].toString(), QStringLiteral("10001"));
    EXPECT_EQ(b[QStringLiteral("account")].toString(), QStringLiteral("admin"));

    // One record per part and recipient, parts in order, recipients in list order.
    SqliteStatement st(
        *DataSets::processStore(),
        QStringLiteral("SELECT SmID, RevCode, UserNames, Content, Note, State FROM tblSendSM ORDER BY ID"));
    QStringList rows;
    QSet<QString> smIds;
    while (st.step()) {
        smIds.insert(st.text(0));
        rows << st.text(1) + QLatin1Char('|') + st.text(2) + QLatin1Char('|') + st.text(3);
        EXPECT_EQ(st.text(4), text);
        EXPECT_EQ(st.text(5), QStringLiteral("1"));
    }
    QStringList expected;
    for (const QString& p : parts) {
        expected << QStringLiteral("13800138001||") + p;
        expected << QStringLiteral("13900139001|王经理|") + p;
    }
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(smIds.size(), 1);

    // The page is ready for the next message.
    EXPECT_EQ(c.recipients().model()->count(), 0);
    EXPECT_EQ(page.txtTCt->toPlainText(), QString());
    EXPECT_EQ(page.lblTil15->text(),
              QStringLiteral("短信接收者：(0个)[温馨提示：导入号码时，可直接将号码文件拖到窗口内]"));
    EXPECT_TRUE(page.xpTSend->isEnabled());
}

}  // namespace
}  // namespace tavo
