/*
 * Implements the directory-code rules on plain strings, with no tree or store involved. Callers
 * pass a code and, where needed, the full list of codes. They get back levels, keys, new child
 * codes, or the code a row takes after a delete or a move. Numbers are read only from all-digit
 * two-character parts, so codes holding other characters are skipped.
 */
#include "client/common/DirCodes.h"

#include <algorithm>

namespace tavo::dircodes {

namespace {

bool allDigits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

int number(std::string_view digits) {
    int n = 0;
    for (const char c : digits) n = n * 10 + (c - '0');
    return n;
}

std::string padded(int value, size_t width) {
    std::string s = std::to_string(value);
    if (s.size() < width) s.insert(0, width - s.size(), '0');
    return s;
}

}  // namespace

int Level(std::string_view code) {
    return int(code.size() / 2);
}

std::string ParentCode(std::string_view code) {
    return code.size() >= 2 ? std::string(code.substr(0, code.size() - 2)) : std::string();
}

bool BeginsWith(std::string_view code, std::string_view prefix) {
    return code.size() >= prefix.size() && code.compare(0, prefix.size(), prefix) == 0;
}

std::string KeyOf(std::string_view code) {
    return std::string(code) + 'K';
}

std::string CodeOfKey(std::string_view key) {
    std::string out;
    out.reserve(key.size());
    for (const char c : key)
        if (c != 'K') out += c;
    return out;
}

// Example: parent "03" with codes "0301", "0303", "030401" and "04" gives 4; only the
// four-character codes under "03" count, and the gap at 02 is not reused.
std::optional<int> NextChildNumber(std::string_view parent, const std::vector<std::string>& codes) {
    int highest = 0;
    for (const std::string& c : codes) {
        if (c.size() != parent.size() + 2 || !BeginsWith(c, parent)) continue;
        const std::string_view tail = std::string_view(c).substr(parent.size());
        if (allDigits(tail)) highest = std::max(highest, number(tail));
    }
    // At 99 there is no next number, since ChildCode would then write three digits.
    if (highest >= kMaxSiblings) return std::nullopt;
    return highest + 1;
}

std::string ChildCode(std::string_view parent, int number) {
    return std::string(parent) + padded(number, 2);
}

bool HasRowsBelow(std::string_view code, const std::vector<std::string>& codes) {
    return std::any_of(codes.begin(), codes.end(),
                       [&](const std::string& c) { return c.size() > code.size() && BeginsWith(c, code); });
}

std::string RenumberAfterDelete(std::string_view code, std::string_view deleted) {
    const size_t L = deleted.size();
    if (L < 2 || code.size() < L) return std::string(code);
    const std::string_view parent = deleted.substr(0, L - 2);
    if (!BeginsWith(code, parent)) return std::string(code);
    const std::string_view head = code.substr(0, L);
    // Only later siblings (and what lies below them) move; the deleted code itself and
    // earlier siblings keep their numbers.
    if (head <= deleted || !allDigits(head.substr(parent.size()))) return std::string(code);
    const int n = number(head.substr(parent.size())) - 1;
    return std::string(parent) + padded(n, 2) + std::string(code.substr(L));
}

std::string SwapPrefix(std::string_view code, std::string_view a, std::string_view b) {
    // Two different codes of equal length cannot both be prefixes of one code, so at most one of
    // the branches below applies.
    if (a.size() != b.size() || a == b) return std::string(code);
    if (BeginsWith(code, a)) return std::string(b) + std::string(code.substr(a.size()));
    if (BeginsWith(code, b)) return std::string(a) + std::string(code.substr(b.size()));
    return std::string(code);
}

}  // namespace tavo::dircodes
