/*
 * Implements the storage under a recordset: date-times packed into one 64-bit number (Julian day
 * times kMsPerDay plus milliseconds of the day), their text forms, a chunked arena for text cells,
 * conversions from QVariant into each field type, and the RowStore cell operations. Every write of
 * a cell goes through setCell, setIntCell or setNullCell, which take the row out of the column's
 * hash index under its old key and put it back under its new one. Rows keep a state byte; touch()
 * saves a row's read values before its first change, and hide() moves rows into the hidden states
 * and counts them.
 */
#include "platform/store/RowStore.h"

#include <cstring>

namespace tavo::detail {

// ---- Date-times ---------------------------------------------------------------------------------

QDateTime unpackDateTime(qint64 v) {
    // C++ division truncates toward zero, so a negative packed value leaves a negative remainder;
    // it is moved into the previous day. For example, v = -1 gives jd -1 and ms kMsPerDay - 1.
    qint64 jd = v / kMsPerDay;
    qint64 ms = v % kMsPerDay;
    if (ms < 0) {
        ms += kMsPerDay;
        --jd;
    }
    return QDateTime(QDate::fromJulianDay(jd), QTime::fromMSecsSinceStartOfDay(int(ms)));
}

namespace {
// Writes v as exactly two digits and returns the advanced pointer; v must be 0 to 99.
char* put2(char* p, int v) {
    *p++ = char('0' + v / 10);
    *p++ = char('0' + v % 10);
    return p;
}
}  // namespace

// Writes "yyyy-MM-dd hh:mm:ss", plus ".zzz" only when the milliseconds are not zero, with no
// terminator. It returns the length, at most 23 characters.
int formatDateTimeUtf8(qint64 v, char* buf) {
    qint64 jd = v / kMsPerDay;
    qint64 ms = v % kMsPerDay;
    if (ms < 0) {
        ms += kMsPerDay;
        --jd;
    }
    int y = 0, m = 0, d = 0;
    QDate::fromJulianDay(jd).getDate(&y, &m, &d);
    char* p = buf;
    // Only four year digits are written, so a year outside 0 to 9999 is written as 0000 rather
    // than spilling extra digits.
    if (y < 0 || y > 9999) y = 0;
    *p++ = char('0' + y / 1000);
    *p++ = char('0' + y / 100 % 10);
    p = put2(p, y % 100);
    *p++ = '-';
    p = put2(p, m);
    *p++ = '-';
    p = put2(p, d);
    *p++ = ' ';
    const int msi = int(ms);
    p = put2(p, msi / 3600000);
    *p++ = ':';
    p = put2(p, msi / 60000 % 60);
    *p++ = ':';
    p = put2(p, msi / 1000 % 60);
    // The fraction is always three digits: 5 ms is written ".005", since hundreds come first and
    // put2 pads the rest.
    if (msi % 1000) {
        *p++ = '.';
        *p++ = char('0' + msi % 1000 / 100);
        p = put2(p, msi % 100);
    }
    return int(p - buf);
}

QString formatDateTime(qint64 v) {
    // 32 bytes covers the longest form of 23 characters; the text is ASCII only, so Latin-1
    // decoding is exact.
    char buf[32];
    const int n = formatDateTimeUtf8(v, buf);
    return QString::fromLatin1(buf, n);
}

namespace {
// The packed value of a date and time given as their parts, or false where QDate and QTime
// would call them invalid (years from 1 on: the text gives no sign). Every stored date-time is
// read through here, so the day is counted without building a QDate.
bool packParts(int y, int mo, int d, int h, int mi, int sec, int msec, qint64* out) {
    // Rejects what QDate and QTime would reject, so a stored value always unpacks to a valid
    // date-time.
    if (y < 1 || mo < 1 || mo > 12 || d < 1) return false;
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // February gains a day only in leap years: 2024-02-29 passes, 2023-02-29 fails.
    if (d > kDays[mo - 1] + (mo == 2 && QDate::isLeapYear(y) ? 1 : 0)) return false;
    if (h > 23 || mi > 59 || sec > 59 || msec > 999) return false;
    // The Julian day of a Gregorian date (the year counted from March, so the leap day ends it).
    const int a = (14 - mo) / 12;
    const qint64 yy = qint64(y) + 4800 - a;
    const int mm = mo + 12 * a - 3;
    const qint64 jd = d + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - yy / 100 + yy / 400 - 32045;
    *out = jd * kMsPerDay + ((qint64(h) * 60 + mi) * 60 + sec) * 1000 + msec;
    return true;
}

// The digit's value, or -1 for any other character, so one test can check all fixed places.
template <typename Ch>
constexpr int digitAt(const Ch* s, int i) {
    return s[i] >= '0' && s[i] <= '9' ? int(s[i] - '0') : -1;
}

// The exact form the store writes is read at fixed offsets without scanning. Anything else, or a
// form with a non-digit in a digit place, falls through to the general reader below.
template <typename Ch>
bool parseDateTimeT(const Ch* s, qsizetype n, qint64* out) {
    // The form the store writes, "yyyy-MM-dd hh:mm:ss", read at its fixed places.
    if (n == 19 && s[4] == '-' && s[7] == '-' && s[10] == ' ' && s[13] == ':' && s[16] == ':') {
        // Offsets of the 14 digits in "yyyy-MM-dd hh:mm:ss", skipping the separators.
        static constexpr int kPlaces[14] = {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18};
        int v[14];
        bool digits = true;
        for (int k = 0; k < 14; ++k) {
            v[k] = digitAt(s, kPlaces[k]);
            digits &= v[k] >= 0;
        }
        if (digits)
            return packParts(((v[0] * 10 + v[1]) * 10 + v[2]) * 10 + v[3], v[4] * 10 + v[5], v[6] * 10 + v[7],
                             v[8] * 10 + v[9], v[10] * 10 + v[11], v[12] * 10 + v[13], 0, out);
    }
    // The general reader: spaces are trimmed at both ends. It then needs a year of up to 4 digits,
    // a month and a day of up to 2 digits each, joined by '-' or '/'. An optional time follows a '
    // ' or 'T' as h:mm, with optional :ss and .fraction. For example, "2024/3/5 7:05:09.5" reads
    // as 2024-03-05 07:05:09.500.
    qsizetype i = 0;
    while (i < n && s[i] == ' ') ++i;
    while (n > i && s[n - 1] == ' ') --n;
    // Reads at most maxDigits digits from i and moves i past them; it is false when there is no
    // digit at all.
    auto number = [&](int maxDigits, int* v) {
        int digits = 0;
        int x = 0;
        while (i < n && digits < maxDigits && s[i] >= '0' && s[i] <= '9') {
            x = x * 10 + int(s[i] - '0');
            ++i;
            ++digits;
        }
        *v = x;
        return digits > 0;
    };
    int y, mo, d;
    if (!number(4, &y)) return false;
    if (i >= n || (s[i] != '-' && s[i] != '/')) return false;
    // Whichever separator the first one is, the second must be the same, so "2024-03/05" is
    // rejected.
    const Ch sep = s[i++];
    if (!number(2, &mo) || i >= n || s[i] != sep) return false;
    ++i;
    if (!number(2, &d)) return false;
    int h = 0, mi = 0, sec = 0, msec = 0;
    if (i < n) {
        if (s[i] != ' ' && s[i] != 'T') return false;
        ++i;
        while (i < n && s[i] == ' ') ++i;
        if (!number(2, &h) || i >= n || s[i] != ':') return false;
        ++i;
        if (!number(2, &mi)) return false;
        if (i < n && s[i] == ':') {
            ++i;
            if (!number(2, &sec)) return false;
            if (i < n && s[i] == '.') {
                ++i;
                int frac = 0, digits = 0;
                while (i < n && s[i] >= '0' && s[i] <= '9') {
                    // Only the first three fraction digits count: ".12345" gives 123 ms.
                    if (digits < 3) frac = frac * 10 + int(s[i] - '0');
                    ++digits;
                    ++i;
                }
                if (digits == 0) return false;
                // Short fractions are scaled up to milliseconds: ".5" gives 500 and ".05" gives
                // 50.
                for (int k = digits; k < 3; ++k) frac *= 10;
                msec = frac;
            }
        }
        // Any character left after the time rejects the whole text.
        if (i != n) return false;
    }
    return packParts(y, mo, d, h, mi, sec, msec, out);
}
}  // namespace

bool parseDateTime(const char* s, qsizetype n, qint64* out) {
    return parseDateTimeT(s, n, out);
}
bool parseDateTime(QStringView s, qint64* out) {
    // UTF-16 input uses the same template, compared char16_t against ASCII literals.
    return parseDateTimeT(s.utf16(), s.size(), out);
}

// ---- Text arena -----------------------------------------------------------------------------------

char16_t* TextArena::reserve(quint32 n, quint32* off) {
    // A text that does not fit in the rest of the current chunk starts a new chunk; the tail of
    // the old one is left unused. The offset keeps the chunk index above kChunkBits and the
    // position within the chunk below it.
    if (m_used + n > kChunkSize) {
        m_chunks.push_back(std::make_unique_for_overwrite<char16_t[]>(kChunkSize));
        m_used = 0;
    }
    const quint32 chunk = quint32(m_chunks.size() - 1);
    *off = (chunk << kChunkBits) | m_used;
    // reserve() does not advance m_used; the caller adds n after copying.
    return m_chunks.back().get() + m_used;
}

TextArena::Cell TextArena::append(QStringView s) {
    Cell c;
    // An empty text takes no space, and its cell reads back as an empty string.
    if (s.isEmpty()) return c;
    // A text longer than kBigLimit is kept as its own QString. len = kBig marks it, and off
    // indexes m_bigs instead of a chunk.
    if (quint64(s.size()) > kBigLimit) {
        c.off = quint32(m_bigs.size());
        c.len = kBig;
        m_bigs.push_back(s.toString());
        return c;
    }
    const quint32 n = quint32(s.size());
    char16_t* p = reserve(n, &c.off);
    std::memcpy(p, s.utf16(), n * sizeof(char16_t));
    m_used += n;
    c.len = n;
    return c;
}

// UTF-8 bytes are stored undecoded in a separate byte arena and decoded on each read. The length
// therefore counts bytes and carries kUtf8Flag to tell such cells apart.
TextArena::Cell TextArena::appendUtf8(const char* s, qsizetype n) {
    Cell c;
    if (n <= 0) return c;
    if (quint64(n) > kBigLimit) {
        c.off = quint32(m_bigs.size());
        c.len = kBig;
        m_bigs.push_back(TextFromUtf8(QByteArrayView(s, n)));
        return c;
    }
    // The bytes as they are; they are decoded when the cell is read.
    const quint32 len = quint32(n);
    if (m_bytesUsed + len > kChunkSize) {
        m_bytes.push_back(std::make_unique_for_overwrite<char[]>(kChunkSize));
        m_bytesUsed = 0;
    }
    c.off = (quint32(m_bytes.size() - 1) << kChunkBits) | m_bytesUsed;
    std::memcpy(m_bytes.back().get() + m_bytesUsed, s, len);
    m_bytesUsed += len;
    c.len = len | kUtf8Flag;
    return c;
}

// Reading picks the storage from len: zero, kBig, plain UTF-16 chunk, or UTF-8 bytes.
QString TextArena::text(Cell c) const {
    if (c.len == 0) return {};
    if (c.len == kBig) return m_bigs[c.off];
    if (!(c.len & kUtf8Flag))
        return QString(reinterpret_cast<const QChar*>(m_chunks[c.off >> kChunkBits].get() + (c.off & (kChunkSize - 1))),
                       qsizetype(c.len));
    return TextFromUtf8(QByteArrayView(bytesOf(c), qsizetype(c.len & ~kUtf8Flag)));
}

size_t TextArena::bytes() const {
    // Counts whole chunks allocated, not bytes used, plus an assumed 32 bytes of overhead per big
    // string.
    size_t b = m_chunks.size() * kChunkSize * sizeof(char16_t) + m_bytes.size() * kChunkSize;
    for (const QString& s : m_bigs) b += size_t(s.size()) * 2 + 32;
    return b;
}

// ---- Conversions ------------------------------------------------------------------------------------

QString variantText(const QVariant& v) {
    // Bool becomes "True"/"False" and date-times take the store's own text form, so text fields
    // hold what a read back would compare against.
    switch (v.typeId()) {
        case QMetaType::Bool:
            return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
        case QMetaType::QDateTime:
            return formatDateTime(packDateTime(v.toDateTime()));
        case QMetaType::QDate:
            return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
        default:
            return v.toString();
    }
}

// Bool gives 1 or 0; unsigned values above the qint64 maximum fail. Doubles are rounded, and
// strings are tried as integers and then as decimals, so " 7 " gives 7 and "12.6" gives 13.
bool toInt(const QVariant& v, qint64* out) {
    switch (v.typeId()) {
        case QMetaType::Bool:
            *out = v.toBool() ? 1 : 0;
            return true;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar:
        case QMetaType::Long:
            *out = v.toLongLong();
            return true;
        case QMetaType::ULongLong:
        case QMetaType::ULong: {
            const qulonglong u = v.toULongLong();
            if (u > qulonglong(std::numeric_limits<qint64>::max())) return false;
            *out = qint64(u);
            return true;
        }
        case QMetaType::Double:
        case QMetaType::Float: {
            const double d = v.toDouble();
            // Written as a negated range test so NaN, which fails every comparison, is rejected
            // too; ±9.2e18 stays inside qint64.
            if (!(d > -9.2e18 && d < 9.2e18)) return false;
            *out = qRound64(d);
            return true;
        }
        case QMetaType::QString:
        case QMetaType::QByteArray: {
            const QString s = v.toString().trimmed();
            bool ok = false;
            const qint64 i = s.toLongLong(&ok);
            if (ok) {
                *out = i;
                return true;
            }
            const double d = s.toDouble(&ok);
            if (ok && d > -9.2e18 && d < 9.2e18) {
                *out = qRound64(d);
                return true;
            }
            return false;
        }
        default:
            return false;
    }
}

// Strings are trimmed before parsing; other types use QVariant's own conversion and its success
// flag.
bool toReal(const QVariant& v, double* out) {
    if (v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray) {
        bool ok = false;
        const double d = v.toString().trimmed().toDouble(&ok);
        if (ok) *out = d;
        return ok;
    }
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (ok) *out = d;
    return ok;
}

// "true"/"yes" and "false"/"no" are matched ignoring case. Anything else is read as a number that
// is true when not zero, so "2" gives true and "abc" fails.
bool toBool(const QVariant& v, bool* out) {
    if (v.typeId() == QMetaType::Bool) {
        *out = v.toBool();
        return true;
    }
    if (v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray) {
        const QString s = v.toString().trimmed();
        if (s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ||
            s.compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0) {
            *out = true;
            return true;
        }
        if (s.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 ||
            s.compare(QLatin1String("no"), Qt::CaseInsensitive) == 0) {
            *out = false;
            return true;
        }
    }
    double d = 0;
    if (!toReal(v, &d)) return false;
    *out = d != 0;
    return true;
}

// A QDate is stored at midnight; texts go through parseDateTime; any other type does not convert.
bool toPackedDateTime(const QVariant& v, qint64* out) {
    switch (v.typeId()) {
        case QMetaType::QDateTime: {
            const QDateTime dt = v.toDateTime();
            if (!dt.isValid()) return false;
            *out = packDateTime(dt);
            return true;
        }
        case QMetaType::QDate: {
            const QDate d = v.toDate();
            if (!d.isValid()) return false;
            *out = packDateTime(d, QTime(0, 0));
            return true;
        }
        case QMetaType::QString:
            return parseDateTime(QStringView(v.toString()), out);
        case QMetaType::QByteArray: {
            const QByteArray b = v.toByteArray();
            return parseDateTime(b.constData(), b.size(), out);
        }
        default:
            return false;
    }
}

// ---- Row store -----------------------------------------------------------------------------------------

int RowStore::fieldIndex(QStringView name) const {
    // A linear scan that returns the first field whose name matches ignoring case.
    for (size_t i = 0; i < cols.size(); ++i)
        if (name.compare(cols[i].def.name, Qt::CaseInsensitive) == 0) return int(i);
    return -1;
}

// Null flags take one bit per row in 64-bit words, hence (n + 63) / 64. Text cells, doubles and
// everything else (Integer, DateTime, Boolean in ints) each use their own vector.
void RowStore::reserve(qsizetype rows) {
    const size_t n = size_t(rows);
    states.reserve(n);
    for (Column& c : cols) {
        c.nulls.reserve((n + 63) / 64);
        switch (c.def.type) {
            case FieldType::Text:
                c.cells.reserve(n);
                break;
            case FieldType::Double:
                c.reals.reserve(n);
                break;
            default:
                c.ints.reserve(n);
        }
    }
}

// A new row starts null in every column. When its index is a multiple of 64, for example row 64, a
// new all-ones word is pushed; otherwise its bit is set in the last word.
RowId RowStore::appendEmptyRow(quint8 state) {
    const RowId r = rowCount++;
    states.push_back(state);
    const bool newWord = (size_t(r) & 63) == 0;
    for (Column& c : cols) {
        if (newWord)
            c.nulls.push_back(~quint64(0));
        else
            c.nulls.back() |= quint64(1) << (size_t(r) & 63);
        switch (c.def.type) {
            case FieldType::Text:
                c.cells.emplace_back();
                break;
            case FieldType::Double:
                c.reals.push_back(0);
                break;
            default:
                c.ints.push_back(0);
        }
    }
    // States from kDeleted up count as hidden, so a row appended already hidden is counted at
    // once.
    if (state >= kDeleted) ++hiddenCount;
    return r;
}

QVariant RowStore::value(int c, RowId r) const {
    // The null bit is checked first; the stored number or cell of a null row is not meaningful.
    if (isNull(c, r)) return QVariant();
    const Column& col = cols[size_t(c)];
    switch (col.def.type) {
        case FieldType::Integer:
            return QVariant(col.ints[size_t(r)]);
        case FieldType::Double:
            return QVariant(col.reals[size_t(r)]);
        case FieldType::Text:
            return QVariant(text(c, r));
        case FieldType::DateTime:
            // DateTime and Boolean share the ints vector with Integer and are only told apart
            // here, by the field type.
            return QVariant(unpackDateTime(col.ints[size_t(r)]));
        case FieldType::Boolean:
            return QVariant(col.ints[size_t(r)] != 0);
    }
    return QVariant();
}

void RowStore::indexRemove(int c, RowId r) {
    Column& col = cols[size_t(c)];
    // Only columns whose index has been built are kept up to date, and Double columns are never
    // indexed. The removal is keyed by the current value, so it must run before the cell changes.
    if (!col.index || isNull(c, r)) return;
    if (col.def.type == FieldType::Text)
        col.index->text.remove(text(c, r), r);
    else if (col.def.type != FieldType::Double)
        col.index->ints.remove(col.ints[size_t(r)], r);
}

void RowStore::indexInsert(int c, RowId r) {
    Column& col = cols[size_t(c)];
    if (!col.index || isNull(c, r)) return;
    if (col.def.type == FieldType::Text)
        col.index->text.insert(text(c, r), r);
    else if (col.def.type != FieldType::Double)
        col.index->ints.insert(col.ints[size_t(r)], r);
}

// The index is built on first request over every row, hidden ones included. From then on each cell
// write keeps it in step.
HashIndex& RowStore::indexFor(int c) {
    Column& col = cols[size_t(c)];
    if (!col.index) {
        col.index = std::make_unique<HashIndex>();
        if (col.def.type == FieldType::Text)
            col.index->text.reserve(rowCount);
        else
            col.index->ints.reserve(rowCount);
        for (RowId r = 0; r < rowCount; ++r) indexInsert(c, r);
    }
    return *col.index;
}

bool RowStore::setCell(int c, RowId r, const QVariant& v) {
    Column& col = cols[size_t(c)];
    // A null QString is not taken as null here: it goes through the field's conversion. A Text
    // field then stores empty, non-null text.
    if (v.isNull() && v.typeId() != QMetaType::QString) {
        setNullCell(c, r);
        return true;
    }
    switch (col.def.type) {
        case FieldType::Text: {
            // Remove, write, insert: this order keeps the hash index keyed by the cell's current
            // text.
            indexRemove(c, r);
            col.cells[size_t(r)] = arena.append(variantText(v));
            setNullBit(c, r, false);
            indexInsert(c, r);
            return true;
        }
        // Double columns have no index, so no index update is needed.
        case FieldType::Double: {
            double d = 0;
            if (!toReal(v, &d)) return false;
            col.reals[size_t(r)] = d;
            setNullBit(c, r, false);
            return true;
        }
        case FieldType::Integer: {
            qint64 i = 0;
            if (!toInt(v, &i)) return false;
            // Integer, Boolean and DateTime values all end in setIntCell, which keeps the index in
            // step.
            setIntCell(c, r, i);
            return true;
        }
        case FieldType::Boolean: {
            bool b = false;
            if (!toBool(v, &b)) return false;
            setIntCell(c, r, b ? 1 : 0);
            return true;
        }
        case FieldType::DateTime: {
            qint64 p = 0;
            if (!toPackedDateTime(v, &p)) {
                // An empty date text is "no date", as a date box left empty.
                if (v.typeId() == QMetaType::QString && v.toString().trimmed().isEmpty()) {
                    setNullCell(c, r);
                    return true;
                }
                return false;
            }
            setIntCell(c, r, p);
            return true;
        }
    }
    return false;
}

void RowStore::setIntCell(int c, RowId r, qint64 v) {
    // Same remove, write, insert order as for text cells.
    indexRemove(c, r);
    cols[size_t(c)].ints[size_t(r)] = v;
    setNullBit(c, r, false);
    indexInsert(c, r);
}

// Only Text cells are reset; numbers are left in place because the null bit alone governs reads.
void RowStore::setNullCell(int c, RowId r) {
    indexRemove(c, r);
    Column& col = cols[size_t(c)];
    if (col.def.type == FieldType::Text) col.cells[size_t(r)] = {};
    setNullBit(c, r, true);
}

// Only the first change of an Unchanged row records its values. Added, Modified and hidden rows
// keep whatever originals they already have, so originalValue stays the value as read.
void RowStore::touch(RowId r) {
    quint8& s = states[size_t(r)];
    if (s != kUnchanged) return;
    std::vector<QVariant> orig;
    orig.reserve(cols.size());
    for (int c = 0; c < int(cols.size()); ++c) orig.push_back(value(c, r));
    originals.emplace(r, std::move(orig));
    s = kModified;
}

// A row that is already hidden keeps the higher of its two states and is not counted again. A
// newly hidden row raises hiddenCount and changes hideGen.
void RowStore::hide(RowId r, quint8 state) {
    quint8& s = states[size_t(r)];
    if (s >= kDeleted) {
        s = std::max(s, state);
        return;
    }
    if (s == kUnchanged && state == kDeleted) touch(r);  // keep the read values for the save
    s = state;
    ++hiddenCount;
    ++hideGen;
}

}  // namespace tavo::detail
