#pragma once

// Text and number helpers shared by the whole client.

#include <QString>
#include <QStringList>

#include <functional>

namespace tavo {

// URL encoding for message texts placed in a service request: a blank becomes "+",
// ASCII letters and digits stay, every other character becomes its CP936 bytes as
// "%XX" groups (upper-case hex, lead byte first). A character CP936 cannot hold is
// encoded as "?" (%3F). So "-", "_", ".", "*" and "~" are encoded too.
QString UrlEncode(const QString& text);
// The main window's older, wide-character encoding, which nothing calls: every character
// that is one byte in code page 936 stays as it is (blanks, "&" and "=" too); a double-byte
// character becomes "%" + its lead byte + "%" + its trail byte, in upper-case hexadecimal
// without leading zeros. A character the code page lacks becomes "?".
QString UrlEncodeWide(const QString& text);

// The SQL column type name for an ADO data type number ("int", "varchar", ...); a null
// QString (isNull() true) for a number the table does not know.
QString GetSqlTypeName(int adoType);

// What a list says when it passes over numbers of cards that are 退订 or 无效, or numbers that
// are no mobile number: "有<n>个接收者号码为退订或无效，本次不向其发送".
QString PassedOverNumbersText(qint64 n);

// True when every character is an ASCII digit 0-9; an empty text gives true.
bool IsAllDigits(const QString& text);

// The ASCII digits 0-9 of the text, in order; everything else dropped.
QString DigitsOnly(const QString& text);

// What a number taken from text passes over at its ends: the blank (U+0020), and the invisible
// format characters a text carries from where it was made (U+FEFF, which a file joined from
// files with byte-order marks holds at the start of a line, and U+200B-U+200D, U+2060). A
// tab is no blank here: beside a number it makes the line no number.
bool IsNumberPadding(QChar c);
// The text without the padding at both ends, as a view of it.
QStringView TrimNumberPadding(QStringView text);

// The mobile-number rule: after removing the padding at both ends (TrimNumberPadding), 11
// characters, all ASCII digits, the first being "1". Nothing else is checked.
bool IsMobileNumber(const QString& text);

// Opens a folder or a web address in the desktop's file manager or browser, without
// waiting. The target is handed to xdg-open as one argument (no shell); a local path is
// made absolute first. False when the opener could not be started.
bool OpenWithExplorer(const QString& target);

// Starts a program with its arguments without waiting; true when it started.
using ProcessStarter = std::function<bool(const QString& program, const QStringList& arguments)>;
// The same through the given starter.
bool OpenWithExplorer(const QString& target, const ProcessStarter& start);

}  // namespace tavo
