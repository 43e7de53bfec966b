/*
 * Helpers and a wrapper that trace and auto-answer prompts. iconKind and traceMessage append one
 * line per shown prompt to a trace file. autoAnswerFromEnv and fitAnswer turn an answer from the
 * environment into one the box's buttons allow. AnswerFromLoop delivers deferred answers through a
 * zero-delay timer. TracingPrompter traces each call, then answers itself when an auto answer is
 * set or it has no inner prompter, and otherwise forwards the call. The environment is read on
 * every call, so a change to either variable takes effect at the next prompt.
 */
#include "platform/core/Prompter.h"

#include <QFile>
#include <QPointer>
#include <QTimer>

namespace tavo {

// MsgIcon::None, and any value outside the enum, falls through to the kind "message".
QString iconKind(MsgIcon icon) {
    switch (icon) {
        case MsgIcon::Information:
            return QStringLiteral("information");
        case MsgIcon::Warning:
            return QStringLiteral("warning");
        case MsgIcon::Critical:
            return QStringLiteral("critical");
        case MsgIcon::Question:
            return QStringLiteral("question");
        case MsgIcon::None:
            break;
    }
    return QStringLiteral("message");
}

void traceMessage(const QString& kind, const QString& title, const QString& text) {
    // The file is opened anew and closed for each line, so the trace stays written even if the
    // program ends abruptly.
    const QByteArray file = qgetenv("TAVOSMS_MSGTRACE");
    if (file.isEmpty()) return;
    QString flat = text;
    // "\r\n" is replaced first so that a Windows line break becomes one "\n" rather than two:
    // "a\r\nb" is written as "a\nb".
    flat.replace(QStringLiteral("\r\n"), QStringLiteral("\\n"));
    flat.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    flat.replace(QLatin1Char('\r'), QStringLiteral("\\n"));
    QFile f(QString::fromLocal8Bit(file));
    // If the trace file cannot be opened, the line is dropped without any report.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append)) return;
    f.write((kind + QLatin1Char('\t') + title + QLatin1Char('\t') + flat + QLatin1Char('\n')).toUtf8());
}

std::optional<MsgAnswer> autoAnswerFromEnv() {
    // The value is trimmed and lowercased, so " Yes " counts as yes; "retry" and anything else
    // give nullopt, as an unset variable does.
    const QByteArray v = qgetenv("TAVOSMS_AUTOANSWER").trimmed().toLower();
    if (v == "ok") return MsgAnswer::Ok;
    if (v == "cancel") return MsgAnswer::Cancel;
    if (v == "yes") return MsgAnswer::Yes;
    if (v == "no") return MsgAnswer::No;
    return std::nullopt;
}

MsgAnswer fitAnswer(MsgAnswer wanted, MsgButtons buttons) {
    // Ok, Yes and Retry count as positive; Cancel and No do not. For example, No on an OkCancel
    // box gives Cancel, and Ok on a YesNo box gives Yes.
    const bool positive = wanted == MsgAnswer::Ok || wanted == MsgAnswer::Yes || wanted == MsgAnswer::Retry;
    switch (buttons) {
        case MsgButtons::Ok:
            // A box with only OK can give nothing else, so even a wanted Cancel becomes Ok.
            return MsgAnswer::Ok;
        case MsgButtons::OkCancel:
            return positive ? MsgAnswer::Ok : MsgAnswer::Cancel;
        case MsgButtons::YesNo:
            return positive ? MsgAnswer::Yes : MsgAnswer::No;
        case MsgButtons::YesNoCancel:
            if (wanted == MsgAnswer::Cancel) return MsgAnswer::Cancel;
            return positive ? MsgAnswer::Yes : MsgAnswer::No;
        case MsgButtons::RetryCancel:
            return positive ? MsgAnswer::Retry : MsgAnswer::Cancel;
    }
    // This is reached only for a buttons value outside the enum.
    return wanted;
}

namespace {
AnswerFaultHook gAnswerFault = nullptr;

void answerFailed(const std::exception* e) noexcept {
    // A hook that is set replaces the warning entirely.
    if (gAnswerFault) return gAnswerFault(e);
    qWarning("A box's answer failed: %s", e ? e->what() : "unknown exception");
}
}  // namespace

void SetAnswerFaultHook(AnswerFaultHook hook) {
    gAnswerFault = hook;
}

void AnswerFromLoop(QObject* context, std::function<void(MsgAnswer)> answered, MsgAnswer answer) {
    // An empty callback is dropped before any timer is started.
    if (!answered) return;
    const QPointer<QObject> alive(context);
    // hadContext separates a null context, whose answer is always delivered, from a context that
    // was destroyed, which the QPointer turns into null; without it the two would look alike.
    const bool hadContext = context != nullptr;
    QTimer::singleShot(0, [alive, hadContext, answered = std::move(answered), answer] {
        if (hadContext && !alive) return;
        // Catching here keeps an exception from escaping into the event loop.
        try {
            answered(answer);
        } catch (const std::exception& e) {
            answerFailed(&e);
        } catch (...) {
            answerFailed(nullptr);
        }
    });
}

void IPrompter::openMessage(const QString& text, const QString& title, MsgIcon icon, MsgButtons buttons,
                            QObject* context, std::function<void(MsgAnswer)> answered) {
    // This fallback asks message() at once, which may block, and defers only the delivery of its
    // answer.
    AnswerFromLoop(context, std::move(answered), message(text, title, icon, buttons));
}

TracingPrompter::TracingPrompter(std::unique_ptr<IPrompter> inner) : m_inner(std::move(inner)) {}

MsgAnswer TracingPrompter::message(const QString& text, const QString& title, MsgIcon icon, MsgButtons buttons) {
    // message goes through messageWithDefault so that tracing and auto-answering live in one
    // place.
    return messageWithDefault(text, title, icon, buttons, MsgDefault::First);
}

MsgAnswer TracingPrompter::messageWithDefault(const QString& text, const QString& title, MsgIcon icon,
                                              MsgButtons buttons, MsgDefault defaultButton) {
    traceMessage(iconKind(icon), title, text);
    // With an auto answer the inner prompter is never asked and no box is shown.
    if (const auto a = autoAnswerFromEnv()) return fitAnswer(*a, buttons);
    // Without an inner prompter, Cancel is fitted to the buttons: an Ok box gives Ok and a YesNo
    // box gives No.
    return m_inner ? m_inner->messageWithDefault(text, title, icon, buttons, defaultButton)
                   : fitAnswer(MsgAnswer::Cancel, buttons);
}

void TracingPrompter::openMessage(const QString& text, const QString& title, MsgIcon icon, MsgButtons buttons,
                                  QObject* context, std::function<void(MsgAnswer)> answered) {
    traceMessage(iconKind(icon), title, text);
    // An auto answer is still delivered from the loop, so answered never runs within this call.
    if (const auto a = autoAnswerFromEnv()) return AnswerFromLoop(context, std::move(answered), fitAnswer(*a, buttons));
    if (!m_inner) return AnswerFromLoop(context, std::move(answered), fitAnswer(MsgAnswer::Cancel, buttons));
    // The inner prompter then handles the deferral and the context check itself.
    m_inner->openMessage(text, title, icon, buttons, context, std::move(answered));
}

QString TracingPrompter::openFileName(const QString& title, const QString& dir, const QString& filter) {
    traceMessage(QStringLiteral("open"), title, filter);
    // Any auto answer, even "ok", makes a file dialog return empty, which means cancelled; the
    // filter is traced as the text.
    if (autoAnswerFromEnv() || !m_inner) return {};
    return m_inner->openFileName(title, dir, filter);
}

QString TracingPrompter::saveFileName(const QString& title, const QString& dir, const QString& filter) {
    traceMessage(QStringLiteral("save"), title, filter);
    if (autoAnswerFromEnv() || !m_inner) return {};
    return m_inner->saveFileName(title, dir, filter);
}

QString TracingPrompter::saveFileNameAskingNothing(const QString& title, const QString& dir, const QString& filter) {
    traceMessage(QStringLiteral("save"), title, filter);
    if (autoAnswerFromEnv() || !m_inner) return {};
    return m_inner->saveFileNameAskingNothing(title, dir, filter);
}

QString TracingPrompter::existingDirectory(const QString& title, const QString& dir) {
    traceMessage(QStringLiteral("folder"), title, dir);
    if (autoAnswerFromEnv() || !m_inner) return {};
    return m_inner->existingDirectory(title, dir);
}

void TracingPrompter::status(const QString& text) {
    traceMessage(QStringLiteral("status"), QString(), text);
    // status is traced even without an inner prompter, and an auto answer does not affect it.
    if (m_inner) m_inner->status(text);
}

}  // namespace tavo
