#pragma once

// Phone numbers held in 64 bits, for lists of millions of them. A text of 1 to 15 ASCII digits
// is kept as its value and its length, so leading zeros survive and the text comes back
// exactly when a view asks for it; any other text (letters, a decimal point, more digits) has
// no code and its holder keeps it aside as a string. A code is never 0 and leaves the top ten
// bits free for its holder's flags.
//
// RowIndex finds a row by such a code: an open-addressing table of row numbers (4 bytes a
// slot), the codes themselves staying in the rows it indexes. A table for millions of rows
// comes from calloc: a large one arrives already zeroed by the system, so making room writes
// nothing up front and each page is first touched by the row that lands on it, as the rows
// are added.

#include <QString>
#include <QStringView>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

namespace tavo::packed {

// Spreads a number's 64-bit code over all its bits, for the hash tables that find repeats.
inline quint64 mixCode(quint64 k) {
    k ^= k >> 33;
    k *= 0xff51afd7ed558ccdULL;
    k ^= k >> 33;
    k *= 0xc4ceb9fe1a85ec53ULL;
    k ^= k >> 33;
    return k;
}

inline constexpr int kMaxDigits = 15;
inline constexpr int kLengthShift = 50;
inline constexpr quint64 kValueMask = (quint64(1) << kLengthShift) - 1;
inline constexpr quint64 kCodeMask = (quint64(1) << (kLengthShift + 4)) - 1;  // value and length

// The code of the digits p[0..n), or 0 when they are not 1 to 15 ASCII digits.
template <typename Char>
quint64 packDigits(const Char* p, qsizetype n) {
    if (n < 1 || n > kMaxDigits) return 0;
    quint64 value = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned d = unsigned(p[i]) - unsigned('0');
        if (d > 9) return 0;
        value = value * 10 + d;
    }
    return quint64(n) << kLengthShift | value;
}

inline quint64 pack(QStringView t) {
    return packDigits(t.utf16(), t.size());
}

inline int length(quint64 code) {
    return int((code >> kLengthShift) & 0xF);
}

// Writes the digits of `code` (length(code) of them) at out.
template <typename Char>
void writeDigits(quint64 code, Char* out) {
    quint64 value = code & kValueMask;
    for (int i = length(code) - 1; i >= 0; --i) {
        out[i] = Char('0' + value % 10);
        value /= 10;
    }
}

inline QString text(quint64 code) {
    QString out(length(code), Qt::Uninitialized);
    writeDigits(code & kCodeMask, reinterpret_cast<char16_t*>(out.data()));
    return out;
}

// The number's text followed by `suffix` (a key is the number and "K").
inline QString text(quint64 code, QChar suffix) {
    const int n = length(code);
    QString out(n + 1, Qt::Uninitialized);
    writeDigits(code & kCodeMask, reinterpret_cast<char16_t*>(out.data()));
    out[n] = suffix;
    return out;
}

class RowIndex {
public:
    static constexpr quint32 kNone = 0xFFFFFFFFu;

    // The row whose code is `code` (keyOf(row) gives a row's code), or kNone.
    template <typename KeyOf>
    quint32 find(quint64 code, const KeyOf& keyOf) const {
        if (m_count == 0) return kNone;
        const quint64 h = hash(code);
        for (size_t s = size_t(h) & m_mask;; s = (s + 1) & m_mask) {
            const quint32 v = m_slots[s];
            if (v == 0) return kNone;
            if (matches(v, h) && keyOf((v & m_rowMask) - 1) == code) return (v & m_rowMask) - 1;
        }
    }
    // The row whose code is `code`; when there is none, kNone after indexing `row` for it.
    template <typename KeyOf>
    quint32 findOrInsert(quint64 code, quint32 row, const KeyOf& keyOf) {
        // Rows the index leaves out (a holder's texts without a code) still count in row numbers,
        // which must fit below the table's size.
        if ((m_size + 1) * 4 > m_count * 3 || row + 1 > m_rowMask) grow(std::max(m_size + 1, size_t(row) + 2), keyOf);
        const quint64 h = hash(code);
        size_t s = size_t(h) & m_mask;
        for (;; s = (s + 1) & m_mask) {
            const quint32 v = m_slots[s];
            if (v == 0) break;
            if (matches(v, h) && keyOf((v & m_rowMask) - 1) == code) return (v & m_rowMask) - 1;
        }
        m_slots[s] = fingerprint(h) | (row + 1);
        ++m_size;
        return kNone;
    }
    // Room for n rows without growing.
    template <typename KeyOf>
    void reserve(size_t n, const KeyOf& keyOf) {
        if (n * 4 > m_count * 3) grow(n, keyOf);
    }
    // The same for an index that holds many rows already: they are placed in the larger table a
    // piece at a time, with turn() between pieces, the old table answering until the new one is
    // whole. turn() says whether the rows are still as they were; when they changed during it,
    // the rest is done at once.
    template <typename KeyOf, typename Turn>
    void reserve(size_t n, const KeyOf& keyOf, const Turn& turn) {
        if (n * 4 <= m_count * 3) return;
        if (!rebuild(n, keyOf, turn)) reserve(n, keyOf);
    }
    void clear() {
        m_slots.reset();
        m_count = 0;
        m_size = 0;
        m_mask = 0;
        m_rowMask = 0;
    }
    size_t size() const { return m_size; }

private:
    struct Free {
        void operator()(quint32* p) const { std::free(p); }
    };
    static constexpr size_t kPlacePiece = size_t(1) << 16;  // slots of the old table between two turns

    // A slot holds row + 1 in its low bits (the table is kept larger than the highest row, so k
    // bits of a table of 2^k slots hold it) and bits of the code's hash above them, which settle most probes without
    // reading the row's code; 0 is a free slot.
    static quint64 hash(quint64 k) { return mixCode(k); }
    quint32 fingerprint(quint64 h) const { return quint32(h >> 32) & ~m_rowMask; }
    bool matches(quint32 slot, quint64 h) const { return (slot & ~m_rowMask) == fingerprint(h); }
    template <typename KeyOf>
    void grow(size_t n, const KeyOf& keyOf) {
        rebuild(n, keyOf, [] { return true; });
    }
    // Moves the rows into a table with room for n, turn() after every piece of the old table;
    // false, leaving the index as it is, as soon as turn() says the rows changed.
    template <typename KeyOf, typename Turn>
    bool rebuild(size_t n, const KeyOf& keyOf, const Turn& turn) {
        size_t count = 16;
        while (n * 4 > count * 3) count *= 2;
        std::unique_ptr<quint32[], Free> table(static_cast<quint32*>(std::calloc(count, sizeof(quint32))));
        if (!table) throw std::bad_alloc();
        const auto rowMask = quint32(count - 1);
        for (size_t at = 0; at < m_count; at += kPlacePiece) {
            const size_t end = std::min(m_count, at + kPlacePiece);
            for (size_t i = at; i < end; ++i) {
                const quint32 v = m_slots[i];
                if (v == 0) continue;
                const quint32 row = (v & m_rowMask) - 1;
                const quint64 h = hash(keyOf(row));
                size_t s = size_t(h) & (count - 1);
                while (table[s] != 0) s = (s + 1) & (count - 1);
                table[s] = (quint32(h >> 32) & ~rowMask) | (row + 1);
            }
            if (!turn()) return false;
        }
        m_slots.swap(table);
        m_count = count;
        m_mask = count - 1;
        m_rowMask = rowMask;
        return true;
    }

    std::unique_ptr<quint32[], Free> m_slots;
    size_t m_count = 0;  // slots in the table
    size_t m_size = 0;
    size_t m_mask = 0;
    quint32 m_rowMask = 0;
};

}  // namespace tavo::packed
