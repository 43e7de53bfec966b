#pragma once

// Date-formatted numbers as text, one conversion for both workbook readers (the .xlsx reader
// and the .xls reader program, which links the standard library alone).
//
// A workbook keeps a date as a serial number of days, with the time of day as its fraction,
// counted from the day 0 of its date system: 1899-12-31 in the 1900 system, which also counts
// a 1900-02-29 that never was (serial 60), and 1904-01-01 in the 1904 system. The days are
// those of the Gregorian calendar and are computed in constant time, so every date costs the same.

#include "platform/sheets/FreeXlReader.h"

#include <string_view>

namespace tavo::sheets {

// The last serial that is a day of year 9999 in each system.
inline constexpr double kLastSerial1900 = 2958465.0;
inline constexpr double kLastSerial1904 = 2957003.0;

// `serial` as text, written into `buffer`: "yyyy-MM-dd" for a whole day, "yyyy-MM-dd hh:mm:ss"
// with a time of day, "hh:mm:ss" for a time alone (day 0 of the 1900 system). The time is
// rounded to the second, a day's last half second carried into the next day. A serial below
// day 0 or past 9999-12-31 (once rounded), or no number at all, reads as its digits
// (xlsNumberText).
std::string_view serialDateText(double serial, bool base1904, char (&buffer)[kNumberTextBytes]);
// `serial` as a cell in a format that shows `shown` (DateShown, told in BiffCheck.h, whose marks
// of the .xls cells hold it) reads: a date as serialDateText; a time of
// day alone as "hh:mm:ss" in either date system, whatever day it falls on; an elapsed time as
// the sheet shows it, from its counted unit down to the smallest unit it shows: "36:00:00"
// ([h]:mm:ss, hours at least one digit), "36:00" ([h]:mm), "36" ([h]), "2160:00" ([mm]:ss,
// minutes at least two), "2160" ([mm]), "129600" ([ss], seconds at least two); the units not
// shown are cut off, as a sheet cuts them. Rounded to the second, bounded as dates are; None
// reads as the number's digits.
std::string_view serialShownText(double serial, bool base1904, DateShown shown, char (&buffer)[kNumberTextBytes]);

// What a number format code shows: y, m, d, h or s outside quoted text, escaped characters,
// AM/PM marks and bracketed colours or conditions, or an elapsed time in brackets ([h], [mm],
// [ss]); the first section decides. An "m" beside an "h" or before an "s" counts minutes; a
// code with a year, a month or a day shows a date. Codes are UTF-16.
DateShown dateFormatShown(std::u16string_view code);
// What one of the built-in number formats shows.
DateShown builtinFormatShown(unsigned id);
// Whether a number format code, or a built-in format, shows a date or a time of any kind.
inline bool isDateFormatCode(std::u16string_view code) {
    return dateFormatShown(code) != DateShown::None;
}
inline bool isBuiltinDateFormat(unsigned id) {
    return builtinFormatShown(id) != DateShown::None;
}

}  // namespace tavo::sheets
