#include "client/common/Ansi.h"
#include "shared/crypto/AnsiCodec.h"
#include "shared/crypto/RequestKey.h"
#include "tests/crypto/OpenSslOracle.h"
#include "tests/crypto/TestBytes.h"

#include <vector>

#include <gtest/gtest.h>

namespace tavo {
namespace {

using namespace tavo::cryptotest;

TEST(AnsiCodec, ChineseTextIsTwoBytesPerCharacterAndRoundTrips) {
    struct Case {
        const char* utf8;
        const char* gbkHex;
    };
    const Case cases[] = {
        {"", ""},
        {"abc", "616263"},
        {"\xE4\xB8\xAD\xE6\x96\x87", "D6D0CEC4"},  // two characters
        {"\xE7\x9F\xAD\xE4\xBF\xA1\xE5\xB9\xB3\xE5\x8F\xB0ok",
         "B6CCD0C5C6BDCCA86F6B"},  // three and two letters: 8 bytes
        {"\xE4\xB8\x82", "8140"},  // a character of GBK beyond GB2312
    };
    for (const Case& c : cases) {
        const std::string ansi = Utf8ToAnsi(c.utf8);
        EXPECT_EQ(mdlConv::BytesToHex(ansi), c.gbkHex) << c.utf8;
        EXPECT_EQ(AnsiToUtf8(ansi), c.utf8);
        EXPECT_EQ(AnsiToUtf16(ansi), Utf8ToUtf16(c.utf8));
        EXPECT_EQ(Utf16ToAnsi(Utf8ToUtf16(c.utf8)), ansi);
    }
}

TEST(AnsiCodec, WhatGbkCannotHoldBecomesAQuestionMark) {
    const std::pair<std::string, std::string> cases[] = {
        {"a\xF0\x9F\x98\x80"
         "b",
         "a?b"},  // an emoji: one character, one "?"
        {"\xE4\xB8\xAD\xF0\x9F\x98\x80", "\xD6\xD0?"},
        {"x\xFFy", "x?y"},  // malformed UTF-8
    };
    for (const auto& [utf8, ansi] : cases) EXPECT_EQ(Utf8ToAnsi(utf8), ansi);
    EXPECT_EQ(Utf16ToAnsi(u"a\xD800z"), "a?z");  // a lone surrogate
    // A tag character, which the C library's converter would drop without a word.
    EXPECT_EQ(Utf16ToAnsi(u"a\U000E0041z\U000E007F"), "a?z?");
    EXPECT_EQ(Utf8ToAnsi("a\xF3\xA0\x81\x81z"), "a?z");
    // Bytes that are not GBK decode to "?" and the rest survives.
    EXPECT_EQ(AnsiToUtf8("a\xD6"), "a?");
    EXPECT_EQ(AnsiToUtf8(std::string("\xFF"
                                     "a\xD6\xD0",
                                     4)),
              "?a\xE4\xB8\xAD");
    EXPECT_EQ(TextLength("a\xF0\x9F\x98\x80\xE4\xB8\xAD"), 4u);
}

TEST(Ansi, QtAdaptersSpeakGbk) {
    const QString text = QString::fromUtf8("\xE7\x9F\xAD\xE4\xBF\xA1 SMS");
    EXPECT_EQ(toAnsi(text), QByteArray("\xB6\xCC\xD0\xC5 SMS"));
    EXPECT_EQ(fromAnsi(toAnsi(text)), text);
    EXPECT_EQ(toAnsi(QString::fromUtf8("\xF0\x9F\x98\x80")), QByteArray("?"));
    EXPECT_TRUE(toAnsi(QString()).isEmpty());
}

TEST(Ansi, SealedRequestsAndDatagramsOpenAgain) {
    const QString text = QString::fromUtf8("guseSvi=1&guseName=\xE5\xBC\xA0\xE4\xB8\x89&Content=A");
    const QByteArray sealed = SealRequest(text);
    ASSERT_TRUE(sealed.startsWith("D="));
    EXPECT_EQ(sealed.size(), 2 + 2 * 48);  // 33 bytes of GBK -> a 48-byte container
    EXPECT_EQ(sealed.mid(2), sealed.mid(2).toUpper());
    EXPECT_EQ(OpenRequest(sealed), text);
    EXPECT_EQ(OpenRequest(SealRequest(toAnsi(text))), text);
    EXPECT_FALSE(OpenRequest("D=00"));

    const QString sql = QString::fromUtf8("Select * from tblRevOpt where usID='1' and Note='\xE5\xA5\xBD'");
    const QByteArray datagram = sealRc4(sql);
    const QByteArray ansi = toAnsi(sql);
    EXPECT_EQ(Bytes(datagram.begin(), datagram.end()),
              oracle::rc4(asBytes(kRequestKey), Bytes(ansi.begin(), ansi.end())));
    EXPECT_EQ(openRc4(datagram), sql);
    const QByteArray raw("\x00\xFF\x10", 3);
    EXPECT_EQ(rc4Bytes(rc4Bytes(raw)), raw);
}

// What a send refuses is exactly what the byte form would turn into "?": a character outside
// code page 936 is named, one it carries (the euro sign at 0x80 included) is not.
TEST(Ansi, UnsendableCharactersAreTheOnesTheByteFormWouldLose) {
    struct Case {
        const char16_t* text;
        std::vector<const char16_t*> names;
    };
    const Case cases[] = {
        {u"", {}},
        {u"Hello, 13800000000! ~\\ {}\t\r\n", {}},                                       // ASCII, controls included
        {u"\u4F60\u597D\uFF0C\u674E\u96F7\u3002", {}},                                   // plain Chinese
        {u"\u20AC \u00B7 \u2014 \u3007 \u00E9 \uFFE5 \u2026 \u2460 \u02CA \u4E02", {}},  // edges GBK has
        // BMP symbols outside GBK, each with its code and its place in the text
        {u"\u2122\u2022\u00A9", {u"“™”（U+2122，第1个字）", u"“•”（U+2022，第2个字）", u"“©”（U+00A9，第3个字）"}},
        // CJK extension A, then 张
        {u"\u3400\u4DAE\u5F20", {u"“\u3400”（U+3400，第1个字）", u"“\u4DAE”（U+4DAE，第2个字）"}},
        // 𠮷田您好: one character, not two, however it is drawn
        {u"\U00020BB7\u7530\u60A8\u597D", {u"“\U00020BB7”（U+20BB7，第1个字）"}},
        // named once, at its first place
        {u"a\U0001F600b\U0001F600", {u"“\U0001F600”（U+1F600，第2个字）"}},
        // a place counts the characters before it, those outside the basic plane as one each
        {u"\U0001F382\u751F\u65E5\U0001F389\u5FEB\u4E50\u2122",
         {u"“\U0001F382”（U+1F382，第1个字）", u"“\U0001F389”（U+1F389，第4个字）", u"“™”（U+2122，第7个字）"}},
        {u"x\xD800y", {u"U+D800（第2个字）"}},                                                // lone high surrogate
        {u"x\xDC00", {u"U+DC00（第2个字）"}},                                                 // lone low surrogate
        {u"x\U0001F600\xD83D", {u"“\U0001F600”（U+1F600，第2个字）", u"U+D83D（第3个字）"}},  // a high one at the end
        {u"a\u200Bb\u00A0c", {u"U+200B（第2个字）", u"U+00A0（第4个字）"}},
        {u"a\U000E0041b",
         {u"U+E0041（第2个字）"}},  // a tag character is not dropped unseen  // shows nothing: by code alone
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        QStringList expected;
        for (const char16_t* name : c.names) expected.append(QString::fromUtf16(name));
        QStringList names;
        EXPECT_EQ(CollectUnsendable(text, names), !expected.isEmpty()) << text.toStdString();
        EXPECT_EQ(names, expected) << text.toStdString();
        // Each character named stands for one "?" more in the byte form than the text holds.
        const std::vector<TextSpan> spans =
            Utf16Unencodable(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), text.size()));
        EXPECT_EQ(toAnsi(text).count('?'), text.count(QLatin1Char('?')) + qsizetype(spans.size()))
            << text.toStdString();
        EXPECT_EQ(UnsendableText(text).isEmpty(), expected.isEmpty());
    }
    EXPECT_EQ(Utf16Unencodable(u"\u5F20\U00020BB7\u2122\xD800"), (std::vector<TextSpan>{{1, 2}, {3, 1}, {4, 1}}));
}

TEST(Ansi, TheUnsendableBoxNamesEachCharacterWithItsCodeAndPlace) {
    // 𠮷 is drawn much like 吉 and 🎂 as an empty box in many fonts: the code tells them apart.
    EXPECT_EQ(UnsendableText(QString::fromUtf16(u"\U00020BB7\u7530\u60A8\u597D")),
              QString::fromUtf16(u"短信内容中有以下字符无法发送：“\U00020BB7”（U+20BB7，第1个字），请修改后再发送"));
    EXPECT_EQ(
        UnsendableText(QString::fromUtf16(u"\u796D\u4F60\U0001F382\uFF0C\U00020BB7\u7530")),
        QString::fromUtf16(u"短信内容中有以下字符无法发送：“\U0001F382”（U+1F382，第3个字）、“\U00020BB7”（U+20BB7，"
                           u"第5个字），请修改后再发送"));
    QStringList names;
    CollectUnsendable(QString::fromUtf16(u"a\u2122"), names);
    CollectUnsendable(QString::fromUtf16(u"\u2122\xD800"), names);  // ™ again, in another text: named once
    EXPECT_EQ(
        UnsendableNamesText(names, QStringLiteral("首见于第3行")),
        QString::fromUtf16(u"短信内容中有以下字符无法发送：“™”（U+2122，第2个字）、U+D800（第2个字）（首见于第3行），"
                           u"请修改后再发送"));
    // A text of many such characters: the first eight named, then "等"; the list stops growing.
    QString many;
    for (char32_t c = 0x1F600; c < 0x1F600 + 40; ++c) many += QString::fromUcs4(&c, 1);
    names.clear();
    EXPECT_TRUE(CollectUnsendable(many, names));
    EXPECT_EQ(names.size(), kUnsendableNamed + 1);
    EXPECT_TRUE(CollectUnsendable(QString::fromUtf16(u"\u2122"), names));
    EXPECT_EQ(names.size(), kUnsendableNamed + 1);
    const QString box = UnsendableNamesText(names);
    EXPECT_TRUE(box.contains(QString::fromUtf16(u"“\U0001F607”（U+1F607，第8个字）等，"))) << box.toStdString();
    EXPECT_FALSE(box.contains(QString::fromUtf16(u"\U0001F608")));
}

}  // namespace
}  // namespace tavo
