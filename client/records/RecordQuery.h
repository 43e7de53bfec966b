#pragma once

// The record query page (records tab 4): sent and failed records found by name, number,
// date range and state, listed in `lvwQef`, exported to a workbook, opened in the record
// viewer. QtCore only: the page forwards its fields and events here.
//
// The name and the number are matched as literal parts of the stored texts, so
// apostrophes, "*", "%" and "_" are ordinary characters; the range runs from the begin
// day's midnight to the end of the end day.

#include "client/common/SheetExportRun.h"
#include "client/records/RecordItems.h"
#include "platform/store/Recordset.h"

#include <QDate>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

namespace tavo {

class DataSets;
class WorkScope;
class IClock;
class IPrompter;
class GridModel;
class ListModel;

inline const QString kQueryCountTag = QStringLiteral("查询记录数：");
inline const QString kQueryLoadErrorText = QStringLiteral("加载查询数据发生错误：");
inline const QString kNothingToExportText = QStringLiteral("当前没有可导出的资料");
inline const QString kExportTitle = QStringLiteral("输入要导出的EXCEL文件名");
inline const QString kExportFilter = QStringLiteral("Excel Files(*.xlsx)");
inline const QString kExportDoneText = QStringLiteral("EXCEL文件导出成功");
inline const QString kExportErrorText = QStringLiteral("EXCEL文件导出发生错误：");
inline const QString kExportFailedTail = QStringLiteral("，导出失败");
inline constexpr int kQueryNameLength = 10;
inline constexpr int kQueryNumberLength = 11;

// The viewer text of a record item of the lists: five labelled values joined by TAB.
QString RecordViewText(const ListItem& item);
// The export file name as the user chose it, with ".xlsx" added when it has no extension.
QString ExportFileName(const QString& chosen);
// The rows of a list for the export, read from the list as they are written: the item's
// text, then its sub-items, one per column, under the columns' captions. The list must stay
// while they are read; rows it no longer has end the export.
ExportRows ListExportRows(const ListModel& list);
QStringList ListHeader(const ListModel& list);
// The same of a grid: its heading row, and its data rows.
QStringList GridHeader(const GridModel& grid);
ExportRows GridExportRows(const GridModel& grid);
// Runs the export of one list with its boxes (nothing to export, the dialog, the result) under
// a work scope holding window; the scope is given to started while the rows are written (null
// once they are done), so what would let go of the list can stop the export.
void ExportList(IPrompter& prompter, const SheetExport& how, QObject* window, const ExportRows& rows,
                const std::function<void(WorkScope*)>& started = {});

class RecordQuery : public QObject {
    Q_OBJECT
public:
    struct Deps {
        IPrompter& prompter;
        const IClock& clock;
        DataSets& store;
        ListModel& lvwQef;
        // How the export writes and shows itself.
        SheetExport exportSheet;
        // Opens the record viewer with a text of TAB-separated paragraphs.
        std::function<void(const QString&)> showRecord;
        // Called at each turn of the read instead of turning the event loop (tests act there).
        std::function<void()> yield;
        // The window the read keeps from input.
        QObject* window = nullptr;
    };

    explicit RecordQuery(Deps deps, QObject* parent = nullptr);

    // ---- Fields (the page keeps its boxes in step) --------------------------------------------
    QString name() const { return m_name; }
    void setName(const QString& name) { m_name = name.left(kQueryNameLength); }
    QString number() const { return m_number; }
    // Keeps the digits only (typed or pasted), at most 11.
    void setNumber(const QString& text);
    QDate begin() const { return m_begin; }
    void setBegin(QDate d) { m_begin = d; }
    QDate end() const { return m_end; }
    void setEnd(QDate d) { m_end = d; }
    int stateIndex() const { return m_state; }
    void setStateIndex(int index) { m_state = index < 0 || index > 2 ? 0 : index; }
    QString countLabel() const { return m_label; }
    static QStringList stateItems();

    // ---- Calls and events -----------------------------------------------------------------------
    void ResetQueryPage(bool clearList);
    void xpQef_Click();
    void xpClsQef_Click();
    void xpQefOut_Click();
    // A double-click on the list: the row under the pointer (-1 when none).
    void lvwQef_DblClick(int row);
    // ClearRecordLists: the result set goes, the list is emptied.
    void clear();
    const RecordsetPtr& results() const { return m_results; }

signals:
    void fieldsChanged();
    void countLabelChanged(const QString& text);
    void windowEnabledChanged(bool enabled);
    void resultListVisible(bool visible);
    void progressShown(const QString& label);
    void progressValue(int value);
    void progressClosed();

private:
    void setLabel(const QString& text);

    Deps m_deps;
    QString m_name;
    QString m_number;
    QDate m_begin;
    QDate m_end;
    int m_state = 0;
    QString m_label;
    RecordsetPtr m_results;
    bool m_reading = false;
    bool m_dropped = false;
    WorkScope* m_export = nullptr;  // the export running, if any
};

}  // namespace tavo
