#include "client/common/Ansi.h"
#include "shared/crypto/AnsiCodec.h"
#include "shared/crypto/RequestKey.h"
#include "tests/crypto/OpenSslOracle.h"
#include "tests/crypto/TestBytes.h"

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

}  // namespace
}  // namespace tavo
