#include "client/protocol/SplitSM2.h"

#include <gtest/gtest.h>

namespace tavo {
namespace {

QString chars(int n, QChar c = QChar(0x4E2D)) {
    return QString(n, c);
}  // "中" by default

// The text of the parts without their numbering and continuation marks, joined again.
QString rejoin(const QStringList& parts) {
    QString all;
    for (QString p : parts) {
        p.remove(0, p.indexOf(QLatin1Char(')')) + 1);
        if (p.endsWith(QStringLiteral("(待续)"))) p.chop(4);
        all += p;
    }
    return all;
}

TEST(SplitSM2Test, TextThatFitsIsOnePartUnchanged) {
    struct Case {
        int length;
        int wordNum;
    } cases[] = {{0, 70}, {1, 70}, {70, 70}, {5, 5}, {0, 0}, {3, 9}};
    for (const Case& c : cases) {
        QStringList parts;
        ASSERT_TRUE(SplitSM2(chars(c.length), parts, c.wordNum)) << c.length << "/" << c.wordNum;
        ASSERT_EQ(parts, QStringList{chars(c.length)}) << c.length << "/" << c.wordNum;
    }
}

TEST(SplitSM2Test, LongerTextIsNumberedWithContinuationMarks) {
    QStringList parts;
    const QString text = chars(61, QLatin1Char('a')) + chars(10, QLatin1Char('b'));  // 71 characters
    ASSERT_TRUE(SplitSM2(text, parts, 70));
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(parts[0], QStringLiteral("(1/2)") + chars(61, QLatin1Char('a')) + QStringLiteral("(待续)"));
    EXPECT_EQ(parts[0].size(), 70);
    EXPECT_EQ(parts[1], QStringLiteral("(2/2)") + chars(10, QLatin1Char('b')));
}

TEST(SplitSM2Test, PartCountsUpToNineAreCeilOfLengthOverWordNumLessNine) {
    struct Case {
        int length, wordNum, parts;
    } cases[] = {{71, 70, 2}, {122, 70, 2}, {123, 70, 3}, {300, 70, 5}, {549, 70, 9}, {18, 11, 9}};
    for (const Case& c : cases) {
        QStringList parts;
        const QString text = chars(c.length);
        ASSERT_TRUE(SplitSM2(text, parts, c.wordNum)) << c.length;
        EXPECT_EQ(parts.size(), c.parts) << c.length;
        EXPECT_EQ(rejoin(parts), text) << c.length;
        for (const QString& p : parts) EXPECT_LE(p.size(), c.wordNum) << c.length;
    }
}

TEST(SplitSM2Test, TenOrMorePartsNeverExceedWordNumAndKeepTheWholeText) {
    struct Case {
        int length, wordNum, parts;
    } cases[] = {
        {550, 70, 10},   // nine parts of 61 are too few; the wider numbering makes parts of 59
        {300, 20, 34},   // 7-character prefixes leave 9 characters per part
        {900, 15, 450},  // three-digit numbering leaves 2 characters per part
        {1000, 70, 17},
    };
    for (const Case& c : cases) {
        QStringList parts;
        QString text;
        for (int i = 0; i < c.length; ++i) text += QChar(u'a' + i % 26);
        ASSERT_TRUE(SplitSM2(text, parts, c.wordNum)) << c.length << "/" << c.wordNum;
        EXPECT_EQ(parts.size(), c.parts) << c.length << "/" << c.wordNum;
        for (int k = 0; k < parts.size(); ++k) {
            EXPECT_LE(parts[k].size(), c.wordNum) << "part " << k + 1;
            EXPECT_TRUE(parts[k].startsWith(QStringLiteral("(%1/%2)").arg(k + 1).arg(parts.size())));
            EXPECT_EQ(parts[k].endsWith(QStringLiteral("(待续)")), k + 1 < parts.size());
        }
        EXPECT_EQ(rejoin(parts), text);
    }
}

TEST(SplitSM2Test, NoRoomForTextIsAFailureWithoutParts) {
    // WordNum 9 or less leaves no characters for a part; neither division by zero nor a
    // silent end: the caller shows kSplitErrorText.
    for (int wordNum : {9, 8, 1, 0, -5}) {
        QStringList parts{QStringLiteral("old")};
        EXPECT_FALSE(SplitSM2(chars(wordNum < 0 ? 1 : wordNum + 1), parts, wordNum)) << wordNum;
        EXPECT_TRUE(parts.isEmpty()) << wordNum;
    }
    // So many parts that "(k/n)" and "(待续)" take all 13 characters.
    QStringList parts;
    EXPECT_FALSE(SplitSM2(chars(2000), parts, 13));
}

TEST(SplitSM2Test, TextsForTheCaller) {
    EXPECT_EQ(kSplitErrorText, QStringLiteral("短信字符出错，请联系管理员!"));
    EXPECT_EQ(SplitCostQuestion(3), QStringLiteral("短信内容超长，每条短信扣费条数为：3，您确定要发送吗？"));
}

}  // namespace
}  // namespace tavo
