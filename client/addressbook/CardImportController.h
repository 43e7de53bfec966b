#pragma once

// The card import window's logic ("名片导入"): the chosen file (a workbook's sheet or a text
// file of numbers), the mapping of sheet columns to the six card captions, the preview, and
// the import into one card directory, saved in one transaction. It shows no window: messages
// and the file dialog go through the prompter; the view follows its models and signals.

#include "client/addressbook/ImportPreviewModel.h"
#include "client/widgets/SheetImport.h"
#include "platform/sheets/Workbook.h"
#include "platform/store/Recordset.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

namespace tavo {

class WorkScope;

class DataSets;
class IPrompter;

// The open dialog's filters: first every kind the window reads, so no file is hidden at first.
inline const QString kCardImportFilter =
    QStringLiteral("所有支持的文件(*.xls *.xlsx *.txt);;Excel文件(*.xls *.xlsx);;文本文档(*.txt)");

class CardImportController : public QObject {
    Q_OBJECT
public:
    static constexpr int kProgressRows = 16;  // more preview rows than this show the bar

    struct Deps {
        IPrompter& prompter;
        std::shared_ptr<DataSets> store;
        // Called at each turn instead of turning the event loop (tests act there); unset: the
        // work's scope turns it.
        std::function<void()> yield = {};
        // Default: sheets::Workbook::open.
        OpenWorkbook open = {};
        // Time between two turns of the event loop while a file is read.
        int yieldEveryMs = kYieldEveryMs;
    };

    // columns: the card page's column definitions; directories: its card directories;
    // targetCode: the code (GpID) of the directory to import into.
    CardImportController(Deps deps, const Recordset& columns, const Recordset& directories, QString targetCode,
                         QObject* parent = nullptr);
    ~CardImportController() override;

    ImportPreviewModel& preview() { return m_preview; }
    QString path() const { return m_path; }
    QStringList sheetNames() const { return m_sheets; }
    int sheetIndex() const { return m_sheet; }
    // The sheet column mapped to each caption (kImportCaptions' order); empty: none.
    QStringList mapping() const { return m_mapping; }
    // The chosen sheet's column names: what the mapping offers.
    QStringList sheetColumns() const { return m_sheetColumns; }

    // "浏览": the open dialog, then load().
    void browse();
    // Loads a file by its path: a missing file is warned; only the extensions "txt", "xls"
    // and "xlsx", written exactly so, load anything. What the file before had loaded (sheets,
    // mapping, preview) goes first, whether the new one loads or not.
    void load(const QString& path);
    // Reads sheet `index` of the open workbook: the mapping follows its column names, then
    // the preview its rows.
    void chooseSheet(int index);
    // A mapping row edited: the preview column follows the sheet column named (its plain text).
    void setMapping(int row, const QString& sheetColumn);
    // "确定": imports the preview rows. True when saved (the window closes). Refused while a
    // file is still read: its preview is not whole yet.
    bool import();
    // The window closed: a read under way stops at its next turn of the loop, and an import
    // under way stops there too, leaving the store as it was.
    void cancel();
    bool result() const { return m_result; }
    // A file or sheet is being read (the event loop turns meanwhile).
    bool reading() const { return m_stop && !*m_stop; }

signals:
    void pathChanged(const QString& path);
    void sheetsChanged();
    void mappingChanged();
    // While the import runs the window is disabled.
    void busyChanged(bool busy);
    // While a file is read "确定" waits.
    void readingChanged(bool reading);
    void progressVisible();
    void progressValue(int value);

private:
    // Runs a handler's work; an allocation failure ends it with a message.
    void guarded(const char* procedure, const std::function<void()>& work);
    void told(const char* procedure, const sheets::SheetStatus& status);
    void forgetFile();
    void loadFile(const QString& path);
    void readSheet(int index);
    void remap(int row, const QString& sheetColumn);
    void readText(const QString& path);
    void openBook(const QString& path, sheets::BookKind kind);
    // The stop flag of a read that begins; a read still under way is stopped.
    std::shared_ptr<bool> newRead();
    // Stops the read under way, if any.
    void stopRead();
    struct ReadEnd;
    void fillPreview();
    int dataRows() const;
    bool runImport();
    void yieldNow();

    Deps m_deps;
    Recordset m_columns;
    Recordset m_directories;
    QString m_target;
    ImportPreviewModel m_preview;
    QString m_path;
    // Shared with a read under way, which may outlive the pick that began it: a second pick
    // during the read drops the window's hold, never the book the read runs on.
    std::shared_ptr<sheets::Workbook> m_book;
    QStringList m_sheets;
    int m_sheet = -1;
    // The chosen sheet as read, its first row naming the columns; the preview shows its rows.
    std::shared_ptr<const sheets::SheetRows> m_sheetRows = std::make_shared<sheets::SheetRows>();
    QStringList m_sheetColumns;  // the names of its columns the mapping offers
    QStringList m_mapping;
    bool m_result = false;
    std::shared_ptr<bool> m_stop;  // set to stop the read under way
    WorkScope* m_work = nullptr;   // the work under way, whose scope turns the loop
    bool m_importing = false;
    bool m_importStopped = false;  // the window closed during the import
};

}  // namespace tavo
