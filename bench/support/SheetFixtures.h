#pragma once
// The sheets both sheet benchmarks read: their shapes, and the .xlsx files made of them.

#include "platform/sheets/XlsxWriter.h"

#include <QFile>
#include <QString>
#include <QVariantList>

#include <minizip/zip.h>
#include <zlib.h>

#include <string>
#include <utility>
#include <vector>

namespace tavo::bench {

// The codes shape: a number and short codes.
inline constexpr int kRows = 65536;
inline constexpr int kColumns = 4;
// The text shape: distinct Chinese texts, every third cell empty.
inline constexpr int kTextRows = 16384;
inline constexpr int kTextColumns = 8;

inline QString chineseText(int r, int c) {
    return (r + c) % 3 == 2 ? QString() : QStringLiteral("客户名称第%1行第%2列备注").arg(r).arg(c);
}

// An archive of the named parts in their order; an empty part is stored, the others deflated.
inline bool writeZipParts(const QString& path, const std::vector<std::pair<std::string, std::string>>& parts) {
    zipFile zf = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    if (!zf) return false;
    bool ok = true;
    for (const auto& [name, text] : parts) {
        zip_fileinfo info{};
        ok = ok &&
             zipOpenNewFileInZip64(zf, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                   text.empty() ? 0 : Z_DEFLATED, text.empty() ? 0 : Z_DEFAULT_COMPRESSION,
                                   1) == ZIP_OK &&
             zipWriteInFileInZip(zf, text.data(), static_cast<unsigned>(text.size())) == ZIP_OK &&
             zipCloseFileInZip(zf) == ZIP_OK;
    }
    return zipClose(zf, nullptr) == ZIP_OK && ok;
}

// The codes shape as .xlsx by the layer's own writer (its texts inline).
inline bool writeCodesXlsx(const QString& path, QString* error = nullptr) {
    sheets::XlsxWriter w(path);
    w.addSheet(QStringLiteral("s"));
    for (int r = 0; r < kRows; ++r) {
        QVariantList row{13900000000.0 + r};
        for (int c = 1; c < kColumns; ++c) row.append(QStringLiteral("r%1c%2").arg(r).arg(c));
        w.writeRow(row);
    }
    if (w.commit()) return true;
    if (error) *error = w.errorString();
    return false;
}

// The text shape as .xlsx with its texts in the shared strings (as most producers save them;
// the layer's own writer streams them inline), written part by part.
inline bool writeTextsXlsx(const QString& path) {
    const auto column = [](int c) { return std::string(1, char('A' + c)); };
    std::string shared, sheet;
    int count = 0;
    sheet =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<worksheet "
        "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
    for (int r = 0; r < kTextRows; ++r) {
        sheet += "<row r=\"" + std::to_string(r + 1) + "\">";
        for (int c = 0; c < kTextColumns; ++c) {
            const QString t = chineseText(r, c);
            if (t.isEmpty()) continue;
            shared += "<si><t>" + t.toStdString() + "</t></si>";
            sheet +=
                "<c r=\"" + column(c) + std::to_string(r + 1) + "\" t=\"s\"><v>" + std::to_string(count++) + "</v></c>";
        }
        sheet += "</row>";
    }
    sheet += "</sheetData></worksheet>";
    shared =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<sst "
        "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"" +
        std::to_string(count) + "\" uniqueCount=\"" + std::to_string(count) + "\">" + shared + "</sst>";
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    const std::vector<std::pair<std::string, std::string>> parts = {
        {"[Content_Types].xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
         "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default Extension=\"rels\" "
         "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/><Default Extension=\"xml\" "
         "ContentType=\"application/xml\"/></Types>"},
        {"_rels/.rels",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
         "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
         "Id=\"rId1\" Type=\"" +
             rel + "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
        {"xl/workbook.xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook "
         "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" xmlns:r=\"" +
             rel + "\"><sheets><sheet name=\"t\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
         "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" Type=\"" +
             rel + "worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" Type=\"" + rel +
             "sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>"},
        {"xl/sharedStrings.xml", shared},
        {"xl/worksheets/sheet1.xml", sheet},
    };
    return writeZipParts(path, parts);
}

}  // namespace tavo::bench
