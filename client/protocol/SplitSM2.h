#pragma once

// Splitting a message into the numbered parts that are actually sent.
//
// One pure function shared by the compose page and the batch link. It asks nothing: the
// caller shows the cost question and the error box through its prompter, with the texts
// below.

#include <QString>
#include <QStringList>

namespace tavo {

// Splits SmCt for a single-message length of WordNum characters (characters, not bytes).
//  - A text of at most WordNum characters (the empty text too) is one part, unchanged.
//  - A longer text is cut into n parts of WordNum - 9 characters (the last holds the rest);
//    part k is "(k/n)" + its characters, and every part but the last ends in "(待续)".
//    With ten or more parts the numbering is wider, so the parts are made shorter until
//    none exceeds WordNum; up to nine parts the cut is exactly the one above.
//  - When a longer text cannot be cut (WordNum 9 or less leaves no room for text) the result
//    is false and arsmCt is left empty; the caller then shows kSplitErrorText.
// arsmCt receives the parts in text order (its size is the number of parts).
bool SplitSM2(const QString& SmCt, QStringList& arsmCt, int WordNum);

// The error box a caller shows when SplitSM2 gives false (no icon, OK only).
inline const QString kSplitErrorText = QStringLiteral("短信字符出错，请联系管理员!");

// The question a caller asks (information icon, OK and Cancel; OK = send) before sending
// a text that split into n >= 2 parts, when it asks at all.
QString SplitCostQuestion(int n);

}  // namespace tavo
