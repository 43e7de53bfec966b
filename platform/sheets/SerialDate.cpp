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

bool isDateFormatCode(std::u16string_view code) {
    const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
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
            if (end == std::u16string_view::npos) return false;
            const std::u16string_view inner = code.substr(i + 1, end - i - 1);
            if (!inner.empty()) {
                const char16_t first = lower(inner[0]);
                bool same = first == u'h' || first == u'm' || first == u's';
                for (std::size_t k = 1; same && k < inner.size(); ++k) same = lower(inner[k]) == first;
                if (same) return true;
            }
            i = end;
        } else if (c == u';') {
            break;  // the first section decides
        } else {
            const char16_t l = lower(c);
            if (l == u'y' || l == u'm' || l == u'd' || l == u'h' || l == u's') return true;
        }
    }
    return false;
}

bool isBuiltinDateFormat(unsigned id) {
    // 14-22 and 45-47 everywhere; 27-36 and 50-58 are the East Asian date formats.
    return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58);
}

}  // namespace tavo::sheets
