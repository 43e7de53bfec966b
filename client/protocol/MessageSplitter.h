#pragma once

// The four splitting operations of the main window that every sending feature calls (the
// compose page, the custom send, timed sends and greetings): they fill the caller's array
// with the texts actually sent and, where a text is long, ask the user to confirm the
// extra cost. True means: go on and send the elements of arsmCt.
//
// Questions are information boxes with OK and Cancel (OK = consent); error boxes have no
// icon and only an OK button; both carry the program's title.

#include <QString>
#include <QStringList>

namespace tavo {

class IPrompter;

inline const QString kLongSplitErrorText = QStringLiteral("短信字符出错，请联系管理员!!");

QString SplitSMQuestion(int n);
inline const QString kLongSMQuestion = QStringLiteral("短信内容超长，采用超长模式发送，您确定要发送吗？");

class MessageSplitter {
public:
    explicit MessageSplitter(IPrompter& prompter) : m_prompter(prompter) {}

    // Numbered parts of WordNum - 9 characters (the batch link's SplitSM2). msgType 1 asks
    // before sending two or more parts. A length that leaves no room for text shows
    // kSplitErrorText.
    bool SplitSM2(const QString& SmCt, QStringList& arsmCt, qint16 WordNum, qint16 msgType);
    // Long-message mode with the service's lengths: one element, the whole text; msgType 1
    // asks with the number of billed units when there are two or more.
    bool SplitLongSM2(const QString& SmCt, QStringList& arsmCt, qint16 spWordNum, qint16 spLongWordNum, qint16 msgType);
    // Fixed lengths: one message up to 69 characters, else parts of 60. isClew asks first;
    // isTil reserves 4 characters for a salutation and only counts (the elements stay
    // unfilled). The parts are filled even when the question is cancelled.
    bool SplitSM(const QString& SmCt, QStringList& arsmCt, bool isClew, bool isTil);
    // Fixed-length long message: one element; texts over 69 characters ask first.
    bool SplitLongSM(const QString& SmCt, QStringList& arsmCt, bool isClew = false, bool isTil = false);

private:
    bool ask(const QString& question);

    IPrompter& m_prompter;
};

}  // namespace tavo
