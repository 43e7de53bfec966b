#pragma once

// The number import window's logic (`FrmAddClNum`, "导入发送号码"): a text file or a workbook
// is chosen, its numbers are previewed, and "导入" hands them over as a list of number + "K"
// keys with the names found beside them. QtCore only.

#include "client/send/ComposeHooks.h"
#include "client/send/NumberPicks.h"
#include "client/send/NumberPreviewModel.h"
#include "client/widgets/SheetImport.h"
#include "platform/sheets/Workbook.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace tavo {

class WorkScope;

class IPrompter;

// The first filter lists every kind of file the window reads.
inline const QString kAddClNumFilter =
    QStringLiteral("所有支持的文件(*.xls *.xlsx *.txt);;Excel文件(*.xls *.xlsx);;文本文档(*.txt)");
inline const QString kNoSheetText = QStringLiteral("找不到工作表，请重新选择文件");

class AddClNumController : public QObject {
    Q_OBJECT
public:
    struct Deps {
        IPrompter& prompter;
        // Called at each turn instead of turning the event loop (tests act there); null: the
        // read's work scope turns it.
        std::function<void()> yield = {};
        OpenWorkbook open = {};            // null: sheets::Workbook::open
        int yieldEveryMs = kYieldEveryMs;  // between two turns of the event loop in a read
    };
    explicit AddClNumController(Deps deps, QObject* parent = nullptr);
    ~AddClNumController() override;

    NumberPreviewModel* preview() { return &m_preview; }
    QString path() const { return m_path; }
    QStringList sheetNames() const { return m_sheetItems; }
    QStringList columnNames() const { return m_columns; }
    bool columnListsEnabled() const { return m_columnsEnabled; }

    // "浏览": asks for a file and previews it (a text file) or lists its sheets (a workbook).
    void xpBrowse_Click();
    // The same with a path already chosen. What the previous file gave (preview, sheets,
    // columns) goes first, so nothing can be imported from a file that is no longer chosen.
    void browse(const QString& path);
    // A sheet, the number column and the name column chosen (indexes into the lists).
    void CmbSheelName_Click(int index);
    void CmbPhone_Click(int column);
    void CmbUserName_Click(int column);
    // "导入": true when the window closes with a result (at least one preview row).
    bool xpOK_Click();
    // The window closed while a file is read: the read stops at its next turn of the loop.
    void cancel() {
        if (m_stop) *m_stop = true;
    }
    // A file or sheet is being read (the event loop turns meanwhile): "导入" and the column
    // lists wait for it.
    bool reading() const { return m_reading != nullptr; }

    // After a confirmed "导入": number + "K" -> the name, in the order of the rows.
    const NumberPicks& dctAddClNum() const { return m_result; }
    NumberPicks takeResult() { return std::exchange(m_result, {}); }
    bool takeConfirmed() { return std::exchange(m_confirmed, false); }

signals:
    void pathChanged(const QString& path);
    void sheetsListed(const QStringList& names, int current);
    void columnsListed(const QStringList& names);
    void columnListsEnabledChanged(bool enabled);
    void closeRequested();
    void readingChanged(bool reading);

private:
    // Runs a handler's work: an error ends it quietly, as the window's handlers always have; an
    // allocation failure also clears what the file half filled and says so.
    void guarded(const QString& procedure, const std::function<void()>& work);
    void told(const sheets::SheetStatus& status);
    void forgetFile();
    // The stop flag of a read that begins; a read still under way is stopped.
    std::shared_ptr<bool> newRead();
    void turn();
    WorkScope* m_work = nullptr;  // the read or import under way, whose scope turns the loop
    struct Reading;
    void previewText(const QString& path);
    void listSheets(const QString& path);
    bool loadSheet(int index);
    void refill(int keyColumn);
    // The rows "导入" takes; none when `stop` was set while the window turned its loop.
    std::optional<NumberPicks> takeRows(const bool& stop);

    Deps m_deps;
    NumberPreviewModel m_preview;
    QString m_path;
    std::shared_ptr<sheets::Workbook> m_book;  // shared with a read under way, which may outlive its pick
    QStringList m_sheetItems;
    int m_sheet = -1;
    sheets::SheetRows m_rows;  // the chosen sheet as read; its first row names the columns
    QStringList m_columns;
    int m_phoneColumn = -1;
    qint64 m_invalidLines = 0;  // lines of a text file the preview left out as no number
    bool m_columnsEnabled = false;
    NumberPicks m_result;
    bool m_confirmed = false;
    bool m_importing = false;         // "导入" is taking the rows
    std::shared_ptr<bool> m_stop;     // set to stop the read under way
    std::shared_ptr<bool> m_reading;  // the stop flag of the file or sheet read under way
};

}  // namespace tavo
