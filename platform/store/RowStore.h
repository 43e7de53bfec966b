#pragma once

// Internal to the store: the shared row storage behind Recordset and its clones.

#include "platform/core/Utf8Text.h"
#include "platform/store/Recordset.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringView>
#include <QVarLengthArray>

#include <memory>
#include <unordered_map>
#include <vector>

namespace tavo::detail {

// ---- Naive local date-times as one number ---------------------------------------------------
// Julian day * ms per day + ms of day: compares, sorts and filters as a plain integer and
// needs no time-zone work per row.
inline constexpr qint64 kMsPerDay = 86400000;

inline qint64 packDateTime(const QDate& d, const QTime& t) {
    return d.toJulianDay() * kMsPerDay + (t.isValid() ? t.msecsSinceStartOfDay() : 0);
}
inline qint64 packDateTime(const QDateTime& dt) {
    return packDateTime(dt.date(), dt.time());
}
QDateTime unpackDateTime(qint64 v);
// "yyyy-MM-dd hh:mm:ss", with ".zzz" only when the milliseconds are not zero.
QString formatDateTime(qint64 v);
// Writes the same text as UTF-8 into buf (at least 24 bytes); returns its length.
int formatDateTimeUtf8(qint64 v, char* buf);
// Accepts y-M-d or y/M/d, optionally followed by ' ' or 'T' and h:m[:s[.fff]].
bool parseDateTime(const char* s, qsizetype n, qint64* out);
bool parseDateTime(QStringView s, qint64* out);

// ---- Text storage -----------------------------------------------------------------------------
// All text cells of a row set live in large chunks, so a million rows cost a handful of
// allocations instead of one per cell. A cell is (offset, length); an edit appends the new text
// (the old text stays as unused space until the set is dropped). A text made in memory is kept
// in UTF-16; a text read from the store is kept as the UTF-8 bytes the store gave and decoded
// each time it is asked for, so reading a large set costs a copy of its bytes and only the cells
// that are shown or used are ever decoded.
class TextArena {
public:
    static constexpr int kChunkBits = 18;
    static constexpr quint32 kChunkSize = 1u << kChunkBits;
    static constexpr quint32 kBigLimit = 4096;         // longer texts are kept on their own
    static constexpr quint32 kBig = 0xFFFFFFFFu;       // length marking a text kept on its own
    static constexpr quint32 kUtf8Flag = 0x80000000u;  // set in the length of a cell kept in UTF-8

    struct Cell {
        quint32 off = 0;
        quint32 len = 0;
    };

    Cell append(QStringView s);
    Cell appendUtf8(const char* s, qsizetype n);
    QString text(Cell c) const;
    // Calls f with the cell's text as a QStringView, valid only during the call.
    template <typename F>
    decltype(auto) withText(Cell c, F&& f) const {
        if (c.len == 0) return f(QStringView());
        if (c.len == kBig) return f(QStringView(m_bigs[c.off]));
        if (!(c.len & kUtf8Flag))
            return f(QStringView(m_chunks[c.off >> kChunkBits].get() + (c.off & (kChunkSize - 1)), qsizetype(c.len)));
        const quint32 n = c.len & ~kUtf8Flag;
        QVarLengthArray<char16_t, 256> units(n);  // UTF-16 never needs more units than UTF-8 has bytes
        const qsizetype used = DecodeUtf8Into(QByteArrayView(bytesOf(c), n), units.data());
        return f(QStringView(units.data(), used));
    }
    size_t bytes() const;

private:
    const char* bytesOf(Cell c) const { return m_bytes[c.off >> kChunkBits].get() + (c.off & (kChunkSize - 1)); }
    char16_t* reserve(quint32 n, quint32* off);
    std::vector<std::unique_ptr<char16_t[]>> m_chunks;
    quint32 m_used = kChunkSize;  // used units of the last chunk; full when there is none
    std::vector<std::unique_ptr<char[]>> m_bytes;
    quint32 m_bytesUsed = kChunkSize;  // used bytes of the last byte chunk; full when there is none
    std::vector<QString> m_bigs;
};

// ---- Hash index of one field, built on the first find by equality -----------------------------
struct HashIndex {
    QMultiHash<QString, RowId> text;
    QMultiHash<qint64, RowId> ints;
};

// Row states as stored; Gone = deleted and saved, or added and deleted again.
enum : quint8 { kUnchanged = 0, kAdded = 1, kModified = 2, kDeleted = 3, kGone = 4 };

class RowStore {
public:
    struct Column {
        FieldDef def;
        std::vector<qint64> ints;            // Integer, DateTime (packed), Boolean (0/1)
        std::vector<double> reals;           // Double
        std::vector<TextArena::Cell> cells;  // Text
        std::vector<quint64> nulls;          // one bit per row, set = null
        std::unique_ptr<HashIndex> index;
    };

    std::vector<Column> cols;
    TextArena arena;
    std::vector<quint8> states;
    qint64 rowCount = 0;
    qint64 hiddenCount = 0;  // Deleted + Gone
    quint64 hideGen = 0;     // grows when rows leave the views
    quint64 resetGen = 0;    // grows when views must be rebuilt
    RowId lastAdded = kNoRow;
    std::unordered_map<RowId, std::vector<QVariant>> originals;  // read values of Modified/Deleted rows
    QString uniqueTable;

    int fieldIndex(QStringView name) const;
    void reserve(qsizetype rows);
    RowId appendEmptyRow(quint8 state);
    bool isVisible(RowId r) const { return states[size_t(r)] < kDeleted; }

    bool isNull(int c, RowId r) const { return (cols[size_t(c)].nulls[size_t(r) >> 6] >> (size_t(r) & 63)) & 1u; }
    void setNullBit(int c, RowId r, bool null) {
        quint64& w = cols[size_t(c)].nulls[size_t(r) >> 6];
        const quint64 bit = quint64(1) << (size_t(r) & 63);
        w = null ? (w | bit) : (w & ~bit);
    }
    QString text(int c, RowId r) const { return arena.text(cols[size_t(c)].cells[size_t(r)]); }
    // Calls f with the cell's text as a QStringView, valid only during the call.
    template <typename F>
    decltype(auto) withText(int c, RowId r, F&& f) const {
        return arena.withText(cols[size_t(c)].cells[size_t(r)], std::forward<F>(f));
    }
    qint64 intAt(int c, RowId r) const { return cols[size_t(c)].ints[size_t(r)]; }
    double realAt(int c, RowId r) const { return cols[size_t(c)].reals[size_t(r)]; }

    QVariant value(int c, RowId r) const;
    // Converts and writes a value (no state change). False when it does not convert.
    bool setCell(int c, RowId r, const QVariant& v);
    // Writes without conversion checks; keeps the hash index in step.
    void setIntCell(int c, RowId r, qint64 v);
    void setNullCell(int c, RowId r);

    // The row becomes Modified (keeping its read values) unless it is Added.
    void touch(RowId r);
    void hide(RowId r, quint8 state);

    HashIndex& indexFor(int c);

private:
    void indexRemove(int c, RowId r);
    void indexInsert(int c, RowId r);
};

// Converts a value to a field's type: the number for Integer/Boolean/DateTime (packed),
// double for Double, text for Text. False when it does not convert.
bool toInt(const QVariant& v, qint64* out);
bool toReal(const QVariant& v, double* out);
bool toBool(const QVariant& v, bool* out);
bool toPackedDateTime(const QVariant& v, qint64* out);
QString variantText(const QVariant& v);

// Internal access for the store's loader and saver.
struct RecordsetAccess {
    static RowStore& store(Recordset& rs) { return *rs.m_rows; }
    static const RowStore& store(const Recordset& rs) { return *rs.m_rows; }
    // After rows were appended in bulk: the view picks them up and stands on the first.
    static void loaded(Recordset& rs);
};

}  // namespace tavo::detail
