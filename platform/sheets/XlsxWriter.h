#pragma once

// Writing an .xlsx workbook with libxlsxwriter.
//
// Sheets are written row by row (constant memory, so a million rows do not sit in memory).
// The workbook goes to a temporary file beside the target and is renamed over it only when
// it is complete, so a failed or abandoned export never leaves half a file under the name
// the user chose, and never destroys the file that was there.
//
// Every byte is checked before the workbook is placed. The sheets' rows wait in temporary
// files of the target's folder (never the system's temporary folder: one disk to run out of,
// the one the user chose), checked after their writes; the zipped workbook is read back, each
// part whole and ending as a part ends, each sheet at least as long as its rows; only then is it
// synced and renamed. A target that is a symbolic link has the file it points to replaced
// (the link stays); the new file keeps the replaced file's permission bits, or gets what the
// umask gives. A failure says in Chinese what went wrong and names the file.
//
// The temporary is named ".tavosms-export-XXXXXXXX.tmp" and locked while its export runs; one
// left by an export that was killed (unlocked, this user's) is removed by the next export to
// that folder.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <vector>

namespace tavo::sheets {

class XlsxWriter {
public:
    // The most data rows a sheet holds below its header row.
    static constexpr int kMaxDataRows = 1048575;

    // Where writing a workbook can fail.
    enum class WritePlace {
        SheetData,  // the rows kept in the sheets' temporary files
        Zip,        // the workbook zipped into its temporary
        Rename,     // the temporary put in place of the target
    };

    struct Options {
        int maxDataRows = kMaxDataRows;  // a new sheet begins after this many data rows
        // Tests only: the errno a write at that place fails with (0: none). SheetData makes
        // the sheet's temporary file refuse its writes past its first bytes; Zip cuts the
        // zipped workbook short as a failed write of the packer leaves it; Rename refuses it.
        std::function<int(WritePlace)> fault = {};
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

    // Whether a file name is one this writer gives its temporaries.
    static bool isTemporaryName(const QString& fileName);

private:
    struct SheetCheck {
        void* sheet = nullptr;  // lxw_worksheet
        qint64 bytes = 0;       // what its temporary held before the workbook was zipped
    };

    bool begin();
    bool createTemporary(const QString& folder);
    bool checkSheetData(bool flush);
    bool verifyZip();
    bool writeFailed(WritePlace place, int error);

    bool startSheet();
    bool writeText(int row, int column, const QString& text);
    bool fail(const QString& why);
    void abandon();
    // The text's UTF-8 bytes in m_utf8, made without a string of its own per cell.
    const char* utf8Of(QStringView text);

    QString m_path;    // as the user named it
    QString m_target;  // the file replaced: m_path, or what the link m_path names
    QString m_tempPath;
    int m_tempFd = -1;    // locked while the export runs
    QByteArray m_tmpdir;  // where the library keeps the sheets' rows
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
    std::vector<SheetCheck> m_sheets;
    std::vector<char> m_utf8;
    QString m_error;
};

}  // namespace tavo::sheets
