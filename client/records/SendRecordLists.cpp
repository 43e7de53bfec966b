#include "client/records/SendRecordLists.h"

#include "client/common/ErrLog.h"
#include "client/common/WorkScope.h"
#include "client/widgets/ListModels.h"
#include "platform/core/Prompter.h"
#include "platform/store/DataSets.h"

#include <QVector>

#include <optional>

namespace tavo {

namespace {

const QString kNoRecordsText = QStringLiteral("当前没有记录");
const QString kClearAllQuestion = QStringLiteral("您确定要清除当前所有的记录吗？");
const QString kNoBatchToDeleteText = QStringLiteral("请先选择要删除的记录");
const QString kDeleteBatchQuestion = QStringLiteral("您确定要删除当前的记录吗？");
const QString kNoDetailSelectedText = QStringLiteral("请先选择要删除的发送记录");
const QString kNoBatchToCopyText = QStringLiteral("请先选择一个发送记录");

}  // namespace

// Shows "disabled" for the length of one command and keeps the window from the user's input;
// gives the window back on every path, an exception's too. While one runs, the lists' own
// commands wait for no one and are dropped; quitting stops a load at its next turn.
class SendRecordLists::WindowBusy {
public:
    explicit WindowBusy(SendRecordLists& lists) : m_lists(lists), m_outer(lists.m_work) {
        if (m_lists.m_busy++ == 0) m_lists.m_stopLoad = false;
        emit m_lists.windowEnabledChanged(false);
        m_work.emplace(m_lists.m_deps.window, WorkScope::Store::Free, [l = &m_lists] { l->m_stopLoad = true; });
        m_lists.m_work = &*m_work;
    }
    ~WindowBusy() {
        m_lists.m_work = m_outer;
        // The input hold ends before the window is enabled again.
        m_work.reset();
        --m_lists.m_busy;
        emit m_lists.windowEnabledChanged(true);
    }
    WindowBusy(const WindowBusy&) = delete;
    WindowBusy& operator=(const WindowBusy&) = delete;

private:
    SendRecordLists& m_lists;
    WorkScope* m_outer;
    std::optional<WorkScope> m_work;
};

SendRecordLists::SendRecordLists(Deps deps, QObject* parent) : QObject(parent), m_deps(std::move(deps)) {}

void SendRecordLists::turn() {
    if (m_deps.yield)
        m_deps.yield();
    else if (m_work)
        m_work->turn();
}

LoadProgress::Sink SendRecordLists::progressSink() {
    return {[this](const QString& label) { emit progressShown(label); },
            [this](int value) { emit progressValue(value); }, [this] { emit progressClosed(); }, [this] { turn(); }};
}

void SendRecordLists::setLabel(const QString& text) {
    m_label = text;
    emit detailLabelChanged(text);
}

int SendRecordLists::selectedBatchRow() const {
    const QList<int> rows = m_deps.lvwMain.selectedRows();
    return rows.isEmpty() ? -1 : rows.first();
}

void SendRecordLists::LoadSendBatches(bool all) {
    if (m_busy) return;
    loadBatches(all);
}

void SendRecordLists::loadBatches(bool all) {
    ListModel& list = m_deps.lvwMain;
    const bool every = all || m_showAll;
    QString failure;
    {
        WindowBusy busy(*this);
        list.clearItems();
        // The store groups the rows by batch and keeps the newest first, so each row is one
        // batch item and the newest 15 are a limit of the read.
        // The rows are held here for the read: the load may turn the event loop, and what
        // happens there may drop the lists (the page left).
        m_batches.reset();
        const RecordsetPtr batches =
            every ? m_deps.store.GetRs(QStringLiteral("SendMRec"))
                  : m_deps.store.GetRs(QStringLiteral("SendMRec"), QString::number(kNewestBatches));
        if (!batches) {
            failure = m_deps.store.lastError();
        } else {
            const LoadProgress::Sink sink = progressSink();
            LoadProgress progress(sink, batches->recordCount(), 5, all);
            QVector<ListItem> items;
            items.reserve(batches->recordCount());
            const int smId = batches->fieldIndex(u"SmID");
            const int sendDate = batches->fieldIndex(u"SendDate");
            const int note = batches->fieldIndex(u"Note");
            int running = 0;
            for (batches->moveFirst(); !batches->eof() && !m_stopLoad; batches->moveNext()) {
                ListItem item;
                ++running;
                item.key = QString::number(running) + QLatin1Char('K');
                const QDateTime date = batches->dateTime(sendDate);
                item.text = date.isValid() ? date.toString(QStringLiteral("yy-MM-dd")) : QString();
                item.tag = batches->text(smId);
                item.subItems = {{QString(), batches->text(note)}};
                items.append(std::move(item));
                progress.step(running);
            }
            if (!m_stopLoad) {
                list.appendItems(std::move(items));
                m_batches = batches;
            }
        }
        list.clearSelection();
        m_shownBatchKey.clear();
    }
    emit batchesReloaded();
    if (!failure.isEmpty()) m_deps.prompter.warn(kListLoadErrorText + failure);
}

bool SendRecordLists::loadDetails(QString smId, QStringView nameField) {
    ListModel& list = m_deps.lvwSub;
    // Until the read succeeds nothing is loaded: a delete after a failed load can then
    // never reach the records of the batch shown before.
    m_details.reset();
    m_shownSmId.clear();
    list.clearItems();
    emit detailListVisible(false);
    RecordsetPtr rows = m_deps.store.GetRs(QStringLiteral("SendSRec"), smId);
    if (!rows) {
        emit detailListVisible(true);
        m_deps.prompter.warn(kListLoadErrorText + m_deps.store.lastError());
        return false;
    }
    rows->setUniqueTable(QStringLiteral("tblSendSM"));
    {
        const LoadProgress::Sink sink = progressSink();
        LoadProgress progress(sink, rows->recordCount(), 10);
        QVector<ListItem> items;
        items.reserve(rows->recordCount());
        int running = 0;
        for (rows->moveFirst(); !rows->eof() && !m_stopLoad; rows->moveNext()) {
            items.append(RecordItem(*rows, ++running, nameField));
            progress.step(running);
        }
        // The lists were dropped while the rows were read: nothing is loaded.
        if (m_stopLoad) {
            emit detailListVisible(true);
            return false;
        }
        list.appendItems(std::move(items));
    }
    emit detailListVisible(true);
    m_details = std::move(rows);
    m_shownSmId = smId;
    return true;
}

void SendRecordLists::lvwMain_ItemClick() {
    if (m_busy) return;
    const int row = selectedBatchRow();
    if (row < 0) return;
    const QString key = m_deps.lvwMain.item(row).key;
    const QString smId = m_deps.lvwMain.item(row).tag;
    WindowBusy busy(*this);
    if (key != m_shownBatchKey) {
        if (!loadDetails(smId, u"UserNames")) return;
    }
    setLabel(kDetailLabelTag + QString::number(m_details ? m_details->recordCount() : 0) + QLatin1Char(')'));
    m_shownBatchKey = key;
}

void SendRecordLists::LoadSendDetails() {
    if (m_busy) return;
    loadSelectedDetails();
}

void SendRecordLists::loadSelectedDetails() {
    const int row = selectedBatchRow();
    if (row < 0) return;
    const QString key = m_deps.lvwMain.item(row).key;
    if (key == m_shownBatchKey) return;
    const QString smId = m_deps.lvwMain.item(row).tag;
    WindowBusy busy(*this);
    if (!loadDetails(smId, u"Name")) return;
    setLabel(kDetailLabelTag + QString::number(m_details->recordCount()) + QLatin1Char(')'));
    m_shownBatchKey = key;
}

void SendRecordLists::ClearRecordLists() {
    // A load under way stops at its next turn and shows nothing.
    if (m_busy) m_stopLoad = true;
    m_batches.reset();
    m_details.reset();
    m_deps.lvwMain.clearItems();
    m_deps.lvwSub.clearItems();
    setLabel(kDetailLabelCaption);
    m_shownBatchKey.clear();
    m_shownSmId.clear();
}

void SendRecordLists::afterResend() {
    if (m_busy) return;
    setCountLabel();
    loadBatches(false);
    loadSelectedDetails();
    m_shownBatchKey.clear();
}

void SendRecordLists::chkAll_Click(bool checked) {
    if (m_busy) return;
    m_showAll = checked;
    loadBatches(checked);
    loadSelectedDetails();
    emit focusBatches();
}

void SendRecordLists::saveFailed(const char* procedure) {
    WriteErrorLog(QStringLiteral("KWT-frmMain-%1:0 %2").arg(QLatin1String(procedure), m_deps.store.lastError()));
    // Show what the store really holds: the batches, and the records of the batch shown.
    const QString smId = m_shownSmId;
    loadBatches(false);
    if (!smId.isEmpty()) {
        WindowBusy busy(*this);
        if (loadDetails(smId, u"Name")) setCountLabel();
    }
}

void SendRecordLists::xpClsAll_Click() {
    if (m_busy) return;
    if (m_deps.lvwMain.count() == 0) {
        m_deps.prompter.warn(kNoRecordsText);
        return;
    }
    if (!m_deps.prompter.confirmRemoval(kClearAllQuestion)) return;
    bool ok = false;
    {
        WindowBusy busy(*this);
        m_deps.lvwMain.clearItems();
        m_deps.lvwSub.clearItems();
        // What the list shows, and nothing the user cannot see here: sent and failed records.
        ok = m_deps.store.PurgeSentRecords();
        if (ok) {
            m_batches.reset();
            m_details.reset();
            m_shownSmId.clear();
        }
        setCountLabel();
    }
    if (!ok) saveFailed("xpClsAll_Click");
}

void SendRecordLists::xpClsRec_Click() {
    if (m_busy) return;
    const int row = selectedBatchRow();
    if (row < 0) {
        m_deps.prompter.warn(kNoBatchToDeleteText);
        return;
    }
    if (!m_deps.prompter.confirmRemoval(kDeleteBatchQuestion)) return;
    const QString smId = m_deps.lvwMain.item(row).tag;
    bool ok = false;
    {
        WindowBusy busy(*this);
        ok = m_deps.store.DeleteSentRecordsOfBatch(smId);
        if (ok) {
            m_deps.lvwSub.clearItems();
            if (m_shownSmId == smId) {
                m_details.reset();
                m_shownSmId.clear();
            }
            m_deps.lvwMain.removeAt(row);
            setCountLabel();
            loadBatches(false);
            loadSelectedDetails();
            m_shownBatchKey.clear();
            emit focusBatches();
        }
    }
    if (!ok) saveFailed("xpClsRec_Click");
}

void SendRecordLists::xpDelSend_Click() {
    if (m_busy) return;
    ListModel& list = m_deps.lvwSub;
    const QList<int> rows = list.selectedRows();
    if (rows.isEmpty()) {
        m_deps.prompter.warn(kNoDetailSelectedText);
        return;
    }
    const QString question =
        QStringLiteral("您确定要删除选中的") + QString::number(rows.size()) + QStringLiteral("条发送记录吗？");
    if (!m_deps.prompter.confirmRemoval(question)) return;
    bool ok = true;
    {
        WindowBusy busy(*this);
        // Only records of the loaded batch are deleted; an item whose record is not among
        // them (gone meanwhile, or a load that failed) just leaves the list.
        QList<qint64> ids;
        QList<RowId> loadedRows;
        if (m_details) {
            for (const int row : rows) {
                bool number = false;
                const qint64 id = list.item(row).tag.toLongLong(&number);
                if (!number || !m_details->findFirst(Predicate::equal(QStringLiteral("ID"), id))) continue;
                ids.append(id);
                loadedRows.append(m_details->bookmark());
            }
        }
        if (!ids.isEmpty()) ok = m_deps.store.DeleteSentRecords(ids);
        if (ok) {
            if (m_details) m_details->dropRows(loadedRows);
            list.removeItemsAt(rows);
            setCountLabel();
            const int batch = selectedBatchRow();
            if (list.count() == 0 && batch >= 0) {
                m_deps.lvwMain.removeAt(batch);
                loadBatches(false);
                m_shownBatchKey.clear();
                loadSelectedDetails();
                emit focusBatches();
            }
        }
    }
    if (!ok) saveFailed("xpDelSend_Click");
}

void SendRecordLists::mnuCopyRec_Click() {
    const int row = selectedBatchRow();
    if (row < 0) {
        m_deps.prompter.warn(kNoBatchToCopyText);
        return;
    }
    const ListItem& batch = m_deps.lvwMain.item(row);
    if (m_deps.setClipboard) m_deps.setClipboard(batch.subItems.isEmpty() ? QString() : batch.subItems.first().text);
}

}  // namespace tavo
