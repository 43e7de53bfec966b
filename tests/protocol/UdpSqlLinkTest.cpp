// The UDP SQL link against the service emulator.

#include "client/common/Session.h"
#include "client/protocol/frmUdpShort.h"
#include "platform/store/Recordset.h"
#include "tests/protocol/UdpTestSupport.h"
#include "tests/support/Emulator.h"
#include "tests/support/EmulatorSuite.h"

#include <gtest/gtest.h>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

namespace tavo {
namespace {

const QString US = QString(QChar(31));

class UdpSqlLinkTest : public test::EmulatorSuite {
protected:
    void SetUp() override {
        EmulatorSuite::SetUp();
        if (HasFatalFailure()) return;
        config.sqlPort = s_emu->udpSqlPort();
    }

    // The next statement gets this reply text instead of the emulator's own answer.
    void replyOnce(const QString& text) {
        ASSERT_TRUE(s_emu->addRule(
            QJsonObject{{"on", "udp:sql"}, {"action", "reply"}, {"texts", QJsonArray{text}}, {"times", 1}}));
    }

    UdpConfig config;
};

TEST_F(UdpSqlLinkTest, RowReplyBuildsTheRecordset) {
    gServerUrl = QStringLiteral("https://localhost:%1/SMSService").arg(s_emu->httpsPort());  // the host is what counts
    frmUdpShort link(config);
    link.SendSQL(QStringLiteral("Select pInfo from tblPublicInfo"));
    ASSERT_TRUE(link.WaitReply(5000));
    EXPECT_FALSE(link.isOK());
    const auto rs = link.rsRev();
    ASSERT_TRUE(rs);
    EXPECT_EQ(rs->fieldNames(), QStringList{"pInfo"});
    ASSERT_EQ(rs->recordCount(), 1);
    EXPECT_EQ(rs->absolutePosition(), 1);
    EXPECT_EQ(rs->text(u"pInfo"), QStringLiteral("系统将于本周六凌晨维护。"));

    // The statement went out enciphered, exactly its text.
    const QJsonArray sent = s_emu->datagrams("sql");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].toObject()["text"].toString(), QStringLiteral("Select pInfo from tblPublicInfo"));
}

TEST_F(UdpSqlLinkTest, ReplyTable) {
    struct Case {
        const char* name;
        QString reply;
        bool isRev, isOK, hasRows;
        QStringList fields;
        int records;
    };
    const QString longValue(700, QChar(0x957F));  // longer than any 512-character limit
    const Case cases[] = {
        {"ok", "OK", true, true, false, {}, 0},
        {"other text", "ERR", true, false, false, {}, 0},
        {"names only", "A" + QStringLiteral("a") + US + "b" + "\t", true, false, true, {"a", "b"}, 0},
        {"one row", "Apinfo\tvalue!", true, false, true, {"pinfo"}, 1},
        {"short row", "Aa" + US + "b" + US + "c\tx" + US + "y\t", true, false, true, {"a", "b", "c"}, 1},
        {"long value", "AtxtCol\t" + longValue + "\t", true, false, true, {"txtCol"}, 1},
        {"A alone", "A", false, false, false, {}, 0},
        {"A and one", "Ax", false, false, false, {}, 0},
        {"too many values", "Aa\t1" + US + "2\t", false, false, false, {}, 0},
    };
    frmUdpShort link(config);
    for (const Case& c : cases) {
        replyOnce(c.reply);
        link.SendSQL(QStringLiteral("Select x from y"));
        EXPECT_EQ(link.WaitReply(c.isRev ? 5000 : 300), c.isRev) << c.name;
        EXPECT_EQ(link.isOK(), c.isOK) << c.name;
        ASSERT_EQ(bool(link.rsRev()), c.hasRows) << c.name;
        if (!c.hasRows) continue;
        EXPECT_EQ(link.rsRev()->fieldNames(), c.fields) << c.name;
        EXPECT_EQ(link.rsRev()->recordCount(), c.records) << c.name;
    }

    // Details of two of them: the missing value is null; the long value is whole.
    replyOnce("Aa" + US + "b" + US + "c\tx" + US + "y\t");
    link.SendSQL(QStringLiteral("Select x from y"));
    ASSERT_TRUE(link.WaitReply(5000));
    EXPECT_EQ(link.rsRev()->text(u"b"), QStringLiteral("y"));
    EXPECT_TRUE(link.rsRev()->isNull(u"c"));
    replyOnce("AtxtCol\t" + longValue + "\t");
    link.SendSQL(QStringLiteral("Select x from y"));
    ASSERT_TRUE(link.WaitReply(5000));
    EXPECT_EQ(link.rsRev()->text(u"txtCol"), longValue);

    // A line end closing a record belongs to no name or value.
    replyOnce("Aname" + US + "val\r\n\t 13800138000" + US + "hello\r\n\t");
    link.SendSQL(QStringLiteral("Select x from y"));
    ASSERT_TRUE(link.WaitReply(5000));
    ASSERT_TRUE(link.rsRev());
    EXPECT_EQ(link.rsRev()->fieldNames(), (QStringList{"name", "val"}));
    EXPECT_EQ(link.rsRev()->text(u"name"), QStringLiteral(" 13800138000")) << "only line ends go";
    EXPECT_EQ(link.rsRev()->text(u"val"), QStringLiteral("hello"));
}

TEST_F(UdpSqlLinkTest, EachStatementStartsClean) {
    frmUdpShort link(config);
    link.SendSQL(QStringLiteral("Select pInfo from tblPublicInfo"));
    ASSERT_TRUE(link.WaitReply(5000));
    ASSERT_TRUE(link.rsRev());

    link.SendSQL(QStringLiteral("Delete From tblRevOpt Where usID=10001 And Account='admin'"));
    EXPECT_FALSE(link.isRev());
    EXPECT_FALSE(link.rsRev());  // the rows of the earlier query are gone
    ASSERT_TRUE(link.WaitReply(5000));
    EXPECT_TRUE(link.isOK());
    EXPECT_EQ(link.sRev(), QStringLiteral("OK"));

    link.SendSQL(QStringLiteral("Select nothing"));  // the emulator answers "ERR"
    ASSERT_TRUE(link.WaitReply(5000));
    EXPECT_FALSE(link.isOK());  // an earlier "OK" does not stick
    EXPECT_EQ(link.sRev(), QStringLiteral("ERR"));
}

TEST_F(UdpSqlLinkTest, LateEmptyAndForeignRepliesAreNotTaken) {
    frmUdpShort link(config);

    // The answer to the first statement comes only after the second was sent.
    ASSERT_TRUE(s_emu->addRule(QJsonObject{{"on", "udp:sql"}, {"contains", "tblPublicInfo"}, {"delay_ms", 300}}));
    ASSERT_TRUE(s_emu->addRule(QJsonObject{{"on", "udp:sql"}, {"contains", "Delete"}, {"action", "silence"}}));
    link.SendSQL(QStringLiteral("Select pInfo from tblPublicInfo"));
    EXPECT_FALSE(link.WaitReply(50));
    link.SendSQL(QStringLiteral("Delete From tblRevOpt Where usID=10001 And Account='admin'"));
    EXPECT_FALSE(link.WaitReply(700));
    EXPECT_FALSE(link.rsRev());
    EXPECT_TRUE(link.sRev().isEmpty());

    ASSERT_TRUE(s_emu->clearScript());
    ASSERT_TRUE(s_emu->addRule(QJsonObject{{"on", "udp:sql"}, {"action", "empty"}, {"times", 1}}));
    link.SendSQL(QStringLiteral("Select pInfo from tblPublicInfo"));
    EXPECT_FALSE(link.WaitReply(300));

    ASSERT_TRUE(s_emu->addRule(QJsonObject{
        {"on", "udp:sql"}, {"action", "reply"}, {"texts", QJsonArray{"OK"}}, {"foreign", true}, {"times", 1}}));
    link.SendSQL(QStringLiteral("Select pInfo from tblPublicInfo"));
    EXPECT_FALSE(link.WaitReply(300));
    EXPECT_FALSE(link.isOK());

    link.SendSQL(QStringLiteral("Select pInfo from tblPublicInfo"));  // the service's own answer still works
    EXPECT_TRUE(link.WaitReply(5000));
}

// Sent without waiting, the statement's callback runs once from the event loop: true with the
// reply, false at the deadline; never once its context is gone, nor for a statement that the
// next one replaced.
TEST_F(UdpSqlLinkTest, TheCallbackFormAnswersOnceFromTheEventLoop) {
    gServerUrl = QStringLiteral("http://127.0.0.1");
    ASSERT_TRUE(s_emu->addRule(QJsonObject{{"on", "udp:sql"}, {"contains", "Delete"}, {"action", "silence"}}));
    const QString query = QStringLiteral("Select pInfo from tblPublicInfo");
    const QString silent = QStringLiteral("Delete From tblRevOpt Where usID=10001");
    frmUdpShort link(config);
    QObject context;
    QList<bool> calls;
    const auto record = [&](bool replied) { calls.append(replied); };

    link.SendSQL(query, &context, 5000, record);
    EXPECT_TRUE(calls.isEmpty()) << "nothing is answered within the call";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !calls.isEmpty(); }, 5000));
    QTest::qWait(50);
    EXPECT_EQ(calls, QList<bool>{true});
    ASSERT_TRUE(link.rsRev());
    EXPECT_EQ(link.rsRev()->text(u"pInfo"), QStringLiteral("系统将于本周六凌晨维护。"));

    calls.clear();
    link.SendSQL(silent, &context, 150, record);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !calls.isEmpty(); }, 2000));
    QTest::qWait(200);
    EXPECT_EQ(calls, QList<bool>{false});

    // A context gone, or a statement replaced by the next one: no call for it.
    calls.clear();
    {
        QObject gone;
        link.SendSQL(query, &gone, 5000, [&](bool) { calls.append(true); });
    }
    QTest::qWait(300);
    EXPECT_TRUE(calls.isEmpty());
    bool replacedCalled = false;
    link.SendSQL(silent, &context, 100, [&](bool) { replacedCalled = true; });
    link.SendSQL(query, &context, 5000, record);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !calls.isEmpty(); }, 5000));
    QTest::qWait(200);
    EXPECT_FALSE(replacedCalled);
    EXPECT_EQ(calls, QList<bool>{true});
}

}  // namespace
}  // namespace tavo
