// The custom batch written as pending or timed records, and sent part by part over HTTP
// against the service emulator: states, results and the quota refusal.
#include "client/send/CstDirectSend.h"
#include "tests/support/ServiceStoreFixture.h"

#include <QTimer>

namespace tavo {
namespace {

class CstDirect : public test::ServiceStoreFixture {
protected:
    QList<CstRecipient> batch() const {
        return {{QStringLiteral("13700000001"),
                 QStringLiteral("甲全文"),
                 {QStringLiteral("(1/2)甲"), QStringLiteral("(2/2)乙")}},
                {QStringLiteral("13700000002"), QStringLiteral("丙"), {QStringLiteral("丙")}}};
    }
    CstDirectDeps deps() {
        return CstDirectDeps{prompter, clock, *ds, &svc, &fetcher, [this](bool on) { timer << on; }};
    }
    clsAccess svc{&fetcher};
    QList<bool> timer;
};

TEST_F(CstDirect, PendingAndTimedRecords) {
    EXPECT_EQ(SaveCstPending(deps(), batch(), 0, 3, 1, {}, {}, {}), 3);
    EXPECT_EQ(column(QStringLiteral("SELECT RevCode||'|'||Content||'|'||Note||'|'||State FROM tblSendSM ORDER BY ID")),
              (QStringList{QStringLiteral("13700000001|(1/2)甲|甲全文|0"),
                           QStringLiteral("13700000001|(2/2)乙|甲全文|0"), QStringLiteral("13700000002|丙|丙|0")}));
    db().exec(QStringLiteral("DELETE FROM tblSendSM"));
    EXPECT_EQ(SaveCstPending(deps(), batch(), 1, 3, 2, {}, {}, QStringLiteral("2026-07-10 09:00:00")), 6);
    EXPECT_EQ(count(QStringLiteral("State=3 AND SendDate LIKE '2026-07-10 09:00%'")), 3);
}

// A timed or pending row keeps its text until the timer sends it: one with a character outside
// code page 936 would go out with "?" in its place, so the batch is refused when it is saved,
// as when it is sent, the characters named and nothing written or asked.
TEST_F(CstDirect, ACharacterTheCodePageCannotCarryKeepsTheBatchFromTheRecords) {
    login();
    QList<CstRecipient> rows = batch();
    rows[1].subCt = {QString::fromUtf16(u"\U00020BB7田您好")};
    const QString box =
        QString::fromUtf16(u"短信内容中有以下字符无法发送：“\U00020BB7”（U+20BB7，第1个字），请修改后再发送");
    const qsizetype logged = emu().log().size();
    EXPECT_EQ(SaveCstPending(deps(), rows, 1, 3, 1, {}, {}, QStringLiteral("2026-07-10 09:00:00")), 0);
    EXPECT_EQ(SaveCstPending(deps(), rows, 0, 3, 1, {}, {}, {}), 0);
    EXPECT_EQ(SendCstDirect(deps(), rows, 0, 3, 1, {}, {}, QStringLiteral("2026-07-09 10:00:00")), 0);
    EXPECT_EQ(prompter.texts(), (QStringList{box, box, box}));
    EXPECT_EQ(count(), 0);
    EXPECT_EQ(emu().log().size(), logged);
    EXPECT_TRUE(timer.isEmpty());
}

TEST_F(CstDirect, SendsEveryPartAndCountsFailures) {
    login();
    ASSERT_TRUE(
        emu().addRule(QJsonObject{{"on", "SendSMS"}, {"after", 1}, {"times", 1}, {"action", "code"}, {"code", 2002}}));
    EXPECT_EQ(SendCstDirect(deps(), batch(), 0, 3, 1, {}, {}, QStringLiteral("2026-07-09 10:00:00")), 4);
    EXPECT_EQ(column(QStringLiteral("SELECT Content||'|'||State FROM tblSendSM ORDER BY ID")),
              (QStringList{QStringLiteral("(1/2)甲|1"), QStringLiteral("(2/2)乙|2"), QStringLiteral("丙|1")}));
    EXPECT_EQ(timer, (QList<bool>{false, true}));

    db().exec(QStringLiteral("DELETE FROM tblSendSM"));
    ASSERT_TRUE(emu().reset());
    login();
    ASSERT_TRUE(emu().addRule(QJsonObject{{"on", "SendSMSLater"}, {"action", "code"}, {"code", 9099}}));
    EXPECT_EQ(SendCstDirect(deps(), batch(), 1, 3, 1, QStringLiteral("07/10/2026"), QStringLiteral("09:00"),
                            QStringLiteral("2026-07-10 09:00:00")),
              8);
    EXPECT_EQ(count(QStringLiteral("State=5")), 3);
    EXPECT_TRUE(requestTexts(QStringLiteral("SendSMSLater"))
                    .first()
                    .endsWith(QStringLiteral("&SendDate=07/10/2026&SendHour=9:00")));
}

TEST_F(CstDirect, TooSmallQuotaSendsNothing) {
    login();
    stockAnswer(2);
    EXPECT_EQ(SendCstDirect(deps(), batch(), 0, 3, 1, {}, {}, {}), 5);
    EXPECT_EQ(prompter.texts(),
              QStringList{
                  QStringLiteral("您要发送的短信条数为：3，您剩余的短信发送条数为：2，条数不足，请及时向本公司续费")});
    EXPECT_TRUE(requestTexts(QStringLiteral("SendSMS")).isEmpty());
    EXPECT_EQ(count(), 0);
    EXPECT_EQ(timer, (QList<bool>{false, true}));
}

// From inside the sends' turns of the event loop (each request waits in one): the send timer
// stays off, so no tick sends meanwhile; a save of the program's goes through; every part is
// on the wire once and recorded once.
TEST_F(CstDirect, TheSendsTurnsKeepTheTimerOffAndEveryPartIsRecordedOnce) {
    login();
    int turns = 0;
    bool timerOn = true;
    QList<bool> timerInTurns;
    CstDirectDeps d = deps();
    d.setSendTimer = [&](bool on) {
        timer << on;
        timerOn = on;
    };
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        ++turns;
        timerInTurns << timerOn;
        if (turns != 1) return;
        RecordsetPtr rs = ds->GetRs(QStringLiteral("SendSm"));
        ASSERT_TRUE(rs);
        rs->addNew();
        rs->setValue(u"RevCode", QStringLiteral("13900000009"));
        rs->setValue(u"Content", QStringLiteral("别处"));
        EXPECT_TRUE(ds->DatSave(QStringLiteral("SendSm"), rs));
    });
    tick.start(0);
    EXPECT_EQ(SendCstDirect(d, batch(), 0, 3, 1, {}, {}, QStringLiteral("2026-07-09 10:00:00")), 1);
    tick.stop();
    EXPECT_GE(turns, 1);
    EXPECT_EQ(timerInTurns, QList<bool>(turns, false));
    EXPECT_EQ(timer, (QList<bool>{false, true}));
    EXPECT_EQ(requestTexts(QStringLiteral("SendSMS")).size(), 3);
    EXPECT_EQ(column(QStringLiteral("SELECT RevCode||'|'||Content FROM tblSendSM ORDER BY RevCode, Content")),
              (QStringList{QStringLiteral("13700000001|(1/2)甲"), QStringLiteral("13700000001|(2/2)乙"),
                           QStringLiteral("13700000002|丙"), QStringLiteral("13900000009|别处")}));
}

}  // namespace
}  // namespace tavo
