/*
 * Gives the QString forms of cell texts. Numbers are formatted here. Dates are written by
 * SerialDate.h's string_view functions into a stack buffer of kNumberTextBytes and then copied as
 * Latin-1. Format-code tests pass a QString's UTF-16 units through as a u16string_view, with no
 * copy.
 */
#include "platform/sheets/CellText.h"

#include "platform/sheets/SerialDate.h"

#include <cmath>
#include <string_view>

namespace tavo::sheets {

QString numberText(double value) {
    if (!std::isfinite(value)) return QString::number(value);
    constexpr double kExact = 9007199254740992.0;  // 2^53
    // Whole values below 2^53 convert to qint64 without loss and print every digit, so 1e15 reads
    // 1000000000000000 where the 'g' form would give 1e+15.
    if (value == std::floor(value) && std::fabs(value) < kExact) {
        return QString::number(static_cast<qint64>(value));
    }
    return QString::number(value, 'g', 15);
}

QString serialDateText(double serial, bool base1904) {
    char buffer[kNumberTextBytes];
    const std::string_view text = sheets::serialDateText(serial, base1904, buffer);
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

QString serialShownText(double serial, bool base1904, DateShown shown) {
    char buffer[kNumberTextBytes];
    const std::string_view text = sheets::serialShownText(serial, base1904, shown, buffer);
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

DateShown dateFormatShown(const QString& code) {
    return sheets::dateFormatShown(
        std::u16string_view(reinterpret_cast<const char16_t*>(code.utf16()), static_cast<std::size_t>(code.size())));
}

DateShown builtinFormatShown(int id) {
    // A negative id names no built-in format; cast to unsigned it would wrap to a huge id instead.
    return id >= 0 ? sheets::builtinFormatShown(static_cast<unsigned>(id)) : DateShown::None;
}

bool isDateFormatCode(const QString& code) {
    return sheets::isDateFormatCode(
        std::u16string_view(reinterpret_cast<const char16_t*>(code.utf16()), static_cast<std::size_t>(code.size())));
}

bool isBuiltinDateFormat(int id) {
    return id >= 0 && sheets::isBuiltinDateFormat(static_cast<unsigned>(id));
}

}  // namespace tavo::sheets
