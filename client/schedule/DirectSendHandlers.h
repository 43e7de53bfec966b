#pragma once

// The main window's direct sends over HTTP: the "立即发送" button of the direct-send page
// (`xpSend`), and `SendTimedDirect`, `SendMassDirect` and `addSMS_DB`, which no command calls.
// Each reads the compose page through the main window's slots and hands the run to the
// direct-send engine (client/protocol/DirectSend.h); the window's part (send tick, window
// state, busy cursor, progress window, clearing the compose page) is done here.

#include "client/protocol/DirectSend.h"

#include <QPointer>

#include <memory>
#include <vector>

namespace tavo {

class WorkScope;

class DataSets;
class IClock;
class IPrompter;
class frmMain;
class SendTickHold;

class DirectSendHandlers final : public IDirectSendView {
public:
    DirectSendHandlers(frmMain& window, IPrompter& prompter, const IClock& clock, DataSets& store);
    ~DirectSendHandlers() override;

    DirectSend::Result xpSend_Click();
    DirectSend::Result SendTimedDirect(int mode);
    DirectSend::Result SendMassDirect(int mode);
    DirectSend::Result addSMS_DB(int SendType);

    // IDirectSendView
    void setSendTimer(bool on) override;
    void setWindowEnabled(bool on) override;
    void pushBusyCursor() override;
    void popBusyCursor() override;
    void showProgress(const QString& caption) override;
    void setProgress(int value) override;
    void hideProgress() override;
    void unloadProgress() override;
    void yield() override;
    void clearCompose(bool resetRepeat) override;
    void focus(Field field) override;

private:
    DirectSendInput input() const;

    QPointer<frmMain> m_window;
    // The send under way, while the window is off.
    std::vector<std::unique_ptr<WorkScope>> m_work;
    std::unique_ptr<DirectSend> m_engine;
    // A send is under way: another is dropped (Outcome::Ignored).
    bool m_running = false;
    // The send holds the main window's send tick.
    std::unique_ptr<SendTickHold> m_tickHold;
};

}  // namespace tavo
