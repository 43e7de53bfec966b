#pragma once

// The compose page of the main window (page 6 of `ctSM`): the recipient list with its number
// box and buttons above, the message text with its options and the send buttons below, on
// the tab "普通群发" of `ctCstCd`. A thin view over ComposeController.
//
// The paste keys anywhere on the page, and the number box's context menu, add the clipboard's
// numbers to the recipient list (the message text pastes its text as usual too).

#include <QWidget>

#include <functional>

class QCheckBox;
class QDateEdit;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTimeEdit;

namespace tavo {

class ComposeController;
class UniformGridView;

class ComposePage : public QWidget {
    Q_OBJECT
public:
    explicit ComposePage(ComposeController& controller, QWidget* parent = nullptr);
    ~ComposePage() override;

    ComposeController& controller() { return m_c; }

    // What "发送预览" runs: shows the preview over the page's window and says whether the user
    // pressed "立即发送". Set by the installer; unset, the button does nothing.
    void setPreview(std::function<bool(QWidget* owner)> preview) { m_preview = std::move(preview); }

    // Whether the paste keys on the page and the number box's menu paste add the clipboard's
    // numbers (the compose page does; the send window, which shows the page's controls in a
    // window of its own, does not).
    void setNumberPaste(bool on) { m_numberPaste = on; }

    // Rows selected in the recipient list, in list order.
    QList<int> selectedRecipientRows() const;

    // The one paste of numbers: the clipboard's valid numbers go to the recipient list.
    void pasteNumbers();
    // The number box's context menu, its paste bound to pasteNumbers while the page pastes
    // numbers (the caller owns it).
    QMenu* numberBoxMenu();

    QTabWidget* ctCstCd = nullptr;
    QLabel* lblTil15 = nullptr;
    UniformGridView* lvwTRev = nullptr;
    QLineEdit* txtRev = nullptr;
    QHBoxLayout* numberRow = nullptr;
    QPushButton* xpMpj = nullptr;
    QPushButton* xpTDelRe = nullptr;
    QPushButton* xpTClsRe = nullptr;
    QPushButton* xpAddFileNum = nullptr;
    QLabel* lblTil13 = nullptr;
    QPlainTextEdit* txtTCt = nullptr;
    QCheckBox* chkTIsb = nullptr;
    QCheckBox* chkTTil = nullptr;
    QCheckBox* chkTime = nullptr;
    QCheckBox* chkServer = nullptr;
    QLabel* lblTil16 = nullptr;
    QLabel* lblTil17 = nullptr;
    QDateEdit* dtpSend = nullptr;
    QTimeEdit* dtpSendT = nullptr;
    QPushButton* xpTInsD = nullptr;
    QPushButton* xpSendView = nullptr;
    QPushButton* xpTSend = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildWidgets();
    void connectController();
    void onTextEdited();
    void setTextKeepingCaret(const QString& text, int caret);
    void onPhrase();
    void onPreview();

    ComposeController& m_c;
    std::function<bool(QWidget*)> m_preview;
    QString m_lastText;
    bool m_syncing = false;
    bool m_progressShown = false;
    bool m_numberPaste = true;
};

}  // namespace tavo
