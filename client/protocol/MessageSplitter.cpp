/*
 * Implements the four MessageSplitter operations on the split and count functions, adding the
 * prompts: an icon-less error box when a text cannot be split and an OK/Cancel question before a
 * costly send. Once a split succeeds, arsmCt is filled before any question, so a cancel still
 * leaves the parts in place.
 */
#include "client/protocol/MessageSplitter.h"

#include "client/protocol/SplitSM2.h"
#include "client/protocol/Splitters.h"
#include "platform/core/Prompter.h"

namespace tavo {

QString SplitSMQuestion(int n) {
    return QStringLiteral("短信内容超长，将拆分为") + QString::number(n) +
           QStringLiteral("条进行发送，您确定要发送吗？");
}

bool MessageSplitter::ask(const QString& question) {
    return m_prompter.message(question, kProgramTitle, MsgIcon::Information, MsgButtons::OkCancel) == MsgAnswer::Ok;
}

bool MessageSplitter::SplitSM2(const QString& SmCt, QStringList& arsmCt, qint16 WordNum, qint16 msgType) {
    QStringList parts;
    // Qualified so the free function is called, not this member of the same name.
    if (!tavo::SplitSM2(SmCt, parts, WordNum)) {
        m_prompter.message(kSplitErrorText, kProgramTitle, MsgIcon::None, MsgButtons::Ok);
        return false;
    }
    arsmCt = parts;
    // Only msgType 1 asks: three parts ask with 3, a single part goes without a question.
    if (msgType == 1 && parts.size() >= 2 && !ask(SplitCostQuestion(static_cast<int>(parts.size())))) return false;
    return true;
}

bool MessageSplitter::SplitLongSM2(const QString& SmCt, QStringList& arsmCt, qint16 spWordNum, qint16 spLongWordNum,
                                   qint16 msgType) {
    const std::optional<qint64> units = LongSM2Units(SmCt, spWordNum, spLongWordNum);
    if (!units) {
        m_prompter.message(kLongSplitErrorText, kProgramTitle, MsgIcon::None, MsgButtons::Ok);
        return false;
    }
    arsmCt = QStringList{SmCt};
    if (msgType == 1 && *units >= 2 && !ask(SplitCostQuestion(static_cast<int>(*units)))) return false;
    return true;
}

bool MessageSplitter::SplitSM(const QString& SmCt, QStringList& arsmCt, bool isClew, bool isTil) {
    const FixedSplit plan = SplitSMPlan(SmCt, isTil, arsmCt);
    arsmCt = plan.parts;
    // No question when the text fits one message or isClew is off.
    if (!plan.split || !isClew) return true;
    return ask(SplitSMQuestion(plan.count));
}

bool MessageSplitter::SplitLongSM(const QString& SmCt, QStringList& arsmCt, bool /*isClew*/, bool /*isTil*/) {
    arsmCt = QStringList{SmCt};
    // isClew and isTil are ignored here; two or more long units always ask.
    if (LongSMUnits(SmCt) >= 2) return ask(kLongSMQuestion);
    return true;
}

}  // namespace tavo
