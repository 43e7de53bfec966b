#include "platform/sheets/XlsStreamReader.h"

#include "platform/core/Utf8Text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace tavo::sheets {

SheetStatus xlsDamaged(const QString& why) {
    return {SheetError::NotAWorkbook, QStringLiteral("not an Excel 97-2003 workbook, or a damaged one") +
                                          (why.isEmpty() ? QString() : QStringLiteral(": ") + why)};
}

namespace xlsstream {

namespace {

constexpr int kMaxSheets = 65535;  // FreeXL numbers sheets with 16 bits

// Units of UTF-16 that are half of a pair: only a malformed stream holds them alone.
bool anySurrogate(const QChar* text, qsizetype size) {
    qsizetype i = 0;
    // Four units at a time: a unit is half of a pair when its top five bits are 11011, so its
    // lane below is zero, which the borrow of a subtraction tells.
    for (; i + 4 <= size; i += 4) {
        std::uint64_t four;
        std::memcpy(&four, text + i, sizeof four);
        const std::uint64_t x = (four & 0xF800F800F800F800ull) ^ 0xD800D800D800D800ull;
        if ((x - 0x0001000100010001ull) & ~x & 0x8000800080008000ull) return true;
    }
    for (; i < size; ++i)
        if ((text[i].unicode() & 0xF800) == 0xD800) return true;
    return false;
}

// A half of a pair without its other half becomes U+FFFD, as a decoder of UTF-8 gives it.
void mendSurrogates(QChar* text, qsizetype size) {
    for (qsizetype i = 0; i < size; ++i) {
        if (text[i].isHighSurrogate() && i + 1 < size && text[i + 1].isLowSurrogate())
            ++i;
        else if (text[i].isSurrogate())
            text[i] = QChar(QChar::ReplacementCharacter);
    }
}

}  // namespace

Reader::Reader(const SheetLimits& limits)
    : m_limits(limits),
      // A UTF-16 unit is at most three bytes of UTF-8 (a pair of them four).
      m_maxPayload(std::max({maxBlockPayload(static_cast<std::size_t>(std::max(0, limits.maxCellChars))),
                             1 + kMaxDetailBytes, 3 * kMaxNameChars})) {}

void Reader::expectNames(int maxNames) {
    m_phase = Phase::Names;
    m_state = State::More;
    m_pending.clear();  // what a stopped child left half sent
    m_status = {};
    m_reported = false;
    m_names.clear();
    m_maxNames = std::clamp(maxNames, 0, kMaxSheets);
    m_namesHeld = 0;
    m_progress = 0;
}

void Reader::expectSheet(SheetRows* rows) {
    m_phase = Phase::Sheet;
    m_state = State::More;
    m_pending.clear();
    m_status = {};
    m_reported = false;
    m_rows = rows;
    m_progress = 0;
    m_cells = 0;
    m_openRow = -1;
    m_lastColumn = -1;
    m_sized = false;
}

Reader::State Reader::damaged(const QString& why) {
    m_status = xlsDamaged(QStringLiteral("its reader ") + why);
    m_phase = Phase::Idle;
    m_reported = false;
    m_pending.clear();
    return m_state = State::Failed;
}

Reader::State Reader::tooLarge() {
    // Past what one workbook may hold: the read ends here, the stream left out of step.
    m_status = bookTooLarge(m_limits);
    m_phase = Phase::Idle;
    m_reported = false;
    return m_state = State::Failed;
}

Reader::State Reader::endOfStream() {
    if (m_state == State::More) return damaged(QStringLiteral("stopped before its answer was complete"));
    return m_state;
}

Reader::State Reader::feed(const char* data, std::size_t size) {
    if (m_state == State::Failed || size == 0) return m_state;
    if (m_state == State::Done) return damaged(QStringLiteral("sent more than was asked"));
    while (size > 0) {
        State s;
        if (!m_pending.empty() || size < kHeaderBytes) {
            // A record split between pieces: its header first, then the payload it announces.
            if (m_pending.size() < kHeaderBytes) {
                const std::size_t take = std::min(size, kHeaderBytes - m_pending.size());
                m_pending.append(data, take);
                data += take;
                size -= take;
                if (m_pending.size() < kHeaderBytes) return m_state;
                if (getU32(m_pending.data() + 1) > m_maxPayload)
                    return damaged(QStringLiteral("sent a record beyond its bound"));
            }
            const std::size_t need = kHeaderBytes + getU32(m_pending.data() + 1);
            const std::size_t take = std::min(size, need - m_pending.size());
            m_pending.append(data, take);
            data += take;
            size -= take;
            if (m_pending.size() < need) return m_state;
            std::string whole;
            whole.swap(m_pending);
            s = record(Record(whole[0]), whole.data() + kHeaderBytes, whole.size() - kHeaderBytes);
        } else {
            const std::uint32_t length = getU32(data + 1);
            if (length > m_maxPayload) return damaged(QStringLiteral("sent a record beyond its bound"));
            if (size < kHeaderBytes + length) {
                m_pending.assign(data, size);
                return m_state;
            }
            s = record(Record(data[0]), data + kHeaderBytes, length);
            data += kHeaderBytes + length;
            size -= kHeaderBytes + length;
        }
        if (s != State::More) {
            if (s == State::Done && size > 0) return damaged(QStringLiteral("sent more than was asked"));
            return s;
        }
    }
    return m_state;
}

Reader::State Reader::record(Record type, const char* payload, std::size_t size) {
    if (type == Record::Progress) {
        if (size != 4) return damaged(QStringLiteral("sent a malformed progress record"));
        const std::uint32_t share = getU32(payload);
        if (share > kProgressScale) return damaged(QStringLiteral("sent a progress past the end"));
        m_progress = double(share) / kProgressScale;
        return m_state;
    }
    if (type == Record::Failure) {
        if (size < 1 || size > 1 + kMaxDetailBytes) return damaged(QStringLiteral("sent a malformed failure"));
        QString detail = TextFromUtf8(QByteArrayView(payload + 1, static_cast<qsizetype>(size - 1)));
        // A failure told without a word is logged by its kind.
        if (detail.isEmpty()) detail = sheetErrorName(static_cast<SheetError>(static_cast<unsigned char>(payload[0])));
        // What the reader program may report: a cell past the limits, a workbook saved with a
        // password and no such sheet are told as such; its running out of the memory it is
        // allowed, or any other failure, is a file it cannot read. It never cancels.
        switch (static_cast<SheetError>(static_cast<unsigned char>(payload[0]))) {
            case SheetError::TooLarge:
            case SheetError::NoSuchSheet:
            case SheetError::Encrypted:
                m_status = {static_cast<SheetError>(static_cast<unsigned char>(payload[0])), detail};
                break;
            case SheetError::Unreadable:
            case SheetError::NotAWorkbook:
            case SheetError::OutOfMemory:
                m_status = xlsDamaged(detail);
                break;
            default:
                return damaged(QStringLiteral("sent a failure of no known kind"));
        }
        m_phase = Phase::Idle;
        m_reported = true;
        return m_state = State::Failed;
    }
    if (m_phase == Phase::Names) {
        if (type == Record::Name) {
            if (m_names.size() >= m_maxNames) return damaged(QStringLiteral("sent more sheet names than the file has"));
            QString name = TextFromUtf8(QByteArrayView(payload, static_cast<qsizetype>(size)));
            if (name.size() > static_cast<qsizetype>(kMaxNameChars))
                return damaged(QStringLiteral("sent a sheet name longer than a workbook allows"));
            m_namesHeld += name.size() + kHeldPlaceChars;
            if (m_namesHeld > m_limits.maxBookChars) return tooLarge();
            m_names.append(std::move(name));
            return m_state;
        }
        if (type == Record::NamesEnd && size == 0) {
            m_phase = Phase::Idle;
            return m_state = State::Done;
        }
        return damaged(QStringLiteral("sent a record out of place"));
    }
    if (m_phase == Phase::Sheet) {
        if (type == Record::Cells) return cells(payload, size);
        if (type == Record::SheetSize) return sheetSize(payload, size);
        if (type == Record::SheetEnd && size == 0) {
            if (m_openRow >= 0) m_rows->endRow();
            m_phase = Phase::Idle;
            return m_state = State::Done;
        }
        return damaged(QStringLiteral("sent a record out of place"));
    }
    return damaged(QStringLiteral("sent a record unasked"));
}

Reader::State Reader::sheetSize(const char* payload, std::size_t size) {
    if (size != 16) return damaged(QStringLiteral("sent a malformed sheet size"));
    if (m_sized || m_cells > 0) return damaged(QStringLiteral("sent a sheet size out of place"));
    m_sized = true;
    // Only room is made from it, and no more than the limits let the cells take anyway.
    const qint64 rows = std::min<qint64>(getU32(payload), std::max(0, m_limits.maxRows));
    const qint64 cells = std::min<qint64>(
        {qint64(getU32(payload + 4)), m_limits.maxXlsGridCells, rows * std::max(0, m_limits.maxColumns)});
    const qint64 chars = std::min<qint64>(getU32(payload + 8), cells * std::max(0, m_limits.maxCellChars));
    // What the texts take at the least already passes what the workbook may still hold: too
    // large at once, before a cell is read.
    const qint64 least = std::min<qint64>(getU32(payload + 12), chars);
    if (least + cells * kHeldPlaceChars > m_limits.maxBookChars - m_namesHeld) return tooLarge();
    m_rows->reserve(static_cast<int>(rows), cells, chars);
    return m_state;
}

Reader::State Reader::cells(const char* payload, std::size_t size) {
    const auto malformed = [this] { return damaged(QStringLiteral("sent a malformed run of cells")); };
    if (size < kRunHeadBytes) return malformed();
    const std::uint32_t count = getU32(payload);
    const std::uint32_t narrow = getU32(payload + 4);
    if (count == 0 || (size - kRunHeadBytes) / kCellPlaceBytes < count) return malformed();
    const std::size_t textBytes = size - kRunHeadBytes - std::size_t(count) * kCellPlaceBytes;
    if (narrow > textBytes || (textBytes - narrow) % 2 != 0) return malformed();
    const auto units = static_cast<qsizetype>((textBytes - narrow) / 2);
    // The structural check let through no more declared cells than this.
    m_cells += count;
    if (m_cells > m_limits.maxXlsGridCells) return damaged(QStringLiteral("sent more cells than the file declares"));
    const char* places = payload + kRunHeadBytes;
    const char* texts = places + std::size_t(count) * kCellPlaceBytes;
    qint64 narrowAt = 0, wideAt = 0;
    QChar* wide = nullptr;
    if (!m_rows->appendTexts(texts, narrow, texts + narrow, units, count, &narrowAt, &wideAt, &wide)) {
        return tooLarge();  // the rest of the answer unheard
    }
    const bool mend = anySurrogate(wide, units);
    const auto maxRows = static_cast<std::uint32_t>(std::max(0, m_limits.maxRows));
    const auto maxColumns = static_cast<std::uint32_t>(std::max(0, m_limits.maxColumns));
    const auto maxChars = static_cast<std::uint32_t>(std::max(0, m_limits.maxCellChars));
    qsizetype usedNarrow = 0, usedWide = 0;
    for (std::uint32_t i = 0; i < count; ++i, places += kCellPlaceBytes) {
        const std::uint32_t row = getU32(places), column = getU32(places + 4), place = getU32(places + 8);
        if (row >= maxRows || column >= maxColumns) return damaged(QStringLiteral("sent a cell beyond the limits"));
        const int r = static_cast<int>(row), c = static_cast<int>(column);
        if (r < m_openRow || (r == m_openRow && c <= m_lastColumn))
            return damaged(QStringLiteral("sent cells out of order"));
        const bool isNarrow = place & kNarrowText;
        const std::uint32_t length = place & ~kNarrowText;
        qsizetype& used = isNarrow ? usedNarrow : usedWide;
        if (length == 0 || length > maxChars || qsizetype(length) > (isNarrow ? qsizetype(narrow) : units) - used)
            return damaged(QStringLiteral("sent a cell text out of bounds"));
        if (mend && !isNarrow) mendSurrogates(wide + used, length);
        if (r != m_openRow) {
            if (m_openRow >= 0) m_rows->endRow();
            m_rows->appendEmptyRows(r - m_openRow - 1);
            m_openRow = r;
        }
        m_rows->placeCell(c, isNarrow, static_cast<qint32>(length), (isNarrow ? narrowAt : wideAt) + used);
        used += length;
        m_lastColumn = c;
    }
    if (usedNarrow != qsizetype(narrow) || usedWide != units)
        return damaged(QStringLiteral("sent a run of cells of the wrong length"));
    return m_state;
}

}  // namespace xlsstream
}  // namespace tavo::sheets
