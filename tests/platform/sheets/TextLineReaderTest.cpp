// Text files line by line: encodings by byte-order mark, the three line ends, and line ends
// that fall on the reader's chunk boundary.
#include "platform/sheets/TextLineReader.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tavo::sheets;

namespace {

QStringList readAll(const QString& path, TextLineReader::Encoding* encoding = nullptr) {
    TextLineReader reader;
    EXPECT_TRUE(reader.open(path)) << reader.errorString().toStdString();
    QStringList lines;
    QString line;
    while (reader.next(&line)) lines.append(line);
    EXPECT_TRUE(reader.ok());
    if (encoding) *encoding = reader.encoding();
    return lines;
}

QString write(const QTemporaryDir& dir, const QByteArray& bytes) {
    static int n = 0;
    const QString path = dir.filePath(QStringLiteral("f%1.txt").arg(++n));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

QByteArray utf16(const QString& text, bool littleEndian) {
    QByteArray out = littleEndian ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF");
    for (QChar c : text) {
        const char lo = static_cast<char>(c.unicode() & 0xFF), hi = static_cast<char>(c.unicode() >> 8);
        out.append(littleEndian ? lo : hi);
        out.append(littleEndian ? hi : lo);
    }
    return out;
}

}  // namespace

TEST(TextLineReader, PiecesEncodingsAndLineEnds) {
    QTemporaryDir dir;
    using E = TextLineReader::Encoding;
    struct Case {
        const char* what;
        QByteArray bytes;
        QStringList lines;
        E encoding;
    } cases[] = {
        {"empty file", "", {QString()}, E::Ansi},
        {"final line end", "a\r\n", {QStringLiteral("a"), QString()}, E::Ansi},
        {"mixed ends", "1\r\n2\n3\r4\r\n\r\n5", {"1", "2", "3", "4", "", "5"}, E::Ansi},
        {"bare CR lines", "13912340001\r13912340002\r", {"13912340001", "13912340002", ""}, E::Ansi},
        {"CR CR LF", "a\r\r\nb", {"a", "", "b"}, E::Ansi},
        {"code page 936", "\xD6\xD0\xCE\xC4\r\n\xB2\xE2", {QStringLiteral("中文"), QStringLiteral("测")}, E::Ansi},
        {"UTF-8 mark", "\xEF\xBB\xBF\xE4\xB8\xAD\nx", {QStringLiteral("中"), QStringLiteral("x")}, E::Utf8},
        {"UTF-16LE mark",
         utf16(QStringLiteral("张三\r\n13912345678\r\n"), true),
         {QStringLiteral("张三"), QStringLiteral("13912345678"), QString()},
         E::Utf16LE},
        {"UTF-16BE mark", utf16(QStringLiteral("a\rb"), false), {"a", "b"}, E::Utf16BE},
    };
    for (const Case& c : cases) {
        E encoding{};
        EXPECT_EQ(readAll(write(dir, c.bytes), &encoding), c.lines) << c.what;
        EXPECT_EQ(encoding, c.encoding) << c.what;
    }
}

TEST(TextLineReader, LineEndsAcrossChunkBoundaries) {
    QTemporaryDir dir;
    // The reader takes 256 KiB at a time; put a CR LF and a two-byte character on the boundary.
    constexpr int kChunk = 256 * 1024;
    for (int shift : {-2, -1, 0, 1}) {
        QByteArray bytes(kChunk + shift - 1, 'x');
        bytes += "\r\n\xD6\xD0\r\n";
        bytes += QByteArray(kChunk, 'y');
        bytes += "\xB2\xE2";
        const QStringList lines = readAll(write(dir, bytes));
        ASSERT_EQ(lines.size(), 3) << shift;
        EXPECT_EQ(lines[0].size(), kChunk + shift - 1);
        EXPECT_EQ(lines[1], QStringLiteral("中"));
        EXPECT_EQ(lines[2], QString(kChunk, QLatin1Char('y')) + QStringLiteral("测"));
    }
    // A UTF-16 character cut by the boundary.
    QString text = QString(kChunk / 2 - 2, QLatin1Char('z')) + QStringLiteral("中\r\n文");
    const QStringList lines = readAll(write(dir, utf16(text, true)));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("z中")));
    EXPECT_EQ(lines[1], QStringLiteral("文"));
}

TEST(TextLineReader, MissingFileIsReported) {
    TextLineReader reader;
    EXPECT_FALSE(reader.open(QStringLiteral("/nonexistent/x.txt")));
    EXPECT_FALSE(reader.errorString().isEmpty());
    QString line;
    EXPECT_FALSE(reader.next(&line));
}
