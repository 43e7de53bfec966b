#pragma once

// The modal window of the UDP batch link: a label and a progress bar over SmsUdpEngine.
//
// How a send path uses it: push the busy cursor, then call FrmSmsUdp::SendUdp (or
// SendCstUdp); the window and its result box give the pointer back. The call shows the window modally
// over the owner and returns only after it closed: true when the service reported the batch sent (the records are then
// already in tblSendSM, or the box told the user they could not be written), false in every other case (the user has
// been told why, except for a refused batch, which is in the error log, and a batch a quit stopped while it was made,
// before anything went out).

#include "client/protocol/SmsUdpEngine.h"

#include <QDialog>

#include <functional>

class QLabel;
class QProgressBar;

namespace tavo {

class IPrompter;

class FrmSmsUdp : public QDialog {
    Q_OBJECT
public:
    struct Deps {
        // The time-out warning box.
        IPrompter& prompter;
        // The ports and timings of each batch; empty: UdpConfig::fromEnvironment().
        std::function<UdpConfig()> config;
    };
    // The program's prompter and the environment's ports.
    static Deps appDeps();

    // Normal batch. Ct: the parts joined by kUS; Phones: the numbers joined by ",";
    // SendT 0 now / 1 timed; SendTime "" or "yyyy-MM-dd HH:00"; mylistview: the recipient list
    // (key = number + "K", text = name or number). frmName: the owner (null: the main window).
    static bool SendUdp(const QString& txtCt, const QString& Ct, const QString& Phones, qint16 SendT,
                        const QString& SendTime, const QList<SendListItem>& mylistview, QWidget* frmName = nullptr);
    static bool SendUdp(const QString& txtCt, const QString& Ct, const QString& Phones, qint16 SendT,
                        const QString& SendTime, const QList<SendListItem>& mylistview, QWidget* frmName,
                        const Deps& deps);
    // Custom batch. sCt: "<number>,<text>" items joined by kUS; PhoneCount: the messages of the
    // batch; rsSend: one entry per recipient with its number, note and texts.
    static bool SendCstUdp(const QString& sCt, qint32 PhoneCount, qint16 SendT, const QString& SendTime,
                           const QList<CstRecipient>& rsSend, QWidget* frmName = nullptr);

    // The same with the batch in one value. frmName null: the active window.
    static bool SendUdp(const NormalBatch& batch, QWidget* frmName = nullptr);
    static bool SendCstUdp(const CstBatch& batch, QWidget* frmName = nullptr);
    static bool SendUdp(const NormalBatch& batch, QWidget* frmName, const Deps& deps);
    static bool SendCstUdp(const CstBatch& batch, QWidget* frmName, const Deps& deps);

private:
    FrmSmsUdp(QWidget* owner, const Deps& deps);
    ~FrmSmsUdp() override;
    bool run(const NormalBatch* normal, const CstBatch* custom);
    void onFinished(SmsUdpEngine::Outcome outcome, const QString& message);
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

    IPrompter& m_prompter;
    SmsUdpEngine* m_engine = nullptr;
    QLabel* m_label = nullptr;
    QProgressBar* m_bar = nullptr;
};

}  // namespace tavo
