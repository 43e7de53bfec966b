// Text written as UTF-16 without a byte-order mark is told by its zero bytes, and its order by
// which bytes of the pairs are zero; text with no zero bytes stays code page 936.
#include "platform/sheets/TextLineReader.h"
#include "shared/crypto/AnsiCodec.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tavo::sheets;

namespace {

// Each UTF-16 code unit is written as two bytes with no mark in front; for an ASCII digit one byte
// of the pair is zero, e.g. '1' (U+0031) gives 0x31 0x00 little-endian and 0x00 0x31 big-endian,
// which is the pattern the reader is expected to sniff.
QByteArray utf16NoMark(const QString& text, bool littleEndian) {
    QByteArray out;
    for (QChar c : text) {
        const char lo = static_cast<char>(c.unicode() & 0xFF), hi = static_cast<char>(c.unicode() >> 8);
        out.append(littleEndian ? lo : hi);
        out.append(littleEndian ? hi : lo);
    }
    return out;
}

// Converts through tavo::Utf16ToAnsi and copies the resulting std::string bytes as they are; the
// cases below use this as the code page 936 form of the text.
QByteArray gbk(const QString& text) {
    const std::string bytes = tavo::Utf16ToAnsi(
        std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size())));
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

}  // namespace

TEST(TextEncodingSniff, Utf16WithoutAMarkIsToldByItsZeroBytes) {
    QTemporaryDir dir;
    using E = TextLineReader::Encoding;
    // Mostly ASCII digits, CR and LF, so in UTF-16 nearly every pair has a zero byte on the same
    // side, while the code page 936 form holds no zero at all.
    const QString numbers = QStringLiteral("13800138000\r\n13912345678,张三\r\n");
    // Chinese names first, with U+4E00 (a zero byte on the other side) among them.
    const QString namesFirst = QStringLiteral("一二三四五六七八九十,13800138000\n");
    struct Case {
        const char* what;
        QByteArray bytes;
        E encoding;
        QStringList lines;
    } cases[] = {
        {"little-endian numbers",
         utf16NoMark(numbers, true),
         E::Utf16LE,
         {"13800138000", QStringLiteral("13912345678,张三"), ""}},
        {"big-endian numbers",
         utf16NoMark(numbers, false),
         E::Utf16BE,
         {"13800138000", QStringLiteral("13912345678,张三"), ""}},
        {"little-endian, Chinese first",
         utf16NoMark(namesFirst, true),
         E::Utf16LE,
         {QStringLiteral("一二三四五六七八九十,13800138000"), ""}},
        {"one digit", utf16NoMark(QStringLiteral("7"), true), E::Utf16LE, {"7"}},
        {"code page 936 stays", gbk(numbers), E::Ansi, {"13800138000", QStringLiteral("13912345678,张三"), ""}},
        {"UTF-8 without a mark stays code page 936", numbers.toUtf8(), E::Ansi, {}},
        {"a stray zero in code page 936 text", gbk(numbers) + QByteArray(1, '\0') + "1\n", E::Ansi, {}},
    };
    // Every case reuses one path, and Truncate drops any tail a longer earlier case left behind.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dir.filePath(QStringLiteral("t.txt"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.bytes);
        f.close();
        TextLineReader reader;
        ASSERT_TRUE(reader.open(path));
        EXPECT_EQ(reader.encoding(), c.encoding);
        QStringList lines;
        QString line;
        while (reader.next(&line)) lines.append(line);
        // An empty expected list checks only the encoding: UTF-8 read as code page 936 and the
        // stray-zero case yield lines the test does not pin down.
        if (!c.lines.isEmpty()) {
            EXPECT_EQ(lines, c.lines);
        }
    }
}
