#pragma once

// The send-record page (records tab 0): the batch list `lvwMain` on the left, the records
// of the chosen batch in `lvwSub` on the right, and the commands that clear, delete and
// copy them. QtCore only: the page forwards its events here and shows what the signals say.
//
// Batches are read newest first, at most 15 unless all are asked for; a batch's records
// come by its SmID. Every delete touches sent and failed records only (states 1 and 2) of
// the batch or the IDs the user chose, so pending and timed messages are never removed
// from here.

#include "client/records/RecordItems.h"
#include "platform/store/Recordset.h"

#include <QObject>
#include <QString>

#include <functional>

namespace tavo {

class DataSets;
class IPrompter;
class ListModel;
class WorkScope;

inline const QString kDetailLabelTag = QStringLiteral("明细列表(记录数：");
inline const QString kDetailLabelCaption = QStringLiteral("明细列表");
inline const QString kListLoadErrorText = QStringLiteral("加载列表数据发生错误：");
inline constexpr int kNewestBatches = 15;
// The batch pane is never narrower than this (twips).
inline constexpr int kBatchPaneMinTwips = 2800;

class SendRecordLists : public QObject {
    Q_OBJECT
public:
    struct Deps {
        IPrompter& prompter;
        DataSets& store;
        ListModel& lvwMain;
        ListModel& lvwSub;
        // Puts text on the clipboard ("复制内容").
        std::function<void(const QString&)> setClipboard;
        // Test hook: called at each turn of a long load instead of turning the event loop
        // (tests act there).
        std::function<void()> yield;
        // The top-level window a load or command keeps from the user's input for its life.
        QObject* window = nullptr;
    };

    explicit SendRecordLists(Deps deps, QObject* parent = nullptr);

    // ---- Called by the main window and the other record pages ----------------------------
    // While a load or command of the lists runs (it turns the event loop), every other call
    // but ClearRecordLists is dropped; ClearRecordLists stops the load, which shows nothing.
    void LoadSendBatches(bool all);
    // Loads the selected batch's records unless they are the ones shown.
    void LoadSendDetails();
    // Empties both lists and forgets what they showed.
    void ClearRecordLists();
    // After a resend: the label is rewritten, the batch list reloaded, no batch shown.
    void afterResend();

    // ---- User events ------------------------------------------------------------------------
    // A batch item clicked or selected (the model's selection says which).
    void lvwMain_ItemClick();
    void chkAll_Click(bool checked);
    void xpClsAll_Click();
    void xpClsRec_Click();
    void xpDelSend_Click();
    void mnuCopyRec_Click();

    // ---- State --------------------------------------------------------------------------------
    bool showAll() const { return m_showAll; }
    QString detailLabel() const { return m_label; }
    QString shownBatchKey() const { return m_shownBatchKey; }
    // The records behind lvwSub (null when none are loaded); the resend adds to the store
    // directly and leaves this set alone.
    const RecordsetPtr& details() const { return m_details; }
    static int clampPaneWidth(int twips) { return twips < kBatchPaneMinTwips ? kBatchPaneMinTwips : twips; }

signals:
    void windowEnabledChanged(bool enabled);
    void detailLabelChanged(const QString& text);
    void detailListVisible(bool visible);
    void progressShown(const QString& label);
    void progressValue(int value);
    void progressClosed();
    // The focus goes to the batch list.
    void focusBatches();
    // The batch list was read anew: it is shown from its top, where the newest batch is.
    void batchesReloaded();

private:
    void setLabel(const QString& text);
    void setCountLabel() { setLabel(kDetailLabelTag + QString::number(m_deps.lvwSub.count()) + QLatin1Char(')')); }
    // Reads the records of one batch into lvwSub; false after a failure (already shown).
    bool loadDetails(QString smId, QStringView nameField);
    void loadBatches(bool all);
    void loadSelectedDetails();
    // A save of a clear or delete failed: log it and show what the store holds.
    void saveFailed(const char* procedure);
    int selectedBatchRow() const;
    LoadProgress::Sink progressSink();
    // One turn of the innermost command's work.
    void turn();

    class WindowBusy;
    friend class WindowBusy;
    WorkScope* m_work = nullptr;  // the innermost command's

    Deps m_deps;
    // Commands under way (a load turns the event loop); while any runs the others are dropped.
    int m_busy = 0;
    // The lists were dropped while a load ran: it stops and shows nothing.
    bool m_stopLoad = false;
    bool m_showAll = false;
    QString m_label = kDetailLabelCaption;
    QString m_shownBatchKey;
    QString m_shownSmId;
    RecordsetPtr m_batches;
    RecordsetPtr m_details;
};

}  // namespace tavo
