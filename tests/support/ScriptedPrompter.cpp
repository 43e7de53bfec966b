/*
 * Records every message box and status line in one shown list and answers them from a queue of
 * scripted answers. Blocking messages are answered at once. Open boxes are queued and answered
 * from the event loop unless held, in which case the test answers them with answerBox(). File and
 * folder dialogs hand out queued names in order and record the folder each was asked from.
 */
#include "tests/support/ScriptedPrompter.h"

#include <QTimer>

namespace tavo {

MsgAnswer ScriptedPrompter::message(const QString& text, const QString& title, MsgIcon icon, MsgButtons buttons) {
    return messageWithDefault(text, title, icon, buttons, MsgDefault::First);
}

MsgAnswer ScriptedPrompter::messageWithDefault(const QString& text, const QString& title, MsgIcon icon,
                                               MsgButtons buttons, MsgDefault defaultButton) {
    m_shown.push_back({iconKind(icon), title, text, buttons, defaultButton});
    return scripted(buttons, defaultButton);
}

MsgAnswer ScriptedPrompter::scripted(MsgButtons buttons, MsgDefault defaultButton) {
    // With no answer queued, the box gets Ok, fitted to its buttons.
    if (m_answers.empty()) return fitAnswer(MsgAnswer::Ok, buttons);
    const std::optional<MsgAnswer> a = m_answers.front();
    m_answers.erase(m_answers.begin());
    if (a) return fitAnswer(*a, buttons);
    // A queued empty answer means "take the default": a box whose default is Cancel gets Cancel,
    // and any other box gets Ok.
    return fitAnswer(defaultButton == MsgDefault::Cancel ? MsgAnswer::Cancel : MsgAnswer::Ok, buttons);
}

void ScriptedPrompter::openMessage(const QString& text, const QString& title, MsgIcon icon, MsgButtons buttons,
                                   QObject* context, std::function<void(MsgAnswer)> answered) {
    m_shown.push_back({iconKind(icon), title, text, buttons, MsgDefault::First});
    // hadContext records whether a context was given, so answerBox can skip the callback when the
    // context it was given reads null by then, yet still call it for boxes opened without one.
    m_open.push_back({text, buttons, context, context != nullptr, std::move(answered)});
    // While held, the box stays open until the test calls answerBox.
    if (m_hold) return;
    // Answered from the event loop, as a user's click would be.
    QTimer::singleShot(0, &m_life, [this] { answerBox(); });
}

QStringList ScriptedPrompter::openBoxes() const {
    QStringList out;
    for (const Open& o : m_open) out << o.text;
    return out;
}

bool ScriptedPrompter::answerBox(std::optional<MsgAnswer> answer) {
    if (m_open.empty()) return false;
    Open o = std::move(m_open.front());
    m_open.erase(m_open.begin());
    // An explicit answer is fitted to the box's buttons; otherwise the next scripted answer is
    // used, with First as the default.
    const MsgAnswer a = answer ? fitAnswer(*answer, o.buttons) : scripted(o.buttons, MsgDefault::First);
    if (o.answered && (!o.hadContext || o.context)) o.answered(a);
    return true;
}

// Names go out first in first out; once the queue is used up, each dialog gets an empty name.
static QString nextFile(std::vector<QString>& files) {
    if (files.empty()) return {};
    QString f = files.front();
    files.erase(files.begin());
    return f;
}

QString ScriptedPrompter::openFileName(const QString&, const QString& dir, const QString&) {
    m_fileDirs << dir;
    return nextFile(m_files);
}
QString ScriptedPrompter::saveFileName(const QString&, const QString& dir, const QString&) {
    m_fileDirs << dir;
    // saveAsks tells the two save dialogs apart in order: true for this one, false for
    // saveFileNameAskingNothing.
    m_saveAsks << true;
    return nextFile(m_files);
}
QString ScriptedPrompter::saveFileNameAskingNothing(const QString&, const QString& dir, const QString&) {
    m_fileDirs << dir;
    m_saveAsks << false;
    return nextFile(m_files);
}
QString ScriptedPrompter::existingDirectory(const QString&, const QString& dir) {
    m_fileDirs << dir;
    return nextFile(m_files);
}

void ScriptedPrompter::status(const QString& text) {
    // Status lines share the shown list under the kind "status", which is how texts() and
    // statuses() split them.
    m_shown.push_back({QStringLiteral("status"), QString(), text, MsgButtons::Ok, MsgDefault::First});
}

QStringList ScriptedPrompter::texts() const {
    QStringList out;
    for (const auto& s : m_shown)
        if (s.kind != QLatin1String("status")) out << s.text;
    return out;
}

QStringList ScriptedPrompter::statuses() const {
    QStringList out;
    for (const auto& s : m_shown)
        if (s.kind == QLatin1String("status")) out << s.text;
    return out;
}

}  // namespace tavo
