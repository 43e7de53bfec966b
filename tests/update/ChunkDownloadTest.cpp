// The chunked download over loopback against the service emulator.

#include "client/protocol/ChunkDownload.h"
#include "tests/support/Emulator.h"
#include "tests/support/TempHome.h"
#include "tests/update/UpdateTestSupport.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace tavo;
using tavo::test::Emulator;
using tavo::test::errorLogText;
using tavo::test::patternBytes;
using tavo::test::readBytes;
using tavo::test::writeBytes;

namespace {

// Seeds the emulator with a 45000-byte patterned file, f45k.bin, before each test. The download
// goes into a folder under the test's own TempHome.
class ChunkDownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(emu.ok()) << emu.error().toStdString();
        data = patternBytes(45000);
        ASSERT_TRUE(emu.seed(QJsonObject{
            {"files", QJsonObject{{"f45k.bin", QJsonObject{{"base64", QString::fromLatin1(data.toBase64())}}}}}}));
        folder = home.file(QStringLiteral("组件"));
        target = folder + QStringLiteral("/f45k.bin");
    }

    // The chunk size is 20480, so 45000 bytes arrive as three GETs: 0-20479, 20480-40959, and a
    // last one of 40960-44999, which carries 4040 bytes.
    bool fetch(const DownloadOptions& o, const QString& name = QStringLiteral("f45k.bin")) {
        return DownFileByHTTP(emu.httpBase() + QStringLiteral("/Live/") + name, folder, name, 20480, true, o);
    }
    // Filters the emulator's log of requests to the Live page, keeping the GET entries in order.
    // heads() counts the HEAD entries instead, adding each comparison's bool as 0 or 1.
    QJsonArray gets() {
        QJsonArray out;
        for (const QJsonValue v : emu.requests(QStringLiteral("Live")))
            if (v.toObject()[QStringLiteral("method")].toString() == QLatin1String("GET")) out.append(v);
        return out;
    }
    int heads() {
        int n = 0;
        for (const QJsonValue v : emu.requests(QStringLiteral("Live")))
            n += v.toObject()[QStringLiteral("method")].toString() == QLatin1String("HEAD");
        return n;
    }

    Emulator emu;
    test::TempHome home;
    QByteArray data;
    QString folder;
    QString target;
};

// Returns the Range header of each GET, in order. An entry that has no Range header gives an empty
// string.
QStringList ranges(const QJsonArray& gets) {
    QStringList out;
    for (const QJsonValue v : gets)
        out << v.toObject()[QStringLiteral("headers")].toObject()[QStringLiteral("Range")].toString();
    return out;
}

}  // namespace

// Checks one HEAD, then the three ranged GETs, with one progress report per chunk.
TEST_F(ChunkDownloadTest, WholeFileInRangesWithTheHeadersInOrder) {
    QList<double> progress;
    int finished = 0;
    ASSERT_TRUE(fetch(ClientDownloadOptions(
        {}, [&](double v) { progress << v; }, [&] { ++finished; }, 1)));
    EXPECT_EQ(readBytes(target), data);
    EXPECT_EQ(heads(), 1);
    const QJsonArray g = gets();
    EXPECT_EQ(ranges(g), (QStringList{"bytes=0-20479", "bytes=20480-40959", "bytes=40960-44999"}));
    // The names are matched without regard to case and picked out of everything sent. Other
    // headers may come between them, but these seven must keep this relative order.
    const QStringList wanted{"Referer", "Accept", "User-Agent", "Range", "Content-Type", "Pragma", "Cache-Control"};
    for (const QJsonValue v : g) {
        const QJsonObject e = v.toObject();
        QStringList order;
        for (const QJsonValue n : e[QStringLiteral("header_names")].toArray())
            if (wanted.contains(n.toString(), Qt::CaseInsensitive)) order << n.toString();
        EXPECT_EQ(order, wanted);
        const QJsonObject h = e[QStringLiteral("headers")].toObject();
        EXPECT_EQ(h[QStringLiteral("User-Agent")].toString(), QStringLiteral("mqserver"));
        EXPECT_EQ(h[QStringLiteral("Referer")].toString(), QStringLiteral("http://127.0.0.1:%1").arg(emu.httpPort()));
        EXPECT_EQ(h[QStringLiteral("Accept")].toString(), QStringLiteral("*/*"));
        EXPECT_EQ(h[QStringLiteral("Pragma")].toString(), QStringLiteral("no-cache"));
    }
    // The count is one report per chunk. The last value asserted is 200.0.
    ASSERT_EQ(progress.size(), 3);
    EXPECT_NEAR(progress.last(), 200.0, 1e-9);
    EXPECT_EQ(finished, 1);
}

// A 30000-byte prefix already on disk is resumed with a single GET for the remaining 15000 bytes,
// which is less than one chunk.
TEST_F(ChunkDownloadTest, ResumesOrRestartsAPartialFile) {
    QDir().mkpath(folder);
    ASSERT_TRUE(writeBytes(target, data.left(30000)));
    ASSERT_TRUE(fetch(UpdaterDownloadOptions({}, {}, 0)));
    EXPECT_EQ(ranges(gets()), (QStringList{"bytes=30000-44999"}));
    EXPECT_EQ(readBytes(target), data);

    // Complete already: no GET at all.
    emu.clearLog();
    ASSERT_TRUE(fetch(UpdaterDownloadOptions({}, {}, 0)));
    EXPECT_TRUE(gets().isEmpty());

    // Longer than the remote file: it is not a prefix, so it starts again from 0.
    emu.clearLog();
    ASSERT_TRUE(writeBytes(target, data + QByteArray(10, 'x')));
    ASSERT_TRUE(fetch(UpdaterDownloadOptions({}, {}, 0)));
    EXPECT_EQ(ranges(gets()).first(), QStringLiteral("bytes=0-20479"));
    EXPECT_EQ(readBytes(target), data);
}

// Each case clears the previous rule and deletes the target before it runs. When the service
// ignores Range, the download still succeeds and the file matches. Empty bodies, a missing length
// and an error page all fail and leave a file that does not match.
TEST_F(ChunkDownloadTest, ServerFaults) {
    struct Case {
        const char* name;
        QJsonObject rule;
        bool result;
        bool fileRight;
    } cases[] = {
        {"ignored Range", {{"on", "Live"}, {"action", "ignore_range"}}, true, true},
        {"empty bodies", {{"on", "Live"}, {"action", "empty"}}, false, false},
        {"no length", {{"on", "Live"}, {"action", "no_length"}}, false, false},
        {"error page", {{"on", "Live"}, {"after", 1}, {"action", "html"}, {"status", 500}}, false, false},
    };
    for (const Case& c : cases) {
        emu.clearScript();
        QFile::remove(target);
        ASSERT_TRUE(emu.addRule(c.rule));
        EXPECT_EQ(fetch(UpdaterDownloadOptions({}, {}, 0)), c.result) << c.name;
        EXPECT_EQ(readBytes(target) == data, c.fileRight) << c.name;
    }

    // A missing file: False and a log line of the download.
    emu.clearScript();
    EXPECT_FALSE(fetch(UpdaterDownloadOptions({}, {}, 0), QStringLiteral("nothere.bin")));
    const QString log = errorLogText(home.program());
    // The 404 is logged to the error log in the program folder, with a tab right after the code.
    EXPECT_TRUE(log.contains(QStringLiteral("Nimbrel-frmMain-DownFileByHTTP:404\t"))) << log.toStdString();
}

// With the silence rule and a chunk timeout of 400 ms, the fetch fails and only the first chunk
// stays on disk.
TEST_F(ChunkDownloadTest, StallFailsAtTheChunkLimitAndCancelKeepsThePartialFile) {
    ASSERT_TRUE(emu.addRule(QJsonObject{{"on", "Live"}, {"after", 2}, {"action", "silence"}}));
    DownloadOptions o = UpdaterDownloadOptions({}, {}, 0);
    o.chunkTimeoutMs = 400;
    EXPECT_FALSE(fetch(o));
    EXPECT_EQ(readBytes(target), data.left(20480));  // the first chunk stays for the next run
    EXPECT_FALSE(errorLogText(home.program()).contains(QStringLiteral("DownFileByHTTP")));  // a stall is not logged

    // The reset drops the silence rule. The file is then seeded again before the cancel case runs.
    emu.reset();
    ASSERT_TRUE(emu.seed(QJsonObject{
        {"files", QJsonObject{{"f45k.bin", QJsonObject{{"base64", QString::fromLatin1(data.toBase64())}}}}}}));
    QFile::remove(target);
    int chunks = 0;
    int finished = 0;
    const bool ok =
        fetch(ClientDownloadOptions([&] { return chunks >= 1; }, [&](double) { ++chunks; }, [&] { ++finished; }, 0));
    EXPECT_TRUE(ok);  // a cancel is no failure
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(readBytes(target), data.left(20480));
}

// The first chunk arrives intact, but the second chunk's connection drops. The download then fails
// without asking for that range again.
TEST_F(ChunkDownloadTest, AChunkWhoseConnectionDropsIsAskedForOnce) {
    // The service closes the connection of the second chunk, and of every later request.
    ASSERT_TRUE(emu.addRule(QJsonObject{{"on", "Live"}, {"after", 2}, {"action", "close"}}));
    EXPECT_FALSE(fetch(UpdaterDownloadOptions({}, {}, 0)));
    EXPECT_EQ(ranges(gets()), (QStringList{"bytes=0-20479", "bytes=20480-40959"})) << "no request on the wire twice";
    EXPECT_EQ(readBytes(target), data.left(20480));  // kept for the next run
}

// RefererOf keeps the scheme, the host and any port, and drops the path.
TEST(RefererTest, SchemeAndHostWithPort) {
    EXPECT_EQ(RefererOf(QStringLiteral("http://127.0.0.1:8080/Live/a")), QStringLiteral("http://127.0.0.1:8080"));
    EXPECT_EQ(RefererOf(QStringLiteral("http://host/Live/a/b")), QStringLiteral("http://host"));
    EXPECT_EQ(RefererOf(QStringLiteral("http://host")), QStringLiteral("http://host"));
}

// Only ASCII decimal digits are accepted, with spaces or tabs around them, and at most 18 digits.
// The 19-digit value 1000000000000000000 is rejected even though it fits in qint64. Signs, inner
// spaces, hex, a vertical tab and NUL are all rejected.
TEST(ContentHeaderTest, LengthIsDecimalDigitsThatFit) {
    struct Case {
        QByteArray text;
        std::optional<qint64> length;
    } cases[] = {
        {"0", 0},
        {"45000", 45000},
        {" \t45000\t ", 45000},
        {"000000000000000012", 12},
        {"999999999999999999", Q_INT64_C(999999999999999999)},
        {"1000000000000000000", std::nullopt},  // 19 digits
        {"99999999999999999999999", std::nullopt},
        {"", std::nullopt},
        {"  ", std::nullopt},
        {"+5", std::nullopt},
        {"-5", std::nullopt},
        {"5 5", std::nullopt},
        {"5, 5", std::nullopt},
        {"0x10", std::nullopt},
        {"12\v", std::nullopt},
        {QByteArray("12\0", 3), std::nullopt},
        {"\xD9\xA3", std::nullopt},  // a digit of another script
    };
    // The failure message prints the input as hex, so bytes that do not print can still be seen.
    for (const Case& c : cases) EXPECT_EQ(ParseContentLength(c.text), c.length) << c.text.toHex(' ').constData();
}

// The unit word "bytes" is matched without regard to case and must be followed by spaces or tabs;
// a no-break space does not count. The header must also satisfy first <= last < complete, with at
// most 18 digits per number and no trailing CR.
TEST(ContentHeaderTest, RangeIsBytesFirstLastComplete) {
    struct Case {
        QByteArray text;
        bool ok;
        qint64 first = 0, last = 0, complete = 0;
    } cases[] = {
        {"bytes 0-20479/45000", true, 0, 20479, 45000},
        {"  Bytes\t\t20480-40959/45000 ", true, 20480, 40959, 45000},
        {"bytes 7-7/8", true, 7, 7, 8},
        {"bytes 0-999999999999999998/999999999999999999", true, 0, Q_INT64_C(999999999999999998),
         Q_INT64_C(999999999999999999)},
        {"bytes 0-1/1000000000000000000", false},  // 19 digits
        {"bytes 5-4/10", false},                   // last before first
        {"bytes 0-10/10", false},                  // last past the end
        {"bytes */45000", false},
        {"bytes 0-9/*", false},
        {"bytes0-9/10", false},
        {"bytes\xA0"
         "0-9/10",
         false},
        {"bytes 0-9/10\r", false},
        {"bytes 0 -9/10", false},
        {"bytes -9/10", false},
        {"bytes 0-9", false},
        {"items 0-9/10", false},
        {"bytes", false},
        {"", false},
    };
    for (const Case& c : cases) {
        const std::optional<ContentRange> r = ParseContentRange(c.text);
        ASSERT_EQ(r.has_value(), c.ok) << c.text.toHex(' ').constData();
        // A rejected header has no fields to compare.
        if (!r) continue;
        EXPECT_EQ(r->first, c.first) << c.text.constData();
        EXPECT_EQ(r->last, c.last) << c.text.constData();
        EXPECT_EQ(r->complete, c.complete) << c.text.constData();
    }
}
