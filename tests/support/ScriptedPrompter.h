#pragma once

#include "platform/core/Prompter.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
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
    // Answered from the script, from the event loop; while holdBoxes is set the box stays
    // open until the test answers it (answerBox).
    void openMessage(const QString& text, const QString& title, MsgIcon icon, MsgButtons buttons, QObject* context,
                     std::function<void(MsgAnswer)> answered) override;
    QString openFileName(const QString& title, const QString& dir, const QString& filter) override;
    QString saveFileName(const QString& title, const QString& dir, const QString& filter) override;
    QString saveFileNameAskingNothing(const QString& title, const QString& dir, const QString& filter) override;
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
    // For each save dialog, in order: whether it would ask before handing back a file that exists.
    const QList<bool>& saveDialogsAskingToReplace() const { return m_saveAsks; }
    void clear() { m_shown.clear(); }

    // Boxes that do not wait stay open until answered by the test.
    void holdBoxes(bool hold) { m_hold = hold; }
    // The texts of the boxes held open, oldest first.
    QStringList openBoxes() const;
    // Answers the oldest box held open (by the script when no answer is given); false when
    // none is open. Its caller's work goes on within this call.
    bool answerBox(std::optional<MsgAnswer> answer = std::nullopt);

private:
    struct Open {
        QString text;
        MsgButtons buttons;
        QPointer<QObject> context;
        bool hadContext;
        std::function<void(MsgAnswer)> answered;
    };
    MsgAnswer scripted(MsgButtons buttons, MsgDefault defaultButton);
    bool m_hold = false;
    std::vector<Open> m_open;
    QObject m_life;  // the answers posted to the event loop die with the prompter

    std::vector<Shown> m_shown;
    std::vector<std::optional<MsgAnswer>> m_answers;  // nullopt: Enter
    std::vector<QString> m_files;
    QStringList m_fileDirs;
    QList<bool> m_saveAsks;
};

}  // namespace tavo
