#pragma once

// Writing an .xlsx workbook with libxlsxwriter.
//
// Sheets are written row by row (constant memory, so a million rows do not sit in memory).
// The workbook goes to a temporary file beside the target and is renamed over it only when
// it is complete, so a failed or abandoned export never leaves half a file under the name
// the user chose, and never destroys the file that was there.

#include <QString>
#include <QStringList>
#include <QVariant>

#include <vector>

namespace tavo::sheets {

class XlsxWriter {
public:
    // The most data rows a sheet holds below its header row.
    static constexpr int kMaxDataRows = 1048575;

    struct Options {
        int maxDataRows = kMaxDataRows;  // a new sheet begins after this many data rows
    };

    explicit XlsxWriter(QString path) : XlsxWriter(std::move(path), Options{}) {}
    XlsxWriter(QString path, Options options);
    ~XlsxWriter();  // an uncommitted workbook is thrown away
    XlsxWriter(const XlsxWriter&) = delete;
    XlsxWriter& operator=(const XlsxWriter&) = delete;

    // Starts a sheet named `name` whose first row holds `headers` (none: no header row). A
    // sheet that runs out of rows continues on a sheet "<name>(2)", "<name>(3)", ... with the
    // same header row.
    bool addSheet(const QString& name, const QStringList& headers = {});
    // Writes the next data row of the current sheet. A QString is text; a number (integer or
    // floating) a number; a QDate a date shown "yyyy-mm-dd"; a QDateTime a date and time shown
    // "yyyy-mm-dd hh:mm:ss"; a null or invalid value leaves the cell empty. Anything else is
    // written as its text. A text is written whole, every unit of it (NUL, the other control
    // characters, U+FFFE, U+FFFF and unpaired surrogates too, spelled as the reader reads them
    // back); one a cell cannot hold (over 32767 characters as it is spelled) fails the write,
    // and errorString() names its sheet and cell. A header is written the same way.
    bool writeRow(const QVariantList& cells);
    // Finishes the workbook in its temporary file beside the target: the sheets are zipped
    // there, the long step of a large export. It touches nothing but this writer, so it may run
    // on another thread while the caller's thread turns its event loop (the caller then leaves
    // the writer alone until it returns). Nothing is written after it.
    bool close();
    // Finishes the workbook (unless close() did) and puts it in place of the target file.
    bool commit();

    QString errorString() const { return m_error; }
    int sheetCount() const { return m_sheetCount; }

private:
    bool begin();
    bool startSheet();
    bool writeText(int row, int column, const QString& text);
    bool fail(const QString& why);
    void abandon();
    // The text's UTF-8 bytes in m_utf8, made without a string of its own per cell.
    const char* utf8Of(QStringView text);

    QString m_path;
    QString m_tempPath;
    Options m_options;
    void* m_book = nullptr;   // lxw_workbook
    void* m_sheet = nullptr;  // lxw_worksheet
    void* m_dateFormat = nullptr;
    void* m_dateTimeFormat = nullptr;
    QString m_sheetName;
    QString m_currentName;  // the name the current sheet was given in the workbook
    QStringList m_headers;
    int m_sheetCount = 0;
    int m_part = 0;  // continuation number of the current sheet name
    int m_row = 0;   // next row of the current sheet
    bool m_failed = false;
    bool m_closed = false;  // the workbook is finished in its temporary file
    std::vector<char> m_utf8;
    QString m_error;
};

}  // namespace tavo::sheets
