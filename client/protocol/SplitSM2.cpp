#include "client/protocol/SplitSM2.h"

namespace tavo {

namespace {

const QString kContinued = QStringLiteral("(待续)");  // 4 characters

int decimalDigits(qsizetype n) {
    int d = 1;
    while (n >= 10) {
        n /= 10;
        ++d;
    }
    return d;
}

qsizetype ceilDiv(qsizetype a, qsizetype b) {
    return (a + b - 1) / b;
}

}  // namespace

bool SplitSM2(const QString& SmCt, QStringList& arsmCt, int WordNum) {
    arsmCt.clear();
    const qsizetype length = SmCt.size();
    if (length <= WordNum) {
        arsmCt.append(SmCt);
        return true;
    }

    // "(k/n)" with one-digit k and n, plus "(待续)", takes 9 characters of every part.
    qsizetype partLength = WordNum - 9;
    if (partLength <= 0) return false;
    qsizetype parts = ceilDiv(length, partLength);

    // With ten parts or more the numbering takes more room. Reserve it for the widest
    // prefix (k as wide as n); a shorter part may need more parts and so a wider n, hence
    // the loop, which ends because the width of n only grows.
    int width = 1;
    while (decimalDigits(parts) > width) {
        width = decimalDigits(parts);
        partLength = WordNum - (2 * width + 3) - kContinued.size();
        if (partLength <= 0) return false;
        parts = ceilDiv(length, partLength);
    }

    arsmCt.reserve(parts);
    const QString total = QString::number(parts);
    for (qsizetype k = 1; k <= parts; ++k) {
        QString part = QLatin1Char('(') + QString::number(k) + QLatin1Char('/') + total + QLatin1Char(')');
        part += SmCt.mid((k - 1) * partLength, partLength);
        if (k < parts) part += kContinued;
        arsmCt.append(part);
    }
    return true;
}

QString SplitCostQuestion(int n) {
    return QStringLiteral("短信内容超长，每条短信扣费条数为：") + QString::number(n) +
           QStringLiteral("，您确定要发送吗？");
}

}  // namespace tavo
