// The custom data import from a sheet to the custom table: the sheet's rows, the mapping the
// window builds from them and the user's edits of it, and "确定", which lays the rows out as
// the table. The sheet comes from the bytes (the workbook readers have their own harness).
//
// Bytes: two sheets, each a column count, a row count, then zero-ended cell texts row by row
// (a cell of the single byte 0x01 puts one value far to the right instead); then operations,
// one byte each and their arguments, on the mapping of the first sheet:
//   0 edit a mapping cell, 1 add a column, 2 delete a row, 3 choose a sheet, 4 "确定".
// Properties: the mapping always starts with 手机号码, its names and its sheet columns are
// each unique; a sheet wider than the table's limit changes nothing; a refused "确定" leaves
// the table as it was; an accepted one gives the mapping's names as headers and, per row, a
// first-seen 11-digit number with the cells of the sheet row it came from.

#include "client/send/AddCstController.h"
#include "client/send/CstTableModel.h"
#include "platform/core/Prompter.h"
#include "tests/fuzz/support/FuzzCheck.h"
#include "tests/fuzz/support/FuzzInput.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

using namespace tavo;
using tavo::fuzz::FuzzInput;

namespace {

class QuietPrompter final : public IPrompter {
public:
    MsgAnswer message(const QString& text, const QString&, MsgIcon, MsgButtons) override {
        last = text;
        return MsgAnswer::Ok;
    }
    QString openFileName(const QString&, const QString&, const QString&) override { return {}; }
    QString saveFileName(const QString&, const QString&, const QString&) override { return {}; }
    QString existingDirectory(const QString&, const QString&) override { return {}; }
    QString last;
};

class FuzzBook final : public sheets::Workbook {
public:
    explicit FuzzBook(QList<sheets::SheetRows> sheets) : Workbook(sheets::SheetLimits{}), m_sheets(std::move(sheets)) {
        m_names = {QStringLiteral("一"), QStringLiteral("二")};
    }

protected:
    bool doReadSheet(int index, sheets::SheetRows* rows, sheets::SheetStatus*, const sheets::ReadProgress&) override {
        *rows = m_sheets.at(index);
        return true;
    }

private:
    QList<sheets::SheetRows> m_sheets;
};

QString gPath;

QString text(std::string_view bytes) {
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

sheets::SheetRows takeSheet(FuzzInput& in) {
    const int columns = in.takeInt(0, 8);
    const int rows = in.takeInt(0, 24);
    sheets::SheetRows sheet;
    for (int r = 0; r < rows && in.remaining() > 0; ++r) {
        for (int c = 0; c < columns; ++c) {
            const std::string_view cell = in.takeUntilZero();
            if (cell == std::string_view("\x01", 1)) {
                // One value far to the right, as a sheet with a stray cell in a far column gives.
                sheet.addCell(std::max(c, in.takeInt(0, 16383)), QStringLiteral("远"));
                break;
            }
            if (!cell.empty()) sheet.addCell(c, text(cell));
        }
        sheet.endRow();
    }
    return sheet;
}

void checkMapping(const AddCstController& c) {
    const auto& rows = c.mapping();
    FUZZ_CHECK(!rows.isEmpty());
    FUZZ_CHECK(rows.first().name == kCstPhoneHeader);
    QSet<QString> names, excels;
    for (const auto& r : rows) {
        if (!r.name.isEmpty()) {
            FUZZ_CHECK_MSG(!names.contains(r.name), r.name.toStdString());
            names.insert(r.name);
        }
        if (!r.excel.isEmpty()) {
            FUZZ_CHECK_MSG(!excels.contains(r.excel), r.excel.toStdString());
            excels.insert(r.excel);
        }
    }
    FUZZ_CHECK(c.excelColumns().size() <= kAddCstMostColumns);
}

// The table after an accepted "确定", against the sheet as a table and the mapping.
void checkTable(const AddCstController& c, const sheets::SheetTable& sheet, const CstTableModel& table) {
    const auto& mapping = c.mapping();
    FUZZ_CHECK(table.columns() == mapping.size());
    QList<int> source;
    for (int i = 0; i < mapping.size(); ++i) {
        FUZZ_CHECK(table.header(i) == mapping[i].name);
        source.append(int(sheet.columns.indexOf(mapping[i].excel)));
        FUZZ_CHECK(source.last() >= 0);
    }
    // The first sheet row of each valid number, in sheet order.
    QList<int> expected;
    QSet<QString> seen;
    for (int r = 0; r < sheet.rows.size(); ++r) {
        const QString n = sheet.rows[r].value(source.first());
        if (n.size() != 11 || seen.contains(n)) continue;
        bool digits = true;
        for (QChar ch : n) digits = digits && ch >= QLatin1Char('0') && ch <= QLatin1Char('9');
        if (!digits) continue;
        seen.insert(n);
        expected.append(r);
    }
    FUZZ_CHECK(table.dataRowCount() == expected.size());
    for (int i = 0; i < expected.size(); ++i)
        for (int col = 0; col < source.size(); ++col)
            FUZZ_CHECK(table.cell(i, col) == sheet.rows[expected[i]].value(source[col]));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv);
    // The window asks that the chosen path exists; the book itself comes from the bytes.
    gPath = QDir::temp().filePath(
        QStringLiteral("tavo-fuzz-custom-import-%1.xlsx").arg(QCoreApplication::applicationPid()));
    QFile f(gPath);
    if (f.open(QIODevice::WriteOnly)) f.write("x");
    std::atexit([] { QFile::remove(gPath); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    QList<sheets::SheetRows> sheets{takeSheet(in), takeSheet(in)};
    QuietPrompter prompter;
    AddCstController c({prompter,
                        [&](const QString&, sheets::BookKind, sheets::SheetStatus*, const sheets::ReadProgress&) {
                            return std::unique_ptr<sheets::Workbook>(new FuzzBook(sheets));
                        },
                        [] {}});
    c.load(gPath);
    const bool tooWide = sheets[0].columnCount() > kAddCstMostColumns;
    FUZZ_CHECK(tooWide == (c.currentSheet() < 0));
    if (tooWide) FUZZ_CHECK(prompter.last == kAddCstTooManyColumnsText && c.mapping().size() == 1);
    checkMapping(c);

    CstTableModel table;
    for (int ops = 0; in.remaining() > 0 && ops < 64; ++ops) {
        switch (in.takeByte() % 5) {
            case 0: {
                const int row = in.takeInt(-1, int(c.mapping().size()));
                const int column = in.takeInt(0, 1);
                QString t = text(in.takeUntilZero());
                // Often one of the sheet's own column names, as the drop-down offers.
                if (column == 1 && t.size() == 1 && !c.excelColumns().isEmpty())
                    t = c.excelColumns().value(t.at(0).unicode() % c.excelColumns().size());
                const auto before = c.mapping();
                const bool kept = c.afterEdit(row, column, t);
                if (!kept) {
                    FUZZ_CHECK(c.mapping().size() == before.size());
                    for (int i = 0; i < before.size(); ++i)
                        FUZZ_CHECK(c.mapping()[i].name == before[i].name && c.mapping()[i].excel == before[i].excel);
                }
                break;
            }
            case 1:
                c.xbAdd_Click();
                break;
            case 2:
                c.xpDel_Click(in.takeInt(-1, int(c.mapping().size())));
                break;
            case 3: {
                const int index = in.takeInt(0, 2);
                const int before = c.currentSheet();
                c.chooseSheet(index);
                if (index < 2) FUZZ_CHECK((sheets[index].columnCount() > kAddCstMostColumns) == (c.currentSheet() < 0));
                if (index == 2) FUZZ_CHECK(c.currentSheet() == before);
                break;
            }
            default: {
                const CstTableData before = table.data();
                if (c.xpOK_Click(table)) {
                    FUZZ_CHECK(c.currentSheet() >= 0);
                    checkTable(c, sheets::toTable(sheets[c.currentSheet()], sheets::HeaderRow::NamesColumns), table);
                } else {
                    FUZZ_CHECK(table.data().headers == before.headers && table.data().rows == before.rows);
                }
                break;
            }
        }
        checkMapping(c);
    }
    return 0;
}
