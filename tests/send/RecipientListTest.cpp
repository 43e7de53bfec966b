// The recipient list: typed numbers with the card lookup, pastes, removal, clearing, picks
// from the address book, and the caption above the list.
#include "client/send/RecipientController.h"
#include "platform/core/Prompter.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/SendFakes.h"
#include "tests/support/TempHome.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace tavo {
namespace {

using test::FakeCardDirectory;

// Builds the caption expected after typed or pasted numbers: the count n followed by the drag
// hint. Picks from the address book show the shorter form without the hint, as RecipientPick
// checks.
QString caption(int n) {
    return QStringLiteral("短信接收者：(%1个)[温馨提示：导入号码时，可直接将号码文件拖到窗口内]").arg(n);
}

// Each test builds its own fixture, so no list, prompt queue or card survives into the next test.
// The members are declared in this order on purpose: prompter and cards are constructed before c,
// which takes both by reference, because members are initialized in declaration order.
struct Fixture {
    test::TempHome home;  // the error log goes here
    ScriptedPrompter prompter;
    FakeCardDirectory cards;
    RecipientController c{prompter, cards};
    Fixture() {
        // A paste calls the yield hook between its steps. A no-op keeps anything else from running
        // mid-paste; YieldsLeaveTheListComplete swaps in a hook that does run.
        c.setYield([] {});
    }
    RecipientListModel& list() { return *c.model(); }
    QStringList numbers() { return list().numbers(); }
};

// A mobile number is taken as soon as the box holds eleven digits, with no Enter needed. A
// matching card supplies the shown text and the card icon; otherwise the typed icon is used.
TEST(RecipientTyped, MobileNumberIsTakenAtItsEleventhDigit) {
    Fixture f;
    f.cards.addCard(QStringLiteral("13900000002"), QStringLiteral("张三"));
    f.cards.addCard(QStringLiteral("13900000003"), QString());
    // Counts only the times the box is emptied. The ten-digit entry emits nothing, so three taken
    // numbers give exactly three signals.
    QSignalSpy boxSpy(&f.c, &RecipientController::numberBoxTextChanged);

    // With ten digits the directory is not queried at all, so finds stays at zero.
    f.c.txtRev_Change(QStringLiteral("1380000000"));  // ten digits: not yet
    EXPECT_EQ(f.list().count(), 0);
    EXPECT_EQ(f.cards.finds, 0);

    f.c.txtRev_Change(QStringLiteral("13800000001"));
    f.c.txtRev_Change(QStringLiteral("13900000002"));
    f.c.txtRev_Change(QStringLiteral("13900000003"));
    ASSERT_EQ(f.list().count(), 3);
    EXPECT_EQ(f.list().item(0).text, QStringLiteral("13800000001"));
    EXPECT_EQ(f.list().item(0).icon, kIconTyped);
    EXPECT_EQ(f.list().item(1).text, QStringLiteral("张三"));
    EXPECT_EQ(f.list().item(1).icon, kIconCard);
    EXPECT_EQ(f.list().item(2).text, QStringLiteral("13900000003")) << "a card without name shows its number";
    EXPECT_EQ(f.list().item(2).icon, kIconCard);
    // The key role holds the number with a trailing K, the same form the address-book picks pass
    // in.
    EXPECT_EQ(f.list().data(f.list().index(1), RecipientListModel::KeyRole).toString(), QStringLiteral("13900000002K"));
    EXPECT_EQ(f.c.numberBoxText(), QString());
    EXPECT_EQ(boxSpy.count(), 3);
    EXPECT_EQ(f.c.caption(), caption(3));
    EXPECT_TRUE(f.prompter.shown().empty());
}

// Cards with a nonzero third argument (1 and 2 here) are refused when typed, while 0 is accepted
// in the paste tests. A repeat gets a warning and the box is cleared; a refused number gets a
// plain message and stays in the box.
TEST(RecipientTyped, ListedAndBarredNumbers) {
    Fixture f;
    f.cards.addCard(QStringLiteral("13900000001"), QStringLiteral("退订"), 1);
    f.cards.addCard(QStringLiteral("13900000002"), QStringLiteral("无效"), 2);
    f.c.txtRev_Change(QStringLiteral("13800000001"));

    f.c.txtRev_Change(QStringLiteral("13800000001"));
    EXPECT_EQ(f.c.numberBoxText(), QString()) << "the box is emptied after the duplicate message too";

    f.c.txtRev_Change(QStringLiteral("13900000001"));
    EXPECT_EQ(f.c.numberBoxText(), QStringLiteral("13900000001")) << "a refused number stays for correction";
    // Twelve digits are neither a mobile number nor a landline here, so nothing is added and no
    // box is shown; this is why three boxes are expected, not four.
    f.c.txtRev_Change(QStringLiteral("139000000011"));  // a twelfth digit: neither rule takes it
    f.c.txtRev_Change(QStringLiteral("13900000002"));

    EXPECT_EQ(f.numbers(), QStringList{QStringLiteral("13800000001")});
    // Expected boxes: one duplicate warning, then one refusal message for each of the two barred
    // cards.
    ASSERT_EQ(f.prompter.shown().size(), 3u);
    EXPECT_EQ(f.prompter.shown()[0].text, QStringLiteral("您输入的接收者号码已添加"));
    EXPECT_EQ(f.prompter.shown()[0].kind, QStringLiteral("warning"));
    EXPECT_EQ(f.prompter.shown()[1].text, QStringLiteral("当前添加的接收者号码为退订或无效"));
    EXPECT_EQ(f.prompter.shown()[1].kind, QStringLiteral("message"));
    EXPECT_EQ(f.prompter.shown()[2].text, QStringLiteral("当前添加的接收者号码为退订或无效"));
}

// Enter takes numbers of eleven or twelve digits that start with 0, using the landline icon, and
// empties the box. A ten-digit one of that form gets the length message. Enter adds nothing for a
// mobile-looking number or an empty box, and leaves the box as it was.
TEST(RecipientTyped, EnterTakesLandlinesOfElevenOrTwelveDigits) {
    struct Case {
        QString box;
        bool added;
        QString message;
    } cases[] = {
        {QStringLiteral("0101234567"), false, QStringLiteral("您输入的小灵通号码位数不正确，请核实后再次输入")},
        {QStringLiteral("01012345678"), true, {}},
        {QStringLiteral("010123456789"), true, {}},
        {QStringLiteral("1380000000"), false, {}},  // a mobile number is never taken by Enter
        {QString(), false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box.toStdString());
        Fixture f;
        // Typing alone does not take these: the count after Enter is 1, not a duplicate, so Change
        // left the landline in the box.
        f.c.txtRev_Change(c.box);
        f.c.txtRev_Enter();
        EXPECT_EQ(f.list().count(), c.added ? 1 : 0);
        if (c.added) {
            EXPECT_EQ(f.list().item(0).icon, kIconLandline);
            EXPECT_EQ(f.list().item(0).text, c.box);
            EXPECT_EQ(f.c.numberBoxText(), QString());
        } else {
            EXPECT_EQ(f.c.numberBoxText(), c.box);
        }
        EXPECT_EQ(f.prompter.texts(), c.message.isEmpty() ? QStringList{} : QStringList{c.message});
    }
}

// The failing directory is hit by the lookup at the eleventh digit. The controller catches the
// error, adds nothing, and logs it in the fixture's temporary home.
TEST(RecipientTyped, StoreFailureIsLoggedNotThrown) {
    Fixture f;
    f.cards.failing = true;
    EXPECT_NO_THROW(f.c.txtRev_Change(QStringLiteral("13800000001")));
    EXPECT_EQ(f.list().count(), 0);
}

// A paste runs a line pass, splitting on CRLF, LF or CR, before a pass over commas and semicolons.
// Blanks around a piece are trimmed. A piece is kept only if it is eleven digits starting with 1,
// and a number already taken is not added twice.
TEST(RecipientPaste, PassOrderAndSeparators) {
    struct Case {
        const char* name;
        QString text;
        QStringList expected;
    } cases[] = {
        // The first two joined by a comma, then a line break and a third: the line pass takes
        // the third, the comma pass the first; the second's comma piece holds the line break.
        {"comma then line",
         QStringLiteral("13800000001,13800000002\r\n13800000003"),
         {QStringLiteral("13800000003"), QStringLiteral("13800000001")}},
        {"LF lines",
         QStringLiteral("13800000001\n13800000002\n"),
         {QStringLiteral("13800000001"), QStringLiteral("13800000002")}},
        {"CR lines",
         QStringLiteral("13800000001\r13800000002"),
         {QStringLiteral("13800000001"), QStringLiteral("13800000002")}},
        {"semicolons",
         QStringLiteral("13800000001;13800000002; 13800000003 "),
         {QStringLiteral("13800000001"), QStringLiteral("13800000002"), QStringLiteral("13800000003")}},
        {"tab beside a number", QStringLiteral("13800000001\t\r\n 13800000002 "), {QStringLiteral("13800000002")}},
        {"not numbers", QStringLiteral("hello\r\n23800000001\r\n1380000000a\r\n138000000012"), {}},
        {"repeats", QStringLiteral("13800000001\r\n13800000001,13800000001"), {QStringLiteral("13800000001")}},
    };
    // The directory is empty here, so every pasted number gets the card icon and shows its own
    // number as text.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.c.pasteClipboard(c.text);
        EXPECT_EQ(f.numbers(), c.expected);
        EXPECT_TRUE(f.prompter.shown().empty());
        EXPECT_EQ(f.c.caption(), caption(static_cast<int>(c.expected.size())));
        for (int i = 0; i < f.list().count(); ++i) {
            EXPECT_EQ(f.list().item(i).icon, kIconCard);
            EXPECT_EQ(f.list().item(i).text, f.list().item(i).number);
        }
    }
}

// Only the card with third argument 0 is pasted in. The number already typed is skipped, and so
// are the two barred cards. New numbers follow the typed one in paste order.
TEST(RecipientPaste, OnlyNumbersThatMayReceiveAndNotListed) {
    Fixture f;
    f.cards.addCard(QStringLiteral("13800000001"), QStringLiteral("订户"), 0);
    f.cards.addCard(QStringLiteral("13800000002"), QStringLiteral("退订"), 1);
    f.cards.addCard(QStringLiteral("13800000003"), QStringLiteral("无效"), 2);
    f.c.txtRev_Change(QStringLiteral("13800000004"));
    f.c.pasteClipboard(QStringLiteral("13800000001\r\n13800000002\r\n13800000003\r\n13800000004\r\n13800000005"));
    EXPECT_EQ(f.numbers(), (QStringList{QStringLiteral("13800000004"), QStringLiteral("13800000001"),
                                        QStringLiteral("13800000005")}));
    EXPECT_EQ(f.list().item(1).text, QStringLiteral("13800000001")) << "a paste does not show card names";
}

// The numbers a paste leaves out as opted out or invalid are told in one box at its end, after
// the list and its caption show the rest; a paste that leaves none out says nothing.
TEST(RecipientPaste, OptedOutNumbersAreToldOncePerPaste) {
    QStringList many;
    // Pads i to eight digits, giving 13900000000 to 13900000299. The first of these is the number
    // typed in each case, so the 300-line case adds 299.
    for (int i = 0; i < 300; ++i) many << QStringLiteral("139%1").arg(i, 8, 10, QLatin1Char('0'));
    struct Case {
        const char* name;
        QString text;
        int added;
        // Repeats and numbers already in the list are not counted here; the listed-already case
        // expects zero.
        int passedOver;  // 0: no box
    } cases[] = {
        {"one of two, by comma", QStringLiteral("13700001111,17628897514"), 1, 1},
        {"three of five, by line",
         QStringLiteral("17628897514\r\n13800000003\r\n13800000005\r\n13800000002\r\n13800000001"), 2, 3},
        // The same number twice (once with blanks) is one number left out.
        {"a repeat", QStringLiteral("17628897514\r\n 17628897514 ,17628897514"), 0, 1},
        {"none opted out", QStringLiteral("13700001111,13800000001"), 2, 0},
        {"listed already", QStringLiteral("13900000000"), 0, 0},
        {"above the progress threshold", many.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n17628897514"), 299, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.cards.addCard(QStringLiteral("17628897514"), QStringLiteral("退订"), 1);
        f.cards.addCard(QStringLiteral("13800000002"), QStringLiteral("无效"), 2);
        f.cards.addCard(QStringLiteral("13800000003"), QStringLiteral("退订"), 1);
        f.cards.addCard(QStringLiteral("13800000001"), QStringLiteral("订户"), 0);
        f.c.txtRev_Change(QStringLiteral("13900000000"));
        // What the user sees when the box comes: the progress window gone, the caption counting
        // the list.
        std::size_t boxesAtClose = 99, boxesAtCaption = 99;
        // The progress window closes on every paste, even a small one, and must be gone before the
        // box appears.
        QObject::connect(&f.c, &RecipientController::progressClosed, [&] { boxesAtClose = f.prompter.shown().size(); });
        QObject::connect(&f.c, &RecipientController::captionChanged,
                         [&] { boxesAtCaption = f.prompter.shown().size(); });
        f.c.pasteClipboard(c.text);
        // One more than the pasted count, because of the typed number.
        EXPECT_EQ(f.list().count(), 1 + c.added);
        EXPECT_EQ(f.c.caption(), caption(1 + c.added));
        EXPECT_EQ(boxesAtClose, 0u);
        EXPECT_FALSE(f.numbers().contains(QStringLiteral("17628897514")));
        if (c.passedOver == 0) {
            EXPECT_TRUE(f.prompter.shown().empty());
            continue;
        }
        // When nothing was added, the caption may not change and the signal may not fire, so the
        // ordering check only applies when numbers were added.
        if (c.added > 0) {
            EXPECT_EQ(boxesAtCaption, 0u);
        }
        ASSERT_EQ(f.prompter.shown().size(), 1u);
        EXPECT_EQ(f.prompter.shown()[0].text,
                  QStringLiteral("有%1个接收者号码为退订或无效，本次不向其发送").arg(c.passedOver));
        EXPECT_EQ(f.prompter.shown()[0].kind, QStringLiteral("message"));
    }
}

// The limit counts lines, not numbers. A trailing line break makes 25000 numbers into 25001 lines
// and the whole paste is refused. 30000 numbers joined by commas form one line and are all taken.
TEST(RecipientPaste, LineLimit) {
    auto lines = [](int n, const QString& end) {
        QStringList l;
        for (int i = 0; i < n; ++i) l << QStringLiteral("138%1").arg(i, 8, 10, QLatin1Char('0'));
        return l.join(end);
    };
    struct Case {
        const char* name;
        QString text;
        int added;
    } cases[] = {
        {"25000 lines", lines(25000, QStringLiteral("\r\n")), 25000},
        {"25000 numbers and a final line break", lines(25000, QStringLiteral("\r\n")) + QStringLiteral("\r\n"), 0},
        {"25001 LF lines", lines(25001, QStringLiteral("\n")), 0},
        {"30000 on one line", lines(30000, QStringLiteral(",")), 30000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.c.pasteClipboard(c.text);
        EXPECT_EQ(f.list().count(), c.added);
        // The limit message appears exactly when the paste was refused outright and added nothing.
        EXPECT_EQ(f.prompter.texts(),
                  c.added ? QStringList{}
                          : QStringList{QStringLiteral("单次发送最大的号码数为2万5千个，请检查后再进行发送")});
    }
}

// Progress is shown only above 200 pieces. At exactly 200 there is no window and no value, yet the
// close signal still fires once.
TEST(RecipientPaste, ProgressAboveTwoHundredPieces) {
    for (int n : {200, 201, 5000}) {
        SCOPED_TRACE(n);
        Fixture f;
        QStringList l;
        for (int i = 0; i < n; ++i) l << QStringLiteral("139%1").arg(i, 8, 10, QLatin1Char('0'));
        QSignalSpy shown(&f.c, &RecipientController::progressShown);
        QSignalSpy value(&f.c, &RecipientController::progressValue);
        QSignalSpy closed(&f.c, &RecipientController::progressClosed);
        f.c.pasteClipboard(l.join(QStringLiteral("\r\n")));
        EXPECT_EQ(f.list().count(), n);
        EXPECT_EQ(closed.count(), 1);
        if (n <= 200) {
            EXPECT_EQ(shown.count(), 0);
            EXPECT_EQ(value.count(), 0);
            continue;
        }
        ASSERT_EQ(shown.count(), 1);
        EXPECT_EQ(shown[0][0].toString(), QStringLiteral("正在加载数据，请稍候..."));
        // The window's range runs from a start of 100 to a top of 1000, which gives the 900 steps
        // mentioned below.
        EXPECT_EQ(shown[0][1].toInt(), 1000);
        EXPECT_EQ(shown[0][2].toInt(), 100);
        // Steps of more than 30 in 900: at most about 30 moves, each larger than the last.
        EXPECT_LE(value.count(), 30);
        EXPECT_GE(value.count(), 25);
        int last = 100;
        for (const auto& args : value) {
            // Each reported value must exceed the previous one, or the start of 100 for the first,
            // by more than 30.
            EXPECT_GT(args[0].toInt() - last, 30);
            last = args[0].toInt();
        }
        EXPECT_LE(last, 1000);
    }
}

// A directory failure partway through a paste keeps the numbers listed before it and still closes
// the progress window. It then shows one message with the paste-error prefix followed by the
// directory's error text.
TEST(RecipientPaste, FailureKeepsWhatWasAddedAndTellsTheUser) {
    Fixture f;
    f.c.txtRev_Change(QStringLiteral("13800000001"));
    f.cards.failing = true;
    QSignalSpy closed(&f.c, &RecipientController::progressClosed);
    f.c.pasteClipboard(QStringLiteral("13800000002"));
    EXPECT_EQ(f.numbers(), QStringList{QStringLiteral("13800000001")});
    EXPECT_EQ(closed.count(), 1);
    ASSERT_EQ(f.prompter.shown().size(), 1u);
    EXPECT_EQ(f.prompter.shown()[0].text, QStringLiteral("粘贴号码出错：store unavailable"));
    EXPECT_EQ(f.prompter.shown()[0].kind, QStringLiteral("message"));
}

// The yield runs at least five times over 3000 pieces. The paste resumes with the next piece after
// the clear, so if seen were 1000, 2000 numbers remain and the first is l[1000].
TEST(RecipientPaste, YieldsLeaveTheListComplete) {
    // Whatever runs while a paste yields sees every number added so far, and may change the
    // list: here a handler clears it once midway.
    Fixture f;
    QStringList l;
    for (int i = 0; i < 3000; ++i) l << QStringLiteral("139%1").arg(i, 8, 10, QLatin1Char('0'));
    int yields = 0;
    int seen = -1;
    f.c.setYield([&] {
        if (++yields == 5) {
            seen = f.list().count();
            f.list().clear();
        }
    });
    f.c.pasteClipboard(l.join(QStringLiteral("\r\n")));
    ASSERT_GE(yields, 5);
    EXPECT_GT(seen, 0);
    EXPECT_EQ(f.list().count(), 3000 - seen);
    EXPECT_EQ(f.numbers().first(), l[seen]);
}

// Removed numbers are not got back: a stray Enter on either question keeps them.
TEST(RecipientRemove, EnterOnTheDeleteOrClearQuestionKeepsTheNumbers) {
    Fixture f;
    // Adds 13800000000, 13800000001 and 13800000002 as typed numbers.
    for (int i = 0; i < 3; ++i) f.c.txtRev_Change(QStringLiteral("1380000000%1").arg(i));
    // pushEnter answers the next question with its default button, which must be Cancel for both
    // the delete and clear questions.
    f.prompter.pushEnter();
    f.c.xpTDelRe_Click({1});
    f.prompter.pushEnter();
    f.c.xpTClsRe_Click();
    EXPECT_EQ(f.list().count(), 3);
    ASSERT_EQ(f.prompter.shown().size(), 2u);
    for (const auto& box : f.prompter.shown())
        EXPECT_EQ(box.defaultButton, MsgDefault::Cancel) << box.text.toStdString();
}

TEST(RecipientRemove, DeleteAndClear) {
    Fixture f;
    for (int i = 0; i < 5; ++i) f.c.txtRev_Change(QStringLiteral("1380000000%1").arg(i));

    // With nothing selected, a warning is shown and no question is asked, so no answer is queued
    // for it.
    f.c.xpTDelRe_Click({});
    f.prompter.pushAnswer(MsgAnswer::Cancel);
    f.c.xpTDelRe_Click({1, 3});
    EXPECT_EQ(f.list().count(), 5);
    f.prompter.pushAnswer(MsgAnswer::Ok);
    // Rows may come in any order: 3 and 1 are removed, which leaves numbers ending 0, 2 and 4.
    f.c.xpTDelRe_Click({3, 1});
    EXPECT_EQ(f.numbers(), (QStringList{QStringLiteral("13800000000"), QStringLiteral("13800000002"),
                                        QStringLiteral("13800000004")}));
    EXPECT_EQ(f.c.caption(), caption(3));

    f.prompter.pushAnswer(MsgAnswer::Cancel);
    f.c.xpTClsRe_Click();
    EXPECT_EQ(f.list().count(), 3);
    f.prompter.pushAnswer(MsgAnswer::Ok);
    f.c.xpTClsRe_Click();
    EXPECT_EQ(f.list().count(), 0);
    f.prompter.pushAnswer(MsgAnswer::Ok);
    // An empty list still asks, so this third clear question consumes the third queued Ok.
    f.c.xpTClsRe_Click();  // an empty list still asks
    EXPECT_EQ(f.c.caption(), caption(0));

    EXPECT_EQ(f.prompter.texts(), (QStringList{QStringLiteral("请先选择要删除的接收者"),
                                               QStringLiteral("您确定要删除当前选择的短信接收者吗？"),
                                               QStringLiteral("您确定要删除当前选择的短信接收者吗？"),
                                               QStringLiteral("您确定要清空当前所有的短信接收者吗？"),
                                               QStringLiteral("您确定要清空当前所有的短信接收者吗？"),
                                               QStringLiteral("您确定要清空当前所有的短信接收者吗？")}));
    EXPECT_EQ(f.prompter.shown()[0].kind, QStringLiteral("warning"));
    EXPECT_EQ(f.prompter.shown()[1].kind, QStringLiteral("information"));
    EXPECT_EQ(f.prompter.shown()[1].buttons, MsgButtons::OkCancel);
    // A removed number may be added again.
    f.c.txtRev_Change(QStringLiteral("13800000001"));
    EXPECT_EQ(f.list().count(), 1);
}

TEST(RecipientRemove, ScatteredSelectionsOfABigList) {
    RecipientListModel m;
    QList<RecipientItem> items;
    // Fields are number, text, icon; an empty text is allowed in the model.
    for (int i = 0; i < 1000; ++i) items.append({QString::number(13800000000LL + i), QString(), kIconCard});
    // addBatch returns how many items it added; here all 1000 are distinct.
    ASSERT_EQ(m.addBatch(items), 1000);
    QList<int> every3rd;
    // Rows 999, 996 … 0 are each listed twice: 334 distinct rows, so 1000 - 334 = 666 remain.
    for (int i = 999; i >= 0; i -= 3) every3rd << i << i;  // unordered, with repeats
    m.removeRowsAt(every3rd);
    EXPECT_EQ(m.count(), 666);
    // Every row whose offset from 13800000000 is a multiple of 3 is gone, including offset 0.
    for (int r = 0; r < m.count(); ++r) EXPECT_NE((m.item(r).number.toLongLong() - 13800000000LL) % 3, 0);
    EXPECT_FALSE(m.contains(QStringLiteral("13800000999")));
    EXPECT_TRUE(m.contains(QStringLiteral("13800000998")));
    // Out-of-range rows 5000 and -1 are ignored, so only rows 0, 1 and 2 go: 666 - 3 = 663.
    m.removeRowsAt({0, 1, 2, 5000, -1});
    EXPECT_EQ(m.count(), 663);
}

TEST(RecipientPick, AddsUnlistedCardsWithoutHint) {
    Fixture f;
    f.c.txtRev_Change(QStringLiteral("13800000001"));
    QSignalSpy cleared(&f.c, &RecipientController::selectionCleared);
    // Pick entries carry a key with a trailing K and a name. The number is the key without the K.
    // An entry whose number is already listed is skipped without a message, and an empty name
    // shows the number.
    f.c.addPickedCards({{QStringLiteral("13800000001K"), QStringLiteral("已在列表")},
                        {QStringLiteral("13800000002K"), QStringLiteral("李四")},
                        {QStringLiteral("13800000003K"), QString()}});
    ASSERT_EQ(f.list().count(), 3);
    EXPECT_EQ(f.list().item(0).text, QStringLiteral("13800000001")) << "the first item stays as it was added";
    EXPECT_EQ(f.list().item(0).icon, kIconTyped);
    EXPECT_EQ(f.list().item(1).text, QStringLiteral("李四"));
    EXPECT_EQ(f.list().item(2).text, QStringLiteral("13800000003"));
    EXPECT_EQ(f.list().item(2).icon, kIconCard);
    // Picks write the caption without the drag hint.
    EXPECT_EQ(f.c.caption(), QStringLiteral("短信接收者：(3个)"));
    // The address-book selection is cleared once after a pick.
    EXPECT_EQ(cleared.count(), 1);
    EXPECT_TRUE(f.prompter.shown().empty());

    f.c.txtRev_Change(QStringLiteral("13800000004"));
    EXPECT_EQ(f.c.caption(), caption(4)) << "the next typed number brings the hint back";
}

TEST(RecipientPick, HookThatOffersNothingChangesNothing) {
    Fixture f;
    QSignalSpy captionSpy(&f.c, &RecipientController::captionChanged);
    // The fixture's controller has no pick hook, so the click adds nothing and leaves the caption
    // untouched.
    f.c.xpMpj_Click();
    EXPECT_EQ(f.list().count(), 0);
    EXPECT_EQ(captionSpy.count(), 0);

    // The third constructor argument is the pick hook; it gets a parent widget and returns the
    // entries, or an empty optional for none.
    RecipientController picking(f.prompter, f.cards, [](QWidget*) {
        return std::optional<CardPickEntries>(
            CardPickEntries{{QStringLiteral("13800000009K"), QStringLiteral("王五")}});
    });
    picking.setYield([] {});
    picking.xpMpj_Click();
    EXPECT_EQ(picking.model()->numbers(), QStringList{QStringLiteral("13800000009")});
}

TEST(RecipientPick, UncalledVariantWritesTheCaptionWithItsHint) {
    Fixture f;
    RecipientController picking(f.prompter, f.cards, [](QWidget*) {
        return std::optional<CardPickEntries>(CardPickEntries{{QStringLiteral("13800000009K"), QStringLiteral("王五")},
                                                              {QStringLiteral("13800000008K"), QString()}});
    });
    picking.setYield([] {});
    // AddPickedCards fetches entries from the hook itself, adds them in order, and, unlike
    // addPickedCards, writes the caption with its hint.
    picking.AddPickedCards();
    EXPECT_EQ(picking.model()->numbers(), (QStringList{QStringLiteral("13800000009"), QStringLiteral("13800000008")}));
    EXPECT_EQ(picking.model()->item(1).text, QStringLiteral("13800000008"));
    EXPECT_EQ(picking.caption(), caption(2));
}

// CopySelectedItems copies selected rows in list order, not selection order. It passes over any
// item whose text or key the target already holds and ignores rows that do not exist.
// RemoveSelectedListItems drops repeats and out-of-range rows.
TEST(RecipientListRoutines, CopySelectedAndRemoveSelected) {
    // The count returned by addBatch is not needed here.
    auto fill = [](RecipientListModel& m, const QList<RecipientItem>& items) { m.addBatch(items); };
    const struct {
        const char* name;
        QList<RecipientItem> source, target;
        QList<int> selected;
        QStringList after;  // target numbers afterwards
    } cases[] = {
        {"selected items are copied in list order",
         {{"13800000001", "甲", kIconCard}, {"13800000002", "乙", kIconTyped}, {"13800000003", "丙", kIconCard}},
         {},
         {2, 0},
         {"13800000001", "13800000003"}},
        {"a text the target shows already is passed over",
         {{"13800000001", "甲", kIconCard}, {"13800000002", "乙", kIconCard}},
         {{"13900000009", "甲", kIconCard}},
         {0, 1},
         {"13900000009", "13800000002"}},
        {"a key the target holds already is passed over",
         {{"13800000001", "甲", kIconCard}},
         {{"13800000001", "另一个", kIconTyped}},
         {0},
         {"13800000001"}},
        {"nothing selected, or rows that are gone", {{"13800000001", "甲", kIconCard}}, {}, {-1, 5}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecipientListModel source, target;
        fill(source, c.source);
        fill(target, c.target);
        // The selection {2, 0} is copied as row 0 then row 2.
        CopySelectedItems(source, c.selected, target);
        EXPECT_EQ(target.numbers(), c.after);
        // Copying never takes items out of the source.
        EXPECT_EQ(source.count(), c.source.size()) << "the source keeps its items";
    }

    // Copied items keep text and icon.
    RecipientListModel source, target;
    fill(source, {{"13800000001", "甲", kIconTyped}});
    CopySelectedItems(source, {0}, target);
    ASSERT_EQ(target.count(), 1);
    EXPECT_EQ(target.item(0).text, QStringLiteral("甲"));
    EXPECT_EQ(target.item(0).icon, kIconTyped);

    RecipientListModel list;
    fill(list, {{"13800000001", "a", kIconCard}, {"13800000002", "b", kIconCard}, {"13800000003", "c", kIconCard}});
    // Row 2 appears twice and row 9 does not exist; only rows 0 and 2 go, leaving 13800000002.
    RemoveSelectedListItems(list, {2, 0, 2, 9});
    EXPECT_EQ(list.numbers(), QStringList{QStringLiteral("13800000002")});
    // An empty selection removes nothing.
    RemoveSelectedListItems(list, {});
    EXPECT_EQ(list.count(), 1);
}

}  // namespace
}  // namespace tavo
