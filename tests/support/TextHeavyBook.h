#pragma once

// .xlsx files that are small on disk and hold a great deal of text once read, made at test
// time. Each part is written a piece at a time (never held whole), so a file can be made as
// large as the reader's own bounds. Needs minizip (PkgConfig::MINIZIP).

#include <QByteArray>
#include <QFile>
#include <QString>

#include <minizip/zip.h>

namespace tavo::test {

namespace detail {
inline bool openPart(zipFile zf, const char* name) {
    return zipOpenNewFileInZip64(zf, name, nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 1, 1) == ZIP_OK;
}
inline bool writePart(zipFile zf, const QByteArray& bytes) {
    return zipWriteInFileInZip(zf, bytes.constData(), static_cast<unsigned>(bytes.size())) == ZIP_OK;
}
inline bool wholePart(zipFile zf, const char* name, const QByteArray& bytes) {
    return openPart(zf, name) && writePart(zf, bytes) && zipCloseFileInZip(zf) == ZIP_OK;
}

inline const QByteArray kMainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

// The archive with its relationships and workbook parts; the caller adds the shared strings
// (when `withShared`) and the sheet, then closes it.
inline zipFile openBook(const QString& path, bool withShared) {
    zipFile zf = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    if (!zf) return nullptr;
    const QByteArray& main = kMainNs;
    const QByteArray rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    const QByteArray pkg = "http://schemas.openxmlformats.org/package/2006/relationships";
    const bool ok =
        wholePart(zf, "_rels/.rels",
                  "<Relationships xmlns=\"" + pkg + "\"><Relationship Id=\"rId1\" Type=\"" + rel +
                      "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>") &&
        wholePart(zf, "xl/_rels/workbook.xml.rels",
                  "<Relationships xmlns=\"" + pkg + "\"><Relationship Id=\"rId1\" Type=\"" + rel +
                      "/worksheet\" Target=\"worksheets/sheet1.xml\"/>" +
                      (withShared ? "<Relationship Id=\"rId2\" Type=\"" + rel +
                                        "/sharedStrings\" Target=\"sharedStrings.xml\"/>"
                                  : QByteArray()) +
                      "</Relationships>") &&
        wholePart(zf, "xl/workbook.xml",
                  "<workbook xmlns=\"" + main + "\" xmlns:r=\"" + rel +
                      "\"><sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
    if (!ok) {
        zipClose(zf, nullptr);
        return nullptr;
    }
    return zf;
}
}  // namespace detail

// `cells` shared strings of `chars` characters that no cell shows, and one sheet of `cells`
// inline strings of `chars` characters, 90 to a row.
inline bool craftTextHeavyXlsx(const QString& path, int cells, int chars) {
    using namespace detail;
    zipFile zf = openBook(path, true);
    if (!zf) return false;
    const QByteArray& main = kMainNs;
    const QByteArray text(chars, 'x');
    bool ok = openPart(zf, "xl/sharedStrings.xml") && writePart(zf, "<sst xmlns=\"" + main + "\">");
    const QByteArray item = "<si><t>" + text + "</t></si>";
    for (int i = 0; ok && i < cells; ++i) ok = writePart(zf, item);
    ok = ok && writePart(zf, "</sst>") && zipCloseFileInZip(zf) == ZIP_OK;

    ok = ok && openPart(zf, "xl/worksheets/sheet1.xml") &&
         writePart(zf, "<worksheet xmlns=\"" + main + "\"><sheetData>");
    const QByteArray cell = "<c t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
    for (int i = 0; ok && i < cells; ++i) {
        if (i % 90 == 0) ok = writePart(zf, i == 0 ? "<row>" : "</row><row>");
        ok = ok && writePart(zf, cell);
    }
    ok = ok && writePart(zf, cells > 0 ? "</row></sheetData></worksheet>" : "</sheetData></worksheet>") &&
         zipCloseFileInZip(zf) == ZIP_OK;
    return zipClose(zf, nullptr) == ZIP_OK && ok;
}

// An .xlsx of one sheet: the header 手机号码 | 备注, then `rows` rows of a number (from
// 13900000000) and an inline string of `chars` characters.
inline bool craftNumberedTextXlsx(const QString& path, int rows, int chars) {
    using namespace detail;
    zipFile zf = openBook(path, false);
    if (!zf) return false;
    const QByteArray text(chars, 'y');
    bool ok = openPart(zf, "xl/worksheets/sheet1.xml") &&
              writePart(zf, "<worksheet xmlns=\"" + kMainNs +
                                "\"><sheetData><row><c t=\"inlineStr\"><is><t>手机号码</t></is></c>"
                                "<c t=\"inlineStr\"><is><t>备注</t></is></c></row>");
    for (int r = 0; ok && r < rows; ++r)
        ok = writePart(zf, "<row><c><v>" + QByteArray::number(13900000000LL + r) +
                               "</v></c><c t=\"inlineStr\"><is><t>" + text + "</t></is></c></row>");
    ok = ok && writePart(zf, "</sheetData></worksheet>") && zipCloseFileInZip(zf) == ZIP_OK;
    return zipClose(zf, nullptr) == ZIP_OK && ok;
}

}  // namespace tavo::test
