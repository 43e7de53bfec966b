// A cell's text through an .xlsx and back: every unit the writer is given comes back from the
// reader (those XML cannot hold as escapes, a text that looks like one escaped in turn), a
// text no cell can hold is refused with its cell named, and the reader reads the escapes
// other programs write.
#include "platform/sheets/Workbook.h"
#include "platform/sheets/XlsxText.h"
#include "platform/sheets/XlsxWriter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <minizip/zip.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace tavo::sheets;

namespace {

// Builds a string from raw UTF-16 units one at a time, so it can hold a NUL, a lone surrogate or a
// noncharacter that no literal could spell: units({0xD800, u'a'}) gives two units, a lone high
// surrogate and then 'a'.
QString units(std::initializer_list<char16_t> list) {
    QString s;
    for (char16_t u : list) s.append(QChar(u));
    return s;
}

// Texts a store or an .xls can hold that XML cannot take as they are, and texts that look
// like the escapes these are written as.
const std::vector<std::pair<const char*, QString>>& awkwardTexts() {
    // Built once, on the first call. The order is part of the contract: the writer test puts entry
    // i in data row i + 1 and compares by index. Lengths are given wherever a NUL sits inside,
    // since the text would otherwise end there: the number case is 11 digits, a NUL and "9", so 13
    // units.
    static const std::vector<std::pair<const char*, QString>> texts = {
        {"a NUL inside", QStringView(u"abc\0def", 7).toString()},
        {"a number with a NUL", QStringView(u"13800138000\0"
                                            u"9",
                                            13)
                                    .toString()},
        {"U+FFFE and U+FFFF", QStringLiteral("名") + units({0xFFFE}) + QStringLiteral("字") + units({0xFFFF})},
        {"control characters, CR among them", units({1, u'a', 0x1F, u'\r', u'\n', u'\t', 0x7F, u'b', 0x0B})},
        {"an escape typed as text", QStringLiteral("_x0041_")},
        {"the escape of an underscore typed as text", QStringLiteral("_x005F_x0041_")},
        {"a typed escape in lower case", QStringLiteral("a_xfffe_b")},
        {"a typed escape before one written", QStringLiteral("_x0041") + units({0})},
        {"underscores around a typed escape", QStringLiteral("__x0041__x0042_")},
        {"no escape: capital X, a non-hex digit, too short", QStringLiteral("_X0041_ _x00G1_ _x041_ _x")},
        {"unpaired surrogates", units({0xD800, u'a', 0xDC00, 0xDBFF})},
        {"a pair, and a high half before a pair", units({0xD83D, 0xDE00, 0xD83D, 0xD83D, 0xDE00})},
        {"a NUL only", units({0})},
        {"a byte-order mark first", QStringLiteral("\uFEFFbom")},
        {"a byte-order mark first and inside", QStringLiteral("\uFEFF中\uFEFF")},
    };
    return texts;
}

// Opens the file as .xlsx and reads only its first sheet. If opening fails, a test failure is
// recorded and empty rows are returned, so the caller's ASSERT on rowCount stops that test. names
// is filled only when it is given and the book opened.
SheetRows readBack(const QString& path, QStringList* names = nullptr) {
    SheetRows rows;
    SheetStatus status;
    auto book = Workbook::open(path, BookKind::Xlsx, &status);
    EXPECT_TRUE(book) << status.detail.toStdString();
    if (!book) return rows;
    if (names) *names = book->sheetNames();
    EXPECT_TRUE(book->readSheet(0, &rows, &status)) << status.detail.toStdString();
    return rows;
}

// Each escaped text must hold only units XML 1.0 allows. These are tab, LF, 0x20–0xD7FF,
// 0xE000–0xFFFD, or a surrogate whose partner sits next to it. CR, U+FFFE, U+FFFF and any lone
// half must therefore come out as escapes, and unescaping must give back the exact input.
TEST(XlsxText, EveryUnitComesBackAndTheSpellingIsXml) {
    for (const auto& [what, text] : awkwardTexts()) {
        SCOPED_TRACE(what);
        const QString spelled = xlsxEscaped(text);
        EXPECT_EQ(xlsxUnescaped(spelled), text);
        for (qsizetype i = 0; i < spelled.size(); ++i) {
            const char16_t c = spelled.at(i).unicode();
            EXPECT_TRUE(c == u'\t' || c == u'\n' || (c >= 0x20 && c < 0xD800) || (c >= 0xE000 && c < 0xFFFE) ||
                        (QChar::isHighSurrogate(c) && i + 1 < spelled.size() && spelled.at(i + 1).isLowSurrogate()) ||
                        (QChar::isLowSurrogate(c) && i > 0 && spelled.at(i - 1).isHighSurrogate()))
                << "unit " << int(c) << " at " << i;
        }
    }
    // The leading underscore of a typed escape is itself spelled _x005F_, so on reading it stays
    // "_" followed by the text "x0041_" rather than becoming 'A'.
    EXPECT_EQ(xlsxEscaped(QStringLiteral("_x0041_")), QStringLiteral("_x005F_x0041_"));
    // The writer uses four upper-case hex digits: NUL becomes _x0000_ and U+FFFE becomes _xFFFE_.
    EXPECT_EQ(xlsxEscaped(units({u'a', 0, 0xFFFE})), QStringLiteral("a_x0000__xFFFE_"));
    // An underscore that does not begin something escape-shaped is left as it is.
    EXPECT_EQ(xlsxEscaped(QStringLiteral("plain_text")), QStringLiteral("plain_text"));
}

TEST(XlsxWriter, EveryCharacterOfATextIsWrittenAndReadBackWhole) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("texts.xlsx"));
    // A header of three units with a NUL in the middle, so a header cell goes through the same
    // escaping as a data cell.
    const QString header = QStringView(u"头\0尾", 3).toString();
    {
        XlsxWriter w(path);
        // The sheet name carries U+0001 and U+FFFE. A name is not escaped; each unit XML cannot
        // hold becomes one underscore, which gives "名单__".
        ASSERT_TRUE(w.addSheet(QStringLiteral("名单") + units({1, 0xFFFE}), {header, QStringLiteral("_x0041_")}));
        for (const auto& [what, text] : awkwardTexts()) ASSERT_TRUE(w.writeRow({text, QStringLiteral("x")})) << what;
        ASSERT_TRUE(w.commit()) << w.errorString().toStdString();
    }
    QStringList names;
    const SheetRows rows = readBack(path, &names);
    EXPECT_EQ(names, QStringList{QStringLiteral("名单__")}) << "a name has no escapes: what XML cannot hold is _";
    // One header row plus one row per awkward text.
    ASSERT_EQ(rows.rowCount(), int(awkwardTexts().size()) + 1);
    EXPECT_EQ(rows.row(0), (QStringList{header, QStringLiteral("_x0041_")}));
    for (size_t i = 0; i < awkwardTexts().size(); ++i) {
        SCOPED_TRACE(awkwardTexts()[i].first);
        // cell(row, column) counts from zero, and row 0 is the header.
        EXPECT_EQ(rows.cell(int(i) + 1, 0), awkwardTexts()[i].second);
        EXPECT_EQ(rows.cell(int(i) + 1, 1), QStringLiteral("x"));
    }
}

// Length is measured on the spelled text, not on the characters given. A row over the bound fails,
// commit then fails too, and no file is left, so a text is never cut to fit.
TEST(XlsxWriter, ATextNoCellCanHoldIsRefusedWithItsCellNamedNeverCut) {
    QTemporaryDir dir;
    struct Case {
        const char* what;
        QString text;
        bool fits;
    };
    // 32761 'a' units plus a NUL spelled as _x0000_ (7 units) gives 32768, one past 32767, so it
    // is refused. With 32760 units the total is exactly 32767, so that case fits. The 32767 CJK
    // characters need no escape and fit as they are.
    const QString nearlyFull(32767 - 6, QLatin1Char('a'));
    const Case cases[] = {
        {"32767 characters", QString(32767, QChar(0x4E2D)), true},
        {"32768 characters", QString(32768, QLatin1Char('a')), false},
        {"a NUL that takes a full cell past its bound once spelled", nearlyFull + units({0}), false},
        {"a NUL that still fits", QString(32767 - 7, QLatin1Char('a')) + units({0}), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dir.filePath(QStringLiteral("long.xlsx"));
        // Removed first so that the exists check below reflects this case's commit and not a file
        // left by the case before it.
        QFile::remove(path);
        {
            // With Options{2}, the third data row lands on a second sheet named 记录(2), under its
            // own header. That makes it row 2 there, hence B2 in the error.
            XlsxWriter w(path, XlsxWriter::Options{2});
            ASSERT_TRUE(w.addSheet(QStringLiteral("记录"), {QStringLiteral("号码"), QStringLiteral("内容")}));
            ASSERT_TRUE(w.writeRow({QStringLiteral("1"), QStringLiteral("a")}));
            ASSERT_TRUE(w.writeRow({QStringLiteral("2"), QStringLiteral("b")}));
            // The third data row goes onto the continuation sheet, as its second row.
            EXPECT_EQ(w.writeRow({QStringLiteral("3"), c.text}), c.fits);
            EXPECT_EQ(w.commit(), c.fits);
            if (!c.fits) {
                EXPECT_TRUE(w.errorString().contains(QStringLiteral("记录(2)"))) << w.errorString().toStdString();
                EXPECT_TRUE(w.errorString().contains(QStringLiteral("B2"))) << w.errorString().toStdString();
            }
        }
        // A refused text leaves no file at the path.
        EXPECT_EQ(QFile::exists(path), c.fits);
        if (c.fits) {
            SheetStatus status;
            auto book = Workbook::open(path, BookKind::Xlsx, &status);
            ASSERT_TRUE(book) << status.detail.toStdString();
            SheetRows rows;
            // Sheet index 1 is the continuation sheet, and cell(1, 1) there is B2.
            ASSERT_TRUE(book->readSheet(1, &rows, &status)) << status.detail.toStdString();
            EXPECT_EQ(rows.cell(1, 1), c.text);
        }
    }
    // A header is held to the same bound.
    XlsxWriter w(dir.filePath(QStringLiteral("header.xlsx")));
    EXPECT_FALSE(w.addSheet(QStringLiteral("s"), {QStringLiteral("a"), QString(32768, QLatin1Char('h'))}));
    EXPECT_TRUE(w.errorString().contains(QStringLiteral("B1"))) << w.errorString().toStdString();
    EXPECT_FALSE(w.commit());
}

// Writes a bare zip, each part deflated at level 1 with no extra fields or comments. It returns
// false when the archive cannot be created, when an entry cannot be started, or when the final
// close fails.
bool writeZip(const QString& path, const std::vector<std::pair<const char*, QByteArray>>& parts) {
    zipFile zf = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    if (!zf) return false;
    for (const auto& [name, data] : parts) {
        if (zipOpenNewFileInZip64(zf, name, nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 1, 0) != ZIP_OK)
            return false;
        zipWriteInFileInZip(zf, data.constData(), static_cast<unsigned>(data.size()));
        zipCloseFileInZip(zf);
    }
    return zipClose(zf, nullptr) == ZIP_OK;
}

// Escapes as another program writes them, in shared strings (each run read on its own),
// inline strings and a formula's text result.
TEST(XlsxReader, ReadsTheEscapesOfCellTexts) {
    // Cell A1 checks that a lower-case _x000a_ is read as LF. B1 splits "_x0041_" across two runs;
    // read run by run, it stays as text. It is followed by _x005f_x0041_, which reads as "_" then
    // "x0041_". The expected value is therefore "_x0041_ _x0041_".
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("escapes.xlsx"));
    const QByteArray shared =
        "<sst><si><t>a_x0000_b_x000D__x000a_</t></si>"
        "<si><r><t>_x00</t></r><r><t>41_ _x005f_x0041_</t></r></si>"
        "<si><t>_xD83D__xDE00_ _xFFFE_</t></si></sst>";
    const QByteArray sheet =
        "<worksheet><sheetData><row r=\"1\">"
        "<c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c><c r=\"C1\" t=\"s\"><v>2</v></c>"
        "<c r=\"D1\" t=\"inlineStr\"><is><t>x_x0001_</t><r><t>_x0041_</t></r></is></c>"
        "<c r=\"E1\" t=\"inlineStr\"><is><t>_x00</t><t>41_</t></is></c>"
        "<c r=\"F1\" t=\"str\"><f>A1</f><v>v_x0009_w</v></c>"
        "</row></sheetData></worksheet>";
    // A minimal package with no content-types part. The relationship types carry only their last
    // segment, and the test passes only if the reader finds both parts from them.
    ASSERT_TRUE(
        writeZip(path, {{"xl/_rels/workbook.xml.rels",
                         R"(<Relationships><Relationship Id="a" Type="x/worksheet" Target="s.xml"/>)"
                         R"(<Relationship Id="b" Type="x/sharedStrings" Target="t.xml"/></Relationships>)"},
                        {"xl/workbook.xml", R"(<workbook><sheets><sheet name="s" r:id="a"/></sheets></workbook>)"},
                        {"xl/s.xml", sheet},
                        {"xl/t.xml", shared}}));
    const SheetRows rows = readBack(path);
    ASSERT_EQ(rows.rowCount(), 1);
    // D1 is "x", U+0001, then the escaped run "A". E1 has two plain <t> elements, "_x00" and
    // "41_", read separately, so it stays "_x0041_" as text. F1 is a formula's cached text with an
    // escaped tab.
    EXPECT_EQ(rows.row(0), (QStringList{units({u'a', 0, u'b', u'\r', u'\n'}), QStringLiteral("_x0041_ _x0041_"),
                                        units({0xD83D, 0xDE00, u' ', 0xFFFE}), units({u'x', 1, u'A'}),
                                        QStringLiteral("_x0041_"), QStringLiteral("v\tw")}));
}

// A U+FEFF that begins a text is a character of it, in every kind of text a part holds: a
// shared string, each run of a rich one (an escaped run among them), an inline string's runs
// (before and after one that held an escape, which switches how the runs are kept), a
// formula's text, a value that is no number, a sheet's name, and a relationship's target (a
// target read without it would name another part).
TEST(XlsxReader, KeepsAByteOrderMarkThatBeginsAText) {
    // The UTF-8 bytes of U+FEFF, placed raw into the XML, unescaped.
    const QByteArray m = "\xEF\xBB\xBF";
    const QString b = QStringLiteral("\uFEFF");
    const QByteArray shared = "<sst><si><t>" + m + "a</t></si>" +                            //
                              "<si><r><t>" + m + "x</t></r><r><t>" + m + "y</t></r></si>" +  //
                              "<si><r><t>" + m + "中</t></r><r><t>_x0041_</t></r><r><t>" + m + "z</t></r></si>" +
                              "<si><t>" + m + "</t></si></sst>";
    const auto cell = [](const char* ref, const char* type, const QByteArray& inner) {
        return QByteArray("<c r=\"") + ref + "\" t=\"" + type + "\">" + inner + "</c>";
    };
    struct Case {
        const char* what;
        QByteArray cell;
        QString text;
    } cases[] = {
        {"a shared string", cell("A1", "s", "<v>0</v>"), b + "a"},
        {"each run of a rich shared string", cell("A1", "s", "<v>1</v>"), b + "x" + b + "y"},
        {"runs of a rich shared string around an escaped one", cell("A1", "s", "<v>2</v>"), b + "中A" + b + "z"},
        {"a shared string of the mark alone", cell("A1", "s", "<v>3</v>"), b},
        {"an inline string", cell("A1", "inlineStr", "<is><t>" + m + "i</t></is>"), b + "i"},
        {"inline runs", cell("A1", "inlineStr", "<is><r><t>" + m + "p</t></r><r><t>" + m + "q</t></r></is>"),
         b + "p" + b + "q"},
        {"an inline run before an escaped one, and after it",
         cell("A1", "inlineStr", "<is><r><t>" + m + "中</t></r><r><t>_x0042_</t></r><r><t>" + m + "r</t></r></is>"),
         b + "中B" + b + "r"},
        {"a formula's text", cell("A1", "str", "<f>B1</f><v>" + m + "f</v>"), b + "f"},
        {"a formula's text with an escape", cell("A1", "str", "<f>B1</f><v>" + m + "f_x0009_</v>"), b + "f\t"},
        {"a number cell's value that is no number", cell("A1", "n", "<v>" + m + "12</v>"), b + "12"},
    };
    QTemporaryDir dir;
    // The worksheet target begins with the mark, so the sheet lives at "xl/" + mark + "s.xml". A
    // reader that dropped the mark would open xl/s.xml instead and find "another part".
    const QByteArray rels = R"(<Relationships><Relationship Id="a" Type="x/worksheet" Target=")" + m +
                            R"(s.xml"/><Relationship Id="b" Type="x/sharedStrings" Target="t.xml"/></Relationships>)";
    // The sheet name also begins with the mark, and readBack's names must keep it.
    const QByteArray workbook = "<workbook><sheets><sheet name=\"" + m + "名\" r:id=\"a\"/></sheets></workbook>";
    // Numbers each file so that no case reuses a path already written.
    int made = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dir.filePath(QStringLiteral("bom%1.xlsx").arg(++made));
        const QByteArray sheet = "<worksheet><sheetData><row r=\"1\">" + c.cell + "</row></sheetData></worksheet>";
        // The part named without the mark holds another text: read from it, the mark was lost.
        const QByteArray other = "<worksheet><sheetData><row r=\"1\">" +
                                 cell("A1", "inlineStr", "<is><t>another part</t></is>") +
                                 "</row></sheetData></worksheet>";
        // The marked name is built from bytes and passed as a raw C string, so the zip entry name
        // keeps the mark.
        const QByteArray markedName = "xl/" + m + "s.xml";
        ASSERT_TRUE(writeZip(path, {{"xl/_rels/workbook.xml.rels", rels},
                                    {"xl/workbook.xml", workbook},
                                    {markedName.constData(), sheet},
                                    {"xl/s.xml", other},
                                    {"xl/t.xml", shared}}));
        QStringList names;
        const SheetRows rows = readBack(path, &names);
        EXPECT_EQ(names, QStringList{b + QStringLiteral("名")});
        ASSERT_EQ(rows.rowCount(), 1);
        // Each case puts its one cell at A1, so every kind of text is checked at the same place.
        EXPECT_EQ(rows.cell(0, 0), c.text);
    }
}

}  // namespace
