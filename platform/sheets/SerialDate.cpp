#include "platform/sheets/SerialDate.h"

#include <cmath>
#include <cstdint>

namespace tavo::sheets {

namespace {

// Days since 1970-01-01 as a Gregorian year, month and day, in a few integer steps whatever the
// year (the calendar repeats every 400 years, 146,097 days).
struct Civil {
    std::int64_t year;
    unsigned month;
    unsigned day;
};
Civil civilFromDays(std::int64_t z) {
    z += 719468;  // from 0000-03-01, so a leap day ends its year
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned day = doy - (153 * mp + 2) / 5 + 1;
    const unsigned month = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t year = static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2 ? 1 : 0);
    return {year, month, day};
}

char* digits(char* at, unsigned value, int width) {
    for (int k = width - 1; k >= 0; --k, value /= 10) at[k] = static_cast<char>('0' + value % 10);
    return at + width;
}

char* dateText(char* at, unsigned year, unsigned month, unsigned day) {
    at = digits(at, year, 4);
    *at++ = '-';
    at = digits(at, month, 2);
    *at++ = '-';
    return digits(at, day, 2);
}

char* timeText(char* at, unsigned seconds) {
    at = digits(at, seconds / 3600, 2);
    *at++ = ':';
    at = digits(at, seconds / 60 % 60, 2);
    *at++ = ':';
    return digits(at, seconds % 60, 2);
}

constexpr std::int64_t kDay0Of1900 = -25568;  // 1899-12-31, days from 1970-01-01
constexpr std::int64_t kDay0Of1904 = -24107;  // 1904-01-01

}  // namespace

std::string_view serialDateText(double serial, bool base1904, char (&buffer)[kNumberTextBytes]) {
    const double last = base1904 ? kLastSerial1904 : kLastSerial1900;
    if (!std::isfinite(serial) || serial < 0 || serial >= last + 1) return xlsNumberText(serial, buffer);
    auto days = static_cast<std::int64_t>(std::floor(serial));
    // Seconds of the day, rounded to the nearest second as a workbook shows them.
    auto seconds = static_cast<unsigned>(std::llround((serial - static_cast<double>(days)) * 86400.0));
    if (seconds >= 86400) {
        days += 1;
        seconds -= 86400;
    }
    if (days > static_cast<std::int64_t>(last)) return xlsNumberText(serial, buffer);
    char* at = buffer;
    if (days == 0 && !base1904) {
        at = timeText(at, seconds);
        return {buffer, static_cast<std::size_t>(at - buffer)};
    }
    if (!base1904 && days == 60) {
        // The 1900 system's 29 February 1900, which the calendar never had: days after it sit
        // one further on.
        at = dateText(at, 1900, 2, 29);
    } else {
        const std::int64_t from = base1904 ? kDay0Of1904 : kDay0Of1900 - (days > 60 ? 1 : 0);
        const Civil c = civilFromDays(from + days);
        at = dateText(at, static_cast<unsigned>(c.year), c.month, c.day);
    }
    if (seconds != 0) {
        *at++ = ' ';
        at = timeText(at, seconds);
    }
    return {buffer, static_cast<std::size_t>(at - buffer)};
}

std::string_view serialShownText(double serial, bool base1904, DateShown shown, char (&buffer)[kNumberTextBytes]) {
    switch (shown) {
        case DateShown::None:
            return xlsNumberText(serial, buffer);
        case DateShown::Date:
            return serialDateText(serial, base1904, buffer);
        case DateShown::Time:
        case DateShown::ElapsedHours:
        case DateShown::ElapsedMinutes:
        case DateShown::ElapsedSeconds:
        case DateShown::ElapsedHoursMinutes:
        case DateShown::ElapsedHoursAlone:
        case DateShown::ElapsedMinutesAlone:
            break;
    }
    const double last = base1904 ? kLastSerial1904 : kLastSerial1900;
    if (!std::isfinite(serial) || serial < 0 || serial >= last + 1) return xlsNumberText(serial, buffer);
    char* at = buffer;
    if (shown == DateShown::Time) {
        // The day is not shown: a time that rounds to the next midnight shows 00:00:00.
        const double day = std::floor(serial);
        const auto seconds = static_cast<unsigned>(std::llround((serial - day) * 86400.0) % 86400);
        at = timeText(at, seconds);
        return {buffer, static_cast<std::size_t>(at - buffer)};
    }
    // At most some 2.6e11 seconds, which a 64-bit count and the buffer hold.
    const auto total = static_cast<std::uint64_t>(std::llround(serial * 86400.0));
    const auto leading = [&](std::uint64_t value, int least) {
        char digitsOf[24];
        int n = 0;
        do {
            digitsOf[n++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0);
        for (; n < least; ++n) digitsOf[n] = '0';
        while (n > 0) *at++ = digitsOf[--n];
    };
    if (shown == DateShown::ElapsedHours || shown == DateShown::ElapsedHoursMinutes ||
        shown == DateShown::ElapsedHoursAlone) {
        leading(total / 3600, 1);
        if (shown != DateShown::ElapsedHoursAlone) {
            *at++ = ':';
            at = digits(at, static_cast<unsigned>(total / 60 % 60), 2);
        }
        if (shown == DateShown::ElapsedHours) {
            *at++ = ':';
            at = digits(at, static_cast<unsigned>(total % 60), 2);
        }
    } else if (shown == DateShown::ElapsedMinutes || shown == DateShown::ElapsedMinutesAlone) {
        leading(total / 60, 2);
        if (shown == DateShown::ElapsedMinutes) {
            *at++ = ':';
            at = digits(at, static_cast<unsigned>(total % 60), 2);
        }
    } else {
        leading(total, 2);
    }
    return {buffer, static_cast<std::size_t>(at - buffer)};
}

DateShown dateFormatShown(std::u16string_view code) {
    const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
    const auto startsWith = [&](std::size_t i, std::u16string_view word) {
        if (code.size() - i < word.size()) return false;
        for (std::size_t k = 0; k < word.size(); ++k)
            if (lower(code[i + k]) != word[k]) return false;
        return true;
    };
    // The runs of date and time letters in order ('y', 'm', 'd', 'h', 's'); an 'm' is told a
    // month or minutes only by the runs beside it.
    constexpr std::size_t kRunsKept = 64;
    char16_t runs[kRunsKept];
    std::size_t count = 0;
    bool date = false, time = false;
    DateShown elapsed = DateShown::None;
    const auto add = [&](char16_t letter) {
        if (count > 0 && runs[count - 1] == letter) return;
        if (count < kRunsKept) {
            runs[count++] = letter;
        } else if (letter == u'y' || letter == u'd' || letter == u'm') {
            date = true;  // past the runs kept (no real code has so many): a month, plainly
        } else {
            time = true;
        }
    };
    bool inQuote = false;
    for (std::size_t i = 0; i < code.size(); ++i) {
        const char16_t c = code[i];
        if (inQuote) {
            if (c == u'"') inQuote = false;
            continue;
        }
        if (c == u'"') {
            inQuote = true;
        } else if (c == u'\\' || c == u'_' || c == u'*') {
            ++i;  // the next character is shown as it is (or is padding)
        } else if (c == u'[') {
            // Elapsed-time brackets ([h], [mm], [ss]) are times; colours and conditions are not.
            const std::size_t end = code.find(u']', i);
            if (end == std::u16string_view::npos) break;
            const std::u16string_view inner = code.substr(i + 1, end - i - 1);
            if (!inner.empty()) {
                const char16_t first = lower(inner[0]);
                bool same = first == u'h' || first == u'm' || first == u's';
                for (std::size_t k = 1; same && k < inner.size(); ++k) same = lower(inner[k]) == first;
                if (same) {
                    if (elapsed == DateShown::None)
                        elapsed = first == u'h'   ? DateShown::ElapsedHours
                                  : first == u'm' ? DateShown::ElapsedMinutes
                                                  : DateShown::ElapsedSeconds;
                    // Counted minutes are minutes whatever stands beside them.
                    add(first == u'm' ? u'M' : first);
                }
            }
            i = end;
        } else if (c == u';') {
            break;  // the first section decides
        } else if (startsWith(i, u"am/pm")) {
            i += 4;
        } else if (startsWith(i, u"a/p")) {
            i += 2;
        } else {
            const char16_t l = lower(c);
            if (l == u'y' || l == u'm' || l == u'd' || l == u'h' || l == u's') add(l);
        }
    }
    bool minutesShown = false, secondsShown = false;  // below a counted unit
    for (std::size_t k = 0; k < count; ++k) {
        const char16_t r = runs[k];
        if (r == u'y' || r == u'd') {
            date = true;
        } else if (r == u'm') {
            const bool minutes = (k > 0 && runs[k - 1] == u'h') || (k + 1 < count && runs[k + 1] == u's');
            if (minutes)
                time = minutesShown = true;
            else
                date = true;
        } else {
            time = true;  // 'h', 's' or counted minutes
            if (r == u's') secondsShown = true;
        }
    }
    if (date) return DateShown::Date;
    if (elapsed == DateShown::ElapsedHours && !secondsShown)
        return minutesShown ? DateShown::ElapsedHoursMinutes : DateShown::ElapsedHoursAlone;
    if (elapsed == DateShown::ElapsedMinutes && !secondsShown) return DateShown::ElapsedMinutesAlone;
    if (elapsed != DateShown::None) return elapsed;
    return time ? DateShown::Time : DateShown::None;
}

DateShown builtinFormatShown(unsigned id) {
    switch (id) {
        // h:mm AM/PM, h:mm:ss AM/PM, h:mm, h:mm:ss, mm:ss, mmss.0; the East Asian times as the
        // Chinese edition numbers them (h"时"mm"分", with seconds, and their 上午/下午 forms).
        case 18:
        case 19:
        case 20:
        case 21:
        case 45:
        case 47:
        case 32:
        case 33:
        case 34:
        case 35:
        case 55:
        case 56:
            return DateShown::Time;
        case 46:  // [h]:mm:ss
            return DateShown::ElapsedHours;
        default:
            break;
    }
    // 14-17, 22 everywhere; 27-31, 36, 50-54, 57 and 58 are the East Asian dates.
    return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 50 && id <= 58) ? DateShown::Date
                                                                                      : DateShown::None;
}

}  // namespace tavo::sheets
