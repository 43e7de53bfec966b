#pragma once

// How a cell's text is spelled inside an .xlsx part. XML 1.0 cannot hold every UTF-16 unit a
// text may have (NUL and the other C0 controls, U+FFFE, U+FFFF, a surrogate without its
// other half), and a parser turns a carriage return into a line feed; such a unit is written
// "_xHHHH_", its value in four hex digits, as spreadsheet programs write and read it. A "_"
// that would begin such a spelling in the text itself is written "_x005F_", so a text typed
// as "_x0041_" reads back as typed.

#include <QString>
#include <QStringView>

#include <cstddef>

namespace tavo::sheets {

// Whether the unit of `text` at `at` cannot stand in a part as itself (XML cannot hold it, or a
// parser would change it) and is spelled as an escape.
bool xlsxSpelledAsEscape(QStringView text, qsizetype at);

// `text` as a cell of a part spells it; every unit of it comes back from xlsxUnescaped().
QString xlsxEscaped(QStringView text);

// The text a cell's spelling stands for: each "_xHHHH_" (hex digits in either case) is the
// unit it names.
QString xlsxUnescaped(QStringView spelled);

// Whether the UTF-8 bytes hold a "_xHHHH_" at all (most texts do not, and are taken as they are).
bool holdsXlsxEscape(const char* utf8, std::size_t size);

}  // namespace tavo::sheets
