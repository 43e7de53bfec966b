#include "platform/sheets/CellText.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <cmath>

namespace tavo::sheets {

QString numberText(double value) {
    if (!std::isfinite(value)) return QString::number(value);
    constexpr double kExact = 9007199254740992.0;  // 2^53
    if (value == std::floor(value) && std::fabs(value) < kExact) {
        return QString::number(static_cast<qint64>(value));
    }
    return QString::number(value, 'g', 15);
}

QString serialDateText(double serial, bool base1904) {
    if (!std::isfinite(serial) || serial < 0 || serial > 2958465.0) return numberText(serial);
    double days = std::floor(serial);
    // Seconds of the day, rounded to the nearest second as a workbook shows them.
    qint64 seconds = std::llround((serial - days) * 86400.0);
    if (seconds >= 86400) {
        days += 1;
        seconds -= 86400;
    }
    const QTime time = QTime(0, 0).addSecs(static_cast<int>(seconds));
    if (days == 0 && !base1904) {
        return time.toString(QStringLiteral("HH:mm:ss"));
    }
    QDate date;
    if (base1904) {
        date = QDate(1904, 1, 1).addDays(static_cast<qint64>(days));
    } else if (days < 60) {
        // Serials count 1900-01-01 as day 1; the 1900 system also has a day 60 (a 29 February
        // 1900 that never was), so days before it sit one further back.
        date = QDate(1899, 12, 31).addDays(static_cast<qint64>(days));
    } else {
        date = QDate(1899, 12, 30).addDays(static_cast<qint64>(days));
    }
    QString text = date.toString(QStringLiteral("yyyy-MM-dd"));
    if (seconds != 0) text += QLatin1Char(' ') + time.toString(QStringLiteral("HH:mm:ss"));
    return text;
}

bool isDateFormatCode(const QString& code) {
    bool inQuote = false;
    for (int i = 0; i < code.size(); ++i) {
        const QChar c = code.at(i);
        if (inQuote) {
            if (c == QLatin1Char('"')) inQuote = false;
            continue;
        }
        if (c == QLatin1Char('"')) {
            inQuote = true;
        } else if (c == QLatin1Char('\\') || c == QLatin1Char('_') || c == QLatin1Char('*')) {
            ++i;  // the next character is shown as it is (or is padding)
        } else if (c == QLatin1Char('[')) {
            // Elapsed-time brackets ([h], [mm], [ss]) are times; colours and conditions are not.
            const int end = code.indexOf(QLatin1Char(']'), i);
            if (end < 0) return false;
            const QString inner = code.mid(i + 1, end - i - 1).toLower();
            if (!inner.isEmpty() &&
                (inner.count(QLatin1Char('h')) == inner.size() || inner.count(QLatin1Char('m')) == inner.size() ||
                 inner.count(QLatin1Char('s')) == inner.size())) {
                return true;
            }
            i = end;
        } else if (c == QLatin1Char(';')) {
            break;  // the first section decides
        } else {
            const QChar l = c.toLower();
            if (l == QLatin1Char('y') || l == QLatin1Char('m') || l == QLatin1Char('d') || l == QLatin1Char('h') ||
                l == QLatin1Char('s')) {
                return true;
            }
        }
    }
    return false;
}

bool isBuiltinDateFormat(int id) {
    // 14-22 and 45-47 everywhere; 27-36 and 50-58 are the East Asian date formats.
    return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58);
}

}  // namespace tavo::sheets
