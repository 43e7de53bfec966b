// The custom send against the service emulator: the keyword check over HTTP, the custom batch
// over UDP (head byte 0x78) and the records; a short quota and a silent service.
#include "client/protocol/UdpConfig.h"
#include "client/send/CardDirectory.h"
#include "client/send/CstBatchLink.h"
#include "client/send/CustomSendController.h"
#include "client/send/KeywordClient.h"
#include "tests/support/ServiceStoreFixture.h"

#include <QElapsedTimer>

namespace tavo {
namespace {

// Runs the custom page's controller against the service emulator that the ServiceStoreFixture
// provides, using the real HTTP keyword client, the UDP batch link and a card directory over the
// store's data sets. Every test starts from the same three-row bill table.
class CustomSendE2E : public test::ServiceStoreFixture {
protected:
    void SetUp() override {
        ServiceStoreFixture::SetUp();
        qputenv("TAVOSMS_AUTOANSWER", "ok");  // the batch window's result box closes itself
        // The shared pointer gets a deleter that does nothing, so the fixture's ds keeps ownership
        // and resetting gDataSets in TearDown does not destroy it.
        gDataSets = std::shared_ptr<DataSets>(ds.get(), [](DataSets*) {});
        login();
        gUsID = test::Emulator::enterpriseId();
        gAccount = test::Emulator::adminAccount();
        gSignature = QStringLiteral("物业");
        // The link below gets a lambda that returns this member, not its own copy, so the
        // intervals set here are the ones it uses.
        udp = UdpConfig::fromEnvironment();
        udp.announceIntervalMs = 500;
        udp.pollIntervalMs = 200;
        udp.packetGapMs = 5;
        link = std::make_unique<FrmSmsUdpCstBatchLink>(nullptr, FrmSmsUdp::Deps{prompter, [this] { return udp; }});
        cards = makeStoreCardDirectory(gDataSets);
        // Deps holds references to keyword, *link and *cards, so those members must outlive c;
        // TearDown resets c before anything else.
        CustomSendController::Deps deps{prompter, clock, keyword, *link, *cards};
        deps.keywordWaitMs = waitMs;
        c = std::make_unique<CustomSendController>(deps);
        c->Form_Load();
        // The third number has ten digits, so only the first two rows become messages. With a
        // reply length of 20, row one splits into three parts and row two stays whole, which gives
        // four items.
        c->table().replace({QStringLiteral("手机号码"), QStringLiteral("客户"), QStringLiteral("金额")},
                           {{QStringLiteral("13700000001"), QStringLiteral("赵一"), QStringLiteral("128.50")},
                            {QStringLiteral("13700000002"), QString(), QStringLiteral("60")},
                            {QStringLiteral("1370000000"), QStringLiteral("钱二"), QStringLiteral("9")}});
        c->setTemplate(QStringLiteral("尊敬的{客户}，本月账单{金额}元{备注}"));
        // With this box on, a long message goes out in numbered parts such as (1/3)…(待续). The
        // several-runs test turns it off, and each 300-character message then goes whole.
        c->chkCstTIsb_Click(true);
    }
    void TearDown() override {
        c.reset();
        // Released before the fixture's TearDown, so no global still points at ds once it is gone.
        gDataSets.reset();
        qunsetenv("TAVOSMS_AUTOANSWER");
        ServiceStoreFixture::TearDown();
    }
    // ASSERT_TRUE here only returns from this helper, but a refused rule still fails the calling
    // test.
    void checkAnswers(const QJsonObject& rule) { ASSERT_TRUE(emu().addRule(rule)); }

    // Passed on as keywordWaitMs: how long a send waits for the keyword reply before it counts as
    // a network failure.
    int waitMs = 8000;
    UdpConfig udp;
    HttpKeywordClient keyword;
    std::unique_ptr<ICstBatchLink> link;
    std::unique_ptr<ICardDirectory> cards;
    std::unique_ptr<CustomSendController> c;
};

TEST_F(CustomSendE2E, PassedCheckSendsTheCustomBatch) {
    // The reply's last field, 4, is the stock, exactly the four items the bill table makes.
    checkAnswers(QJsonObject{{"on", "CheckKeyWord"}, {"action", "body"}, {"body", "OK:0:20:67:4"}});
    c->xbCstSend_Click();

    const QJsonArray checks = emu().requests(QStringLiteral("CheckKeyWord"));
    ASSERT_EQ(checks.size(), 1);
    EXPECT_EQ(checks[0].toObject()[QStringLiteral("text")].toString(),
              QStringLiteral("guseSvi=10001&guseName=admin&Content=尊敬的{客户}，本月账单{金额}元{备注}"));
    const QJsonArray batches = emu().batches();
    ASSERT_EQ(batches.size(), 1) << prompter.texts().join(QLatin1Char('|')).toStdString();
    const QJsonObject b = batches[0].toObject();
    EXPECT_TRUE(b[QStringLiteral("valid")].toBool()) << b[QStringLiteral("error")].toString().toStdString();
    EXPECT_TRUE(b[QStringLiteral("custom")].toBool());
    const QJsonArray items = b[QStringLiteral("items")].toArray();
    ASSERT_EQ(items.size(), 4);
    const QString payload = b[QStringLiteral("payload")].toString();
    // The character 31 separates items in the payload. The first part of row one ends at the
    // reply's length of 20 and carries the (待续) mark.
    EXPECT_TRUE(payload.contains(QStringLiteral("13700000001,(1/3)尊敬的赵一，本月账单1(待续)") + QChar(31)));
    // The last item carries the signature and is followed by a tab, which ends the items section
    // of the payload. {备注} names no column and stays as typed.
    EXPECT_TRUE(payload.contains(QChar(31) + QStringLiteral("13700000002,尊敬的，本月账单60元{备注}(物业)\t")));
    // Every frame of the batch carries the custom head byte.
    int frames = 0;
    for (const QJsonValue& e : emu().log()) {
        const QJsonObject o = e.toObject();
        if (o[QStringLiteral("kind")].toString() != QStringLiteral("head") &&
            o[QStringLiteral("kind")].toString() != QStringLiteral("packet"))
            continue;
        ++frames;
        // Both the announcing head and each data packet are checked.
        EXPECT_EQ(o[QStringLiteral("head")].toInt(), 0x78);
    }
    EXPECT_GE(frames, 2);
    EXPECT_TRUE(c->templateText().isEmpty());
    // One record per item; the last is row two's message without the payload's tab.
    EXPECT_EQ(count(), 4);
    EXPECT_EQ(column(QStringLiteral("SELECT RevCode||'|'||Content FROM tblSendSM ORDER BY ID")).last(),
              QStringLiteral("13700000002|尊敬的，本月账单60元{备注}(物业)"));
}

TEST_F(CustomSendE2E, ShortQuotaKeepsTheTemplate) {
    checkAnswers(QJsonObject{{"on", "CheckKeyWord"}, {"action", "body"}, {"body", "OK:0:20:67:3"}});
    c->xbCstSend_Click();
    EXPECT_EQ(prompter.texts(),
              QStringList{
                  QStringLiteral("您要发送的短信条数为：4，您剩余的短信发送条数为：3，条数不足，请及时向本公司续费")});
    EXPECT_TRUE(emu().batches().isEmpty());
    EXPECT_FALSE(c->templateText().isEmpty());
}

// A batch long enough to be made in several runs reaches the service with every message once,
// in table order, and its records follow the table.
TEST_F(CustomSendE2E, ABatchMadeInSeveralRunsArrivesWhole) {
    // Numbers are 139 plus eight digits, 11 in all. Each content is a four-digit index plus 296
    // copies of one character, 300 characters in total.
    constexpr int kRows = 1000;  // 300 characters each: more than one run's worth
    QList<QStringList> rows;
    for (int i = 0; i < kRows; ++i)
        rows.append({QStringLiteral("139%1").arg(i, 8, 10, QLatin1Char('0')),
                     QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0')) + QString(296, QChar(u'字'))});
    c->table().replace({QStringLiteral("手机号码"), QStringLiteral("内容")}, rows);
    c->setTemplate(QStringLiteral("{内容}"));
    c->chkCstTIsb_Click(false);
    // A stock of exactly 1000 is just enough for the 1000 items, so the quota check lets the batch
    // through.
    checkAnswers(QJsonObject{{"on", "CheckKeyWord"}, {"action", "body"}, {"body", "OK:1:70:300:1000"}});
    c->xbCstSend_Click();

    const QJsonArray batches = emu().batches();
    ASSERT_EQ(batches.size(), 1) << prompter.texts().join(QLatin1Char('|')).toStdString();
    const QJsonObject b = batches[0].toObject();
    EXPECT_TRUE(b[QStringLiteral("valid")].toBool()) << b[QStringLiteral("error")].toString().toStdString();
    // Section 2 of the tab-separated payload is the items list, split here on the character 31.
    const QStringList items = b[QStringLiteral("payload")].toString().section(QLatin1Char('\t'), 2, 2).split(QChar(31));
    ASSERT_EQ(items.size(), kRows);
    // Order and content must both match, so a lost, repeated or reordered item shows up at its
    // index.
    for (int i = 0; i < kRows; ++i) EXPECT_EQ(items[i], rows[i][0] + QLatin1Char(',') + rows[i][1]) << i;
    EXPECT_EQ(count(), kRows);
    EXPECT_EQ(column(QStringLiteral("SELECT RevCode FROM tblSendSM ORDER BY ID")).last(), rows.last()[0]);
}

TEST_F(CustomSendE2E, SilentServiceIsANetworkFailure) {
    // The emulator never answers, so the send waits the full waitMs before giving up.
    checkAnswers(QJsonObject{{"on", "CheckKeyWord"}, {"action", "silence"}});
    c->xbCstSend_Click();
    EXPECT_EQ(prompter.texts(), QStringList{QStringLiteral("网络故障，请稍后再试。")});
    // The send command is enabled again after the failure.
    EXPECT_TRUE(c->sendEnabled());
}

}  // namespace
}  // namespace tavo
