#pragma once

#include "platform/core/Prompter.h"

#include <QStringList>

#include <optional>
#include <vector>

namespace tavo {

// A prompter for tests: records every box with its default button and answers from a script
// (when the script is empty: the first button). File dialogs answer from their own queue.
class ScriptedPrompter final : public IPrompter {
public:
    struct Shown {
        QString kind;  // information, warning, critical, question, message, status
        QString title;
        QString text;
        MsgButtons buttons = MsgButtons::Ok;
        MsgDefault defaultButton = MsgDefault::First;
    };

    MsgAnswer message(const QString& text, const QString& title, MsgIcon icon,
                      MsgButtons buttons = MsgButtons::Ok) override;
    MsgAnswer messageWithDefault(const QString& text, const QString& title, MsgIcon icon, MsgButtons buttons,
                                 MsgDefault defaultButton) override;
    QString openFileName(const QString& title, const QString& dir, const QString& filter) override;
    QString saveFileName(const QString& title, const QString& dir, const QString& filter) override;
    QString existingDirectory(const QString& title, const QString& dir) override;
    void status(const QString& text) override;

    void pushAnswer(MsgAnswer a) { m_answers.push_back(a); }
    // The next box is answered as Enter would answer it: with its default button.
    void pushEnter() { m_answers.push_back(std::nullopt); }
    void pushFile(const QString& f) { m_files.push_back(f); }
    const std::vector<Shown>& shown() const { return m_shown; }
    // Texts of boxes only (no status lines), in order.
    QStringList texts() const;
    QStringList statuses() const;
    // The folder or file each file dialog was asked to open at, in order.
    const QStringList& fileDialogDirs() const { return m_fileDirs; }
    void clear() { m_shown.clear(); }

private:
    std::vector<Shown> m_shown;
    std::vector<std::optional<MsgAnswer>> m_answers;  // nullopt: Enter
    std::vector<QString> m_files;
    QStringList m_fileDirs;
};

}  // namespace tavo
