// The XML inside an .xlsx workbook, read as the program reads it: the input is the sheet's rows,
// the shared string items, the workbook and the styles' content, apart at lines of "%%", put
// into an archive
// with the relationships that name them (so the mutations reach the XML, not only the
// archive's bytes). A fifth piece, when there is one, is the workbook's relationships part in
// their place; a sixth, names (a line each) of empty entries the archive lists before the
// parts (twins of a part's name, in other capitals, names of one hash). Nothing may crash, hang or grow without bound:
// no row, column or cell beyond the limits, each row's cells in ascending columns, no sheet name past its bound, the
// texts of a sheet's cells within what a workbook may hold. In a seed named "placed-...",
// every cell whose text is a cell reference ("C1") must stand at that reference. Whatever
// sheet is read is written again by the writer and read back the same, every unit of every
// cell (escapes and what XML cannot hold included).
#include "platform/sheets/Workbook.h"
#include "platform/sheets/XlsxWriter.h"
#include "tests/fuzz/sheets/HeldRowsCheck.h"
#include "tests/fuzz/sheets/MemFile.h"
#include "tests/fuzz/support/FuzzCheck.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <minizip/zip.h>
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

using namespace tavo::sheets;

namespace {

bool writeBook(const QString& path, const QList<QByteArray>& pieces) {
    static const QByteArray fixedRels = R"(<Relationships><Relationship Id="a" Type="x/worksheet" Target="s.xml"/>)"
                                        R"(<Relationship Id="b" Type="x/sharedStrings" Target="t.xml"/>)"
                                        R"(<Relationship Id="c" Type="x/styles" Target="y.xml"/></Relationships>)";
    const QByteArray rels = pieces.size() > 4 ? pieces[4] : fixedRels;
    const QByteArray workbook = pieces.size() > 2 ? pieces[2]
                                                  : QByteArray(R"(<workbook><sheets><sheet name="s" r:id="a"/>)"
                                                               R"(</sheets></workbook>)");
    const std::pair<const char*, QByteArray> parts[] = {
        {"xl/_rels/workbook.xml.rels", rels},
        {"xl/workbook.xml", workbook},
        {"xl/s.xml", "<worksheet><sheetData>" + pieces.value(0) + "</sheetData></worksheet>"},
        {"xl/t.xml", "<sst>" + pieces.value(1) + "</sst>"},
        {"xl/y.xml", "<styleSheet>" + pieces.value(3) + "</styleSheet>"}};
    zipFile zf = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    if (!zf) return false;
    if (pieces.size() > 5) {
        for (const QByteArray& name : pieces[5].split('\n')) {
            if (name.isEmpty() || name.contains('\0')) continue;
            zipOpenNewFileInZip64(zf, name.constData(), nullptr, nullptr, 0, nullptr, 0, nullptr, 0, 0, 0);
            zipCloseFileInZip(zf);
        }
    }
    for (const auto& [name, data] : parts) {
        zipOpenNewFileInZip64(zf, name, nullptr, nullptr, 0, nullptr, 0, nullptr, 0, 0, 0);  // stored: quick
        zipWriteInFileInZip(zf, data.constData(), static_cast<unsigned>(data.size()));
        zipCloseFileInZip(zf);
    }
    return zipClose(zf, nullptr) == ZIP_OK;
}

QString refName(int row, int column) {
    QString letters;
    for (int c = column + 1; c > 0; c = (c - 1) / 26) letters.prepend(QChar(u'A' + (c - 1) % 26));
    return letters + QString::number(row + 1);
}

// The sheet written by the writer and read back holds the same cells.
void checkRewritten(const SheetRows& rows) {
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("again.xlsx"));
    {
        XlsxWriter w(path);
        FUZZ_CHECK(w.addSheet(QStringLiteral("s")));
        for (int r = 0; r < rows.rowCount(); ++r) {
            QVariantList cells(rows.rowWidth(r));
            rows.forEachCell(r, [&](int column, const QString& text) { cells[column] = text; });
            FUZZ_CHECK_MSG(w.writeRow(cells), w.errorString().toStdString());
        }
        FUZZ_CHECK_MSG(w.commit(), w.errorString().toStdString());
    }
    SheetStatus status;
    auto again = Workbook::open(path, BookKind::Xlsx, &status);
    FUZZ_CHECK_MSG(again, status.detail.toStdString());
    SheetRows back;
    FUZZ_CHECK_MSG(again->readSheet(0, &back, &status), status.detail.toStdString());
    FUZZ_CHECK(back.rowCount() == rows.rowCount() && back.heldCells() == rows.heldCells());
    for (int r = 0; r < rows.rowCount(); ++r) {
        FUZZ_CHECK(back.rowWidth(r) == rows.rowWidth(r));
        rows.forEachCell(r, [&](int column, const QString& text) {
            FUZZ_CHECK_MSG(back.cell(r, column) == text, refName(r, column).toStdString());
        });
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static tavo::fuzz::MemFile file;
    QList<QByteArray> parts;
    // A line of "%%" parts the pieces (kept readable in the seeds).
    const QByteArray whole(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    qsizetype from = 0;
    while (parts.size() < 6) {
        const qsizetype at = whole.indexOf("\n%%\n", from);
        if (at < 0) {
            parts.append(whole.mid(from));
            break;
        }
        parts.append(whole.mid(from, at - from));
        from = at + 4;
    }
    if (!file.set(nullptr, 0) || !writeBook(file.path(), parts)) return 0;

    SheetLimits limits;
    limits.maxPartBytes = 1024 * 1024;
    limits.maxCellChars = 2000;
    limits.maxRows = 5000;
    limits.maxColumns = 300;
    limits.maxBookChars = 200000;
    limits.maxArchiveEntries = 100;
    const bool placedSeed =
        std::filesystem::path(tavo::fuzz::currentInputName()).filename().string().rfind("placed-", 0) == 0;
    SheetStatus status;
    auto book = Workbook::open(file.path(), BookKind::Xlsx, &status, limits);
    FUZZ_CHECK(static_cast<bool>(book) == (status.error == SheetError::None));
    FUZZ_CHECK_MSG(!placedSeed || book, status.detail.toStdString());
    if (!book) return 0;
    for (const QString& name : book->sheetNames()) FUZZ_CHECK(name.size() <= 255);
    SheetRows rows;
    const bool read = book->readSheet(0, &rows, &status);
    FUZZ_CHECK_MSG(!placedSeed || read, status.detail.toStdString());
    if (!read) {
        FUZZ_CHECK(status.error != SheetError::None && rows.rowCount() == 0);
        return 0;
    }
    static const QRegularExpression reference(QStringLiteral("^[A-Z]{1,3}[1-9][0-9]{0,6}$"));
    tavo::fuzz::CheckHeldRows(rows, limits, [&](int r, int column, const QString& text) {
        if (placedSeed && reference.match(text).hasMatch())
            FUZZ_CHECK_MSG(text == refName(r, column),
                           text.toStdString() + " stands at " + refName(r, column).toStdString());
    });
    // The last row holds a cell: rows end at the last with a value.
    if (rows.rowCount() > 0) FUZZ_CHECK(rows.rowWidth(rows.rowCount() - 1) > 0);
    checkRewritten(rows);
    return 0;
}
