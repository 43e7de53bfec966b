// UTF-8 decoded with every character kept: a U+FEFF that begins the bytes is a character like
// one anywhere else; everything else, ill-formed bytes among them, decodes as Qt decodes it.
#include "platform/core/Utf8Text.h"

#include <QStringDecoder>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace tavo;

TEST(Utf8Text, ALeadingMarkIsKeptAndTheRestDecodesAsQtDoes) {
    const QByteArray mark = "\xEF\xBB\xBF";
    // None begins with the mark itself, which Qt would drop: each is read again after one.
    const std::vector<QByteArray> texts = {
        "",
        "13912345678",
        "中文",
        "a\xEF\xBB\xBF"
        "b",
        "a😀b",
        "a\x80"
        "b",         // a stray continuation byte
        "\xE5\xAE",  // cut short at the end
        "ab\xE5\xAE"
        "x",                                         // cut short before an ASCII byte
        "\xC0\xAF\xED\xA0\x80\xF4\x90\x80\x80\xFF",  // overlong, a half of a pair, past U+10FFFF, no lead
        QByteArray(5000, 'a') + "\xE4\xB8\xAD",      // a long ASCII start before the first wide character
    };
    for (const QByteArray& text : texts) {
        const QString qt = QString::fromUtf8(text);
        EXPECT_EQ(TextFromUtf8(text), qt) << text.toHex().constData();
        EXPECT_EQ(TextFromUtf8(mark + text), QChar(0xFEFF) + qt) << text.toHex().constData();
        // The same into a buffer of as many units as there are bytes.
        const QByteArray marked = mark + text;
        std::vector<char16_t> units(size_t(marked.size()) + 1, u'#');
        const qsizetype n = DecodeUtf8Into(marked, units.data());
        EXPECT_EQ(QString(reinterpret_cast<const QChar*>(units.data()), n), QChar(0xFEFF) + qt);
        EXPECT_EQ(units.back(), u'#') << "written past the bytes' count";
    }
}

// The decoder's own path for well-formed text and Qt's for the rest give what Qt gives for the
// whole: every character of every plane, every pair of bytes, and random bytes weighted
// towards lead and continuation bytes, each after a leading mark and without one.
TEST(Utf8Text, EveryCharacterAndEveryIllFormedRunDecodesAsQtDoes) {
    QStringDecoder qt(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    const auto check = [&qt](const QByteArray& bytes) {
        const QString expected = qt.decode(bytes);
        ASSERT_EQ(TextFromUtf8(bytes), expected) << bytes.toHex().left(200).constData();
    };
    QString all;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        all += QString::fromUcs4(&c, 1);
        if (all.size() >= 4096) {
            check(all.toUtf8());
            all.clear();
        }
    }
    check(all.toUtf8());
    QByteArray pairs;
    for (int a = 0x80; a < 0x100; ++a)
        for (int b = 0; b < 0x100; ++b) {
            pairs = QByteArray("x") + char(a) + char(b) + "\xE4\xB8\xAD";
            check(pairs);
        }
    std::uint32_t seed = 77;
    const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    const unsigned char pool[] = {'a',  0x80, 0xBF, 0xA0, 0x8F, 0xC0, 0xC2, 0xDF, 0xE0, 0xE4,
                                  0xED, 0xEF, 0xBB, 0xF0, 0xF4, 0xF5, 0xFF, 0x90, 0xB8, 0xAD};
    for (int k = 0; k < 20000; ++k) {
        QByteArray bytes;
        const int length = int(next() >> 24) % 24;
        for (int j = 0; j < length; ++j) bytes += char(pool[(next() >> 16) % sizeof pool]);
        check(bytes);
        check("\xEF\xBB\xBF" + bytes);
    }
}
