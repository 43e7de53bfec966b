#include "tests/support/ScriptedPrompter.h"

namespace tavo {

MsgAnswer ScriptedPrompter::message(const QString& text, const QString& title, MsgIcon icon, MsgButtons buttons) {
    return messageWithDefault(text, title, icon, buttons, MsgDefault::First);
}

MsgAnswer ScriptedPrompter::messageWithDefault(const QString& text, const QString& title, MsgIcon icon,
                                               MsgButtons buttons, MsgDefault defaultButton) {
    m_shown.push_back({iconKind(icon), title, text, buttons, defaultButton});
    if (m_answers.empty()) return fitAnswer(MsgAnswer::Ok, buttons);
    const std::optional<MsgAnswer> a = m_answers.front();
    m_answers.erase(m_answers.begin());
    if (a) return fitAnswer(*a, buttons);
    return fitAnswer(defaultButton == MsgDefault::Cancel ? MsgAnswer::Cancel : MsgAnswer::Ok, buttons);
}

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
    return nextFile(m_files);
}
QString ScriptedPrompter::existingDirectory(const QString&, const QString& dir) {
    m_fileDirs << dir;
    return nextFile(m_files);
}

void ScriptedPrompter::status(const QString& text) {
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
