#pragma once

// The byte form of a text: code page 936 (GBK), whatever the locale of the machine, since
// that is what the service and the files of the program speak. One ASCII character gives one
// byte, one Chinese character two. A character that code page 936 cannot hold (an emoji, a
// lone surrogate, malformed UTF-8) becomes one "?"; bytes that are not valid GBK decode to "?".
// Conversion goes through iconv; the functions are safe to call from any thread.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tavo {

// UTF-8 text -> GBK bytes.
std::string Utf8ToAnsi(std::string_view utf8);
// UTF-16 text (QString::utf16() order) -> GBK bytes.
std::string Utf16ToAnsi(std::u16string_view text);
// Where a character sits in a UTF-16 text: its first code unit and its units (2 for a
// surrogate pair, else 1).
struct TextSpan {
    std::size_t at = 0;
    std::size_t size = 0;
    bool operator==(const TextSpan&) const = default;
};
// The characters of a UTF-16 text that code page 936 cannot hold, each of which Utf16ToAnsi
// writes as "?", in order; a lone surrogate is one such character.
std::vector<TextSpan> Utf16Unencodable(std::u16string_view text);
// GBK bytes -> UTF-8 text.
std::string AnsiToUtf8(std::string_view ansi);
// GBK bytes -> UTF-16 text.
std::u16string AnsiToUtf16(std::string_view ansi);

// UTF-8 <-> UTF-16 (malformed input becomes U+FFFD).
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view text);

// The number of characters of a text as the key schedules count them: UTF-16 code units
// (a character outside the basic plane counts twice).
std::size_t TextLength(std::string_view utf8);

}  // namespace tavo
