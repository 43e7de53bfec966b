#pragma once

// The fixed text forms of numeric and date cells, as the .xlsx reader gives them (QString); the
// date forms are SerialDate.h's, which the .xls reader program gives too.

#include <QString>

#include <cstdint>

namespace tavo::sheets {

enum class DateShown : std::uint8_t;  // BiffCheck.h

// An integral value within the exact range of a double reads as its digits; anything else in
// the shortest form that keeps 15 significant digits.
QString numberText(double value);

// A date serial number of a workbook as text: "yyyy-MM-dd" for a whole day,
// "yyyy-MM-dd HH:mm:ss" with a time of day, "HH:mm:ss" for a time alone (serial below 1).
// `base1904` selects the 1904 date system. An impossible serial reads as a number.
QString serialDateText(double serial, bool base1904);
// A number in a format that shows `shown` (a date, a time alone, an elapsed time) as text, as
// SerialDate.h's serialShownText gives it.
QString serialShownText(double serial, bool base1904, DateShown shown);

// Whether a number format code shows a date or a time (y, m, d, h or s outside quoted text,
// escapes and bracketed colours or conditions).
bool isDateFormatCode(const QString& code);
// Whether one of the built-in number formats is a date or time format.
bool isBuiltinDateFormat(int id);
// What a number format code, or a built-in format, shows of a number (SerialDate.h).
DateShown dateFormatShown(const QString& code);
DateShown builtinFormatShown(int id);

}  // namespace tavo::sheets
