#include "client/records/RecordQuery.h"

#include "client/common/Session.h"
#include "client/common/TextHelpers.h"
#include "client/common/WorkScope.h"
#include "client/records/frmOutExcel.h"
#include "client/widgets/ListModels.h"
#include "platform/core/Clock.h"
#include "platform/core/Prompter.h"
#include "platform/store/DataSets.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QScopeGuard>

namespace tavo {

QString RecordViewText(const ListItem& item) {
    const auto sub = [&item](int k) { return k < item.subItems.size() ? item.subItems.at(k).text : QString(); };
    return QStringList{QStringLiteral("发送状态： ") + item.text, QStringLiteral("发送时间： ") + sub(0),
                       QStringLiteral("姓    名： ") + sub(1), QStringLiteral("手机号码： ") + sub(2),
                       QStringLiteral("短信内容： ") + sub(3)}
        .join(QLatin1Char('\t'));
}

QString ExportFileName(const QString& chosen) {
    if (chosen.isEmpty() || !QFileInfo(chosen).suffix().isEmpty()) return chosen;
    return chosen + QStringLiteral(".xlsx");
}

QStringList ListHeader(const ListModel& list) {
    QStringList header;
    for (int c = 0; c < list.columnTotal(); ++c) header.append(list.column(c).text);
    return header;
}

ExportRows ListExportRows(const ListModel& list) {
    ExportRows rows;
    rows.header = ListHeader(list);
    rows.count = list.count();
    const int columns = list.columnTotal();
    rows.fill = [&list, columns](qint64 r, QVariantList* cells) {
        if (r >= list.count()) return false;
        cells->resize(columns);
        // Every cell as the text it shows, so numbers keep their leading zeros.
        for (int c = 0; c < columns; ++c) (*cells)[c] = list.text(int(r), c);
        return true;
    };
    return rows;
}

QStringList GridHeader(const GridModel& grid) {
    QStringList header;
    for (int c = 0; c < grid.cols(); ++c) header.append(grid.textMatrix(0, c));
    return header;
}

ExportRows GridExportRows(const GridModel& grid) {
    ExportRows rows;
    rows.header = GridHeader(grid);
    rows.count = std::max(grid.rows() - grid.fixedRows(), 0);
    rows.fill = [&grid, first = grid.fixedRows(), columns = grid.cols()](qint64 r, QVariantList* cells) {
        if (r + first >= grid.rows() || grid.cols() != columns) return false;
        cells->resize(columns);
        for (int c = 0; c < columns; ++c) (*cells)[c] = grid.textMatrix(int(r + first), c);
        return true;
    };
    return rows;
}

void ExportList(IPrompter& prompter, const SheetExport& how, QObject* window, const ExportRows& rows,
                const std::function<void(WorkScope*)>& started) {
    if (rows.count <= 0) {
        prompter.warn(kNothingToExportText);
        return;
    }
    const QString file = ExportFileName(prompter.saveFileName(kExportTitle, QString(), kExportFilter));
    if (file.isEmpty()) return;
    QString error;
    ExportEnd end = ExportEnd::Failed;
    {
        WorkScope work(window);
        if (started) started(&work);
        const auto done = qScopeGuard([&] {
            if (started) started(nullptr);
        });
        end = frmOutExcel::OutExcel(work, how, file, rows, &error);
    }
    switch (end) {
        case ExportEnd::Written:
            prompter.warn(kExportDoneText);
            break;
        case ExportEnd::Stopped:
            // A quit stops the export quietly; the user's own stop is told.
            if (!gExiting && !WorkScope::quitting()) prompter.warn(kExportStoppedText);
            break;
        case ExportEnd::Failed:
            prompter.warn(kExportErrorText + error + kExportFailedTail);
            break;
    }
}

RecordQuery::RecordQuery(Deps deps, QObject* parent) : QObject(parent), m_deps(std::move(deps)) {
    m_begin = m_end = m_deps.clock.today();
}

QStringList RecordQuery::stateItems() {
    return {QStringLiteral("0 - 全部状态"), QStringLiteral("1 - 已发送"), QStringLiteral("2 - 发送失败")};
}

void RecordQuery::setNumber(const QString& text) {
    m_number = DigitsOnly(text).left(kQueryNumberLength);
}

void RecordQuery::setLabel(const QString& text) {
    m_label = text;
    emit countLabelChanged(text);
}

void RecordQuery::ResetQueryPage(bool clearList) {
    // A read under way was asked with the fields that go now: its rows are not shown.
    m_dropped = true;
    m_name.clear();
    m_number.clear();
    m_end = m_begin = m_deps.clock.today();
    m_state = 0;
    setLabel(QString());
    if (clearList) m_deps.lvwQef.clearItems();
    emit fieldsChanged();
}

void RecordQuery::xpQef_Click() {
    // The read turns the event loop between its chunks; a second query meanwhile waits for
    // no one and is dropped, and so is one during the export, which reads the list.
    if (m_reading || m_export) return;
    DataSets::SentRecordQuery q;
    q.name = m_name;
    q.number = m_number;
    q.begin = m_begin;
    q.end = m_end;
    q.state = m_state;
    // The window stays disabled through the read but keeps painting. The read stops at the
    // next turn once its rows are no longer wanted (the lists cleared, the page reset or
    // left) or the program is quitting.
    WorkScope work(m_deps.window);
    q.progress = [this, &work](qint64, qint64) {
        if (m_deps.yield)
            m_deps.yield();
        else
            work.turn();
    };
    q.stopped = [this, &work] { return m_dropped || gExiting || work.stopRequested(); };
    QString failure;
    {
        m_reading = true;
        emit windowEnabledChanged(false);
        const auto back = qScopeGuard([this] {
            emit windowEnabledChanged(true);
            m_reading = false;
        });
        // The earlier result goes before the new one is read, so two are never held at once.
        m_deps.lvwQef.clearItems();
        m_results.reset();
        emit resultListVisible(false);
        m_dropped = false;
        RecordsetPtr rows = m_deps.store.QuerySentRecords(q);
        if (m_dropped || gExiting || work.stopRequested()) {
            // Stopped, or no longer wanted: nothing to show and nothing to tell.
        } else if (!rows) {
            failure = m_deps.store.lastError();
        } else {  // else the lists were cleared during the read: the rows go too
            // The list holds the found rows and makes an item's texts when they are shown.
            m_deps.lvwQef.setItemSource(std::make_shared<RecordItemSource>(rows, u"UserNames"));
            m_results = std::move(rows);
            setLabel(kQueryCountTag + QString::number(m_deps.lvwQef.count()));
        }
        emit resultListVisible(true);
    }
    if (!failure.isEmpty()) m_deps.prompter.warn(kQueryLoadErrorText + failure);
}

void RecordQuery::xpClsQef_Click() {
    m_dropped = true;
    // An export under way reads this list: it ends at its next row, saying the list went.
    m_deps.lvwQef.clearItems();
    setLabel(kQueryCountTag + QLatin1Char('0'));
}

void RecordQuery::xpQefOut_Click() {
    // The read and the export turn the event loop; an export asked meanwhile is dropped.
    if (m_reading || m_export) return;
    ExportList(m_deps.prompter, m_deps.exportSheet, m_deps.window, ListExportRows(m_deps.lvwQef),
               [this](WorkScope* work) { m_export = work; });
}

void RecordQuery::lvwQef_DblClick(int row) {
    if (row < 0 || row >= m_deps.lvwQef.count()) return;
    if (m_deps.showRecord) m_deps.showRecord(RecordViewText(m_deps.lvwQef.item(row)));
}

void RecordQuery::clear() {
    m_dropped = true;
    m_results.reset();
    m_deps.lvwQef.clearItems();
}

}  // namespace tavo
