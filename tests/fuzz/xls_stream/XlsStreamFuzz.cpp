// The stream the .xls reader child sends back, read the program's way with small limits: the
// outcome is the same however the bytes are split; a finished sheet holds no row, column,
// cell or text beyond the limits; a failure is a damaged workbook, a cell past the limit or no
// such sheet, or a sheet too large for what the workbook may hold. In round-trip mode the
// input instead chooses cells within the limits, which are written as the child writes them
// (in runs of cells the input ends) and must read back exactly.
#include "platform/core/Utf8Text.h"
#include "platform/sheets/XlsStreamReader.h"
#include "tests/fuzz/support/FuzzCheck.h"
#include "tests/fuzz/support/FuzzInput.h"

#include <cstddef>
#include <cstdint>
#include <string>

using namespace tavo::sheets;
using State = xlsstream::Reader::State;

namespace {

struct Outcome {
    State state;
    SheetStatus status;
    bool reported;
    QStringList names;
    QList<QStringList> rows;
    int columns = 0;
};

Outcome receive(const SheetLimits& limits, bool sheet, int maxNames, std::string_view bytes, std::size_t piece) {
    xlsstream::Reader reader(limits);
    SheetRows rows;
    if (sheet)
        reader.expectSheet(&rows);
    else
        reader.expectNames(maxNames);
    for (std::size_t at = 0; at < bytes.size(); at += piece)
        reader.feed(bytes.data() + at, std::min(piece, bytes.size() - at));
    reader.endOfStream();
    Outcome o{reader.state(), reader.status(), reader.reportedFailure(), reader.names(), {}, rows.columnCount()};
    FUZZ_CHECK(o.state != State::More);
    if (o.state == State::Done && sheet) {
        FUZZ_CHECK_MSG(rows.rowCount() <= limits.maxRows, std::to_string(rows.rowCount()));
        FUZZ_CHECK_MSG(rows.columnCount() <= limits.maxColumns, std::to_string(rows.columnCount()));
        FUZZ_CHECK(rows.heldCells() <= limits.maxXlsGridCells);
        for (int r = 0; r < rows.rowCount(); ++r) {
            int last = -1;
            rows.forEachCell(r, [&](int column, const QString& text) {
                FUZZ_CHECK(column > last && !text.isEmpty() && text.size() <= limits.maxCellChars);
                last = column;
            });
            o.rows.append(rows.row(r));
        }
        FUZZ_CHECK(rows.rowCount() == 0 || rows.rowWidth(rows.rowCount() - 1) > 0);  // no trailing empty row
    }
    if (o.state == State::Failed) {
        const SheetError e = o.status.error;
        FUZZ_CHECK(e == SheetError::NotAWorkbook || e == SheetError::TooLarge || e == SheetError::NoSuchSheet ||
                   e == SheetError::Encrypted);
        FUZZ_CHECK(!o.status.detail.isEmpty());
    }
    return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tavo::fuzz::FuzzInput in(data, size);
    const int mode = in.takeByte();
    SheetLimits limits;
    limits.maxRows = in.takeInt(0, 300);
    limits.maxColumns = in.takeInt(0, 40);
    limits.maxCellChars = in.takeInt(0, 64);
    limits.maxXlsGridCells = in.takeInt(0, 2000);
    const bool sheet = mode & 1;

    if (mode & 2) {
        // Round trip: cells chosen within the limits, in order, as the child sends them.
        std::string bytes;
        // The size the reader program announces first, true or not, only makes room.
        if (mode & 4)
            xlsstream::putSheetSize(&bytes, in.takeInt(0, 1000), in.takeInt(0, 5000), in.takeInt(0, 60000), 0);
        QList<QStringList> expected;
        // Cells go in runs as the reader program gathers them; the input says where a run ends.
        xlsstream::CellBlock block;
        const auto flush = [&] {
            if (block.empty()) return;
            const xlsstream::CellBlock::Pieces p = block.pieces();
            bytes.append(p.head);
            bytes.append(p.places);
            bytes.append(p.narrow);
            bytes.append(p.texts);
            block.clear();
        };
        int row = 0, column = -1;
        qint64 cells = 0;
        while (in.remaining() > 0 && limits.maxRows > 0 && limits.maxColumns > 0 && limits.maxCellChars > 0 &&
               cells < limits.maxXlsGridCells) {
            const int step = in.takeInt(0, 3);
            if (step > 0 || column + 1 >= limits.maxColumns) {
                row += std::max(step, 1);
                column = -1;
            }
            if (row >= limits.maxRows) break;
            column += 1 + in.takeInt(0, limits.maxColumns - column - 2 < 0 ? 0 : limits.maxColumns - column - 2);
            const std::string_view raw = in.takeUntilZero();
            {
                // The reader's conversion of any bytes: as many units as it counts, and a
                // well-formed text exactly as the program's own decoder reads it.
                std::string units(2 * raw.size(), '\0');
                const std::size_t n = xlsstream::putUtf16(raw, units.data());
                FUZZ_CHECK(n == xlsstream::utf16Units(raw));
                const QString decoded =
                    tavo::TextFromUtf8(QByteArrayView(raw.data(), static_cast<qsizetype>(raw.size())));
                if (decoded.toUtf8() == QByteArray(raw.data(), static_cast<qsizetype>(raw.size())))
                    FUZZ_CHECK(QStringView(reinterpret_cast<const QChar*>(units.data()), static_cast<qsizetype>(n)) ==
                               decoded);
            }
            QString text = tavo::TextFromUtf8(QByteArrayView(raw.data(), static_cast<qsizetype>(raw.size())))
                               .left(limits.maxCellChars);
            if (text.size() > 0 && text.back().isHighSurrogate()) text.chop(1);
            if (text.isEmpty()) text = QStringLiteral("x");
            while (expected.size() <= row) expected.append(QStringList());
            QStringList& cellsOfRow = expected[row];
            while (cellsOfRow.size() < column) cellsOfRow.append(QString());
            cellsOfRow.append(text);
            const std::string utf8 = text.toStdString();
            if (block.fullFor(utf8.size())) flush();
            block.add(static_cast<std::uint32_t>(row), static_cast<std::uint32_t>(column), utf8);
            ++cells;
            if (in.takeBool()) {
                flush();
                xlsstream::putProgress(&bytes, in.takeInt(0, 100) / 100.0);
            }
        }
        flush();
        xlsstream::putSheetEnd(&bytes);
        const Outcome o = receive(limits, true, 0, bytes, 1 + in.takeInt(0, 40));
        FUZZ_CHECK_MSG(o.state == State::Done, o.status.detail.toStdString());
        FUZZ_CHECK(o.rows.size() == expected.size());
        for (int r = 0; r < expected.size(); ++r) {
            QStringList want = expected[r];
            while (want.size() < o.columns) want.append(QString());
            FUZZ_CHECK_MSG(o.rows[r] == want, std::to_string(r));
        }
        return 0;
    }

    // What the workbook may hold, small enough that a sheet's size can tell it is too large.
    limits.maxBookChars = 4096 + qint64(limits.maxXlsGridCells) * 4;
    const std::size_t piece = 1 + static_cast<std::size_t>(in.takeInt(0, 63));
    const int maxNames = in.takeInt(0, 255);
    const std::string_view bytes = in.rest();
    const Outcome whole = receive(limits, sheet, maxNames, bytes, bytes.size() + 1);
    const Outcome split = receive(limits, sheet, maxNames, bytes, piece);
    FUZZ_CHECK(split.state == whole.state);
    FUZZ_CHECK(split.status.error == whole.status.error && split.reported == whole.reported);
    FUZZ_CHECK(split.names == whole.names);
    FUZZ_CHECK(split.rows == whole.rows);
    return 0;
}
