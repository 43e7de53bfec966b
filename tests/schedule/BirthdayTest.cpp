// Birthday greetings against the service emulator with a standing clock: when the day's run
// is due, who is greeted with what, what is recorded, and the settings dialog.

#include "client/common/ErrLog.h"
#include "client/schedule/BtController.h"
#include "client/schedule/frmBtd.h"
#include "platform/core/SettingsStore.h"
#include "tests/support/ServiceStoreFixture.h"

#include <QTest>

#include <new>
#include <optional>

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QTimeEdit>

namespace tavo {
namespace {

QDateTime on(int month, int day, int h, int m, int s = 0) {
    return QDateTime(QDate(2026, month, day), QTime(h, m, s));
}

class BirthdayTest : public test::ServiceStoreFixture {
protected:
    void SetUp() override {
        ServiceStoreFixture::SetUp();
        settings = std::make_unique<SettingsStore>(home.file(QStringLiteral("TavoSMS.ini")));
        bt = std::make_unique<BtController>(
            BtController::Deps{prompter, clock, *ds, *settings, &fetcher, [this] { return connected; }, {}});
        gBtdAuto = true;
        gBtdSend = QStringLiteral("08:30");
        gBtdContent = QStringLiteral("祝您生日快乐");
        gSignature = QStringLiteral("远航科技");
        gInTil = 1;
    }
    void TearDown() override {
        bt.reset();
        ServiceStoreFixture::TearDown();
    }
    void addBirthdayCard(const QString& number, int state, const QString& title, const QDate& born) {
        RecordsetPtr cards = ds->GetRs(QStringLiteral("CardData"));
        cards->addNew();
        cards->setValue(u"Name", title.isEmpty() ? number : title);
        cards->setValue(u"CellPhone", number);
        cards->setValue(u"State", state);
        cards->setValue(u"Title", title);
        cards->setValue(u"Birthday", QDateTime(born, QTime(0, 0)));
        ASSERT_TRUE(ds->DatSave(QStringLiteral("CardData"), cards));
    }
    BtController::TickReport tickAt(const QDateTime& t) {
        clock.set(t);
        return runTick();
    }
    // A tick run to its end.
    BtController::TickReport runTick() {
        std::optional<BtController::TickReport> report;
        EXPECT_TRUE(bt->tmrBt_Timer([&](const BtController::TickReport& r) { report = r; }));
        EXPECT_TRUE(QTest::qWaitFor([&] { return report.has_value(); }, 30000));
        return report.value_or(BtController::TickReport{});
    }
    QStringList sentTexts() {
        QStringList out;
        for (const QString& t : requestTexts(QStringLiteral("SendSMS"))) out << t.section(QStringLiteral("&Phone="), 1);
        return out;
    }

    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<BtController> bt;
    bool connected = true;
};

TEST_F(BirthdayTest, TheDaysRunComesOnceAtItsTime) {
    login();
    addBirthdayCard(QStringLiteral("13800000001"), 0, QStringLiteral("李经理"), QDate(1985, 7, 9));
    addBirthdayCard(QStringLiteral("13800000002"), 1, QStringLiteral("退订"), QDate(1990, 7, 9));
    addBirthdayCard(QStringLiteral("13800000003"), 2, QStringLiteral("无效"), QDate(1991, 7, 9));
    addBirthdayCard(QString(), 0, QStringLiteral("无号"), QDate(1992, 7, 9));
    addBirthdayCard(QStringLiteral("13800000005"), 0, QStringLiteral("赵总"), QDate(1970, 7, 10));

    EXPECT_FALSE(tickAt(on(7, 9, 8, 29, 40)).ran);
    EXPECT_TRUE(emu().requests(QStringLiteral("SendSMS")).isEmpty());

    EXPECT_TRUE(tickAt(on(7, 9, 8, 30, 5)).ran);
    EXPECT_EQ(sentTexts(), QStringList{QStringLiteral("13800000001&SMS=李经理：祝您生日快乐(远航科技)")});
    EXPECT_EQ(settings->value(QStringLiteral("Bt"), QStringLiteral("2026-07-09")).toString(), QStringLiteral("1"));
    EXPECT_EQ(count(QStringLiteral("State=1 AND Note='祝您生日快乐' AND SendDate='2026-07-09 08:30:00' AND "
                                   "SmID='260709083005'")),
              1);

    EXPECT_FALSE(tickAt(on(7, 9, 9, 0)).ran);
    EXPECT_EQ(sentTexts().size(), 1);

    // Left running past midnight, the same timer greets the next day's cards.
    EXPECT_TRUE(tickAt(on(7, 10, 8, 31)).ran);
    EXPECT_EQ(sentTexts().last(), QStringLiteral("13800000005&SMS=赵总：祝您生日快乐(远航科技)"));
}

// The run's save comes from the event loop, after the last greeting's reply: when it runs out
// of memory (a large table), the run ends, what the service took is recorded and the day is
// marked, so nobody is greeted twice.
TEST_F(BirthdayTest, AStepThatThrowsEndsTheRunWithWhatTheServiceTookRecorded) {
    login();
    addBirthdayCard(QStringLiteral("13800000001"), 0, QStringLiteral("李经理"), QDate(1985, 7, 9));
    addBirthdayCard(QStringLiteral("13800000002"), 0, QStringLiteral("王总"), QDate(1980, 7, 9));
    bool thrown = false;
    bt = std::make_unique<BtController>(BtController::Deps{prompter, clock, *ds, *settings, &fetcher,
                                                           [] { return true; },
                                                           [&] {
                                                               if (!std::exchange(thrown, true)) throw std::bad_alloc();
                                                               return false;
                                                           }});
    clock.set(on(7, 9, 8, 30, 5));
    EXPECT_TRUE(runTick().ran);
    EXPECT_TRUE(thrown);
    EXPECT_FALSE(bt->running());
    EXPECT_EQ(sentTexts().size(), 2);
    EXPECT_EQ(count(QStringLiteral("State=1 AND Note='祝您生日快乐'")), 2);
    EXPECT_EQ(settings->value(QStringLiteral("Bt"), QStringLiteral("2026-07-09")).toString(), QStringLiteral("1"));
    EXPECT_TRUE(
        test::readText(ErrorLogPath(QDate::currentDate())).contains(QStringLiteral("KWT-frmMain-tmrBt_Timer:7 ")));

    // The next fall runs and finds the day done.
    EXPECT_FALSE(tickAt(on(7, 9, 8, 31)).ran);
    EXPECT_EQ(sentTexts().size(), 2);
}

// The greeting is checked as the service gets it: a card's title put in front of it (InTil, an
// older store's option) may hold a character code page 936 cannot carry, which would reach the
// card as "?" and be recorded as sent. That card is kept back and named once; the others go.
TEST_F(BirthdayTest, AGreetingWhoseTitleTheCodePageCannotCarryIsKeptBackAndNamed) {
    login();
    const QString yoshi = QString::fromUtf16(u"\U00020BB7");
    addBirthdayCard(QStringLiteral("13800000001"), 0, yoshi + QStringLiteral("田女士"), QDate(1985, 7, 9));
    addBirthdayCard(QStringLiteral("13800000002"), 0, QStringLiteral("李经理"), QDate(1980, 7, 9));

    const auto report = tickAt(on(7, 9, 8, 30, 5));
    EXPECT_TRUE(report.ran);
    EXPECT_EQ(report.keptBack, 1);
    EXPECT_EQ(report.greeted, 1);
    EXPECT_EQ(prompter.texts(),
              QStringList{QStringLiteral("生日祝福（名片“%1田女士”，发往13800000001）：短信内容中有以下字符无法发送："
                                         "“%1”（U+20BB7，第1个字），请修改后再发送")
                              .arg(yoshi)});
    EXPECT_EQ(sentTexts(), QStringList{QStringLiteral("13800000002&SMS=李经理：祝您生日快乐(远航科技)")});
    EXPECT_EQ(count(QStringLiteral("RevCode='13800000001'")), 0);
    EXPECT_EQ(count(QStringLiteral("RevCode='13800000002' AND State=1")), 1);
    EXPECT_EQ(settings->value(QStringLiteral("Bt"), QStringLiteral("2026-07-09")).toString(), QStringLiteral("1"));

    // Without the title in front the greeting carries, and the same card is greeted.
    prompter.clear();
    gInTil = 0;
    clock.set(QDateTime(QDate(2027, 7, 9), QTime(8, 30)));
    EXPECT_EQ(runTick().greeted, 2);
    EXPECT_TRUE(prompter.texts().isEmpty()) << prompter.texts().join(u'|').toStdString();
    EXPECT_EQ(sentTexts().mid(1), (QStringList{QStringLiteral("13800000001&SMS=祝您生日快乐(远航科技)"),
                                               QStringLiteral("13800000002&SMS=祝您生日快乐(远航科技)")}));
}

// The box naming a card kept back only tells: while it stands open (the user away), the other
// cards born today are greeted at once, in the tick's own time, and the next day's tick runs.
TEST_F(BirthdayTest, AKeptBackGreetingsBoxHoldsNoOtherCard) {
    login();
    const QString yoshi = QString::fromUtf16(u"\U00020BB7");
    addBirthdayCard(QStringLiteral("13800000001"), 0, yoshi + QStringLiteral("田女士"), QDate(1985, 7, 9));
    addBirthdayCard(QStringLiteral("13800000002"), 0, QStringLiteral("李经理"), QDate(1980, 7, 9));
    addBirthdayCard(QStringLiteral("13800000003"), 0, QStringLiteral("王老师"), QDate(1975, 7, 10));
    addBirthdayCard(QStringLiteral("13800000004"), 0, QStringLiteral("赵总"), QDate(1990, 7, 9));
    prompter.holdBoxes(true);

    const auto report = tickAt(on(7, 9, 8, 30, 5));
    EXPECT_TRUE(report.ran);
    EXPECT_EQ(report.keptBack, 1);
    EXPECT_EQ(report.greeted, 2);
    ASSERT_EQ(prompter.openBoxes().size(), 1) << "the box stays open beside the run";
    EXPECT_TRUE(prompter.openBoxes()[0].contains(QStringLiteral("发往13800000001")));
    EXPECT_EQ(sentTexts(), (QStringList{QStringLiteral("13800000002&SMS=李经理：祝您生日快乐(远航科技)"),
                                        QStringLiteral("13800000004&SMS=赵总：祝您生日快乐(远航科技)")}));
    EXPECT_EQ(count(QStringLiteral("State=1 AND SendDate='2026-07-09 08:30:00'")), 2)
        << "greeted in the tick's own time";

    // The next day, the box still open: that day's tick runs and greets its card.
    const auto next = tickAt(on(7, 10, 8, 30, 5));
    EXPECT_TRUE(next.ran);
    EXPECT_EQ(next.greeted, 1);
    EXPECT_EQ(sentTexts().value(2), QStringLiteral("13800000003&SMS=王老师：祝您生日快乐(远航科技)"));
    EXPECT_TRUE(prompter.answerBox());
    EXPECT_EQ(requestTexts(QStringLiteral("SendSMS")).size(), 3) << "the answer sends nothing more";
}

// A signature an older store kept with such a character is in every greeting: every card is
// kept back, nothing goes out or is recorded, and the box names a few of them and counts the rest.
TEST_F(BirthdayTest, ASignatureTheCodePageCannotCarryKeepsEveryGreetingBack) {
    login();
    gSignature = QStringLiteral("远航\u2122");
    for (int i = 1; i <= 7; ++i)
        addBirthdayCard(QStringLiteral("1380000000%1").arg(i), 0, QStringLiteral("客户%1").arg(i), QDate(1985, 7, 9));
    const auto report = tickAt(on(7, 9, 9, 0));
    EXPECT_EQ(report.keptBack, 7);
    EXPECT_EQ(report.greeted, 0);
    EXPECT_TRUE(emu().requests(QStringLiteral("SendSMS")).isEmpty());
    EXPECT_EQ(count(), 0);
    const QStringList texts = prompter.texts();
    ASSERT_EQ(texts.size(), 1);
    const QStringList lines = texts[0].split(u'\n');
    ASSERT_EQ(lines.size(), 6);
    EXPECT_EQ(lines[0], QStringLiteral("生日祝福（名片“客户1”，发往13800000001）：短信内容中有以下字符无法发送："
                                       "“\u2122”（U+2122，第14个字），请修改后再发送"));
    EXPECT_EQ(lines[5], QStringLiteral("另有2张名片的生日祝福也因无法发送的字符没有发送"));
}

TEST_F(BirthdayTest, TheRunReadsTheStoredTimeAsTheSettingsDialogDoes) {
    login();
    struct Case {
        const char* stored;
        bool valid;
    };
    const Case cases[] = {{"08:30", true},   {"8:30", true},   {" 08:30:00 ", true},
                          {"8:30:00", true}, {"8点半", false}, {"", false}};
    int day = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        gBtdSend = QString::fromUtf8(c.stored);
        EXPECT_FALSE(tickAt(on(8, day, 8, 29, 59)).ran);
        EXPECT_EQ(tickAt(on(8, day, 8, 30)).ran, c.valid);
        ++day;
    }
}

TEST_F(BirthdayTest, NoRunWhenNotDueOrNotLoggedIn) {
    addBirthdayCard(QStringLiteral("13800000001"), 0, QStringLiteral("李经理"), QDate(1985, 7, 9));
    EXPECT_FALSE(tickAt(on(7, 9, 10, 0)).ran);  // not logged in
    login();
    connected = false;
    EXPECT_FALSE(tickAt(on(7, 9, 10, 0)).ran);
    connected = true;
    gBtdAuto = false;
    EXPECT_FALSE(tickAt(on(7, 9, 10, 0)).ran);
    gBtdAuto = true;
    gBtdContent.clear();
    EXPECT_FALSE(tickAt(on(7, 9, 10, 0)).ran);
    EXPECT_TRUE(emu().requests(QStringLiteral("SendSMS")).isEmpty());
    EXPECT_FALSE(settings->contains(QStringLiteral("Bt"), QStringLiteral("2026-07-09")));
}

TEST_F(BirthdayTest, LongGreetingsSplitAndResultsAreRecorded) {
    login();
    gInTil = 0;
    gSignature.clear();
    QString text;
    for (int i = 0; i < 128; ++i) text += QChar(u'甲' + i % 20);
    gBtdContent = text;  // with "()" 130 characters: three parts
    addBirthdayCard(QStringLiteral("13800000001"), 0, {}, QDate(1985, 7, 9));
    addBirthdayCard(QStringLiteral("13800000002"), 0, {}, QDate(1986, 7, 9));  // Cancel
    addBirthdayCard(QStringLiteral("13800000003"), 0, {}, QDate(1987, 7, 9));
    prompter.pushAnswer(MsgAnswer::Ok);
    prompter.pushAnswer(MsgAnswer::Cancel);
    prompter.pushAnswer(MsgAnswer::Ok);
    // First card: 0, 2002, then a code no list names; third card: all sent.
    ASSERT_TRUE(
        emu().addRule(QJsonObject{{"on", "SendSMS"}, {"action", "code"}, {"code", 2002}, {"after", 1}, {"times", 1}}));
    ASSERT_TRUE(emu().addRule(QJsonObject{{"on", "SendSMS"}, {"action", "code"}, {"code", 4000}, {"times", 1}}));
    const auto report = tickAt(on(7, 9, 9, 0));
    EXPECT_EQ(prompter.texts(), QStringList(3, QStringLiteral("短信内容超长，将拆分为3条进行发送，您确定要发送吗？")));
    const QString full = text + QStringLiteral("()");
    const QStringList sent = sentTexts();
    ASSERT_EQ(sent.size(), 6);
    EXPECT_EQ(sent[0], QStringLiteral("13800000001&SMS=(1/3)") + full.mid(0, 60) + QStringLiteral("(待续)"));
    EXPECT_EQ(sent[1], QStringLiteral("13800000001&SMS=(2/3)") + full.mid(60, 60) + QStringLiteral("(待续)"));
    EXPECT_EQ(sent[2], QStringLiteral("13800000001&SMS=(3/3)") + full.mid(120));
    EXPECT_TRUE(sent[3].startsWith(QStringLiteral("13800000003&")));
    EXPECT_EQ(report.rows, 5);
    EXPECT_EQ(
        column(QStringLiteral("SELECT RevCode||':'||State FROM tblSendSM ORDER BY ID")),
        (QStringList{QStringLiteral("13800000001:1"), QStringLiteral("13800000001:2"), QStringLiteral("13800000003:1"),
                     QStringLiteral("13800000003:1"), QStringLiteral("13800000003:1")}));
    EXPECT_EQ(column(QStringLiteral("SELECT DISTINCT SmID FROM tblSendSM")),
              QStringList{QStringLiteral("260709090000")});
}

TEST_F(BirthdayTest, LeapDayBirthdaysOnlyInLeapYears) {
    login();
    addBirthdayCard(QStringLiteral("13800000001"), 0, {}, QDate(1988, 2, 29));
    EXPECT_TRUE(tickAt(on(2, 28, 9, 0)).ran);
    EXPECT_TRUE(tickAt(on(3, 1, 9, 0)).ran);
    EXPECT_TRUE(emu().requests(QStringLiteral("SendSMS")).isEmpty());
    clock.set(QDateTime(QDate(2028, 2, 29), QTime(9, 0)));
    EXPECT_TRUE(runTick().ran);
    EXPECT_EQ(emu().requests(QStringLiteral("SendSMS")).size(), 1);
}

TEST_F(BirthdayTest, SettingsDialog) {
    frmBtd dialog(prompter, *ds);
    EXPECT_EQ(dialog.dtpSend->time(), QTime(9, 0));
    dialog.txtContent->setPlainText(QString());
    dialog.xbOK_Click();
    EXPECT_EQ(prompter.texts(), QStringList{QStringLiteral("发送内容不能为空")});
    EXPECT_EQ(dialog.result(), QDialog::Rejected);

    // Blanks are a text; the time is stored to the minute; a missing InTil row stays missing.
    db().exec(QStringLiteral("DELETE FROM tblOpt WHERE Title='InTil'"));
    dialog.txtContent->setPlainText(QStringLiteral("   "));
    dialog.dtpSend->setTime(QTime(7, 5));
    dialog.xbOK_Click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT Content FROM tblOpt WHERE Title='BtdSend'")).toString(),
              QStringLiteral("07:05"));
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT Content FROM tblOpt WHERE Title='BtdContent'")).toString(),
              QStringLiteral("   "));
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT count(*) FROM tblOpt WHERE Title='InTil'")).toInt(), 0);
    EXPECT_EQ(gBtdSend, QStringLiteral("07:05"));
    EXPECT_EQ(gBtdContent, QStringLiteral("   "));

    frmBtd again(prompter, *ds);
    EXPECT_EQ(again.dtpSend->time(), QTime(7, 5));
    EXPECT_EQ(again.txtContent->toPlainText(), QStringLiteral("   "));
}

// The greeting goes out to every birthday as it is saved: a character outside code page 936
// would reach each of them as "?", so it is named and the greeting is not saved.
TEST_F(BirthdayTest, AGreetingWithACharacterTheCodePageCannotCarryIsNotSaved) {
    const QString before =
        db().scalar(QStringLiteral("SELECT Content FROM tblOpt WHERE Title='BtdContent'")).toString();
    const QString sessionBefore = gBtdContent;
    frmBtd dialog(prompter, *ds);
    const QString yoshi = QString::fromUtf16(u"\U00020BB7");
    dialog.txtContent->setPlainText(yoshi + QStringLiteral("田诊所祝您生日快乐\u2122"));
    dialog.xbOK_Click();
    EXPECT_EQ(
        prompter.texts(),
        QStringList{
            QStringLiteral(
                "短信内容中有以下字符无法发送：“%1”（U+20BB7，第1个字）、“\u2122”（U+2122，第11个字），请修改后再发送")
                .arg(yoshi)});
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT Content FROM tblOpt WHERE Title='BtdContent'")).toString(), before);
    EXPECT_EQ(gBtdContent, sessionBefore);

    dialog.txtContent->setPlainText(QStringLiteral("吉田诊所祝您生日快乐，赠券€10"));
    dialog.xbOK_Click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(gBtdContent, QStringLiteral("吉田诊所祝您生日快乐，赠券€10"));
}

}  // namespace
}  // namespace tavo
