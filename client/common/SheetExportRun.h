#pragma once

// An export of rows to a workbook, streamed: each row goes from where the page keeps it to
// the writer, one at a time, so no copy of every row's texts is ever made, whatever the list
// holds. The run turns the window under the caller's work scope at least every
// kExportTurnMs, shows how many rows it has written of how many, and stops at the next turn
// when the user asks (the progress window's 取消) or the program quits. A stopped or failed
// export leaves no file: the workbook is written to a temporary beside the target and put in
// its place only once whole, so a file that was there stays as it was. Finishing the workbook
// (zipping its sheets) runs beside the window's thread while the scope turns.
//
// Window thread only (QtCore).

#include <QDate>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QVariantList>

#include "platform/sheets/XlsxWriter.h"

#include <functional>
#include <memory>

namespace tavo {

class WorkScope;

// The most time the window goes without a turn while an export writes.
inline constexpr int kExportTurnMs = 50;

inline const QString kExportBusyText = QStringLiteral("正在导出数据，请稍候...");
inline const QString kExportStoppedText = QStringLiteral("EXCEL文件导出已取消，没有保存文件");
// Why an export the program ended itself (the rows it wrote were cleared or read anew) failed.
inline const QString kExportRowsGoneText = QStringLiteral("要导出的数据在导出时已被清除或重新载入，没有保存文件");

// "正在导出数据，请稍候... 已导出 <written>/<total> 行": how far an export is.
QString ExportProgressText(qint64 written, qint64 total);

// "yyyy-MM-dd HH:mm" (seconds: "yyyy-MM-dd HH:mm:ss") from a stored date and time, as the lists
// show it, without a time-zone look-up per row.
QString ExportTimeText(QDate date, QTime time, bool seconds);

// One sheet of a workbook being written. Destroyed before place(), it leaves no file.
class ExportSheet {
public:
    virtual ~ExportSheet() = default;
    // The header row (none: no header row).
    virtual bool start(const QStringList& header) = 0;
    // The next row: a QString is text, a number a number, a QDate/QDateTime a date; null empty.
    virtual bool write(const QVariantList& cells) = 0;
    // Finishes the workbook beside the target. The long step: run on another thread while the
    // window turns, so it touches nothing but the sheet.
    virtual bool finish() = 0;
    // Puts the finished workbook in place of the target.
    virtual bool place() = 0;
    virtual QString errorString() const = 0;
};

// The program's sheet: a sheet of an .xlsx workbook written through the spreadsheet layer
// (every character of a text kept; a text no cell can hold refused by its cell's name).
class XlsxExportSheet final : public ExportSheet {
public:
    XlsxExportSheet(const QString& path, QString sheetName, sheets::XlsxWriter::Options options = {});
    // The workbook, for sheets written before this one (start() adds this one).
    sheets::XlsxWriter& writer() { return m_writer; }
    bool start(const QStringList& header) override;
    bool write(const QVariantList& cells) override;
    bool finish() override;
    bool place() override;
    QString errorString() const override { return m_writer.errorString(); }

private:
    sheets::XlsxWriter m_writer;
    QString m_name;
};

// Where an export's rows come from: how many, and each in turn (asked in order from 0).
// fill() sets the cells of the list it is given; the list is kept between rows, so a row of
// the same shape makes no new list. It answers false when its rows are gone (what it reads
// was let go during a turn): the export then fails with kExportRowsGoneText.
struct ExportRows {
    QStringList header;
    qint64 count = 0;
    std::function<bool(qint64 row, QVariantList* cells)> fill;
};

// How an export writes and shows itself; the program's is the default (an .xlsx, the
// progress window), tests put in their own.
struct SheetExport {
    // Opens the workbook written to path; unset: an XlsxExportSheet of the sheet "Sheet1".
    std::function<std::unique_ptr<ExportSheet>(const QString& path)> open;
    // Shows (or moves) the progress window: its text says how far the export is; its 取消
    // calls stop. Unset: nothing is shown.
    std::function<void(const QString& text, qint64 written, qint64 total, const std::function<void()>& stop)> progress;
    // Closes the progress window.
    std::function<void()> closeProgress;
    // Called at each turn instead of turning the event loop (tests act there).
    std::function<void()> yield;
};

// Stopped: its work scope was asked to stop (the user's 取消, the quit). Rows let go of (the
// program cleared or read anew what the export reads) end it Failed, with kExportRowsGoneText.
enum class ExportEnd { Written, Stopped, Failed };

// The sheet how opens at path (the program's when it opens none).
std::unique_ptr<ExportSheet> OpenExportSheet(const SheetExport& how, const QString& path);

// Writes rows to sheet under work (see above), then puts it in place. Stopped or Failed, the
// sheet is gone when this returns, and with it its file. Failed: error says why.
ExportEnd RunSheetExport(WorkScope& work, const SheetExport& how, std::unique_ptr<ExportSheet> sheet,
                         const ExportRows& rows, QString* error);

}  // namespace tavo
