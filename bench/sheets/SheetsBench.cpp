// Workbook reading speed, each figure beside a reference measured in the same run:
// - a 65,535-row, 4-column .xls (made by xlwt) read through the layer, beside walking the same
//   cells with FreeXL alone;
// - the same rows as .xlsx (made by the layer's writer), beside a bare QXmlStreamReader pass
//   over the unpacked sheet XML.
// Run: bench_sheets [repetitions]
#include "bench/support/BestOf.h"
#include "platform/sheets/Workbook.h"
#include "platform/sheets/XlsxWriter.h"
#include "tests/support/XlsFixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <freexl.h>
#include <minizip/unzip.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>

namespace {

using namespace tavo::sheets;
using tavo::bench::best;
using tavo::bench::report;

constexpr int kRows = 65535;
constexpr int kColumns = 4;

long layerRead(const QString& path, BookKind kind) {
    auto book = Workbook::open(path, kind);
    SheetRows rows;
    if (!book || !book->readSheet(0, &rows)) return -1;
    return rows.rowCount();
}

long freexlAlone(const QString& path) {
    const void* h = nullptr;
    long cells = 0;
    if (freexl_open(QFile::encodeName(path).constData(), &h) == FREEXL_OK) {
        unsigned int rows = 0;
        unsigned short cols = 0;
        freexl_select_active_worksheet(h, 0);
        freexl_worksheet_dimensions(h, &rows, &cols);
        for (unsigned int r = 0; r < rows; ++r)
            for (unsigned short c = 0; c < cols; ++c) {
                FreeXL_CellValue v;
                if (freexl_get_cell_value(h, r, c, &v) == FREEXL_OK && v.type != FREEXL_CELL_NULL) ++cells;
            }
    }
    freexl_close(h);
    return cells;
}

QByteArray unpack(const QString& path, const char* part) {
    QByteArray out;
    unzFile zf = unzOpen64(QFile::encodeName(path).constData());
    if (zf && unzLocateFile(zf, part, 2) == UNZ_OK && unzOpenCurrentFile(zf) == UNZ_OK) {
        char buf[65536];
        int n = 0;
        while ((n = unzReadCurrentFile(zf, buf, sizeof buf)) > 0) out.append(buf, n);
        unzCloseCurrentFile(zf);
    }
    if (zf) unzClose(zf);
    return out;
}

long bareXml(const QByteArray& xml) {
    QXmlStreamReader r(xml);
    long texts = 0;
    while (!r.atEnd()) {
        if (r.readNext() == QXmlStreamReader::Characters) ++texts;
    }
    return texts;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int reps = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    QTemporaryDir dir;

    const QString xls = dir.filePath(QStringLiteral("big.xls"));
    QString error;
    const QJsonObject generate{{QStringLiteral("rows"), kRows}, {QStringLiteral("columns"), kColumns}};
    if (!tavo::test::makeXls(xls,
                             QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("s")},
                                                    {QStringLiteral("generate"), generate}}},
                             &error)) {
        std::fprintf(stderr, "cannot make the .xls: %s\n", qPrintable(error));
        return 1;
    }
    const QString xlsx = dir.filePath(QStringLiteral("big.xlsx"));
    {
        XlsxWriter w(xlsx);
        w.addSheet(QStringLiteral("s"));
        for (int r = 0; r < kRows; ++r) {
            QVariantList row{13900000000.0 + r};
            for (int c = 1; c < kColumns; ++c) row.append(QStringLiteral("r%1c%2").arg(r).arg(c));
            w.writeRow(row);
        }
        if (!w.commit()) {
            std::fprintf(stderr, "cannot write the .xlsx: %s\n", qPrintable(w.errorString()));
            return 1;
        }
    }
    const QByteArray sheetXml = unpack(xlsx, "xl/worksheets/sheet1.xml");

    std::printf("%d rows x %d columns, best of %d\n", kRows, kColumns, reps);
    long check = 0;
    const double xlsMs = best(reps, [&] { check += layerRead(xls, BookKind::Xls); });
    const double freexlMs = best(reps, [&] { check += freexlAlone(xls); });
    report(".xls through the layer", xlsMs, "FreeXL alone", freexlMs);
    const double xlsxMs = best(reps, [&] { check += layerRead(xlsx, BookKind::Xlsx); });
    const double xmlMs = best(reps, [&] { check += bareXml(sheetXml); });
    report(".xlsx through the layer", xlsxMs, "bare QXmlStreamReader pass", xmlMs);
    std::printf("(checksum %ld)\n", check);
    return 0;
}
