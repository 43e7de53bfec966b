/*
 * Tests the text helpers. UrlEncode passes only ASCII letters and digits, turns a space into "+",
 * and writes every other character as %XX of its CP936 bytes. UrlEncodeWide encodes only the
 * double-byte characters. The file also covers SQL type names by code, the digit and mobile-number
 * checks with their edge padding, and OpenWithExplorer through a recording ProcessStarter.
 */
#include "client/common/TextHelpers.h"

#include <QDir>

#include <gtest/gtest.h>

namespace tavo {
namespace {

// Punctuation that many encoders leave alone, such as "-_.*~", is encoded here too.
TEST(UrlEncodeTest, OnlyAsciiLettersAndDigitsPassAndOtherCharactersBecomeCp936Bytes) {
    const struct {
        QString in;
        const char* out;
    } cases[] = {
        {QStringLiteral("a b"), "a+b"},
        {QStringLiteral("A-1"), "A%2D1"},
        {QStringLiteral("\t"), "%09"},
        {QStringLiteral("啊"), "%B0%A1"},
        {QStringLiteral("-_.*~"), "%2D%5F%2E%2A%7E"},
        {QStringLiteral("a&b=c|d"), "a%26b%3Dc%7Cd"},
        // 丂 is 81 40 in CP936: its trail byte is "@" and must still be encoded.
        {QStringLiteral("丂x"), "%81%40x"},
        {QStringLiteral("你好 World"), "%C4%E3%BA%C3+World"},
        {QStringLiteral("😀"), "%3F"},  // not in CP936: a question mark
        {QString(), ""},
    };
    // Expected bytes are upper-case hex; the null string gives an empty result.
    for (const auto& c : cases) EXPECT_EQ(UrlEncode(c.in), QLatin1String(c.out)) << c.in.toStdString();
}

// ASCII, including "%" and "&", is left as is, so the result is not a full URL encoding.
TEST(UrlEncodeWideTest, SingleByteCharactersStayAndDoubleByteOnesBecomeTheirTwoBytes) {
    const struct {
        QString in;
        QString out;
    } cases[] = {
        {QStringLiteral("a b&c=d"), QStringLiteral("a b&c=d")},
        {QStringLiteral("A-1_.~%"), QStringLiteral("A-1_.~%")},
        {QStringLiteral("啊"), QStringLiteral("%B0%A1")},
        {QStringLiteral("x中文y"), QStringLiteral("x%D6%D0%CE%C4y")},
        {QString::fromUtf8("\xF0\x9F\x98\x80"), QStringLiteral("?")},  // not in the code page
        {QString(), QString()},
    };
    for (const auto& c : cases) EXPECT_EQ(UrlEncodeWide(c.in), c.out) << c.in.toStdString();
}

// Each known code maps to a lower-case type name; unknown code 14 yields a null string, not an
// empty one.
TEST(GetSqlTypeNameTest, KnownTypesAndNullForUnknown) {
    EXPECT_EQ(GetSqlTypeName(200), u"varchar");
    EXPECT_EQ(GetSqlTypeName(135), u"datetime");
    EXPECT_EQ(GetSqlTypeName(3), u"int");
    EXPECT_EQ(GetSqlTypeName(6), u"money");
    EXPECT_EQ(GetSqlTypeName(205), u"image");
    EXPECT_EQ(GetSqlTypeName(129), u"char");
    EXPECT_TRUE(GetSqlTypeName(14).isNull());
}

TEST(NumberRulesTest, IsAllDigitsAndIsMobileNumber) {
    // An empty string counts as all digits.
    EXPECT_TRUE(IsAllDigits(QString()));
    EXPECT_TRUE(IsAllDigits(QStringLiteral("0123456789")));
    for (const char* bad : {"12a", " 12", "1.5", "-1", "1;2", "１２"})
        EXPECT_FALSE(IsAllDigits(QString::fromUtf8(bad))) << bad;

    // A mobile number is eleven ASCII digits starting with 1; blanks at the ends are trimmed.
    EXPECT_TRUE(IsMobileNumber(QStringLiteral("13800138000")));
    EXPECT_TRUE(IsMobileNumber(QStringLiteral("  13800138000  ")));
    // A tab at the ends, an inner blank, ten or twelve digits, or a leading 2 all fail.
    for (const char* bad :
         {"23800138000", "1380013800", "138001380000", "1380 138000", "\t13800138000", "1380013800a", ""})
        EXPECT_FALSE(IsMobileNumber(QString::fromUtf8(bad))) << bad;
}

// The invisible format characters a joined or pasted text carries pass over at a number's ends
// as blanks do; inside a number, or beside a tab, they still make it no number.
TEST(NumberRulesTest, InvisibleFormatCharactersAtTheEndsPassOverAsBlanks) {
    // Zero-width and byte-order characters at either end are trimmed like blanks.
    for (const char16_t* good :
         {u"\uFEFF13800138000", u"13800138000\uFEFF", u" \uFEFF 13800138000\u200B", u"\u200C\u200D13800138000\u2060"}) {
        EXPECT_TRUE(IsMobileNumber(QString::fromUtf16(good))) << QString::fromUtf16(good).toStdString();
        EXPECT_EQ(TrimNumberPadding(QString::fromUtf16(good)), u"13800138000");
    }
    // Inside the number, next to a tab, or as a direction mark or no-break space they still fail
    // the check.
    for (const char16_t* bad : {u"1380013\uFEFF8000", u"\uFEFF\t13800138000", u"\u200E13800138000",
                                u"\u00A013800138000", u"\uFEFF1380013800"})
        EXPECT_FALSE(IsMobileNumber(QString::fromUtf16(bad))) << QString::fromUtf16(bad).toStdString();
    // A string made only of padding trims to empty.
    EXPECT_TRUE(TrimNumberPadding(u"\uFEFF \u2060").isEmpty());
}

}  // namespace
}  // namespace tavo

namespace tavo {
namespace {

// Each call must hand xdg-open exactly one argument.
TEST(OpenWithExplorerTest, HandsOneArgumentToTheOpenerWithPathsMadeAbsolute) {
    QStringList seen;
    const ProcessStarter recorder = [&](const QString& program, const QStringList& args) {
        EXPECT_EQ(program, u"xdg-open");
        EXPECT_EQ(args.size(), 1);
        seen << args;
        return true;
    };
    // A URL is passed through unchanged, query string included.
    EXPECT_TRUE(OpenWithExplorer(QStringLiteral("http://sms.example.net/a?b=1&c=2"), recorder));
    const QString folder = QDir::temp().filePath(QStringLiteral("My Folder"));
    EXPECT_TRUE(OpenWithExplorer(folder, recorder));
    EXPECT_TRUE(OpenWithExplorer(QStringLiteral("-rf; ls"), recorder));
    ASSERT_EQ(seen.size(), 3);
    EXPECT_EQ(seen[0], u"http://sms.example.net/a?b=1&c=2");
    EXPECT_EQ(seen[1], folder);
    // A relative text is made absolute, so the argument begins with "/" and not with "-".
    EXPECT_TRUE(seen[2].startsWith(u'/'));
    EXPECT_TRUE(seen[2].endsWith(u"-rf; ls"));
}

}  // namespace
}  // namespace tavo
