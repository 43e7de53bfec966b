#pragma once

// The phrase dialog: "添加用语" for a new phrase, "修改用语" for a change. Enter confirms from
// anywhere in the dialog, Esc cancels; a text of blanks only is refused.

#include <QDialog>

#include <optional>

class QPlainTextEdit;

namespace tavo {

class IPrompter;

class frmAddD : public QDialog {
    Q_OBJECT
public:
    frmAddD(IPrompter& prompter, QWidget* owner = nullptr);

    // The trimmed text when confirmed, none when cancelled or closed.
    static std::optional<QString> AddD(IPrompter& prompter, QWidget* owner);
    static std::optional<QString> EditD(IPrompter& prompter, QWidget* owner, const QString& text);

    QPlainTextEdit* txtContent() const { return m_text; }
    // The confirmed text; empty after a cancel.
    QString strContent;

public slots:
    void accept() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    IPrompter& m_prompter;
    QPlainTextEdit* m_text;
};

}  // namespace tavo
