#pragma once

// The splitters of the main window other than SplitSM2 (which the batch link owns, see
// client/protocol/SplitSM2.h), as pure computations: what the result array holds, how many
// parts or billed units the text makes, and whether the caller has a cost question to ask.
// MessageSplitter asks the questions and shows the error boxes.
//
// Lengths are counted in UTF-16 units, as the service counts characters (a Chinese
// character is one).

#include <QString>
#include <QStringList>

#include <optional>

namespace tavo {

// a / b rounded towards +infinity (b != 0), for any signs.
qint64 CeilDiv(qint64 a, qint64 b);

// Cuts text into n = ceil(length / partLength) numbered parts: "(k/n)" + the characters
// + `ending` ("(待续)" unless told) on every part but the last. partLength > 0.
QStringList NumberedParts(const QString& text, int partLength, const QString& ending = QStringLiteral("(待续)"));

// Long-message mode with the service's lengths: the number of billed units, 1 when the
// text fits one message of spWordNum characters, else ceil(length / spLongWordNum).
// No value when the unit length is 0 and the text is longer than one message.
std::optional<qint64> LongSM2Units(const QString& SmCt, int spWordNum, int spLongWordNum);

// Long-message mode with the fixed lengths: 1 up to 69 characters, else units of 67.
qint64 LongSMUnits(const QString& SmCt);

// What SplitSM (fixed lengths, parts of 60) does to the caller's array. When `split` is
// false the text is one element and the result is true. When it is true the result is true
// without a question (isClew off) and the answer to SplitSMQuestion(count) with one.
struct FixedSplit {
    QStringList parts;   // the array afterwards (numbered parts, unless isTil only counted)
    int count = 1;       // the number of parts (with isTil, counted with 4 extra characters)
    bool split = false;  // the text needs more than one message
};
// previous: what the caller's array held before; a resized array keeps its elements, so
// with isTil (count only) the elements beyond the first are whatever the caller had.
FixedSplit SplitSMPlan(const QString& SmCt, bool isTil, const QStringList& previous = {});

// The fixed lengths of SplitSM and SplitLongSM.
inline constexpr int kFixedSingleLength = 69;
inline constexpr int kFixedPartLength = 60;
inline constexpr int kFixedLongUnit = 67;

}  // namespace tavo
