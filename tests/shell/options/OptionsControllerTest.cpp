// The options window's logic: checks and saves of the local rows, the autostart box, and what
// goes over the SQL link (with a recording link and a fake autostart entry).
#include "client/common/Ansi.h"
#include "client/common/Session.h"
#include "tests/shell/options/OptionsFakes.h"
#include "tests/store/StoreFixture.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TempHome.h"

#include <QDir>
#include <QFile>

#include <functional>

#include <gtest/gtest.h>

namespace tavo {
namespace {

// Each test starts from the store fixture and ResetSession, then sets enterprise id 2046 and
// account li_ming, which every expected SQL text embeds (usID=2046 And Account='li_ming'). The
// prompter records message boxes and the SQL link records statements.
class OptionsControllerTest : public test::StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        ResetSession();
        gUsID = QStringLiteral("2046");
        gAccount = QStringLiteral("li_ming");
    }

    // The online callback reads m_online when it is called, not when make runs, so assigning
    // m_online later changes what the controller sees. The birthday callback only counts openings.
    std::unique_ptr<OptionsController> make(bool online = true) {
        m_online = online;
        // The second path is the program the autostart entry must name, as the autostart test
        // checks written against "/opt/tavo/TavoSMS".
        OptionsController::Deps deps{prompter,
                                     *ds,
                                     sql,
                                     autostart,
                                     [this] { return m_online; },
                                     [this] { ++birthdayWindows; },
                                     QStringLiteral("/opt/tavo"),
                                     QStringLiteral("/opt/tavo/TavoSMS")};
        auto c = std::make_unique<OptionsController>(std::move(deps));
        c->load();
        c->tmrDelay().stop();  // the read is driven by hand where a test wants it
        return c;
    }

    ScriptedPrompter prompter;
    test::FakeSqlExchange sql;
    test::FakeAutostart autostart;
    int birthdayWindows = 0;
    bool m_online = true;
};

// Every case resets HisSave to 30 first, so a refused entry is proved by the row still reading 30.
// An empty text counts as below 7, and both bounds, 7 and 60, are accepted.
TEST_F(OptionsControllerTest, HistoryDaysOutsideSevenToSixtyAreRefusedWithTheTextSelected) {
    struct Case {
        const char* days;
        const char* message;  // nullptr: accepted
    } cases[] = {{"", "历史记录保存的天数不能小于7天"},
                 {"5", "历史记录保存的天数不能小于7天"},
                 {"6", "历史记录保存的天数不能小于7天"},
                 {"7", nullptr},
                 {"45", nullptr},
                 {"60", nullptr},
                 {"61", "历史记录保存的天数不能超过60天"},
                 {"75", "历史记录保存的天数不能超过60天"}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.days);
        prompter.clear();
        ASSERT_TRUE(test::setOptionRow(*ds, QStringLiteral("HisSave"), QStringLiteral("30")));
        auto c = make();
        // A refusal must request focus exactly once, for the history field, with the second value
        // true so the whole text is selected.
        QList<QPair<OptionsController::Field, bool>> focus;
        QObject::connect(c.get(), &OptionsController::focusRequested, [&](OptionsController::Field f, bool all) {
            focus.append({f, all});
        });
        c->setHisText(QString::fromLatin1(k.days));
        // ok() returns whether the window may close, so false means it stays open.
        const bool closed = c->ok();
        if (k.message) {
            EXPECT_FALSE(closed);
            EXPECT_EQ(prompter.texts(), QStringList{QString::fromUtf8(k.message)});
            ASSERT_EQ(focus.size(), 1);
            EXPECT_EQ(focus[0].first, OptionsController::Field::His);
            EXPECT_TRUE(focus[0].second);
            EXPECT_EQ(test::optionRow(*ds, QStringLiteral("HisSave")), QStringLiteral("30"));
        } else {
            EXPECT_TRUE(closed);
            EXPECT_TRUE(prompter.texts().isEmpty());
            // The row keeps the text as typed and gHisSave holds it as a short: "45" gives 45.
            EXPECT_EQ(test::optionRow(*ds, QStringLiteral("HisSave")), QString::fromLatin1(k.days));
            EXPECT_EQ(gHisSave, QString::fromLatin1(k.days).toShort());
        }
    }
}

// The fixture leaves BtdContent empty, so ticking greetings makes OK refuse. All three local rows
// stay unchanged, which shows the check runs before any of them is written.
TEST_F(OptionsControllerTest, GreetingsTickedWithoutAGreetingTextSaveNothing) {
    auto c = make();
    c->setBtdAuto(true);
    c->setHisText(QStringLiteral("45"));
    c->setIsbText(QStringLiteral("张三"));
    EXPECT_FALSE(c->ok());
    EXPECT_EQ(prompter.texts(), QStringList{QStringLiteral("生日发送内容不能为空，请设置生日设置")});
    EXPECT_EQ(test::optionRow(*ds, QStringLiteral("HisSave")), QStringLiteral("30"));
    EXPECT_EQ(test::optionRow(*ds, QStringLiteral("SmIsb")), QString(""));
    EXPECT_EQ(test::optionRow(*ds, QStringLiteral("BtdAuto")), QStringLiteral("0"));

    // What the birthday settings window saved meanwhile is seen by the next OK.
    ASSERT_TRUE(test::setOptionRow(*ds, QStringLiteral("BtdContent"), QStringLiteral("生日快乐")));
    // The same controller is used again, so OK reads BtdContent from the store at the moment of OK
    // rather than keeping what load() saw.
    prompter.clear();
    EXPECT_TRUE(c->ok());
    EXPECT_EQ(test::optionRow(*ds, QStringLiteral("BtdAuto")), QStringLiteral("1"));
    EXPECT_EQ(test::optionRow(*ds, QStringLiteral("BtdContent")), QStringLiteral("生日快乐"));
    EXPECT_TRUE(gBtdAuto);
}

TEST_F(OptionsControllerTest, UntickingGreetingsResetsTheirTimeAndText) {
    ASSERT_TRUE(test::setOptionRow(*ds, QStringLiteral("BtdAuto"), QStringLiteral("1")));
    ASSERT_TRUE(test::setOptionRow(*ds, QStringLiteral("BtdSend"), QStringLiteral("08:30")));
    ASSERT_TRUE(test::setOptionRow(*ds, QStringLiteral("BtdContent"), QStringLiteral("生日快乐")));
    // The globals are preset so the test can see OK overwrite them, not just the rows.
    gBtdSend = QStringLiteral("08:30");
    gBtdContent = QStringLiteral("生日快乐");
    auto c = make();
    // load() ticks the greetings box from the BtdAuto row "1".
    EXPECT_TRUE(c->btdAuto());
    c->setBtdAuto(false);
    EXPECT_TRUE(c->ok());
    EXPECT_EQ(test::optionRow(*ds, QStringLiteral("BtdSend")), QStringLiteral("09:00:00"));
    EXPECT_EQ(test::optionRow(*ds, QStringLiteral("BtdContent")), QString(""));
    EXPECT_EQ(gBtdSend, QStringLiteral("09:00:00"));
    EXPECT_TRUE(gBtdContent.isEmpty());
    EXPECT_TRUE(sql.sent.isEmpty());  // no click into the reply boxes: nothing to the service
}

// With the row gone the box shows 30, yet an accepted 40 neither creates the row nor moves
// gHisSave off 12: the global only follows a row that exists.
TEST_F(OptionsControllerTest, AMissingHistoryRowShowsThirtyAndIsNotCreated) {
    ASSERT_TRUE(test::deleteOptionRow(*ds, QStringLiteral("HisSave")));
    gHisSave = 12;
    auto c = make();
    EXPECT_EQ(c->hisText(), QStringLiteral("30"));
    c->setHisText(QStringLiteral("40"));
    EXPECT_TRUE(c->ok());
    EXPECT_TRUE(test::optionRow(*ds, QStringLiteral("HisSave")).isNull());
    EXPECT_EQ(gHisSave, 12);
}

// "abc" is written back unchanged, while gRevSpace is parsed from it. Text with no leading digits
// gives 0, and a number that does not fit in 16 bits gives 60.
TEST_F(OptionsControllerTest, APollSpacingThatIsNoNumberIsWrittenAsItStandsAndReadByTheStartupRule) {
    ASSERT_TRUE(test::setOptionRow(*ds, QStringLiteral("RevSpace"), QStringLiteral("abc")));
    auto c = make();
    EXPECT_TRUE(c->ok());
    EXPECT_EQ(test::optionRow(*ds, QStringLiteral("RevSpace")), QStringLiteral("abc"));
    EXPECT_EQ(gRevSpace, 0);                    // no number at the start reads as 0, as the start-up reads it
    c->setRevText(QStringLiteral("99999999"));  // beyond 16 bits: the default
    EXPECT_TRUE(c->ok());
    EXPECT_EQ(gRevSpace, 60);
}

// OK writes the local rows (HisSave 20) before it checks the reply page. A refusal there still
// leaves them saved, jumps to page 1 and sends nothing over the link.
TEST_F(OptionsControllerTest, ForwardingWithoutANumberSavesTheLocalRowsThenStopsOnTheReplyPage) {
    auto c = make();
    c->setHisText(QStringLiteral("20"));
    c->setAutoSend(true);
    c->replyBoxClicked();
    EXPECT_FALSE(c->ok());
    EXPECT_EQ(prompter.texts(), QStringList{QStringLiteral("启用回复短信自动转发功能，短信转发手机号码不能为空")});
    EXPECT_EQ(c->currentPage(), 1);
    EXPECT_EQ(test::optionRow(*ds, QStringLiteral("HisSave")), QStringLiteral("20"));
    EXPECT_TRUE(sql.sent.isEmpty());

    // Once the number is filled in, the next refusal is the empty automatic answer, so forwarding
    // is checked before answering.
    prompter.clear();
    c->setPhoneText(QStringLiteral("13912345678"));
    c->setAutoAnswer(true);
    EXPECT_FALSE(c->ok());
    EXPECT_EQ(prompter.texts(), QStringList{QStringLiteral("启用回复短信自动应答，应答内容不能为空")});
}

// Each case first reads the stored row, which is one statement, then applies one change. Two
// statements mean a save followed; one means only the read went. The save is a lone Delete when
// both boxes are unticked, otherwise Delete followed by Insert.
TEST_F(OptionsControllerTest, RepliesGoToTheServiceAfterAnyChangeOfAReplyOption) {
    const QString remove = QStringLiteral("Delete From tblRevOpt Where usID=2046 And Account='li_ming'");
    // As read from the service: forward all replies to a number, answer with a text.
    const auto stored = [] {
        return test::revOptRow(QStringLiteral("1"), QStringLiteral("13912345678"), QStringLiteral("稍后回复"));
    };
    struct Case {
        const char* name;
        std::function<void(OptionsController&)> change;
        bool sent;
        bool deleteOnly;
    };
    // The stored isAll "1" reads as choice 1, so choosing 1 again is no change while 2 is. A mere
    // click into a box counts as a change with nothing edited.
    const Case cases[] = {
        {"nothing changed", [](OptionsController&) {}, false, false},
        {"answer unticked", [](OptionsController& c) { c.setAutoAnswer(false); }, true, false},
        {"forwarding unticked", [](OptionsController& c) { c.setAutoSend(false); }, true, false},
        {"both unticked",
         [](OptionsController& c) {
             c.setAutoSend(false);
             c.setAutoAnswer(false);
         },
         true, true},
        {"offline forwarding chosen", [](OptionsController& c) { c.setForwardChoice(2); }, true, false},
        {"the same choice again", [](OptionsController& c) { c.setForwardChoice(1); }, false, false},
        {"number typed", [](OptionsController& c) { c.setPhoneText(QStringLiteral("13900000000")); }, true, false},
        {"answer typed", [](OptionsController& c) { c.setAnswerText(QStringLiteral("好的")); }, true, false},
        {"a click into a box", [](OptionsController& c) { c.replyBoxClicked(); }, true, false},
    };
    for (const Case& k : cases) {
        sql.sent.clear();
        // This reply answers the read. It is replaced at 203 so the save gets a plain success with
        // no rows.
        sql.next = stored();
        auto c = make();
        c->readReplyOptions();
        // Reading the stored options back must not itself count as a change.
        ASSERT_FALSE(c->repliesChanged()) << k.name;
        sql.next = {};
        sql.next.replied = sql.next.isOK = true;
        k.change(*c);
        EXPECT_TRUE(c->ok()) << k.name;
        ASSERT_EQ(sql.sent.size(), k.sent ? 2 : 1) << k.name;  // the read, then the save
        if (!k.sent) continue;
        const QString saved = sql.sent[1];
        if (k.deleteOnly)
            EXPECT_EQ(saved, remove) << k.name;
        else
            EXPECT_TRUE(saved.startsWith(remove + QStringLiteral(";Insert Into tblRevOpt")))
                << k.name << saved.toStdString();
    }
}

// The service keeps the reply options and answers every reply with the text; the signature
// ends every message. A character outside code page 936 would be kept, and sent, as "?": it is
// named with its code and place under the name of its own field, the field shown and focused,
// and nothing at all is saved or sent until it is changed.
TEST_F(OptionsControllerTest, ACharacterTheCodePageCannotCarryIsNamedAndNothingIsSavedOrSent) {
    using F = OptionsController::Field;
    // enter puts one character the code page lacks into one field, and mend replaces it with
    // sendable text. box, page and field are the expected warning, the page shown and the single
    // focus request.
    struct Case {
        const char* name;
        std::function<void(OptionsController&)> enter;
        std::function<void(OptionsController&)> mend;
        QString box;
        int page;
        F field;
    };
    const Case cases[] = {
        {"the automatic answer",
         [](OptionsController& c) {
             c.setAutoAnswer(true);
             // Places count characters, not UTF-16 units: 已, 收, 到 take places 1 to 3, so the
             // two-unit emoji is the 4th.
             c.setAnswerText(QString::fromUtf16(u"已收到\U0001F600，稍后回复"));
         },
         [](OptionsController& c) { c.setAnswerText(QStringLiteral("已收到€，稍后回复")); },
         QString::fromUtf16(u"自动应答内容中有以下字符无法发送：“\U0001F600”（U+1F600，第4个字），请修改后再保存"), 1,
         F::Ct},
        {"the forwarding number",
         [](OptionsController& c) {
             c.setAutoSend(true);
             // Ten digits come first, so ™ is the 11th character.
             c.setPhoneText(QStringLiteral("1391234567\u2122"));
         },
         [](OptionsController& c) { c.setPhoneText(QStringLiteral("13912345678")); },
         QStringLiteral("短信转发手机号码中有以下字符无法发送：“™”（U+2122，第11个字），请修改后再保存"), 1, F::Phone},
        {"the signature",
         [](OptionsController& c) {
             c.setIsbText(QString::fromUtf16(u"\U00020BB7田诊所"));
             // The click makes a reply save due as well, yet nothing is sent while the signature
             // is refused.
             c.replyBoxClicked();
         },
         [](OptionsController& c) { c.setIsbText(QStringLiteral("吉田诊所")); },
         QString::fromUtf16(u"短信落款中有以下字符无法发送：“\U00020BB7”（U+20BB7，第1个字），请修改后再保存"), 0,
         F::Isb},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        prompter.clear();
        sql.sent.clear();
        sql.next = {};
        sql.next.replied = sql.next.isOK = true;
        // The rows are reset for every case, because the signature case's mended save writes
        // SmIsb.
        ASSERT_TRUE(test::setOptionRow(*ds, QStringLiteral("HisSave"), QStringLiteral("30")));
        ASSERT_TRUE(test::setOptionRow(*ds, QStringLiteral("SmIsb"), QString()));
        auto c = make();
        QList<F> focus;
        QObject::connect(c.get(), &OptionsController::focusRequested, [&](F f, bool) { focus.append(f); });
        c->setHisText(QStringLiteral("20"));
        k.enter(*c);
        EXPECT_FALSE(c->ok());
        ASSERT_EQ(prompter.shown().size(), 1u);
        EXPECT_EQ(prompter.shown()[0].text, k.box);
        EXPECT_EQ(prompter.shown()[0].kind, QStringLiteral("warning"));
        // Not even the read is sent, since make() stopped the delay timer.
        EXPECT_TRUE(sql.sent.isEmpty()) << sql.sent.join(u'|').toStdString();
        EXPECT_EQ(c->currentPage(), k.page);
        EXPECT_EQ(focus, QList<F>{k.field});
        // Unlike an empty number, an unsendable character stops OK before any local row is
        // written.
        EXPECT_EQ(test::optionRow(*ds, QStringLiteral("SmIsb")), QString(""));
        EXPECT_EQ(test::optionRow(*ds, QStringLiteral("HisSave")), QStringLiteral("30"));

        // Changed, it goes; the euro sign is in the code page.
        prompter.clear();
        k.mend(*c);
        EXPECT_TRUE(c->ok());
        EXPECT_TRUE(prompter.texts().isEmpty()) << prompter.texts().join(u'|').toStdString();
        // Only the save is sent here, because no read was ever made.
        ASSERT_EQ(sql.sent.size(), 1);
        // toAnsi converts to the code page. Equal counts of "?" before and after prove no
        // character was replaced on the way.
        EXPECT_EQ(toAnsi(sql.sent[0]).count('?'), sql.sent[0].count(u'?')) << "nothing turned into \"?\" on the way";
    }
    // The rows are reset per case, so this value comes from the last case, the signature's mended
    // save.
    EXPECT_EQ(test::optionRow(*ds, QStringLiteral("SmIsb")), QStringLiteral("吉田诊所"));
}

// Three fields refused at once are named in one box, in the window's order, each with its
// characters, codes and places; the first is shown and focused, and nothing is saved or sent.
TEST_F(OptionsControllerTest, EveryRefusedFieldIsNamedInOneBox) {
    using F = OptionsController::Field;
    // The success reply is ready for a save that must not happen.
    sql.next = {};
    sql.next.replied = sql.next.isOK = true;
    ASSERT_TRUE(test::setOptionRow(*ds, QStringLiteral("HisSave"), QStringLiteral("30")));
    auto c = make();
    QList<F> focus;
    QObject::connect(c.get(), &OptionsController::focusRequested, [&](F f, bool) { focus.append(f); });
    c->setHisText(QStringLiteral("20"));
    // The signature holds two refused characters: U+20BB7 at place 1 and ™ at place 5, after 田, 诊
    // and 所.
    c->setIsbText(QString::fromUtf16(u"\U00020BB7田诊所\u2122"));
    c->setAutoSend(true);
    c->setPhoneText(QStringLiteral("1391234567\u2122"));
    c->setAutoAnswer(true);
    c->setAnswerText(QString::fromUtf16(u"已收到\U0001F600，\u200B稍后回复"));
    EXPECT_FALSE(c->ok());
    ASSERT_EQ(prompter.shown().size(), 1u);
    // Fields are listed signature, number, answer, joined by "；\n", with a single closing
    // "，请修改后再保存".
    EXPECT_EQ(
        prompter.shown()[0].text,
        QString::fromUtf16(u"短信落款中有以下字符无法发送：“\U00020BB7”（U+20BB7，第1个字）、“™”（U+2122，第5个字）；\n"
                           u"短信转发手机号码中有以下字符无法发送：“™”（U+2122，第11个字）；\n"
                           u"自动应答内容中有以下字符无法发送：“\U0001F600”（U+1F600，第4个字）、U+200B（第6个字），"
                           u"请修改后再保存"))
        << prompter.shown()[0].text.toStdString();
    // Page 0 is shown because the first field named, the signature, is on the general page.
    EXPECT_EQ(c->currentPage(), 0);
    EXPECT_EQ(focus, QList<F>{F::Isb});
    EXPECT_TRUE(sql.sent.isEmpty()) << sql.sent.join(u'|').toStdString();
    EXPECT_EQ(test::optionRow(*ds, QStringLiteral("HisSave")), QStringLiteral("30"));

    // The signature mended, the box names the two left and shows their page.
    prompter.clear();
    focus.clear();
    // The first field left is now the forwarding number, on page 1. SmIsb stays empty because
    // nothing is saved while any field is refused.
    c->setIsbText(QStringLiteral("吉田诊所"));
    EXPECT_FALSE(c->ok());
    ASSERT_EQ(prompter.shown().size(), 1u);
    EXPECT_TRUE(prompter.shown()[0].text.startsWith(QStringLiteral("短信转发手机号码中")))
        << prompter.shown()[0].text.toStdString();
    EXPECT_TRUE(prompter.shown()[0].text.contains(QStringLiteral("自动应答内容中")));
    EXPECT_EQ(c->currentPage(), 1);
    EXPECT_EQ(focus, QList<F>{F::Phone});
    EXPECT_EQ(test::optionRow(*ds, QStringLiteral("SmIsb")), QString(""));
}

TEST_F(OptionsControllerTest, UntickedRepliesAreDeletedOnTheServiceAndReadBackUnticked) {
    // isAll "0" with an empty number and an answer text reads back with the answer box ticked.
    sql.next = test::revOptRow(QStringLiteral("0"), QString(), QStringLiteral("稍后回复"));
    auto c = make();
    c->readReplyOptions();
    ASSERT_TRUE(c->autoAnswer());
    // Forwarding is already off, so unticking the answer leaves nothing to insert and only the
    // Delete goes.
    c->setAutoAnswer(false);
    sql.next = {};
    sql.next.replied = sql.next.isOK = true;
    EXPECT_TRUE(c->ok());
    EXPECT_EQ(sql.sent.last(), QStringLiteral("Delete From tblRevOpt Where usID=2046 And Account='li_ming'"));

    // Reopened, the service has no row: the box stays unticked.
    sql.next = {};
    // replied with no rows is an answer with no stored options: the box stays unticked and no
    // error box is shown.
    sql.next.replied = true;
    auto d = make();
    d->readReplyOptions();
    EXPECT_FALSE(d->autoAnswer());
    EXPECT_TRUE(prompter.texts().isEmpty());
}

TEST_F(OptionsControllerTest, AFailedSaveOnTheServiceKeepsTheWindowOpen) {
    // sql.next is default here, meaning no reply, so the save fails.
    auto c = make();
    c->setAutoAnswer(true);
    c->setAnswerText(QStringLiteral("稍后回复"));
    c->replyBoxClicked();
    EXPECT_FALSE(c->ok());  // no reply
    ASSERT_EQ(prompter.shown().size(), 1u);
    EXPECT_EQ(prompter.shown()[0].text, QStringLiteral("回复短信设置保存到服务器失败，请稍后再试"));
    EXPECT_EQ(prompter.shown()[0].title, QStringLiteral("选项设置"));
    // The failed save keeps the typed answer in the box.
    EXPECT_EQ(c->answerText(), QStringLiteral("稍后回复"));

    prompter.clear();
    gExiting = true;  // not shown while the program shuts down
    EXPECT_FALSE(c->ok());
    EXPECT_TRUE(prompter.texts().isEmpty());
}

// An id that is not all digits stops both the read and the save from being sent. OK then reports
// the same failure box as a missing reply.
TEST_F(OptionsControllerTest, AnEnterpriseIdThatIsNotDigitsSendsNothingAndTheSaveFails) {
    gUsID = QStringLiteral("2046 Or 1=1");
    sql.next.replied = sql.next.isOK = true;
    auto c = make();
    c->readReplyOptions();
    c->replyBoxClicked();
    EXPECT_FALSE(c->ok());
    EXPECT_TRUE(sql.sent.isEmpty());
    EXPECT_EQ(prompter.texts(), QStringList{QStringLiteral("回复短信设置保存到服务器失败，请稍后再试")});
}

TEST_F(OptionsControllerTest, TheReadFillsTheReplyPage) {
    // An empty ReCt leaves the answer box unticked and disabled, while isAll "1" with a number
    // ticks forwarding with choice 1.
    sql.next = test::revOptRow(QStringLiteral("1"), QStringLiteral("13912345678"), QString());
    auto c = make();
    c->readReplyOptions();
    EXPECT_EQ(sql.sent, QStringList{QStringLiteral("Select * from tblRevOpt Where usID=2046 And Account='li_ming'")});
    EXPECT_TRUE(c->autoSend());
    EXPECT_TRUE(c->forwardGroupEnabled());
    EXPECT_EQ(c->forwardChoice(), 1);
    EXPECT_EQ(c->phoneText(), QStringLiteral("13912345678"));
    EXPECT_FALSE(c->autoAnswer());
    EXPECT_FALSE(c->answerBoxEnabled());
    // Filling the page from the read does not count as a change.
    EXPECT_FALSE(c->repliesChanged());
}

TEST_F(OptionsControllerTest, OfflineTheReplyPageIsDisabledAndNothingIsSent) {
    // With gOffline set, the online callback answering true does not matter. The delay timer is
    // never started, and the reply page stays disabled.
    gOffline = true;
    auto c = make(true);
    EXPECT_FALSE(c->tmrDelay().isActive());
    c->showPage(1);
    EXPECT_FALSE(c->autoSendEnabled());
    EXPECT_FALSE(c->autoAnswerEnabled());
    EXPECT_FALSE(c->forwardGroupEnabled());
    EXPECT_FALSE(c->answerBoxEnabled());
    c->replyBoxClicked();
    // OK still closes, and the click into a box sends nothing while offline.
    EXPECT_TRUE(c->ok());
    EXPECT_TRUE(sql.sent.isEmpty());

    // The second case shows the online callback returning false disables the page on its own.
    gOffline = false;  // logged in, but no connection
    auto d = make(false);
    d->showPage(1);
    EXPECT_FALSE(d->autoSendEnabled());
}

TEST_F(OptionsControllerTest, GreetingsTickTheAutostartBoxAndAFailedWriteSetsItBack) {
    auto c = make();
    // The autostart box is editable until greetings are ticked. Ticking them ticks it, locks it
    // and writes the entry for the program path.
    EXPECT_TRUE(c->autoStartEnabled());
    c->setBtdAuto(true);
    EXPECT_TRUE(c->autoStart());
    EXPECT_FALSE(c->autoStartEnabled());
    EXPECT_EQ(autostart.written, QStringLiteral("/opt/tavo/TavoSMS"));
    c->setBtdAuto(false);
    EXPECT_TRUE(c->autoStart());  // its state stays
    EXPECT_TRUE(c->autoStartEnabled());
    // Unticking calls remove on the fake, not write, so writes stays at 1 here.
    c->setAutoStart(false);
    EXPECT_FALSE(autostart.present);

    // A write that fails: the box goes back, the change is not tried again, a log line is written.
    test::TempHome home;
    // TempHome gives the log file a temporary program directory to land in.
    autostart.writable = false;
    c->setAutoStart(true);
    EXPECT_FALSE(c->autoStart());
    // Two writes so far: the greeting tick at 419, then this failed one.
    EXPECT_EQ(autostart.writes, 2);
    c->setBtdAuto(true);
    EXPECT_FALSE(c->autoStart());
    // Ticking greetings tries the write once more, the third. It fails as well, so the box stays
    // unticked.
    EXPECT_EQ(autostart.writes, 3);
    // Exactly one log file is expected, holding the tag of the autostart handler.
    const QStringList logs = QDir(home.program() + QStringLiteral("/Logs")).entryList(QDir::Files);
    ASSERT_EQ(logs.size(), 1);
    EXPECT_TRUE(test::readText(home.program() + QStringLiteral("/Logs/") + logs[0])
                    .contains(QStringLiteral("KWT-frmOpt-chkAuto_Click")));
}

// The button only invokes the opener callback handed in through Deps, counted by birthdayWindows.
TEST_F(OptionsControllerTest, TheBirthdayButtonOpensTheSettingsWindow) {
    auto c = make();
    c->birthdaySettings();
    EXPECT_EQ(birthdayWindows, 1);
}

}  // namespace
}  // namespace tavo
