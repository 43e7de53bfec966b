// One input, read the three ways a user's file is read: as an .xls workbook, as an .xlsx
// workbook and as a text file. Nothing may crash, hang or grow without bound; the two views
// of a sheet keep its rows, and a text file gives no more pieces than it has line ends.
#include "platform/sheets/TextLineReader.h"
#include "platform/sheets/Workbook.h"
#include "tests/fuzz/support/FuzzCheck.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

using namespace tavo::sheets;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("input"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
        f.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    for (BookKind kind : {BookKind::Xls, BookKind::Xlsx}) {
        auto book = Workbook::open(path, kind);
        if (!book) continue;
        for (int i = 0; i < book->sheetNames().size(); ++i) {
            SheetRows rows;
            if (!book->readSheet(i, &rows)) continue;
            const SheetTable data = toTable(rows, HeaderRow::IsData);
            const SheetTable named = toTable(rows, HeaderRow::NamesColumns);
            FUZZ_CHECK(data.rows.size() == rows.rowCount());
            FUZZ_CHECK(named.rows.size() == qMax(0, rows.rowCount() - 1));
            FUZZ_CHECK(data.columns.size() == rows.columnCount());
            for (const QStringList& row : data.rows) FUZZ_CHECK(row.size() == data.columns.size());
        }
    }
    TextLineReader text;
    if (text.open(path)) {
        QString line;
        qint64 pieces = 0;
        while (text.next(&line)) ++pieces;
        FUZZ_CHECK_MSG(pieces <= static_cast<qint64>(size) + 1, std::to_string(pieces));
    }
    return 0;
}
