// Text files line by line: encodings by byte-order mark, the three line ends, and line ends
// that fall on the reader's chunk boundary.
#include "platform/sheets/TextLineReader.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <utility>

using namespace tavo::sheets;

namespace {

// Opens with the given byte cap, gathers every line next() yields and expects ok() afterwards; a
// failed open is reported as a test failure and then gives an empty list to compare.
QStringList readAll(const QString& path, TextLineReader::Encoding* encoding = nullptr,
                    qsizetype maxLineBytes = TextLineReader::kDefaultMaxLineBytes) {
    TextLineReader reader(maxLineBytes);
    EXPECT_TRUE(reader.open(path)) << reader.errorString().toStdString();
    QStringList lines;
    QString line;
    while (reader.next(&line)) lines.append(line);
    EXPECT_TRUE(reader.ok());
    if (encoding) *encoding = reader.encoding();
    return lines;
}

// The static counter gives each call a new name (f1.txt, f2.txt, ...), so files written into one
// directory never overwrite each other, even across tests.
QString write(const QTemporaryDir& dir, const QByteArray& bytes) {
    static int n = 0;
    const QString path = dir.filePath(QStringLiteral("f%1.txt").arg(++n));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

// Prepends the byte-order mark, FF FE for little-endian or FE FF for big-endian, then writes each
// code unit in that order.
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

// A line is yielded after the last line end too: an empty file gives one empty line and "a\r\n"
// gives "a" then "". A bare CR ends a line, so "a\r\r\nb" is "a", "" (ended by the CR LF), "b".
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
        // Value-initialised so the comparison is defined even when open fails and readAll leaves
        // it untouched.
        E encoding{};
        EXPECT_EQ(readAll(write(dir, c.bytes), &encoding), c.lines) << c.what;
        EXPECT_EQ(encoding, c.encoding) << c.what;
    }
}

// The mark that begins a file tells its encoding and is taken off once; a U+FEFF after it, or
// one that begins a later line, is a character of its line.
TEST(TextLineReader, OnlyTheFilesOwnMarkIsTakenOff) {
    QTemporaryDir dir;
    // U+FEFF begins the first two lines and ends the third, so it appears right after the file's
    // own mark as well as mid-file.
    const QString b = QStringLiteral("\uFEFF");
    const QStringList lines = {b + QStringLiteral("张三"), b + QStringLiteral("13912345678"), QStringLiteral("x") + b};
    const QString text = lines.join(QStringLiteral("\r\n"));
    // toUtf8 adds no mark, so one is prepended here; utf16 adds its own, and in all three files
    // the text's leading U+FEFF follows directly after the mark.
    const QByteArray utf8 = "\xEF\xBB\xBF" + text.toUtf8();
    for (const auto& [what, bytes] : {std::pair{"UTF-8", utf8}, std::pair{"UTF-16LE", utf16(text, true)},
                                      std::pair{"UTF-16BE", utf16(text, false)}}) {
        EXPECT_EQ(readAll(write(dir, bytes)), lines) << what;
    }
}

TEST(TextLineReader, LineEndsAcrossChunkBoundaries) {
    QTemporaryDir dir;
    // The reader takes 256 KiB at a time; put a CR LF and a two-byte character on the boundary.
    // Lines here are longer than the default cap, so the cap is raised.
    constexpr int kChunk = 256 * 1024;
    constexpr qsizetype kCap = 4 * kChunk;
    // The first line is kChunk+shift-1 bytes, so the CR sits at offset kChunk+shift-1: with shift
    // 0 the CR ends the first chunk and the LF starts the next; with -1 the 0xD6 starts the next
    // chunk; with -2 the pair 0xD6 0xD0 is split; with 1 the whole line end falls in the second
    // chunk.
    for (int shift : {-2, -1, 0, 1}) {
        QByteArray bytes(kChunk + shift - 1, 'x');
        bytes += "\r\n\xD6\xD0\r\n";
        bytes += QByteArray(kChunk, 'y');
        bytes += "\xB2\xE2";
        const QStringList lines = readAll(write(dir, bytes), nullptr, kCap);
        ASSERT_EQ(lines.size(), 3) << shift;
        EXPECT_EQ(lines[0].size(), kChunk + shift - 1);
        EXPECT_EQ(lines[1], QStringLiteral("中"));
        EXPECT_EQ(lines[2], QString(kChunk, QLatin1Char('y')) + QStringLiteral("测"));
    }
    // A UTF-16 character cut by the boundary.
    QString text = QString(kChunk / 2 - 2, QLatin1Char('z')) + QStringLiteral("中\r\n文");
    // With the two-byte mark, the z's end at offset kChunk-2, so 中 takes bytes kChunk-2 and
    // kChunk-1 and the CR LF starts exactly at kChunk.
    const QStringList lines = readAll(write(dir, utf16(text, true)), nullptr, kCap);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("z中")));
    EXPECT_EQ(lines[1], QStringLiteral("文"));
}

// A failed open leaves an error string, and next() then returns false instead of reading.
TEST(TextLineReader, MissingFileIsReported) {
    TextLineReader reader;
    EXPECT_FALSE(reader.open(QStringLiteral("/nonexistent/x.txt")));
    EXPECT_FALSE(reader.errorString().isEmpty());
    QString line;
    EXPECT_FALSE(reader.next(&line));
}

// The cap is in bytes of the file's encoding and the line end is not counted; a longer line is cut
// before the first character that would cross the cap and flagged. "1234567" plus the two-byte 中
// is 9 bytes, so it is cut to 7; in UTF-16 "abc" is 6 bytes and the surrogate pair would end at
// 10, so only "abc" stays; 16 'q' then CR LF with cap 16 fits exactly and is not flagged.
TEST(TextLineReader, OverLongLinesAreCutAtACharacterAndFlagged) {
    QTemporaryDir dir;
    struct Case {
        const char* what;
        QByteArray bytes;
        qsizetype cap;
        QStringList lines;
        QList<bool> tooLong;
    } cases[] = {
        {"short lines pass", "12345678\r\nab", 8, {"12345678", "ab"}, {false, false}},
        {"one byte over", "123456789\nab", 8, {"12345678", "ab"}, {true, false}},
        {"last piece over", "ab\n123456789", 8, {"ab", "12345678"}, {false, true}},
        {"code page 936 pair not split", "1234567\xD6\xD0\r\nx", 8, {QStringLiteral("1234567"), "x"}, {true, false}},
        {"code page 936 pairs", "\xD6\xD0\xCE\xC4\xD6\xD0\xCE\xC4\xD6\xD0", 8, {QStringLiteral("中文中文")}, {true}},
        {"UTF-8 sequence not split",
         "\xEF\xBB\xBF"
         "1234567\xE4\xB8\xAD\nx",
         8,
         {QStringLiteral("1234567"), "x"},
         {true, false}},
        {"UTF-16 pair not split",
         utf16(QStringLiteral("abc") + QString::fromUcs4(U"\U0001F600") + QStringLiteral("d\nx"), true),
         8,
         {QStringLiteral("abc"), "x"},
         {true, false}},
        {"a line across many chunks",
         QByteArray(700 * 1024, 'z') + "\r\n\xD6\xD0",
         16,
         {QString(16, QLatin1Char('z')), QStringLiteral("中")},
         {true, false}},
        {"a CR LF right after the cap",
         QByteArray(16, 'q') + "\r\nw",
         16,
         {QString(16, QLatin1Char('q')), "w"},
         {false, false}},
    };
    for (const Case& c : cases) {
        TextLineReader reader(c.cap);
        ASSERT_TRUE(reader.open(write(dir, c.bytes))) << c.what;
        QStringList lines;
        QList<bool> flags;
        QString line;
        while (reader.next(&line)) {
            lines.append(line);
            // lastLineTooLong refers to the line just returned, so it is read after each next();
            // tooLongLines is the running count checked after the loop.
            flags.append(reader.lastLineTooLong());
        }
        EXPECT_TRUE(reader.ok()) << c.what;
        EXPECT_EQ(lines, c.lines) << c.what;
        EXPECT_EQ(flags, c.tooLong) << c.what;
        EXPECT_EQ(reader.tooLongLines(), c.tooLong.count(true)) << c.what;
    }
}

TEST(TextLineReader, ProgressComesInsideOneLongLineAndCancelStops) {
    QTemporaryDir dir;
    // One line of 3 MiB: many chunks inside a single next().
    const QString path = write(dir, QByteArray(3 * 1024 * 1024, '7') + "\nlast");
    {
        TextLineReader reader;
        QList<double> seen;
        // The callback returns whether to go on; returning true here lets the whole file be read.
        reader.setProgress({[&](double done) {
                                seen.append(done);
                                return true;
                            },
                            0});
        ASSERT_TRUE(reader.open(path));
        QString line;
        ASSERT_TRUE(reader.next(&line));
        EXPECT_TRUE(reader.lastLineTooLong());
        // The 3 MiB line is all ASCII, so its cut length in characters equals the default byte
        // cap.
        EXPECT_EQ(line.size(), TextLineReader::kDefaultMaxLineBytes);
        EXPECT_GE(seen.size(), 5) << "called while the one line is read";
        ASSERT_TRUE(reader.next(&line));
        EXPECT_EQ(line, QStringLiteral("last"));
        EXPECT_FALSE(reader.next(&line));
        EXPECT_FALSE(reader.cancelled());
        // A finished, uncancelled read has consumed every byte of the file.
        EXPECT_EQ(reader.bytesRead(), reader.fileSize());
    }
    {
        TextLineReader reader;
        int calls = 0;
        // Returns false on the third call, so reading stops inside the first long line, next()
        // yields nothing and only part of the file has been read.
        reader.setProgress({[&](double) { return ++calls < 3; }, 0});
        ASSERT_TRUE(reader.open(path));
        QString line;
        EXPECT_FALSE(reader.next(&line));
        EXPECT_TRUE(reader.cancelled());
        EXPECT_EQ(calls, 3);
        EXPECT_FALSE(reader.next(&line)) << "stays stopped";
        EXPECT_LT(reader.bytesRead(), reader.fileSize());
    }
}

TEST(TextLineReader, EachLineEndKindAcrossManyChunks) {
    QTemporaryDir dir;
    // Runs of one kind of line end and mixed ones, long enough to span several chunks, so a
    // file that holds no CR (or no LF) for a long stretch is split right too.
    const char* ends[][3] = {{"\n", "\n", "\n"}, {"\r", "\r", "\r"}, {"\r\n", "\r\n", "\r\n"}, {"\r", "\n", "\r\n"}};
    for (const auto& kinds : ends) {
        QByteArray bytes;
        QStringList expected;
        // Each line is an eleven-digit number plus i%400 x's, about 210 bytes on average, so 3000
        // lines come to roughly 640 KB, over two 256 KiB chunks; the kinds cycle with i%3, and
        // since the file ends with a line end an empty last line is expected.
        for (int i = 0; i < 3000; ++i) {
            const QByteArray line = QByteArray::number(13900000000LL + i) + QByteArray(i % 400, 'x');
            bytes += line + kinds[i % 3];
            expected.append(QString::fromLatin1(line));
        }
        expected.append(QString());
        EXPECT_EQ(readAll(write(dir, bytes)), expected) << kinds[0] << kinds[1];
    }
}
