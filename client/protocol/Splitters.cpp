/*
 * Length arithmetic for the splitters: CeilDiv feeds every part and unit count, NumberedParts cuts
 * the text, and SplitSMPlan picks one element, counted-only parts or numbered parts of
 * kFixedPartLength.
 */
#include "client/protocol/Splitters.h"

namespace tavo {

qint64 CeilDiv(qint64 a, qint64 b) {
    qint64 q = a / b;
    // Division truncates towards zero, so one is added only for a remainder with a positive true
    // quotient: 7/2 gives 3, then 4; -7/2 gives -3, already the ceiling.
    if (a % b != 0 && ((a > 0) == (b > 0))) ++q;
    return q;
}

QStringList NumberedParts(const QString& text, int partLength, const QString& ending) {
    // Empty text gives n = 0 and no parts; 130 characters at 60 give two parts of 60 plus the
    // ending, then "(3/3)" with the last 10.
    const qint64 n = CeilDiv(text.size(), partLength);
    QStringList parts;
    parts.reserve(n);
    const QString total = QString::number(n);
    for (qint64 i = 0; i < n; ++i) {
        QString part = QLatin1Char('(') + QString::number(i + 1) + QLatin1Char('/') + total + QLatin1Char(')') +
                       text.mid(i * partLength, partLength);
        if (i + 1 < n) part += ending;
        parts.append(part);
    }
    return parts;
}

std::optional<qint64> LongSM2Units(const QString& SmCt, int spWordNum, int spLongWordNum) {
    if (SmCt.size() <= spWordNum) return 1;
    if (spLongWordNum == 0) return std::nullopt;
    return CeilDiv(SmCt.size(), spLongWordNum);
}

qint64 LongSMUnits(const QString& SmCt) {
    if (SmCt.size() <= kFixedSingleLength) return 1;
    return CeilDiv(SmCt.size(), kFixedLongUnit);
}

FixedSplit SplitSMPlan(const QString& SmCt, bool isTil, const QStringList& previous) {
    const qsizetype L = SmCt.size();
    FixedSplit plan;
    QStringList held = previous;
    if (L <= kFixedSingleLength) {
        held = QStringList{SmCt};
        // A salutation of up to 4 characters may still push the text over one message.
        if (!(isTil && L + 4 > kFixedSingleLength + 1)) {
            plan.parts = held;
            return plan;
        }
    }
    plan.split = true;
    plan.count = static_cast<int>(CeilDiv(isTil ? L + 4 : L, kFixedPartLength));
    if (isTil) {
        // Only counted: the caller splits each recipient's own text again later.
        while (held.size() < plan.count) held.append(QString());
        while (held.size() > plan.count) held.removeLast();
        plan.parts = held;
        return plan;
    }
    plan.parts = NumberedParts(SmCt, kFixedPartLength);
    return plan;
}

}  // namespace tavo
