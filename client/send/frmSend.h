#pragma once

// The send window "短信发送": the compose page's recipient list, text, options and send button
// in a window of its own (the page's controls over the window's own controller), with "加载"
// for numbers from a file and the hidden "发送预览". Not modal; the main window stays
// disabled while it is open. Esc or the close box closes it.

#include "client/send/SendWindowController.h"

#include <QDialog>
#include <QPointer>

class QPushButton;

namespace tavo {

class ComposePage;

class frmSend : public QDialog {
    Q_OBJECT
public:
    // owner: the main window, disabled from the load to the close.
    frmSend(SendWindowController::Deps deps, QWidget* owner = nullptr);
    ~frmSend() override;

    SendWindowController& controller() { return m_c; }
    ComposePage* page() const { return m_page; }
    // What the hidden "发送预览" shows before it sends; unset, it does nothing.
    void setPreview(std::function<bool(QWidget* owner)> preview) { m_preview = std::move(preview); }

    // Loads the window from its caller's hand-over (pre-load, captions) and shows it.
    void open(const SendWindowRequest& request);

    QPushButton* xpTInRev = nullptr;
    QPushButton* xpTRevPre = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void release();
    void holdOwnerDisabled();

    SendWindowController m_c;
    ComposePage* m_page = nullptr;
    QPointer<QWidget> m_owner;
    std::function<bool(QWidget*)> m_preview;
    bool m_progressShown = false;
    bool m_released = false;
};

}  // namespace tavo
