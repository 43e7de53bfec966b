// An .xlsx read by what its parts say rather than by the order they are written in: a cell or
// a row goes where its own reference puts it, the archive's directory is read once (turning
// the loop as it goes, and within a bound on its entries), and everything the workbook holds
// (names, relationships, styles, shared strings) counts against what a workbook may hold,
// without a store ever growing past it.
#include "platform/sheets/Workbook.h"
#include "platform/sheets/XlsxPartIndex.h"

#include <QFile>
#include <QTemporaryDir>

#include <minizip/zip.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tavo::sheets;

namespace {

using Parts = std::vector<std::pair<std::string, QByteArray>>;

bool writeZip(const QString& path, const Parts& parts) {
    zipFile zf = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    if (!zf) return false;
    for (const auto& [name, data] : parts) {
        if (zipOpenNewFileInZip64(zf, name.c_str(), nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 1, 0) !=
            ZIP_OK)
            return false;
        zipWriteInFileInZip(zf, data.constData(), static_cast<unsigned>(data.size()));
        zipCloseFileInZip(zf);
    }
    return zipClose(zf, nullptr) == ZIP_OK;
}

const QByteArray kWorkbookRels =
    R"(<Relationships><Relationship Id="a" Type="x/worksheet" Target="s.xml"/>)"
    R"(<Relationship Id="b" Type="x/sharedStrings" Target="t.xml"/><Relationship Id="c" Type="x/styles" Target="y.xml"/>)"
    R"(</Relationships>)";

QByteArray oneSheetWorkbook() {
    return R"(<workbook><sheets><sheet name="s" r:id="a"/></sheets></workbook>)";
}

// A workbook of one sheet (`sheetData` inside <sheetData>), its shared strings and styles.
Parts book(const QByteArray& sheetData, const QByteArray& shared = {}, const QByteArray& styles = {},
           const QByteArray& workbook = oneSheetWorkbook(), const QByteArray& rels = kWorkbookRels) {
    return {{"xl/_rels/workbook.xml.rels", rels},
            {"xl/workbook.xml", workbook},
            {"xl/s.xml", "<worksheet><sheetData>" + sheetData + "</sheetData></worksheet>"},
            {"xl/t.xml", "<sst>" + shared + "</sst>"},
            {"xl/y.xml", "<styleSheet>" + styles + "</styleSheet>"}};
}

class XlsxPlacement : public ::testing::Test {
protected:
    QString write(const Parts& parts) {
        const QString path = dir.filePath(QStringLiteral("b%1.xlsx").arg(++made));
        EXPECT_TRUE(writeZip(path, parts));
        return path;
    }
    // The sheet's cells as "A1=text" in row then column order.
    static QStringList cellsOf(const SheetRows& rows) {
        QStringList out;
        for (int r = 0; r < rows.rowCount(); ++r) {
            rows.forEachCell(r, [&](int column, const QString& text) {
                out.append(QStringLiteral("%1%2=%3").arg(QChar(u'A' + column)).arg(r + 1).arg(text));
            });
        }
        return out;
    }
    QTemporaryDir dir;
    int made = 0;
};

QByteArray inlineCell(const char* ref, const char* text) {
    return QByteArray("<c") + (ref ? QByteArray(" r=\"") + ref + "\"" : QByteArray()) + " t=\"inlineStr\"><is><t>" +
           text + "</t></is></c>";
}

TEST_F(XlsxPlacement, CellsAndRowsGoWhereTheirReferencesPutThem) {
    struct Case {
        const char* what;
        QByteArray sheet;
        QStringList cells;
        int rows;
    };
    const std::vector<Case> cases = {
        {"cells written C1, A1, B1",
         "<row r=\"1\">" + inlineCell("C1", "c") + inlineCell("A1", "a") + inlineCell("B1", "b") + "</row>",
         {"A1=a", "B1=b", "C1=c"},
         1},
        {"rows written 5, 2, 1",
         "<row r=\"5\">" + inlineCell("A5", "five") + "</row><row r=\"2\">" + inlineCell("A2", "two") +
             "</row><row r=\"1\">" + inlineCell("A1", "one") + "</row>",
         {"A1=one", "A2=two", "A5=five"},
         5},
        {"a cell without a reference follows the one before, also after a step back",
         "<row>" + inlineCell("C1", "c") + inlineCell(nullptr, "d") + inlineCell("A1", "a") + inlineCell(nullptr, "b") +
             "</row>",
         {"A1=a", "B1=b", "C1=c", "D1=d"},
         1},
        {"a row without a reference follows the one before, also after a step back",
         "<row r=\"4\">" + inlineCell(nullptr, "four") + "</row><row r=\"2\">" + inlineCell(nullptr, "two") +
             "</row><row>" + inlineCell(nullptr, "three") + "</row>",
         {"A2=two", "A3=three", "A4=four"},
         4},
        {"a cell given twice: the later stays",
         "<row r=\"1\">" + inlineCell("B1", "first") + inlineCell("A1", "a") + inlineCell("B1", "second") + "</row>",
         {"A1=a", "B1=second"},
         1},
        {"a row given twice: its cells join, the later of two in a column stays",
         "<row r=\"2\">" + inlineCell("A2", "old") + inlineCell("C2", "c") + "</row><row r=\"1\">" +
             inlineCell("A1", "top") + "</row><row r=\"2\">" + inlineCell("B2", "b") + inlineCell("A2", "new") +
             "</row>",
         {"A1=top", "A2=new", "B2=b", "C2=c"},
         2},
        {"a row given twice in order: the same",
         "<row r=\"1\">" + inlineCell("A1", "old") + "</row><row r=\"1\">" + inlineCell("A1", "new") + "</row>",
         {"A1=new"},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SheetStatus status;
        auto wb = Workbook::open(write(book(c.sheet)), BookKind::Xlsx, &status);
        ASSERT_TRUE(wb) << status.detail.toStdString();
        SheetRows rows;
        ASSERT_TRUE(wb->readSheet(0, &rows, &status)) << status.detail.toStdString();
        EXPECT_EQ(cellsOf(rows), c.cells);
        EXPECT_EQ(rows.rowCount(), c.rows);
        // The table views agree with the sparse rows.
        const SheetTable table = toTable(rows, HeaderRow::IsData);
        EXPECT_EQ(table.rows.size(), c.rows);
    }
}

TEST_F(XlsxPlacement, RowsPutInOrderStillCountAgainstTheBudget) {
    // Putting rows given out of order in order lays their cells again: a sheet that fits only
    // as written is too large once its rows must be moved.
    QByteArray sheet;
    for (int r = 200; r >= 1; --r) sheet += "<row r=\"" + QByteArray::number(r) + "\"><c><v>7</v></c></row>";
    SheetLimits limits;
    limits.maxBookChars = 200 * (1 + kHeldPlaceChars) + 100;
    SheetStatus status;
    auto wb = Workbook::open(write(book(sheet)), BookKind::Xlsx, &status, limits);
    ASSERT_TRUE(wb);
    SheetRows rows;
    EXPECT_FALSE(wb->readSheet(0, &rows, &status));
    EXPECT_EQ(status.error, SheetError::TooLarge);
    EXPECT_EQ(rows.rowCount(), 0);

    limits.maxBookChars *= 3;
    wb = Workbook::open(write(book(sheet)), BookKind::Xlsx, &status, limits);
    ASSERT_TRUE(wb);
    ASSERT_TRUE(wb->readSheet(0, &rows, &status)) << status.detail.toStdString();
    EXPECT_EQ(rows.rowCount(), 200);
    EXPECT_EQ(rows.heldCells(), 200);
}

// The archive's directory: read once, with turns, and bounded.
TEST_F(XlsxPlacement, TheDirectoryIsReadOnceWithTurnsAndWithinItsBound) {
    Parts parts;
    constexpr int kFiller = 6000;
    for (int i = 0; i < kFiller; ++i) parts.push_back({"media/pad" + std::to_string(i), {}});
    for (auto& p : book("<row>" + inlineCell(nullptr, "x") + "</row>")) parts.push_back(std::move(p));
    const QString path = write(parts);

    // Every part is found (each looked up by name in the index), and the loop turns while
    // the directory is read, before any part.
    int turns = 0;
    ReadProgress progress;
    progress.intervalMs = 0;
    progress.callback = [&](double) {
        ++turns;
        return true;
    };
    SheetStatus status;
    auto wb = Workbook::open(path, BookKind::Xlsx, &status, {}, progress);
    ASSERT_TRUE(wb) << status.detail.toStdString();
    EXPECT_GE(turns, kFiller / 256);
    SheetRows rows;
    ASSERT_TRUE(wb->readSheet(0, &rows, &status));
    EXPECT_EQ(rows.cell(0, 0), QStringLiteral("x"));

    // Cancelled while the directory is read.
    progress.callback = [](double) { return false; };
    EXPECT_FALSE(Workbook::open(path, BookKind::Xlsx, &status, {}, progress));
    EXPECT_EQ(status.error, SheetError::Cancelled);

    // An archive listing more entries than allowed is refused as too large, at once.
    SheetLimits limits;
    limits.maxArchiveEntries = kFiller;
    EXPECT_FALSE(Workbook::open(path, BookKind::Xlsx, &status, limits));
    EXPECT_EQ(status.error, SheetError::TooLarge);
    limits.maxArchiveEntries = kFiller + 5;
    EXPECT_TRUE(Workbook::open(path, BookKind::Xlsx, &status, limits)) << status.detail.toStdString();
}

// Two part names of one 64-bit FNV-1a hash (over the names with ASCII letters lowered), found
// by a search of some CPU-minutes. Under that hash a directory of many entries named the one
// made every lookup of the other compare them all, each read from the archive's directory.
const QByteArray kCollidingA = "xl/ctqwo6wgbk34i2";
const QByteArray kCollidingB = "xl/cvqgxrpk6sjh93";

quint64 fnv1a(QByteArrayView name) {
    quint64 h = 14695981039346656037ull;
    for (const char ch : name) {
        h ^= static_cast<unsigned char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
        h *= 1099511628211ull;
    }
    return h;
}

TEST_F(XlsxPlacement, NamesMadeToShareAHashAreNotComparedOneByOne) {
    ASSERT_EQ(fnv1a(kCollidingA), fnv1a(kCollidingB));
    constexpr int kTwins = 20000;
    PartIndex index;
    for (int i = 0; i < kTwins; ++i) index.add(kCollidingA, quint64(i), quint64(i));
    index.add(kCollidingB, kTwins, kTwins);
    index.seal();
    EXPECT_EQ(index.candidates(kCollidingB).size(), 1u) << "entries compared to find the one of its name";
    EXPECT_EQ(index.candidates(kCollidingA).size(), size_t(kTwins)) << "true twins share any hash";
    // Each index is keyed afresh: what one file was made against says nothing of the next.
    PartIndex next;
    EXPECT_NE(next.hashOf(kCollidingB), index.hashOf(kCollidingB));

    // A workbook whose sheet has the other name behind those entries opens and reads.
    Parts parts;
    for (int i = 0; i < kTwins; ++i) parts.push_back({kCollidingA.toStdString(), {}});
    QByteArray rels = kWorkbookRels;
    rels.replace("Target=\"s.xml\"", "Target=\"" + kCollidingB.mid(3) + "\"");
    for (auto& p : book("<row>" + inlineCell(nullptr, "x") + "</row>", {}, {}, oneSheetWorkbook(), rels)) {
        if (p.first == "xl/s.xml") p.first = kCollidingB.toStdString();
        parts.push_back(std::move(p));
    }
    SheetStatus status;
    auto wb = Workbook::open(write(parts), BookKind::Xlsx, &status);
    ASSERT_TRUE(wb) << status.detail.toStdString();
    SheetRows rows;
    ASSERT_TRUE(wb->readSheet(0, &rows, &status)) << status.detail.toStdString();
    EXPECT_EQ(rows.cell(0, 0), QStringLiteral("x"));
}

TEST_F(XlsxPlacement, AnArchiveWhoseEntryCountOverflowedIsReadToItsDirectorysEnd) {
    // Past 65,535 entries this archive writer leaves the count at 0xFFFF: the directory is
    // then read to its end, and the bound on entries still holds.
    Parts parts;
    for (int i = 0; i < 66000; ++i) parts.push_back({"p" + std::to_string(i), {}});
    for (auto& p : book("<row>" + inlineCell(nullptr, "x") + "</row>")) parts.push_back(std::move(p));
    const QString path = write(parts);
    SheetStatus status;
    auto wb = Workbook::open(path, BookKind::Xlsx, &status);
    ASSERT_TRUE(wb) << status.detail.toStdString();
    SheetRows rows;
    ASSERT_TRUE(wb->readSheet(0, &rows, &status));
    EXPECT_EQ(rows.cell(0, 0), QStringLiteral("x"));
    SheetLimits limits;
    limits.maxArchiveEntries = 66000;
    EXPECT_FALSE(Workbook::open(path, BookKind::Xlsx, &status, limits));
    EXPECT_EQ(status.error, SheetError::TooLarge);
}

TEST_F(XlsxPlacement, PartsAreFoundByNameInAnyCaseAndTheFirstOfTwinsIsTaken) {
    Parts parts = book("<row>" + inlineCell(nullptr, "first") + "</row>");
    parts[2].first = "XL/S.xml";  // the sheet, spelt in other capitals
    parts.push_back({"xl/s.xml", "<worksheet><sheetData><row><c><v>2</v></c></row></sheetData></worksheet>"});
    SheetStatus status;
    auto wb = Workbook::open(write(parts), BookKind::Xlsx, &status);
    ASSERT_TRUE(wb) << status.detail.toStdString();
    SheetRows rows;
    ASSERT_TRUE(wb->readSheet(0, &rows, &status));
    EXPECT_EQ(rows.cell(0, 0), QStringLiteral("first"));
}

TEST_F(XlsxPlacement, SheetNamesAreCutAtTheirBoundAndCounted) {
    // A name longer than a workbook allows is cut (never inside a surrogate pair).
    const QByteArray longName = QByteArray(254, 'n') + "\xF0\x9F\x98\x80" + QByteArray(32000, 'm');
    const QByteArray wb1 = R"(<workbook><sheets><sheet name=")" + longName + R"(" r:id="a"/></sheets></workbook>)";
    SheetStatus status;
    auto wb = Workbook::open(write(book("", {}, {}, wb1)), BookKind::Xlsx, &status);
    ASSERT_TRUE(wb) << status.detail.toStdString();
    EXPECT_EQ(wb->sheetNames().value(0), QString(254, QLatin1Char('n')));

    // Many sheets: their names count against what the workbook may hold.
    QByteArray many = "<workbook><sheets>";
    for (int i = 0; i < 100; ++i) many += R"(<sheet name=")" + QByteArray(300, 'a' + i % 26) + R"(" r:id="a"/>)";
    many += "</sheets></workbook>";
    SheetLimits limits;
    limits.maxBookChars = 20000;
    EXPECT_FALSE(Workbook::open(write(book("", {}, {}, many)), BookKind::Xlsx, &status, limits));
    EXPECT_EQ(status.error, SheetError::TooLarge);
    limits.maxBookChars = 40000;
    wb = Workbook::open(write(book("<row><c><v>1</v></c></row>", {}, {}, many)), BookKind::Xlsx, &status, limits);
    ASSERT_TRUE(wb) << status.detail.toStdString();
    EXPECT_EQ(wb->sheetNames().size(), 100);
    // What is left for a sheet's cells is what the names left.
    limits.maxBookChars = 100 * (255 + 8) + 10;
    wb = Workbook::open(write(book("<row><c><v>1</v></c></row>", {}, {}, many)), BookKind::Xlsx, &status, limits);
    if (wb) {
        SheetRows rows;
        EXPECT_FALSE(wb->readSheet(0, &rows, &status));
        EXPECT_EQ(status.error, SheetError::TooLarge);
    } else {
        EXPECT_EQ(status.error, SheetError::TooLarge);
    }
}

TEST_F(XlsxPlacement, RelationshipsStylesAndEmptyStringsCountAgainstTheBudget) {
    SheetLimits limits;
    limits.maxBookChars = 20000;
    QByteArray rels = kWorkbookRels;
    rels.chop(int(std::strlen("</Relationships>")));
    for (int i = 0; i < 1000; ++i)
        rels += R"(<Relationship Id="p)" + QByteArray::number(i) + R"(" Type="x/worksheet" Target="unused.xml"/>)";
    rels += "</Relationships>";
    QByteArray styles = "<cellXfs>";
    for (int i = 0; i < 12000; ++i) styles += "<xf/>";
    styles += "</cellXfs>";
    QByteArray shared;
    for (int i = 0; i < 3000; ++i) shared += "<si/>";
    const struct {
        const char* what;
        Parts parts;
    } cases[] = {
        {"relationships", book("", {}, {}, oneSheetWorkbook(), rels)},
        {"cell styles", book("", {}, styles)},
        {"empty shared strings", book("", shared)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SheetStatus status;
        EXPECT_FALSE(Workbook::open(write(c.parts), BookKind::Xlsx, &status, limits));
        EXPECT_EQ(status.error, SheetError::TooLarge);
    }
    // Within the budget they read.
    limits.maxBookChars = 200000;
    for (const auto& c : cases) {
        SheetStatus status;
        EXPECT_TRUE(Workbook::open(write(c.parts), BookKind::Xlsx, &status, limits)) << c.what;
    }
}

// The peak of the resident memory a reading of `path` adds, in a process of its own so that
// nothing of this one counts: -1 when it could not be measured.
long long peakGrowthKb(const QString& path, const SheetLimits& limits, SheetError* error) {
    int out[2];
    if (pipe(out) != 0) return -1;
    const pid_t child = fork();
    if (child == 0) {
        close(out[0]);
        struct rusage before {};
        getrusage(RUSAGE_SELF, &before);
        SheetStatus status;
        auto wb = Workbook::open(path, BookKind::Xlsx, &status, limits);
        struct rusage after {};
        getrusage(RUSAGE_SELF, &after);
        const long long report[2] = {after.ru_maxrss - before.ru_maxrss, static_cast<long long>(status.error)};
        (void)!write(out[1], report, sizeof report);
        _exit(0);
    }
    close(out[1]);
    long long report[2] = {-1, 0};
    const bool got = read(out[0], report, sizeof report) == static_cast<ssize_t>(sizeof report);
    close(out[0]);
    int st = 0;
    waitpid(child, &st, 0);
    if (!got) return -1;
    *error = static_cast<SheetError>(report[1]);
    return report[0];
}

TEST_F(XlsxPlacement, SharedStringsNeverHoldMoreThanTheBudgetWhileTheyGrow) {
    // Empty shared strings up to one past what the budget holds (each counts its place): the
    // read ends as too large, and while it ran the process grew by about the budget, not by
    // a store that doubled past it.
    SheetLimits limits;
    limits.maxBookChars = qint64(8) * 1024 * 1024;  // 16 MB
    const int items = static_cast<int>(limits.maxBookChars / kHeldPlaceChars) + 1;
    QByteArray shared;
    shared.reserve(qsizetype(items) * 5);
    for (int i = 0; i < items; ++i) shared += "<si/>";
    const QString path = write(book("", shared));
    SheetError error = SheetError::None;
    const long long grewKb = peakGrowthKb(path, limits, &error);
    ASSERT_GE(grewKb, 0);
    EXPECT_EQ(error, SheetError::TooLarge);
    const long long budgetKb = limits.maxBookChars * 2 / 1024;
    EXPECT_LT(grewKb, budgetKb * 5 / 4) << "grew by " << grewKb << " KB for a budget of " << budgetKb << " KB";
}

// A relationships part of 1,200,000 worksheets, the package's or the workbook's, or a
// workbook of 1,200,000 sheets of one relationship: a turn after each piece of the part, and
// what is kept of it counted at what it holds, so the workbook is read or refused without the
// process growing past what the budget allows.
TEST_F(XlsxPlacement, AMillionRelationshipsOrSheetsAreReadWithTurnsAndWithinTheBudget) {
    constexpr int kRelationships = 1200000;
    const QByteArray kEnd = "</Relationships>";
    QByteArray many;
    many.reserve(qsizetype(kRelationships) * 60);
    for (int i = 0; i < kRelationships; ++i)
        many += R"(<Relationship Id="r)" + QByteArray::number(1000000 + i) + R"(" Type="x/worksheet" Target="s.xml"/>)";
    QByteArray workbookRels = kWorkbookRels;
    workbookRels.insert(workbookRels.size() - kEnd.size(), many);
    const QByteArray packageRels =
        R"(<Relationships><Relationship Id="w" Type="x/officeDocument" Target="xl/workbook.xml"/>)" + many + kEnd;
    many.clear();
    QByteArray sheets = "<workbook><sheets>";
    sheets.reserve(qsizetype(kRelationships) * 40);
    for (int i = 0; i < kRelationships; ++i) sheets += R"(<sheet name="s)" + QByteArray::number(i) + R"(" r:id="a"/>)";
    sheets += "</sheets></workbook>";
    // The sheets under a quarter of the budget: a million of them held as they were counted
    // fitted the whole one.
    const qint64 whole = SheetLimits().maxBookChars;
    struct Case {
        const char* what;
        QString path;
        qint64 partBytes;
        qint64 budget;
        int shareRead;  // the part is read at least this far (1/n) before it ends or is refused
    } cases[] = {
        {"in the workbook's relationships",
         write(book("<row><c><v>1</v></c></row>", {}, {}, oneSheetWorkbook(), workbookRels)), workbookRels.size(),
         whole, 3},
        {"in the package's relationships",
         [&] {
             Parts parts = book("<row><c><v>1</v></c></row>");
             parts.push_back({"_rels/.rels", packageRels});
             return write(parts);
         }(),
         packageRels.size(), whole, 1},
        {"sheets of one relationship", write(book("<row><c><v>1</v></c></row>", {}, {}, sheets)), sheets.size(),
         whole / 4, 20},
    };
    sheets.clear();
    workbookRels.clear();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The process grows by no more than the budget and a quarter: 160 MB for the default.
        SheetLimits limits;
        limits.maxBookChars = c.budget;
        SheetError error = SheetError::None;
        const long long grewKb = peakGrowthKb(c.path, limits, &error);
        ASSERT_GE(grewKb, 0);
        EXPECT_TRUE(error == SheetError::None || error == SheetError::TooLarge) << int(error);
        const long long budgetKb = limits.maxBookChars * 2 / 1024;
        EXPECT_LT(grewKb, budgetKb * 5 / 4) << "grew by " << grewKb << " KB for a budget of " << budgetKb << " KB";

        // The hook is called after every piece of the part inflated (64 KiB), however far the
        // part is read before it ends or is refused.
        int calls = 0;
        ReadProgress progress;
        progress.intervalMs = 0;
        progress.callback = [&](double) {
            ++calls;
            return true;
        };
        SheetStatus status;
        auto wb = Workbook::open(c.path, BookKind::Xlsx, &status, limits, progress);
        EXPECT_TRUE(wb || status.error == SheetError::TooLarge) << status.detail.toStdString();
        EXPECT_GE(calls, c.partBytes / c.shareRead / (64 * 1024));
    }
}

}  // namespace

// A relationship's target names a part, and no part's name is longer than the 65535 bytes an
// archive's directory can give one: a longer target is refused as too large. One of
// 50,000,000 characters (a packed part of a few hundred KB) is refused while its part is still
// read, with turns, before the parser has held the tag whole; followed or not, the process
// does not grow by the hundreds of MB that tag would take. A long name that can name a part
// is followed.
TEST_F(XlsxPlacement, ARelationshipTargetIsBoundedByTheLongestPartNameAndReadWithTurns) {
    const QByteArray huge(50000000, 'a');
    const auto rels = [](const QByteArray& type, const QByteArray& target) {
        QByteArray r = kWorkbookRels;
        r.insert(r.indexOf("</Relationships>"),
                 R"(<Relationship Id="z" Type="x/)" + type + R"(" Target=")" + target + R"("/>)");
        return r;
    };
    const QByteArray sheet = "<row>" + inlineCell(nullptr, "x") + "</row>";
    struct Case {
        const char* what;
        QString path;
        bool huge;  // a target of 50,000,000 characters
    };
    std::vector<Case> cases;
    cases.push_back({"a worksheet's", write(book(sheet, {}, {}, oneSheetWorkbook(), rels("worksheet", huge))), true});
    {
        Parts parts = book(sheet);
        parts.push_back({"_rels/.rels", R"(<Relationships><Relationship Id="w" Type="x/officeDocument" Target=")" +
                                            huge + R"("/></Relationships>)"});
        cases.push_back({"the workbook's, in the package's relationships", write(parts), true});
    }
    cases.push_back(
        {"the shared strings'", write(book(sheet, {}, {}, oneSheetWorkbook(), rels("sharedStrings", huge))), true});
    cases.push_back({"the styles'", write(book(sheet, {}, {}, oneSheetWorkbook(), rels("styles", huge))), true});
    cases.push_back(
        {"an image's, not followed", write(book(sheet, {}, {}, oneSheetWorkbook(), rels("image", huge))), true});
    cases.push_back({"a worksheet's one byte past the longest name",
                     write(book(sheet, {}, {}, oneSheetWorkbook(), rels("worksheet", QByteArray(65536, 'a')))), false});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int calls = 0;
        ReadProgress progress;
        progress.intervalMs = 0;
        progress.callback = [&](double) {
            ++calls;
            return true;
        };
        SheetStatus status;
        EXPECT_FALSE(Workbook::open(c.path, BookKind::Xlsx, &status, {}, progress));
        EXPECT_EQ(status.error, SheetError::TooLarge) << status.detail.toStdString();
        if (!c.huge) continue;
        // The loop turned after every piece (64 KiB) read before the refusal.
        EXPECT_GE(calls, 8);
        SheetError error = SheetError::None;
        const long long grewKb = peakGrowthKb(c.path, {}, &error);
        ASSERT_GE(grewKb, 0);
        EXPECT_EQ(error, SheetError::TooLarge);
        EXPECT_LT(grewKb, 32 * 1024) << "grew by " << grewKb << " KB";
    }

    // A long name that names a part is followed.
    const std::string longName(60000, 'n');
    Parts parts = book({}, {}, {}, R"(<workbook><sheets><sheet name="long" r:id="z"/></sheets></workbook>)",
                       rels("worksheet", QByteArray::fromStdString(longName + ".xml")));
    parts.push_back({"xl/" + longName + ".xml", "<worksheet><sheetData>" + sheet + "</sheetData></worksheet>"});
    SheetStatus status;
    auto wb = Workbook::open(write(parts), BookKind::Xlsx, &status);
    ASSERT_TRUE(wb) << status.detail.toStdString();
    SheetRows rows;
    ASSERT_TRUE(wb->readSheet(0, &rows, &status)) << status.detail.toStdString();
    EXPECT_EQ(rows.cell(0, 0), QStringLiteral("x"));
}

// Many long targets turn the loop as one long one does: the turns count the bytes of every
// target handled, in the relationships that list them and in the workbook whose sheets name
// them (each sheet's part name is copied for it), never starting afresh with each target. A
// hook that asks to stop while the sheets are taken stops the open.
TEST_F(XlsxPlacement, ManyLongRelationshipTargetsAreReadWithTurns) {
    constexpr int kSheets = 300;
    const QByteArray longName(65000, 'n');  // just under the longest name of a part
    const auto relationship = [](const QByteArray& id, const QByteArray& target) {
        return R"(<Relationship Id=")" + id + R"(" Type="x/worksheet" Target=")" + target + R"("/>)";
    };
    const auto sheet = [](int i, const QByteArray& id) {
        return R"(<sheet name="s)" + QByteArray::number(i) + R"(" r:id=")" + id + R"("/>)";
    };
    QByteArray manyRels = "<Relationships>";
    QByteArray manySheets = "<workbook><sheets>";
    QByteArray oneTargetSheets = "<workbook><sheets>";
    for (int i = 0; i < kSheets; ++i) {
        const QByteArray id = "r" + QByteArray::number(i);
        manyRels += relationship(id, longName + QByteArray::number(i));
        manySheets += sheet(i, id);
        oneTargetSheets += sheet(i, "r");
    }
    manyRels += "</Relationships>";
    manySheets += "</sheets></workbook>";
    oneTargetSheets += "</sheets></workbook>";
    const QByteArray oneRel = "<Relationships>" + relationship("r", longName) + "</Relationships>";
    struct Case {
        const char* what;
        QString path;
        qint64 targetBytes;  // what the relationships and the sheets handle of the targets
    } cases[] = {
        {"a sheet of each of many long targets", write(book({}, {}, {}, manySheets, manyRels)),
         2 * qint64(kSheets) * (longName.size() + 3)},
        {"many sheets of one long target", write(book({}, {}, {}, oneTargetSheets, oneRel)),
         qint64(kSheets + 1) * longName.size()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int calls = 0;
        ReadProgress progress;
        progress.intervalMs = 0;
        progress.callback = [&](double) {
            ++calls;
            return true;
        };
        SheetStatus status;
        auto wb = Workbook::open(c.path, BookKind::Xlsx, &status, {}, progress);
        ASSERT_TRUE(wb) << status.detail.toStdString();
        EXPECT_EQ(wb->sheetNames().size(), kSheets);
        EXPECT_GE(calls, c.targetBytes / (64 * 1024));
    }

    int calls = 0;
    ReadProgress stopping;
    stopping.intervalMs = 0;
    stopping.callback = [&](double) { return ++calls < 5; };
    SheetStatus status;
    EXPECT_FALSE(Workbook::open(cases[1].path, BookKind::Xlsx, &status, {}, stopping));
    EXPECT_EQ(status.error, SheetError::Cancelled) << status.detail.toStdString();
    EXPECT_EQ(calls, 5);
}
