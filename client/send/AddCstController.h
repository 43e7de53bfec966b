#pragma once

// The custom data import window ("加载数据") without widgets: a workbook (.xls or .xlsx) and
// one of its sheets, the mapping of custom columns to sheet columns with its edit checks, and
// "确定", which replaces the custom table with the sheet's rows whose number is valid.
//
// Mapping row 0 is always the custom column "手机号码"; its name cannot change and it is
// never removed. The mapping grid's header row ("自定义列", "Excel列") takes part in the
// duplicate tests, as a grid row would.

#include "client/widgets/SheetImport.h"
#include "platform/sheets/Workbook.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <memory>

namespace tavo {

class WorkScope;

class CstTableModel;
class IPrompter;

inline const QString kAddCstNameHeader = QStringLiteral("自定义列");
inline const QString kAddCstExcelHeader = QStringLiteral("Excel列");
inline const QString kAddCstNoSheetEntry = QStringLiteral("找不到工作表，请重新选择文件");
inline const QString kAddCstPhoneUnmatchedText = QStringLiteral("自定义列【手机号码】不能没有对应的Excel列");
// The widest sheet the custom table takes (the width of an .xls sheet); a sheet with a value
// further right is refused with kAddCstTooManyColumnsText rather than widening the table.
inline constexpr int kAddCstMostColumns = kMostSheetColumns;
inline const QString kAddCstTooManyColumnsText = QStringLiteral("工作表的列数不能超过：256");
inline const QString kAddCstInstructions = QStringLiteral(
    " 注：1、手机号码必须有对应的Excel列，该列不能为空\r\n"
    "        2、请点击[浏览]按钮，选择一个您需要导入的Excel表格文件\r\n"
    "        3、根据您的需要点击[添加列]按钮，添加自定义列\r\n"
    "        4、在添加的自定义列右边选择一列导入的Excel列做匹配");

class AddCstController {
public:
    struct Deps {
        IPrompter& prompter;
        // Default: sheets::Workbook::open.
        OpenWorkbook open = {};
        // Called at each turn instead of turning the event loop (tests act there); unset: the
        // read's work scope turns it.
        std::function<void()> yield = {};
        int yieldEveryMs = kYieldEveryMs;  // between two turns of the event loop in a read
        // Told when a read begins and ends: "确定" waits while a file is read.
        std::function<void(bool reading)> readingChanged = {};
    };
    struct MapRow {
        QString name;   // the custom column, a header of the table
        QString excel;  // the sheet column matched to it ("" none)
    };

    explicit AddCstController(Deps deps);
    ~AddCstController();

    QString path() const { return m_path; }
    // The sheet box's entries (the sheet names, or the one "none found" entry).
    QStringList sheetEntries() const { return m_entries; }
    int currentSheet() const { return m_sheet; }
    // The current sheet's column names: the choices of the mapping's Excel column.
    QStringList excelColumns() const { return m_columns; }
    // The current sheet's data rows (those below the row of column names).
    int sheetRowCount() const { return std::max(0, m_sheetRows.rowCount() - 1); }
    const QList<MapRow>& mapping() const { return m_rows; }

    // "浏览": the open dialog, then load().
    void xpBrowse_Click();
    // Opens the workbook at path and chooses its first sheet. A missing file is told; a path
    // that is not .xls or .xlsx (exactly, lower case) changes nothing.
    void load(const QString& path);
    // Reads the sheet at index and rebuilds the mapping from its columns.
    void chooseSheet(int index);

    // Whether a mapping cell may be edited (column 0 of row 0 may not).
    static bool editable(int row, int column) { return !(row == 0 && column == 0); }
    // An edit of mapping cell (row, column) to text; a duplicate is told and undone. Returns
    // whether the text was kept.
    bool afterEdit(int row, int column, const QString& text);
    // "添加列": the new row.
    int xbAdd_Click();
    // "删除列" on the current row.
    bool xpDel_Click(int row);
    // "确定": true when the table was replaced and the window may close. Nothing while a file
    // is read: what the sheet will hold is not known yet.
    bool xpOK_Click(CstTableModel& table);
    // The window closed while a sheet is read: the read stops at its next turn of the loop.
    void cancel() { stopRead(); }
    // Told when a read begins and ends (the view made the controller first).
    void setReadingChanged(std::function<void(bool)> f) { m_deps.readingChanged = std::move(f); }
    // A workbook or sheet is being read (the event loop turns meanwhile).
    bool reading() const { return m_stop && !*m_stop; }

private:
    // Forgets the workbook and its sheet (the mapping stays as the user left it).
    void dropBook();
    // Runs a handler's work; an allocation failure drops the sheet and is told.
    bool guarded(const std::function<bool()>& work);
    void openBook(const QString& path);
    void readSheet(int index);
    bool loadTable(CstTableModel& table);
    void refused(const sheets::SheetStatus& status);
    sheets::ReadProgress progress(const bool& stop);
    // The stop flag of a read that begins; a read still under way is stopped.
    std::shared_ptr<bool> newRead();
    void stopRead() {
        if (m_stop) *m_stop = true;
    }
    WorkScope* m_work = nullptr;  // the read under way, whose scope turns the loop
    struct ReadEnd;

    Deps m_deps;
    QString m_path;
    // Why the last chosen file gave no sheet ("" when it did): "确定" tells this rather than
    // blaming the mapping for a file that never loaded.
    QString m_loadFailure;
    std::shared_ptr<bool> m_stop;  // set to stop the read under way
    // Shared with a read under way, which may outlive the pick that began it.
    std::shared_ptr<sheets::Workbook> m_book;
    QStringList m_entries;
    int m_sheet = -1;
    // The chosen sheet as read (sparse: it is never laid out as a padded table; "确定" takes
    // the cells of the rows it keeps) and the names of its columns.
    sheets::SheetRows m_sheetRows;
    QStringList m_columns;
    QList<MapRow> m_rows;
};

}  // namespace tavo
