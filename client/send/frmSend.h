#pragma once

// The send window "短信发送": the compose page's recipient list, text, options and send button
// in a window of its own (the page's controls over the window's own controller), with "加载"
// for numbers from a file and the hidden "发送预览". Modal over its owner (the main window)
// while it is open, without disabling it: work that disables and enables the main window
// meanwhile (a timer's send) leaves this window, its focus and the windows it opened alone,
// and the keyboard cannot land on the blocked owner. Esc or the close box closes it.

#include "client/send/SendWindowController.h"

#include <QDialog>
#include <QPointer>

class QPushButton;

namespace tavo {

class ComposePage;

class frmSend : public QDialog {
    Q_OBJECT
public:
    // owner: the main window, blocked from the load to the close. The window is a top-level
    // window of its own that stays above its owner, and goes when the owner goes.
    frmSend(SendWindowController::Deps deps, QWidget* owner = nullptr);
    ~frmSend() override;

    SendWindowController& controller() { return m_c; }
    ComposePage* page() const { return m_page; }
    // What the hidden "发送预览" shows before it sends; unset, it does nothing.
    void setPreview(std::function<bool(QWidget* owner)> preview) { m_preview = std::move(preview); }

    // Loads the window from its caller's hand-over (pre-load, captions) and shows it.
    void open(const SendWindowRequest& request);
    // Esc: as the close box, it waits for a load or a send under way.
    void reject() override;

    QPushButton* xpTInRev = nullptr;
    QPushButton* xpTRevPre = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void release();

    SendWindowController m_c;
    ComposePage* m_page = nullptr;
    QPointer<QWidget> m_owner;
    std::function<bool(QWidget*)> m_preview;
    bool m_progressShown = false;
    bool m_released = false;
    bool m_closeAfterWork = false;
    QPointer<QWidget> m_focusBack;
    bool m_deleteAfterWork = false;
};

}  // namespace tavo
