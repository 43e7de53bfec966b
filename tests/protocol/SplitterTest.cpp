// The splitters as the main window offers them: the parts they make, the counts they ask
// about, and the boxes they show.
#include "client/protocol/MessageSplitter.h"
#include "client/protocol/SplitSM2.h"
#include "client/protocol/Splitters.h"
#include "platform/core/Prompter.h"
#include "tests/support/ScriptedPrompter.h"

#include <gtest/gtest.h>

namespace tavo {
namespace {

// n characters alternating a Chinese character and a digit, so lengths are counted in
// characters, not bytes, and every position is recognisable.
QString text(int n) {
    QString s;
    // Even positions hold 中 and odd positions hold the digit (i/2)%10, so text(5) is 中0中1中.
    for (int i = 0; i < n; ++i) s += (i % 2) ? QChar(u'0' + (i / 2) % 10) : QChar(u'中');
    return s;
}

// The text between "(k/n)" and "(待续)" of each part, joined: must give the original back.
QString unnumber(const QStringList& parts) {
    QString out;
    for (const QString& p : parts) {
        // The first ')' ends the "(k/n)" prefix, because text() never contains a ')'.
        QString body = p.mid(p.indexOf(u')') + 1);
        // "(待续)" is four characters.
        if (body.endsWith(QStringLiteral("(待续)"))) body.chop(4);
        out += body;
    }
    return out;
}

struct Sm2Case {
    int length;
    int wordNum;
    // The expected length of text in each part; an empty list means the splitter must return the
    // text as its only element.
    QList<int> bodyLengths;  // characters of text per part; {} = one element, unchanged
};

TEST(SplitSM2Table, PartsAndPrefixes) {
    // At WordNum 70 a part holds 61 characters: "(1/2)" takes 5 and "(待续)" takes 4, so 5 + 61 + 4
    // = 70. Thus 122 characters make two parts and 123 make three. At WordNum 80 a part holds 71,
    // and 75 characters fit in one element.
    const Sm2Case cases[] = {
        {0, 70, {}},         {70, 70, {}},           {71, 70, {61, 10}},
        {122, 70, {61, 61}}, {123, 70, {61, 61, 1}}, {140, 70, {61, 61, 18}},
        {75, 80, {}},        {150, 80, {71, 71, 8}},
    };
    for (const Sm2Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "length " << c.length << " WordNum " << c.wordNum);
        ScriptedPrompter prompter;
        MessageSplitter s(prompter);
        QStringList parts;
        const QString t = text(c.length);
        // The last argument is msgType; with 0 the prompter must stay silent even when the text is
        // split.
        ASSERT_TRUE(s.SplitSM2(t, parts, static_cast<qint16>(c.wordNum), 0));
        EXPECT_TRUE(prompter.shown().empty()) << "msgType 0 never asks";
        if (c.bodyLengths.isEmpty()) {
            EXPECT_EQ(parts, QStringList{t});
            continue;
        }
        ASSERT_EQ(parts.size(), c.bodyLengths.size());
        const int n = static_cast<int>(parts.size());
        for (int k = 0; k < n; ++k) {
            const QString prefix = QStringLiteral("(%1/%2)").arg(k + 1).arg(n);
            EXPECT_TRUE(parts[k].startsWith(prefix)) << parts[k].toStdString();
            const bool last = k + 1 == n;
            EXPECT_EQ(parts[k].endsWith(QStringLiteral("(待续)")), !last);
            // For example, the first part of 71 characters is 5 + 61 + 4 = 70 characters, which
            // equals WordNum.
            EXPECT_EQ(parts[k].size(), prefix.size() + c.bodyLengths[k] + (last ? 0 : 4));
            EXPECT_LE(parts[k].size(), c.wordNum);
        }
        EXPECT_EQ(unnumber(parts), t);
    }
}

// Past nine parts the prefix grows, as in "(10/12)" with 7 characters, so each part holds less
// text.
TEST(SplitSM2Table, TenPartsAndMoreStayWithinTheLength) {
    // A small length on a long text gives two-digit numbering; no part may exceed it.
    for (int wordNum : {20, 25, 70}) {
        ScriptedPrompter prompter;
        MessageSplitter s(prompter);
        QStringList parts;
        // 700 characters at 61 per part would need more than nine parts, which forces two-digit
        // numbering.
        const QString t = text(wordNum == 70 ? 700 : 200);
        ASSERT_TRUE(s.SplitSM2(t, parts, static_cast<qint16>(wordNum), 0));
        ASSERT_GE(parts.size(), 10);
        for (const QString& p : parts) EXPECT_LE(p.size(), wordNum) << p.toStdString();
        EXPECT_TRUE(parts.last().startsWith(QStringLiteral("(%1/%1)").arg(parts.size())));
        EXPECT_EQ(unnumber(parts), t);
    }
}

TEST(SplitSM2Table, QuestionOnlyForSeveralPartsWithMsgType1) {
    struct Case {
        int length;
        MsgAnswer answer;
        bool asked;
        bool result;
    } cases[] = {
        {70, MsgAnswer::Ok, false, true},
        {71, MsgAnswer::Ok, true, true},
        {140, MsgAnswer::Cancel, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        ScriptedPrompter prompter;
        // The answer is queued before the splitter is made; the scripted prompter hands it to the
        // first box shown.
        prompter.pushAnswer(c.answer);
        MessageSplitter s(prompter);
        QStringList parts;
        EXPECT_EQ(s.SplitSM2(text(c.length), parts, 70, 1), c.result);
        ASSERT_EQ(prompter.shown().size(), c.asked ? 1u : 0u);
        if (c.asked) {
            const auto& box = prompter.shown().front();
            EXPECT_EQ(box.kind, QStringLiteral("information"));
            EXPECT_EQ(box.buttons, MsgButtons::OkCancel);
            EXPECT_EQ(box.title, kProgramTitle);
            EXPECT_EQ(
                box.text,
                QStringLiteral("短信内容超长，每条短信扣费条数为：%1，您确定要发送吗？").arg(c.length > 122 ? 3 : 2));
        }
    }
}

TEST(SplitSM2Table, LengthsThatLeaveNoRoomShowTheErrorBox) {
    struct Case {
        int length;
        int wordNum;
        bool result;
    } cases[] = {{10, 9, false}, {10, 5, false}, {10, 0, false}, {5, 5, true}, {9, 9, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.length << "/" << c.wordNum);
        ScriptedPrompter prompter;
        MessageSplitter s(prompter);
        QStringList parts;
        EXPECT_EQ(s.SplitSM2(text(c.length), parts, static_cast<qint16>(c.wordNum), 1), c.result);
        if (c.result) {
            EXPECT_TRUE(prompter.shown().empty());
        } else {
            ASSERT_EQ(prompter.shown().size(), 1u);
            EXPECT_EQ(prompter.shown()[0].text, QStringLiteral("短信字符出错，请联系管理员!"));
            // Unlike the question, the error box is of kind "message".
            EXPECT_EQ(prompter.shown()[0].kind, QStringLiteral("message"));  // no icon
        }
    }
}

TEST(SplitLongSM2Table, OneElementAndUnitCount) {
    struct Case {
        int length, wordNum, unit;
        int asked;  // units named by the question, 0 = no question
    } cases[] = {{70, 70, 67, 0}, {71, 70, 67, 2}, {134, 70, 67, 2}, {135, 70, 67, 3}, {140, 70, 67, 3}, {5, 70, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        ScriptedPrompter prompter;
        MessageSplitter s(prompter);
        // The list is preset to show that the call replaces its content instead of appending to
        // it.
        QStringList parts{QStringLiteral("old")};
        const QString t = text(c.length);
        EXPECT_TRUE(s.SplitLongSM2(t, parts, static_cast<qint16>(c.wordNum), static_cast<qint16>(c.unit), 1));
        EXPECT_EQ(parts, QStringList{t});
        if (c.asked == 0) {
            EXPECT_TRUE(prompter.shown().empty());
        } else {
            ASSERT_EQ(prompter.shown().size(), 1u);
            EXPECT_EQ(prompter.shown()[0].text,
                      QStringLiteral("短信内容超长，每条短信扣费条数为：%1，您确定要发送吗？").arg(c.asked));
        }
    }
}

TEST(SplitLongSM2Table, CancelAndZeroUnit) {
    ScriptedPrompter prompter;
    prompter.pushAnswer(MsgAnswer::Cancel);
    MessageSplitter s(prompter);
    QStringList parts;
    EXPECT_FALSE(s.SplitLongSM2(text(140), parts, 70, 67, 1));
    EXPECT_TRUE(s.SplitLongSM2(text(140), parts, 70, 67, 0)) << "msgType 0 does not ask";
    // Unit 0 on a text longer than WordNum fails with the error box; this text ends in two
    // exclamation marks, unlike SplitSM2's.
    EXPECT_FALSE(s.SplitLongSM2(text(71), parts, 70, 0, 1));
    // Two boxes: the cancelled question and the error. The msgType 0 call adds none.
    ASSERT_EQ(prompter.shown().size(), 2u);
    EXPECT_EQ(prompter.shown()[1].text, QStringLiteral("短信字符出错，请联系管理员!!"));
    EXPECT_EQ(prompter.shown()[1].kind, QStringLiteral("message"));
}

TEST(SplitSMTable, FixedLengths) {
    struct Case {
        int length;
        bool isTil;
        QList<int> bodyLengths;  // {} = one element, the text unchanged
        int count;               // with isTil: counted parts
    } cases[] = {
        {69, false, {}, 1},           {70, false, {60, 10}, 2}, {120, false, {60, 60}, 2},
        {121, false, {60, 60, 1}, 3}, {66, true, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        ScriptedPrompter prompter;
        MessageSplitter s(prompter);
        QStringList parts;
        const QString t = text(c.length);
        // With the third argument false no question is shown, whatever the length.
        EXPECT_TRUE(s.SplitSM(t, parts, false, c.isTil));
        EXPECT_TRUE(prompter.shown().empty());
        if (c.bodyLengths.isEmpty()) {
            EXPECT_EQ(parts, QStringList{t});
            continue;
        }
        ASSERT_EQ(parts.size(), c.count);
        for (int k = 0; k < c.count; ++k)
            EXPECT_EQ(parts[k].size(), QStringLiteral("(%1/%2)").arg(k + 1).arg(c.count).size() + c.bodyLengths[k] +
                                           (k + 1 < c.count ? 4 : 0));
        EXPECT_EQ(unnumber(parts), t);
    }
}

TEST(SplitSMTable, SalutationOnlyCounts) {
    ScriptedPrompter prompter;
    prompter.pushAnswer(MsgAnswer::Ok);
    MessageSplitter s(prompter);
    QStringList parts;
    const QString t = text(67);
    // With isTil the text is not cut: it stays whole in the first element and empty elements pad
    // the list to the counted number of parts.
    EXPECT_TRUE(s.SplitSM(t, parts, true, true));
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(parts[0], t);
    EXPECT_TRUE(parts[1].isEmpty());
    ASSERT_EQ(prompter.shown().size(), 1u);
    EXPECT_EQ(prompter.shown()[0].text, QStringLiteral("短信内容超长，将拆分为2条进行发送，您确定要发送吗？"));

    // A long text counted with the salutation: 117 + 4 characters make 3.
    QStringList held{QStringLiteral("a"), QStringLiteral("b")};
    // Existing elements are kept; only as many empty ones are appended as are needed to reach the
    // count of 3.
    EXPECT_TRUE(s.SplitSM(text(117), held, false, true));
    EXPECT_EQ(held, (QStringList{QStringLiteral("a"), QStringLiteral("b"), QString()}));
}

TEST(SplitSMTable, CancelStillFillsTheParts) {
    ScriptedPrompter prompter;
    prompter.pushAnswer(MsgAnswer::Cancel);
    MessageSplitter s(prompter);
    QStringList parts;
    const QString t = text(121);
    // Cancel makes the call return false, but the split parts are already in the list.
    EXPECT_FALSE(s.SplitSM(t, parts, true, false));
    ASSERT_EQ(parts.size(), 3);
    EXPECT_EQ(unnumber(parts), t);
    EXPECT_EQ(prompter.texts(), QStringList{QStringLiteral("短信内容超长，将拆分为3条进行发送，您确定要发送吗？")});
}

TEST(SplitLongSMTable, FixedUnits) {
    struct Case {
        int length;
        qint64 units;
    } cases[] = {{0, 1}, {69, 1}, {70, 2}, {134, 2}, {135, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        EXPECT_EQ(LongSMUnits(text(c.length)), c.units);
        ScriptedPrompter prompter;
        prompter.pushAnswer(MsgAnswer::Cancel);
        MessageSplitter s(prompter);
        QStringList parts;
        const QString t = text(c.length);
        // The queued Cancel is used only when the question is shown, which happens from 2 units
        // on; a single unit returns true without asking.
        EXPECT_EQ(s.SplitLongSM(t, parts, true, true), c.units == 1);
        EXPECT_EQ(parts, QStringList{t});
        EXPECT_EQ(prompter.texts(), c.units >= 2 ? QStringList{kLongSMQuestion} : QStringList{});
    }
}

TEST(CeilDivTable, AllSigns) {
    EXPECT_EQ(CeilDiv(140, 67), 3);
    EXPECT_EQ(CeilDiv(134, 67), 2);
    EXPECT_EQ(CeilDiv(0, 67), 0);
    // Rounds toward positive infinity: -7.5 becomes -7 whatever the signs.
    EXPECT_EQ(CeilDiv(75, -10), -7);
    EXPECT_EQ(CeilDiv(-75, 10), -7);
}

}  // namespace
}  // namespace tavo
