/*
 * Builds the send window's own message splitter and runs the direct-send engine with it.
 * lengthsFor picks the message and part lengths, depending on whether converting the text to ANSI
 * changes its length. SendWindowSplitPlan counts the parts from those lengths, and
 * SendWindowSplitSM asks the user before a split send. SendDirect puts that splitter and per-part
 * bulk sending into the engine's dependencies before the run.
 */
#include "client/send/SendWindowDirect.h"

#include "client/common/Ansi.h"
#include "client/protocol/Splitters.h"
#include "platform/core/Prompter.h"

namespace tavo {

namespace {

struct Lengths {
    int single;
    int part;
    QString ending;
};

Lengths lengthsFor(const QString& text) {
    // A character that takes two bytes in the ANSI code page shortens what one message holds.
    if (toAnsi(text).size() != text.size()) return {69, 60, QStringLiteral("(待续)")};
    return {140, 124, QStringLiteral(" (Continue)")};
}

}  // namespace

QString SendWindowSplitQuestion(int n) {
    return QStringLiteral("短信内容超长，将被截成") + QString::number(n) + QStringLiteral("段发送，您确定要发送吗？");
}

SendWindowSplit SendWindowSplitPlan(const QString& SmCt, bool isTil) {
    const Lengths len = lengthsFor(SmCt);
    const qsizetype L = SmCt.size();
    SendWindowSplit plan;
    // With a salutation the text is counted 4 longer and one message may hold one more character.
    // For example, single-byte text of 137 characters counts 141 against 141 and stays whole,
    // while 138 characters counts 142 and is split.
    const qsizetype counted = isTil ? L + 4 : L;
    const qsizetype threshold = isTil ? len.single + 1 : len.single;
    if (counted <= threshold) {
        plan.parts = QStringList{SmCt};
        return plan;
    }
    plan.split = true;
    plan.count = static_cast<int>(CeilDiv(counted, len.part));
    if (isTil) {
        plan.parts = QStringList{SmCt};
        return plan;
    }
    plan.parts = NumberedParts(SmCt, len.part, len.ending);
    return plan;
}

bool SendWindowSplitSM(IPrompter& prompter, const QString& SmCt, QStringList& arsmCt, bool isClew, bool isTil) {
    const SendWindowSplit plan = SendWindowSplitPlan(SmCt, isTil);
    arsmCt = plan.parts;
    // arsmCt is filled before the question, so the caller has the parts even after Cancel.
    if (!plan.split || !isClew) return true;
    return prompter.message(SendWindowSplitQuestion(plan.count), kProgramTitle, MsgIcon::Information,
                            MsgButtons::OkCancel) == MsgAnswer::Ok;
}

DirectSend::Result SendDirect(DirectSend::Deps deps, const DirectSendInput& in) {
    IPrompter& prompter = deps.prompter;
    // Replaces any splitter already in deps, so the engine splits with the window's fixed lengths.
    deps.splitSM = [&prompter](const QString& text, QStringList& parts, bool isClew, bool isTil) {
        return SendWindowSplitSM(prompter, text, parts, isClew, isTil);
    };
    // Online without titles each part goes to the numbers in bulk requests of its own.
    deps.bulkByParts = true;
    DirectSend engine(std::move(deps));
    return engine.xpSend(in);
}

}  // namespace tavo
