#include "client/records/RecordQuery.h"

#include "client/common/Session.h"
#include "client/common/TextHelpers.h"
#include "client/common/WorkScope.h"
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

QVector<QStringList> ListRows(const ListModel& list) {
    QVector<QStringList> rows;
    rows.reserve(list.count());
    const int columns = list.columnTotal();
    for (int r = 0; r < list.count(); ++r) {
        const ListItem& item = list.item(r);
        QStringList row;
        row.reserve(columns);
        row.append(item.text);
        for (int c = 1; c < columns; ++c)
            row.append(c - 1 < item.subItems.size() ? item.subItems.at(c - 1).text : QString());
        rows.append(std::move(row));
    }
    return rows;
}

QStringList GridHeader(const GridModel& grid) {
    QStringList header;
    for (int c = 0; c < grid.cols(); ++c) header.append(grid.textMatrix(0, c));
    return header;
}

QVector<QStringList> GridRows(const GridModel& grid) {
    QVector<QStringList> rows;
    rows.reserve(std::max(grid.rows() - grid.fixedRows(), 0));
    for (int r = grid.fixedRows(); r < grid.rows(); ++r) {
        QStringList row;
        for (int c = 0; c < grid.cols(); ++c) row.append(grid.textMatrix(r, c));
        rows.append(std::move(row));
    }
    return rows;
}

void ExportList(IPrompter& prompter, const SheetExport& writer, const QStringList& header,
                const QVector<QStringList>& rows) {
    if (rows.isEmpty()) {
        prompter.warn(kNothingToExportText);
        return;
    }
    const QString file = ExportFileName(prompter.saveFileName(kExportTitle, QString(), kExportFilter));
    if (file.isEmpty()) return;
    const QString result = writer ? writer(header, rows, file) : QStringLiteral("没有可用的表格写入组件");
    if (result == QLatin1String("OK"))
        prompter.warn(kExportDoneText);
    else
        prompter.warn(kExportErrorText + result + kExportFailedTail);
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
    // no one and is dropped.
    if (m_reading) return;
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
    m_deps.lvwQef.clearItems();
    setLabel(kQueryCountTag + QLatin1Char('0'));
}

void RecordQuery::xpQefOut_Click() {
    ExportList(m_deps.prompter, m_deps.exportSheet, ListHeader(m_deps.lvwQef), ListRows(m_deps.lvwQef));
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
