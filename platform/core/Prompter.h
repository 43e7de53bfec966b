#pragma once

#include <QString>

#include <QStringList>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QObject;

namespace tavo {

// The title of boxes for which no other title is given.
inline const QString kProgramTitle = QStringLiteral("TavoSMS");

enum class MsgIcon { None, Information, Warning, Critical, Question };
enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel };
enum class MsgAnswer { Ok, Cancel, Yes, No, Retry };
// The button a box opens with as its default, the one Enter presses: the first, or the one
// that changes nothing (取消, or 否 in a box without 取消).
enum class MsgDefault { First, Cancel };

// Every message box, question and file dialog goes through one prompter, so windows and
// controllers can be driven by tests and traced by TAVOSMS_MSGTRACE.
class IPrompter {
public:
    virtual ~IPrompter() = default;

    virtual MsgAnswer message(const QString& text, const QString& title, MsgIcon icon,
                              MsgButtons buttons = MsgButtons::Ok) = 0;
    // A box that opens with the given default button. Prompters that show nothing may keep
    // this fallback, which ignores the default.
    virtual MsgAnswer messageWithDefault(const QString& text, const QString& title, MsgIcon icon, MsgButtons buttons,
                                         MsgDefault /*defaultButton*/) {
        return message(text, title, icon, buttons);
    }
    // A box that does not wait for its answer: it opens, modal to the window it speaks for,
    // and the caller's work goes on in answered once the user has closed it. answered runs
    // from the event loop, never within this call, and not at all once context is gone; the
    // event loop (timers, replies, other windows) keeps running while the box is open. This
    // fallback asks message() and hands its answer on from the loop.
    virtual void openMessage(const QString& text, const QString& title, MsgIcon icon, MsgButtons buttons,
                             QObject* context, std::function<void(MsgAnswer)> answered);
    // File dialogs; an empty result means the user cancelled.
    virtual QString openFileName(const QString& title, const QString& dir, const QString& filter) = 0;
    virtual QString saveFileName(const QString& title, const QString& dir, const QString& filter) = 0;
    // A save dialog that does not ask whether to replace the file chosen: for a caller that may
    // write another file than the one chosen (the name with an ending added) and asks about
    // the one it writes itself. Prompters that show nothing may keep this fallback.
    virtual QString saveFileNameAskingNothing(const QString& title, const QString& dir, const QString& filter) {
        return saveFileName(title, dir, filter);
    }
    virtual QString existingDirectory(const QString& title, const QString& dir) = 0;
    // A status-bar or pane text the user is shown; traced, not displayed by the prompter.
    virtual void status(const QString& /*text*/) {}

    // Shorthands with the program's title.
    void info(const QString& text, const QString& title = kProgramTitle) { message(text, title, MsgIcon::Information); }
    void warn(const QString& text, const QString& title = kProgramTitle) { message(text, title, MsgIcon::Warning); }
    void error(const QString& text, const QString& title = kProgramTitle) { message(text, title, MsgIcon::Critical); }
    // A warning box with 确定 that does not wait; then runs from the event loop once it closed.
    void openWarn(const QString& text, QObject* context, std::function<void()> then) {
        openMessage(text, kProgramTitle, MsgIcon::Warning, MsgButtons::Ok, context,
                    [then = std::move(then)](MsgAnswer) {
                        if (then) then();
                    });
    }
    bool askYesNo(const QString& text, const QString& title = kProgramTitle, MsgIcon icon = MsgIcon::Question) {
        return message(text, title, icon, MsgButtons::YesNo) == MsgAnswer::Yes;
    }
    bool askOkCancel(const QString& text, const QString& title = kProgramTitle, MsgIcon icon = MsgIcon::Question) {
        return message(text, title, icon, MsgButtons::OkCancel) == MsgAnswer::Ok;
    }
    // A question whose 确定 removes what cannot be got back: OK and Cancel, opening with 取消 as
    // the default so that a stray Enter keeps the data.
    bool confirmRemoval(const QString& text, const QString& title = kProgramTitle,
                        MsgIcon icon = MsgIcon::Information) {
        return messageWithDefault(text, title, icon, MsgButtons::OkCancel, MsgDefault::Cancel) == MsgAnswer::Ok;
    }
};

// Appends one line "kind<TAB>title<TAB>text" to the file named by TAVOSMS_MSGTRACE (UTF-8,
// a line break inside the text written as "\n"). Does nothing when the variable is unset.
// kind is one of: information, warning, critical, question, message, status, open, save, folder.
void traceMessage(const QString& kind, const QString& title, const QString& text);
QString iconKind(MsgIcon icon);

// The answer TAVOSMS_AUTOANSWER asks for (ok|cancel|yes|no), if any.
std::optional<MsgAnswer> autoAnswerFromEnv();
// Maps a wanted answer onto the buttons a box really has (ok<->yes, cancel<->no).
MsgAnswer fitAnswer(MsgAnswer wanted, MsgButtons buttons);

// Hands answer to answered from the event loop, never within this call, and not at all once
// context (when one was given) is gone by then. What answered throws ends there: it would
// leave the event loop and end the program. It goes to the fault hook.
void AnswerFromLoop(QObject* context, std::function<void(MsgAnswer)> answered, MsgAnswer answer);
// Where an answer's failure is reported (e: null for what is no std::exception); the client
// writes its error log. Unset: Qt's warning output.
using AnswerFaultHook = void (*)(const std::exception* e);
void SetAnswerFaultHook(AnswerFaultHook hook);

// Wraps a real prompter: traces everything shown, and when TAVOSMS_AUTOANSWER is set answers
// boxes itself without showing them (file dialogs then answer "cancelled").
class TracingPrompter final : public IPrompter {
public:
    explicit TracingPrompter(std::unique_ptr<IPrompter> inner);
    MsgAnswer message(const QString& text, const QString& title, MsgIcon icon,
                      MsgButtons buttons = MsgButtons::Ok) override;
    MsgAnswer messageWithDefault(const QString& text, const QString& title, MsgIcon icon, MsgButtons buttons,
                                 MsgDefault defaultButton) override;
    void openMessage(const QString& text, const QString& title, MsgIcon icon, MsgButtons buttons, QObject* context,
                     std::function<void(MsgAnswer)> answered) override;
    QString openFileName(const QString& title, const QString& dir, const QString& filter) override;
    QString saveFileName(const QString& title, const QString& dir, const QString& filter) override;
    QString saveFileNameAskingNothing(const QString& title, const QString& dir, const QString& filter) override;
    QString existingDirectory(const QString& title, const QString& dir) override;
    void status(const QString& text) override;

private:
    std::unique_ptr<IPrompter> m_inner;
};

}  // namespace tavo
