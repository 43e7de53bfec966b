// The version list file, the version reply and the choice of files to fetch.

#include "client/common/Ansi.h"
#include "client/protocol/UpdateNames.h"
#include "client/protocol/VersionList.h"
#include "client/protocol/VersionReply.h"
#include "tests/support/TempHome.h"
#include "tests/update/UpdateTestSupport.h"

#include <gtest/gtest.h>

using namespace tavo;
using tavo::test::errorLogText;
using tavo::test::readBytes;
using tavo::test::versionReply;
using tavo::test::writeBytes;
using tavo::test::zlibOf;

// FormatVersionList writes each row as the name in code page 936, a tab, the version in decimal
// and CR LF. The row's ID 1 does not appear in the expected bytes, so IDs are never written to the
// file.
TEST(VersionListTest, SaveWritesCodePage936WithCrLf) {
    EXPECT_EQ(FormatVersionList({{1, QStringLiteral("短信模块"), 12}}).toHex(' ').toUpper(),
              QByteArray("B6 CC D0 C5 C4 A3 BF E9 09 31 32 0D 0A"));
}

// Every case is one line and must give exactly one row. The version is read from the leading
// digits after the tab and may follow spaces, so "Y\t 7\tz" gives 7. It is 0 when no digit leads
// ("Y\tx8"), when the tab has nothing after it, or when there is no tab. The last case checks that
// code page 936 bytes decode to the name.
TEST(VersionListTest, ReadsLeadingNumbersAndKeepsEveryLine) {
    struct Case {
        QByteArray text;
        QString name;
        qint64 version;
    } cases[] = {
        {"Y\t8x", "Y", 8}, {"Y\t", "Y", 0},      {"Y", "Y", 0},
        {"Y\tx8", "Y", 0}, {"Y\t 7\tz", "Y", 7}, {"\xD4\xDA\xCF\xDF\xC9\xFD\xBC\xB6\t3", "在线升级", 3},
    };
    for (const Case& c : cases) {
        const VersionRows rows = ParseVersionList(c.text);
        ASSERT_EQ(rows.size(), 1) << c.text.constData();
        EXPECT_EQ(rows[0].tlName, c.name) << c.text.constData();
        EXPECT_EQ(rows[0].tlVer, c.version) << c.text.constData();
    }
    // Any line end, a UTF-8 mark; two lines of one name both stay, the map keeps the first.
    const VersionRows rows = ParseVersionList(
        "\xEF\xBB\xBF"
        "A\t1\r\nB\t2\nA\t5\rC\t9\r\n");
    // The four lines end in CR LF, LF, a lone CR and CR LF; each is a separate row, and the
    // leading UTF-8 mark is dropped.
    ASSERT_EQ(rows.size(), 4);
    // IDs are given from 1 in line order, so the third line, the second "A", gets ID 3.
    EXPECT_EQ(rows[2].ID, 3);
    EXPECT_EQ(rows[0].tlName, QStringLiteral("A"));
    // VersionMap keeps the first value of a repeated name, so "A" maps to "1", not "5". The four
    // rows therefore give three keys.
    const auto map = VersionMap(rows);
    EXPECT_EQ(map.value(QStringLiteral("A")), QStringLiteral("1"));
    EXPECT_EQ(map.size(), 3);
    // Formatting writes every row again, the repeated name included. All line ends become CR LF
    // and the mark is not written back.
    EXPECT_EQ(FormatVersionList(rows), QByteArray("A\t1\r\nB\t2\r\nA\t5\r\nC\t9\r\n"));
}

// A byte-order mark tells the list's encoding and is taken off once; a U+FEFF after it is a
// character of the first name.
TEST(VersionListTest, TheMarkOfTheFileIsTakenOffOnce) {
    // A U+FEFF placed after the file's own mark must survive as the first character of
    // rows[0].tlName.
    const QString b = QStringLiteral("\uFEFF");
    // Writes the mark for the chosen byte order (FF FE little-endian, FE FF big-endian), then each
    // UTF-16 unit as its low and high byte in that order.
    const auto utf16 = [](const QString& text, bool littleEndian) {
        QByteArray out = littleEndian ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF");
        for (const QChar c : text) {
            const char lo = char(c.unicode() & 0xFF), hi = char(c.unicode() >> 8);
            out.append(littleEndian ? lo : hi).append(littleEndian ? hi : lo);
        }
        return out;
    };
    struct Case {
        const char* what;
        QByteArray bytes;
        QString first;
    } cases[] = {
        {"UTF-8",
         "\xEF\xBB\xBF"
         "A\t1\r\nB\t2",
         QStringLiteral("A")},
        {"UTF-8, a mark after the file's",
         "\xEF\xBB\xBF\xEF\xBB\xBF"
         "A\t1\r\nB\t2",
         b + "A"},
        {"UTF-16LE", utf16(QStringLiteral("模块\t1\r\nB\t2"), true), QStringLiteral("模块")},
        {"UTF-16LE, a mark after the file's", utf16(b + "模块\t1\r\nB\t2", true), b + "模块"},
        {"UTF-16BE", utf16(QStringLiteral("模块\t1\r\nB\t2"), false), QStringLiteral("模块")},
        {"UTF-16BE, a mark after the file's", utf16(b + "模块\t1\r\nB\t2", false), b + "模块"},
    };
    // In every encoding the first mark only selects the decoding; anything after it, a second mark
    // included, belongs to the text.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const VersionRows rows = ParseVersionList(c.bytes);
        ASSERT_EQ(rows.size(), 2);
        EXPECT_EQ(rows[0].tlName, c.first);
        EXPECT_EQ(rows[0].tlVer, 1);
        EXPECT_EQ(rows[1].tlName, QStringLiteral("B"));
        EXPECT_EQ(rows[1].tlVer, 2);
    }
}

TEST(VersionListTest, WrittenRowsReadBackTheSame) {
    // Names whose code page 936 bytes begin like a byte-order mark must not be read back as
    // Unicode text; other first names are written as they always were.
    const QString markLike = fromAnsi("\xEF\xBB\xBF\x81");  // "锘" and a character led by BF
    // Asserts that the name's code page 936 bytes really begin with the UTF-8 mark, so the cases
    // below test the mixup between a mark and a name.
    ASSERT_EQ(toAnsi(markLike), QByteArray("\xEF\xBB\xBF\x81"));
    // The cases are: the mark-like name alone; the mark-like name first, followed by another row;
    // the mark-like name second; a null name; and a negative and a very large 64-bit version. Each
    // must read back with the same ID, name and version.
    const VersionRows cases[] = {
        {{1, markLike, 1}},
        {{1, markLike + QStringLiteral("模块"), 7}, {2, QStringLiteral("在线升级"), 3}},
        {{1, QStringLiteral("在线升级"), 3}, {2, markLike, 2}},
        {{1, QString(), 5}},
        {{1, QStringLiteral("A"), -4}, {2, QStringLiteral("A"), 9000000000000000000}},
    };
    for (const VersionRows& rows : cases) {
        const QByteArray bytes = FormatVersionList(rows);
        const VersionRows back = ParseVersionList(bytes);
        ASSERT_EQ(back.size(), rows.size()) << bytes.toHex(' ').constData();
        for (qsizetype i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(back[i].ID, rows[i].ID) << bytes.toHex(' ').constData();
            EXPECT_EQ(back[i].tlName, rows[i].tlName) << bytes.toHex(' ').constData();
            EXPECT_EQ(back[i].tlVer, rows[i].tlVer) << bytes.toHex(' ').constData();
        }
    }
    // The empty line goes first only when it is needed.
    EXPECT_TRUE(FormatVersionList(cases[0]).startsWith("\r\n\xEF\xBB\xBF"));
    // When the mark-like name is not first, output starts straight with the first name's bytes, as
    // before.
    EXPECT_TRUE(FormatVersionList(cases[2]).startsWith("\xD4\xDA"));

    // Through the file, as the updater rewrites it.
    test::TempHome home;
    const QString path = home.file(QStringLiteral("Tavo.ver"));
    ASSERT_TRUE(SaveData(cases[1], path));
    // GetVer fills both the list and the map from the saved file. Looking up the full mark-like
    // name proves that the file round trip keeps it whole.
    const VersionState state = GetVer(path);
    ASSERT_TRUE(state.list.has_value());
    ASSERT_EQ(state.list->size(), 2);
    EXPECT_EQ(state.map.value(markLike + QStringLiteral("模块")), QStringLiteral("7"));
}

TEST(VersionListTest, FileRoundTripMissingAndEmpty) {
    test::TempHome home;
    const QString path = home.file(QStringLiteral("Tavo.ver"));
    // A missing file is not an error: the list is present but empty, and the map is empty.
    VersionState none = GetVer(path);
    ASSERT_TRUE(none.list.has_value());
    EXPECT_TRUE(none.list->isEmpty());
    EXPECT_TRUE(none.map.isEmpty());

    ASSERT_TRUE(writeBytes(path, "X\t1\r\n"));
    // SaveData with no rows still reports success and leaves the old contents in place.
    EXPECT_TRUE(SaveData({}, path));  // an empty list writes nothing
    EXPECT_EQ(readBytes(path), QByteArray("X\t1\r\n"));
    // A save with rows replaces the earlier contents.
    ASSERT_TRUE(SaveData({{1, QStringLiteral("在线升级"), 4}}, path));
    const VersionState state = GetVer(path);
    EXPECT_EQ(state.map.value(QStringLiteral("在线升级")), QStringLiteral("4"));

    // A folder where the file should be cannot be read: no list, and a log line.
    const QString folder = home.file(QStringLiteral("dir.ver"));
    QDir().mkpath(folder);
    // A folder at the path gives no list at all, unlike a missing file. It also adds an entry with
    // the LoadData tag to the error log under the program folder.
    EXPECT_FALSE(GetVer(folder).list.has_value());
    EXPECT_TRUE(errorLogText(home.program()).contains(QStringLiteral("Nimbrel-frmMain-LoadData:")));
}

TEST(VersionReplyTest, RefusesNamesThatLeaveTheFolder) {
    test::TempHome home;
    // The list covers the empty name, ".", "..", a leading "..", either slash and a line break;
    // each is rejected.
    const QString bad[] = {QStringLiteral("../x"), QStringLiteral(".."),   QStringLiteral("."), QStringLiteral("a/b"),
                           QStringLiteral("a\\b"), QStringLiteral("a\nb"), QStringLiteral("")};
    for (const QString& name : bad) EXPECT_FALSE(IsPlainFileName(name)) << name.toStdString();
    EXPECT_TRUE(IsPlainFileName(QStringLiteral("StanDard_x.mdb")));

    // The first row is dropped for its file name, the third for its component name "..", and the
    // fourth because it has no file name. Each drop writes one log entry, which gives the count of
    // 3, and only ok.bin is kept.
    const auto rows = ReadVersionReply(versionReply(
        {{"../x", "4", "在线升级"}, {"ok.bin", "4", "在线升级"}, {"y", "4", ".."}, {QString(), "4", "在线升级"}}));
    ASSERT_TRUE(rows.has_value());
    ASSERT_EQ(rows->size(), 1);
    EXPECT_EQ(rows->at(0).tfName, QStringLiteral("ok.bin"));
    EXPECT_EQ(errorLogText(home.program()).count(QStringLiteral("Nimbrel-frmMain-xmlRec_RevFinish:")), 3);

    // A reply that is not the rowset XML gives no value at all. A valid reply whose rows are all
    // refused gives an empty list instead.
    EXPECT_FALSE(ReadVersionReply(QStringLiteral("<html>500</html>")).has_value());
}

TEST(VersionReplyTest, ClientAndUpdaterChooseDifferently) {
    const auto rows = *ReadVersionReply(versionReply({{"Nimbrel", "4", "在线升级"},
                                                      {"Nimbrel.dat", "4", "在线升级"},
                                                      {"TavoSMS", "10", "短信模块"},
                                                      {"extra.bin", "3", "新组件"},
                                                      {"one.bin", "1", "旧组件"}}));
    // Local versions: 在线升级 at 2 against 4 in the reply, and 短信模块 at 9 against 10.
    QHash<QString, QString> map{{QStringLiteral("在线升级"), QStringLiteral("2")},
                                {QStringLiteral("短信模块"), QStringLiteral("9")}};

    FetchChoice client = ChooseClientFetch(rows, map);
    ASSERT_TRUE(client.ok);
    // newer is set because the reply's 4 for 在线升级 is above the local 2.
    EXPECT_TRUE(client.newer);
    ASSERT_EQ(client.fetch.size(), 2);  // only the updater's own component, in reply order
    EXPECT_EQ(client.fetch[0].tfName, QStringLiteral("Nimbrel"));
    EXPECT_EQ(client.fetch[1].tfName, QStringLiteral("Nimbrel.dat"));

    FetchChoice updater = ChooseUpdaterFetch(rows, map);
    ASSERT_TRUE(updater.ok);
    QStringList names;
    for (const FetchEntry& e : updater.fetch) names << e.tfName;
    // 10 > 9 as numbers; a missing component counts as version 1, so 3 is fetched and 1 not.
    EXPECT_EQ(names, (QStringList{"Nimbrel", "Nimbrel.dat", "TavoSMS", "extra.bin"}));

    // Equal or lower versions are not newer; a name listed twice aborts the choice.
    map[QStringLiteral("在线升级")] = QStringLiteral("4");
    map[QStringLiteral("短信模块")] = QStringLiteral("11");
    // 在线升级 is now 4, equal to the reply, so the client has nothing newer. The 11 above the reply's
    // 10 is likewise never newer.
    FetchChoice none = ChooseClientFetch(rows, map);
    EXPECT_FALSE(none.newer);
    EXPECT_TRUE(none.fetch.isEmpty());
    const auto twice = *ReadVersionReply(versionReply({{"a", "5", "X"}, {"a", "5", "X"}}));
    // With an empty map X counts as version 1, and 5 is above 1, so the row would be fetched; ok
    // is false only because of the repeated file name.
    EXPECT_FALSE(ChooseUpdaterFetch(twice, {}).ok);
}

// Only the "?D=" prefix, upper-case hex and a length above kVersionQuery are checked, not the
// exact bytes.
TEST(VersionQueryTest, ContentIsTheSealedQueryInUpperHex) {
    const QString content = VersionQueryContent();
    ASSERT_TRUE(content.startsWith(QStringLiteral("?D=")));
    const QString hex = content.mid(3);
    EXPECT_EQ(hex, hex.toUpper());
    EXPECT_GT(hex.size(), kVersionQuery.size());
}
