#pragma once

// The number editor's rules (`frmAddCp`, "输入短信接收号码"): numbers are typed one per
// line, and each line is checked when it is completed. Only the last line of the box is
// examined, wherever the caret stands. QtCore only.

#include <QString>

#include <utility>

namespace tavo {

class ICardDirectory;
class IPrompter;

inline const QString kAddCpTooShortText = QStringLiteral("输入的手机号码要大于3位");
inline const QString kAddCpTooLongText = QStringLiteral("输入的手机号码不能大于11位");

class AddCpController {
public:
    struct Deps {
        IPrompter& prompter;
        ICardDirectory& cards;
    };
    explicit AddCpController(Deps deps) : m_deps(deps) {}

    // Enter or line feed in the box: true when the last line is accepted (the key may then
    // start a new line); otherwise the reason has been shown and the key is swallowed.
    bool lineCompleted(const QString& boxText);
    // OK: the check of a completed line; when it passes, RevCode takes the box's text (a
    // non-empty one) and the dialog is confirmed.
    bool okClicked(const QString& boxText);

    bool confirmed() const { return m_confirmed; }
    // Read once by EditRev: the flag is reset for the next opening.
    bool takeConfirmed() { return std::exchange(m_confirmed, false); }
    QString RevCode() const { return m_revCode; }

    // What the box keeps of a typed or pasted text: its digits (line breaks come from Enter).
    static QString digitsOnly(const QString& text);

private:
    Deps m_deps;
    bool m_confirmed = false;
    QString m_revCode;
};

}  // namespace tavo
