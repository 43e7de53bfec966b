// UTF-8 decoded with every character kept: a U+FEFF that begins the bytes is a character like
// one anywhere else; everything else, ill-formed bytes among them, decodes as Qt decodes it.
#include "platform/core/Utf8Text.h"

#include <gtest/gtest.h>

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
