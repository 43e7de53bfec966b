/*
 * Converts cell text to and from the "_xHHHH_" spelling of .xlsx parts. xlsxEscaped() escapes
 * units XML cannot hold, and any "_" a reader would take as the start of an escape.
 * xlsxUnescaped() turns each escape back into its unit. holdsXlsxEscape() lets a reader skip
 * unescaping UTF-8 that holds no escape. Both directions copy unchanged runs in bulk and return
 * the input as it is when nothing needs changing.
 */
#include "platform/sheets/XlsxText.h"

#include <cstring>

namespace tavo::sheets {

namespace {

constexpr qsizetype kEscapeLength = 7;  // "_xHHHH_"

template <typename Unit>
bool isHex(Unit c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Whether an escape "_xHHHH_" begins at `at`.
template <typename Unit>
bool escapeAt(const Unit* text, qsizetype size, qsizetype at) {
    // The length check comes first, so indexes at+1 through at+6 are in range before they are
    // read.
    if (size - at < kEscapeLength || text[at] != '_' || text[at + 1] != 'x' || text[at + 6] != '_') return false;
    for (qsizetype i = at + 2; i < at + 6; ++i) {
        if (!isHex(text[i])) return false;
    }
    return true;
}

// Only called on units that isHex() accepted, so anything not a digit or lowercase letter is an
// uppercase letter.
int hexValue(char16_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}

// Whether the "_" at `at` would be read as the start of an escape once the text is written:
// "x" and four hex digits follow it, then a "_" or a unit that is written as an escape (which
// begins with one).
bool underscoreReadAsEscape(QStringView text, qsizetype at) {
    const qsizetype size = text.size();
    if (size - at < kEscapeLength || text[at + 1] != u'x') return false;
    for (qsizetype i = at + 2; i < at + 6; ++i) {
        if (!isHex(text[i].unicode())) return false;
    }
    // The "_" in "_x0041_" is escaped, so the text is written as "_x005F_x0041_". The same holds
    // when the "_x0041" is followed by a NUL, whose own escape starts with "_".
    return text[at + 6] == u'_' || xlsxSpelledAsEscape(text, at + 6);
}

void appendEscape(QString* out, char16_t unit) {
    // Digits are written in uppercase: unit 0x000D becomes "_x000D_".
    static const char16_t digits[] = u"0123456789ABCDEF";
    const char16_t spelled[kEscapeLength] = {u'_',
                                             u'x',
                                             digits[(unit >> 12) & 0xF],
                                             digits[(unit >> 8) & 0xF],
                                             digits[(unit >> 4) & 0xF],
                                             digits[unit & 0xF],
                                             u'_'};
    out->append(QStringView(spelled, kEscapeLength));
}

}  // namespace

bool xlsxSpelledAsEscape(QStringView text, qsizetype at) {
    const char16_t c = text[at].unicode();
    // A carriage return is escaped too, because a parser would turn it into a line feed.
    if (c < 0x20) return c != '\t' && c != '\n';  // a carriage return would be read as a line feed
    if (c == 0xFFFE || c == 0xFFFF) return true;
    if (QChar::isHighSurrogate(c)) return at + 1 >= text.size() || !text[at + 1].isLowSurrogate();
    if (QChar::isLowSurrogate(c)) return at == 0 || !text[at - 1].isHighSurrogate();
    return false;
}

QString xlsxEscaped(QStringView text) {
    qsizetype from = 0;
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        const bool escape = c == u'_' ? underscoreReadAsEscape(text, i) : xlsxSpelledAsEscape(text, i);
        if (!escape) continue;
        // out stays empty until the first escape, and from stays 0 only when no unit was escaped.
        if (out.isEmpty()) out.reserve(text.size() + kEscapeLength);
        out.append(text.mid(from, i - from));
        appendEscape(&out, c);
        from = i + 1;
    }
    if (from == 0) return text.toString();
    out.append(text.mid(from));
    return out;
}

QString xlsxUnescaped(QStringView spelled) {
    const char16_t* units = spelled.utf16();
    const qsizetype size = spelled.size();
    QString out;
    qsizetype from = 0;
    for (qsizetype i = 0; i + kEscapeLength <= size; ++i) {
        if (!escapeAt(units, size, i)) continue;
        if (out.isEmpty()) out.reserve(size);
        out.append(spelled.mid(from, i - from));
        out.append(QChar(char16_t((hexValue(units[i + 2]) << 12) | (hexValue(units[i + 3]) << 8) |
                                  (hexValue(units[i + 4]) << 4) | hexValue(units[i + 5]))));
        // Resumes after the escape, so results are not unescaped again: "_x005F_x0041_" gives "_",
        // then scanning resumes at "x0041_", and the result is "_x0041_".
        i += kEscapeLength - 1;
        from = i + 1;
    }
    if (from == 0) return spelled.toString();
    out.append(spelled.mid(from));
    return out;
}

bool holdsXlsxEscape(const char* utf8, std::size_t size) {
    const auto n = static_cast<qsizetype>(size);
    // Each memchr() searches only the bytes left from p to the end.
    for (const char* p = utf8; (p = static_cast<const char*>(std::memchr(p, '_', size_t(utf8 + n - p))));) {
        if (escapeAt(utf8, n, p - utf8)) return true;
        // Stops when the "_" was the last byte, so memchr() is never given a pointer past the end.
        if (++p >= utf8 + n) break;
    }
    return false;
}

}  // namespace tavo::sheets
