#pragma once

// The modal window of the UDP batch link: a label and a progress bar over FrmSmsUdpEngine.
//
// How a send path uses it: push the busy cursor, then call FrmSmsUdp::SendUdp (or
// SendCstUdp); the window and its result box give the pointer back through the hook of
// frmMesg::setPopBusyCursor, which the program wires to the shell's PopBusyCursor. The call shows the window modally
// over the owner and returns only after it closed: true when the service reported the batch sent (the records are then
// already in tblSendSM, or the box told the user they could not be written), false in every other case (the user has
// been told why, except for a refused batch, which is in the error log).

#include "client/protocol/FrmSmsUdpEngine.h"

#include <QDialog>

#include <functional>

class QLabel;
class QProgressBar;

namespace tavo {

class IPrompter;

class FrmSmsUdp : public QDialog {
    Q_OBJECT
public:
    // Normal batch. Ct: the parts joined by kUS; Phones: the numbers joined by ",";
    // SendT 0 now / 1 timed; SendTime "" or "yyyy-MM-dd HH:00"; mylistview: the recipient list
    // (key = number + "K", text = name or number). frmName: the owner (null: the main window).
    static bool SendUdp(const QString& txtCt, const QString& Ct, const QString& Phones, qint16 SendT,
                        const QString& SendTime, const QList<SendListItem>& mylistview, QWidget* frmName = nullptr);
    // Custom batch. sCt: "<number>,<text>" items joined by kUS; PhoneCount: the messages of the
    // batch; rsSend: one entry per recipient with its number, note and texts.
    static bool SendCstUdp(const QString& sCt, qint32 PhoneCount, qint16 SendT, const QString& SendTime,
                           const QList<CstRecipient>& rsSend, QWidget* frmName = nullptr);

    // The same with the batch in one value.
    static bool SendUdp(const NormalBatch& batch, QWidget* frmName = nullptr);
    static bool SendCstUdp(const CstBatch& batch, QWidget* frmName = nullptr);

    // The owner used when a caller passes none (the shell sets its main window).
    static void setDefaultOwner(QWidget* owner);
    // Where the ports and timings come from (tests shorten them); default UdpConfig::fromEnvironment().
    static void setConfigProvider(std::function<UdpConfig()> provider);
    // The prompter of the time-out warning box; default appPrompter().
    static void setPrompter(IPrompter* prompter);

private:
    FrmSmsUdp(QWidget* owner);
    ~FrmSmsUdp() override;
    bool run(const NormalBatch* normal, const CstBatch* custom);
    void onFinished(FrmSmsUdpEngine::Outcome outcome, const QString& message);
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

    FrmSmsUdpEngine* m_engine = nullptr;
    QLabel* m_label = nullptr;
    QProgressBar* m_bar = nullptr;
};

}  // namespace tavo
