// One input, read the three ways a user's file is read: as an .xls workbook, as an .xlsx
// workbook and as a text file. Nothing may crash, hang or grow without bound.
#include "platform/sheets/TextLineReader.h"
#include "platform/sheets/Workbook.h"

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
            if (book->readSheet(i, &rows)) (void)toTable(rows, HeaderRow::NamesColumns);
        }
    }
    TextLineReader text;
    if (text.open(path)) {
        QString line;
        while (text.next(&line)) {
        }
    }
    return 0;
}
