#include "platform/sheets/Workbook.h"

#include "platform/sheets/RegularFile.h"
#include "platform/sheets/XlsBook.h"
#include "platform/sheets/XlsxBook.h"

#include <QFileInfo>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <new>

#include <sys/mman.h>
#include <unistd.h>

namespace tavo::sheets {

namespace {

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

// Maps the whole pages of [from, to) past `base` in one call (a kernel without the call
// leaves them to fault one by one, as before).
void populate(const void* base, std::size_t from, std::size_t to) {
    static const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto at = reinterpret_cast<std::uintptr_t>(base);
    const std::uintptr_t begin = (at + from + page - 1) & ~(page - 1);
    const std::uintptr_t end = (at + to) & ~(page - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
}

// Puts the cells from `first` on in column order; of the cells in one column the last given
// stays (the text of the others stays held, as it was counted).
template <class Cell>
void keepLastOfEachColumn(std::vector<Cell>* cells, std::size_t first) {
    const auto begin = cells->begin() + static_cast<std::ptrdiff_t>(first);
    std::stable_sort(begin, cells->end(), [](const Cell& a, const Cell& b) { return a.column < b.column; });
    auto out = begin;
    for (auto it = begin; it != cells->end(); ++it) {
        if (it + 1 != cells->end() && (it + 1)->column == it->column) continue;
        *out++ = *it;
    }
    cells->erase(out, cells->end());
}

}  // namespace

std::optional<BookKind> bookKindOf(const QString& path) {
    const QString suffix = QFileInfo(path).suffix();
    if (suffix == QLatin1String("xls")) return BookKind::Xls;
    if (suffix == QLatin1String("xlsx")) return BookKind::Xlsx;
    return std::nullopt;
}

QString sheetErrorName(SheetError error) {
    switch (error) {
        case SheetError::None:
            return QStringLiteral("no error");
        case SheetError::Unreadable:
            return QStringLiteral("the file cannot be read");
        case SheetError::NotAWorkbook:
            return QStringLiteral("not a workbook, or a damaged one");
        case SheetError::NoSuchSheet:
            return QStringLiteral("no such worksheet");
        case SheetError::TooLarge:
            return QStringLiteral("the workbook holds more than can be read");
        case SheetError::Cancelled:
            return QStringLiteral("cancelled");
        case SheetError::OutOfMemory:
            return QStringLiteral("not enough memory");
        case SheetError::Encrypted:
            return QStringLiteral("the workbook is protected by a password");
        case SheetError::NotInstalled:
            return QStringLiteral("the program that reads the file is missing");
    }
    return {};
}

SheetStatus bookTooLarge(const SheetLimits& limits) {
    return {
        SheetError::TooLarge,
        QStringLiteral("the workbook holds more than %1 characters in its strings and cells").arg(limits.maxBookChars)};
}

char16_t* SharedStrings::roomFor(qsizetype units) {
    if (m_used + units > m_blockSize) {
        // The item so far moves to a new block (no item is longer than a cell, so this copies
        // little); a block is only allocated here, its pages mapped as it is written.
        const qsizetype pending = m_used - m_start;
        // Blocks grow from small to a bound, so a workbook of few strings holds little.
        const qsizetype size =
            std::max(std::clamp<qsizetype>(2 * m_blockSize, 4096, kTextBlockChars), 2 * (pending + units));
        auto block = std::make_unique_for_overwrite<char16_t[]>(static_cast<size_t>(size));
        if (pending > 0) std::memcpy(block.get(), m_block + m_start, static_cast<size_t>(pending) * 2);
        // A block that holds no ended item is dropped.
        if (m_start == 0 && !m_blocks.empty()) m_blocks.pop_back();
        m_block = block.get();
        m_blocks.push_back(std::move(block));
        m_blockSize = size;
        m_start = 0;
        m_used = pending;
    }
    char16_t* into = m_block + m_used;
    m_used += units;
    return into;
}

void SharedStrings::endItem() {
    if (m_count % kItemsPerBlock == 0) m_items.push_back(std::make_unique_for_overwrite<Item[]>(kItemsPerBlock));
    const qint32 length = static_cast<qint32>(m_used - m_start);
    m_items.back()[static_cast<size_t>(m_count % kItemsPerBlock)] = {length > 0 ? m_block + m_start : nullptr, length};
    ++m_count;
    m_chars += length;
    m_start = m_used;
}

int SheetRows::rowWidth(int row) const {
    if (row < 0 || row >= rowCount()) return 0;
    const qsizetype end = m_rowStart[static_cast<size_t>(row) + 1];
    return end > m_rowStart[static_cast<size_t>(row)] ? m_cells[static_cast<size_t>(end - 1)].column + 1 : 0;
}

QString SheetRows::textOf(const Cell& c) const {
    if (c.length < 0) return m_shared->at(static_cast<int>(c.at)).toString();
    if (c.length & kNarrow) return QString::fromLatin1(m_narrow.constData() + c.at, c.length & ~kNarrow);
    return m_text.mid(static_cast<qsizetype>(c.at), c.length);
}

QString SheetRows::cell(int row, int column) const {
    if (row < 0 || row >= rowCount() || column < 0) return {};
    const auto begin = m_cells.begin() + m_rowStart[static_cast<size_t>(row)];
    const auto end = m_cells.begin() + m_rowStart[static_cast<size_t>(row) + 1];
    const auto it = std::lower_bound(begin, end, column, [](const Cell& c, int col) { return c.column < col; });
    return it != end && it->column == column ? textOf(*it) : QString();
}

QStringList SheetRows::row(int row, int columns) const {
    QStringList cells;
    if (columns <= 0) return cells;
    cells.resize(columns);
    if (row < 0 || row >= rowCount()) return cells;
    for (qsizetype i = m_rowStart[static_cast<size_t>(row)]; i < m_rowStart[static_cast<size_t>(row) + 1]; ++i) {
        const Cell& c = m_cells[static_cast<size_t>(i)];
        if (c.column >= columns) break;
        cells[c.column] = textOf(c);
    }
    return cells;
}

bool SheetRows::spend(qint64 chars) {
    if (m_overBudget || chars > m_budget) {
        m_overBudget = true;
        return false;
    }
    m_budget -= chars;
    m_held += chars;
    return true;
}

bool SheetRows::addCell(int column, QStringView text) {
    if (text.isEmpty()) return !m_overBudget;
    if (!spendText(0, text.size(), 1)) return false;
    if (m_prefault) prefaultAhead();
    m_cells.push_back({column, static_cast<qint32>(text.size()), static_cast<quint32>(m_text.size())});
    m_text.append(text);
    placed(column);
    return true;
}

bool SheetRows::addCell(int column, QLatin1StringView text) {
    if (text.isEmpty()) return !m_overBudget;
    if (!spendText(text.size(), 0, 1)) return false;
    if (m_prefault) prefaultAhead();
    m_cells.push_back({column, static_cast<qint32>(text.size()) | kNarrow, static_cast<quint32>(m_narrow.size())});
    m_narrow.append(text.data(), text.size());
    placed(column);
    return true;
}

bool SheetRows::addCell(int column, const QString& text) {
    return addCell(column, QStringView(text));
}

bool SheetRows::spendText(qint64 narrow, qint64 units, qint64 cells) {
    // Offsets into the texts are 32-bit: far past any budget a workbook is read with.
    if (m_narrow.size() + narrow > kMaxText || m_text.size() + units > kMaxText) {
        m_overBudget = true;
        return false;
    }
    if (!spend(narrow + units + cells * kHeldPlaceChars)) return false;
    // The stores grow by doubling, but never past what the budget left could fill, so a
    // store's room stays within what is counted.
    const auto grown = [this](qint64 size, qint64 capacity, qint64 adding) {
        const qint64 need = size + adding;
        if (need <= capacity) return qint64(-1);
        const qint64 most = m_budget >= kMaxText ? kMaxText : need + m_budget;
        return std::max(need, std::min(std::max<qint64>(2 * capacity, 1024), most));
    };
    if (const qint64 room = grown(m_text.size(), m_text.capacity(), units); room > 0) m_text.reserve(room);
    if (const qint64 room = grown(m_narrow.size(), m_narrow.capacity(), narrow); room > 0) m_narrow.reserve(room);
    if (cells > 0) roomForCells(cells);
    return true;
}

void SheetRows::roomForCells(qint64 cells) {
    const qint64 size = static_cast<qint64>(m_cells.size());
    const qint64 capacity = static_cast<qint64>(m_cells.capacity());
    if (size + cells <= capacity) return;
    // Never more places than the budget has left for cells.
    const qint64 most = m_budget >= kMaxText ? kMaxText : size + cells + m_budget / kHeldPlaceChars;
    const qint64 room = std::max(size + cells, std::min(std::max<qint64>(2 * capacity, 256), most));
    m_cells.reserve(static_cast<size_t>(room));
}

bool SheetRows::appendTexts(const char* latin1, qsizetype narrow, const char* utf16le, qsizetype units, qsizetype cells,
                            qint64* narrowAt, qint64* wideAt, QChar** wide) {
    if (!spendText(narrow, units, cells)) return false;
    if (m_prefault) prefaultAhead();
    *narrowAt = m_narrow.size();
    if (narrow > 0) m_narrow.append(latin1, narrow);
    *wideAt = m_text.size();
    *wide = nullptr;
    if (units == 0) return true;
    m_text.resize(m_text.size() + units);
    QChar* into = m_text.data() + *wideAt;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(static_cast<void*>(into), utf16le, static_cast<std::size_t>(units) * 2);
    } else {
        const auto* u = reinterpret_cast<const unsigned char*>(utf16le);
        for (qsizetype i = 0; i < units; ++i) into[i] = QChar(char16_t(u[2 * i] | u[2 * i + 1] << 8));
    }
    *wide = into;
    return true;
}

bool SheetRows::addSharedCell(int column, int sharedIndex) {
    if (!m_shared || sharedIndex < 0 || sharedIndex >= m_shared->size() || m_shared->isEmpty(sharedIndex))
        return !m_overBudget;
    if (!spend(m_shared->length(sharedIndex) + kHeldPlaceChars)) return false;
    roomForCells(1);
    m_cells.push_back({column, -1, static_cast<quint32>(sharedIndex)});
    placed(column);
    return true;
}

void SheetRows::reserve(int rows, qsizetype cells, qsizetype chars) {
    reserve(rows);
    // No more places than the budget left could fill, whatever the reader was told.
    m_cells.reserve(static_cast<size_t>(std::clamp<qint64>(cells, 0, m_budget / kHeldPlaceChars)));
    // Whichever store the texts take: both are only reserved, and mapped as they fill.
    const qint64 room = std::clamp<qint64>(chars, 0, m_budget);
    m_text.reserve(room);
    m_narrow.reserve(room);
    m_prefault = true;
    m_cellsReady = m_textReady = m_narrowReady = 0;
}

void SheetRows::prefaultAhead() {
    // A page's first touch is a fault of its own; a known fill is mapped a window at a time
    // instead, never further ahead than one window past what is held.
    constexpr std::size_t kWindow = 1 << 20;
    const auto ahead = [](const void* base, std::size_t at, std::size_t capacity, std::size_t* ready) {
        if (at >= *ready && capacity > at) {
            *ready = std::min(at + kWindow, capacity);
            populate(base, at, *ready);
        }
    };
    ahead(m_cells.data(), m_cells.size() * sizeof(Cell), m_cells.capacity() * sizeof(Cell), &m_cellsReady);
    // A store not written yet is left unmapped (a sheet may fill only one of them).
    if (!m_text.isEmpty())
        ahead(m_text.constData(), static_cast<std::size_t>(m_text.size()) * sizeof(QChar),
              static_cast<std::size_t>(m_text.capacity()) * sizeof(QChar), &m_textReady);
    if (!m_narrow.isEmpty())
        ahead(m_narrow.constData(), static_cast<std::size_t>(m_narrow.size()),
              static_cast<std::size_t>(m_narrow.capacity()), &m_narrowReady);
}

void SheetRows::settleRow() {
    m_rowUnordered = false;
    keepLastOfEachColumn(&m_cells, static_cast<std::size_t>(m_rowStart.back()));
}

void SheetRows::beginRow(int row) {
    if (m_blockRow.empty()) {
        if (row >= rowCount()) {
            appendEmptyRows(row - rowCount());
            return;
        }
        // The first row out of order: the rows so far were in order.
        m_blockRow.resize(static_cast<size_t>(rowCount()));
        for (int i = 0; i < rowCount(); ++i) m_blockRow[static_cast<size_t>(i)] = i;
        m_span = rowCount();
    }
    m_blockRow.push_back(row);
    m_span = std::max(m_span, row + 1);
}

bool SheetRows::finish() {
    if (m_blockRow.empty()) return !m_overBudget;
    // The rows are laid again in order, into new places for every cell: those count too.
    if (!spend(static_cast<qint64>(m_cells.size()) * kHeldPlaceChars)) return false;
    const size_t blocks = m_blockRow.size();
    std::vector<int> order(blocks);
    for (size_t i = 0; i < blocks; ++i) order[i] = static_cast<int>(i);
    std::stable_sort(order.begin(), order.end(),
                     [this](int a, int b) { return m_blockRow[size_t(a)] < m_blockRow[size_t(b)]; });
    std::vector<Cell> cells;
    cells.reserve(m_cells.size());
    std::vector<qsizetype> rowStart;
    rowStart.reserve(static_cast<size_t>(m_span) + 1);
    rowStart.push_back(0);
    size_t at = 0;
    for (int row = 0; row < m_span; ++row) {
        const size_t first = cells.size();
        bool merged = false;
        for (; at < blocks && m_blockRow[size_t(order[at])] == row; ++at) {
            const auto b = static_cast<size_t>(order[at]);
            merged = merged || cells.size() > first;
            cells.insert(cells.end(), m_cells.begin() + m_rowStart[b], m_cells.begin() + m_rowStart[b + 1]);
        }
        // The same row given more than once: its cells in column order, the later of two in a
        // column staying.
        if (merged) keepLastOfEachColumn(&cells, first);
        rowStart.push_back(static_cast<qsizetype>(cells.size()));
    }
    // Trailing rows with no cell are not a sheet's rows.
    while (rowStart.size() > 1 && rowStart[rowStart.size() - 1] == rowStart[rowStart.size() - 2]) rowStart.pop_back();
    m_cells = std::move(cells);
    m_rowStart = std::move(rowStart);
    m_blockRow = {};
    m_prefault = false;
    // The places the cells were laid from are let go.
    const qint64 laid = static_cast<qint64>(m_cells.size()) * kHeldPlaceChars;
    m_budget += laid;
    m_held -= laid;
    return true;
}

void SheetRows::appendEmptyRows(int count) {
    for (int i = 0; i < count; ++i) endRow();
}

void SheetRows::append(QStringList row) {
    for (int c = 0; c < row.size(); ++c) addCell(c, row.at(c));
    endRow();
}

namespace {
QStringList namesOf(const SheetRows& sheet, HeaderRow header, int columns) {
    QStringList names;
    names.reserve(columns);
    for (int c = 0; c < columns; ++c) {
        QString name;
        if (header == HeaderRow::NamesColumns) name = sheet.cell(0, c).trimmed();
        names.append(name.isEmpty() ? QStringLiteral("F%1").arg(c + 1) : name);
    }
    return names;
}

SheetTable tableOf(const SheetRows& sheet, HeaderRow header, int columns) {
    SheetTable table;
    int first = 0;
    table.columns = namesOf(sheet, header, columns);
    if (header == HeaderRow::NamesColumns) first = 1;
    table.rows.reserve(qMax(0, sheet.rowCount() - first));
    for (int r = first; r < sheet.rowCount(); ++r) table.rows.append(sheet.row(r, columns));
    return table;
}
}  // namespace

SheetTable toTable(const SheetRows& sheet, HeaderRow header) {
    return tableOf(sheet, header, sheet.columnCount());
}

SheetTable toTable(const SheetRows& sheet, HeaderRow header, int maxColumns) {
    return tableOf(sheet, header, std::clamp(sheet.columnCount(), 0, std::max(0, maxColumns)));
}

QStringList columnNames(const SheetRows& sheet, HeaderRow header, int maxColumns) {
    return namesOf(sheet, header, std::clamp(sheet.columnCount(), 0, std::max(0, maxColumns)));
}

std::unique_ptr<Workbook> Workbook::open(const QString& path, BookKind kind, SheetStatus* status,
                                         const SheetLimits& limits, const ReadProgress& progress) {
    SheetStatus why;
    std::unique_ptr<Workbook> book;
    try {
        // A FIFO, a device or a folder is refused before any reader opens it (and the .xlsx
        // reader checks the descriptor it reads again).
        QString reason;
        if (const int fd = openRegularFd(path, &reason); fd >= 0) ::close(fd);
        if (!reason.isEmpty()) {
            why = {SheetError::Unreadable, QFileInfo::exists(path) ? path + QStringLiteral(": ") + reason
                                                                   : QStringLiteral("文件“%1”不存在").arg(path)};
        } else if (kind == BookKind::Xls) {
            book = XlsBook::open(path, limits, progress, &why);
        } else {
            book = XlsxBook::open(path, limits, progress, &why);
        }
    } catch (const std::bad_alloc&) {
        book.reset();
        why = {SheetError::OutOfMemory, sheetErrorName(SheetError::OutOfMemory)};
    }
    if (!book && why.error == SheetError::None)
        why = {SheetError::NotAWorkbook, sheetErrorName(SheetError::NotAWorkbook)};
    if (status) *status = book ? SheetStatus() : why;
    return book;
}

std::unique_ptr<Workbook> Workbook::open(const QString& path, BookKind kind, QString* error) {
    SheetStatus status;
    auto book = open(path, kind, &status);
    if (!book && error) *error = status.detail;
    return book;
}

bool Workbook::readSheet(int index, SheetRows* rows, SheetStatus* status, const ReadProgress& progress) {
    SheetStatus why;
    bool ok = false;
    try {
        *rows = SheetRows();
        if (index < 0 || index >= m_names.size()) {
            why = {SheetError::NoSuchSheet, sheetErrorName(SheetError::NoSuchSheet)};
        } else {
            // Every reader builds its rows here, so the bound on what a workbook holds is kept
            // whichever reader runs; one that goes on after a refused cell holds no more.
            const qint64 budget = m_limits.maxBookChars - heldChars();
            rows->setBudget(budget);
            ok = doReadSheet(index, rows, &why, progress);
            // Rows a reader built apart and moved in are measured all the same.
            if (rows->overBudget() || rows->heldChars() > budget) {
                ok = false;
                why = bookTooLarge(m_limits);
            }
        }
    } catch (const std::bad_alloc&) {
        ok = false;
        why = {SheetError::OutOfMemory, sheetErrorName(SheetError::OutOfMemory)};
    }
    if (!ok) {
        *rows = SheetRows();  // what was read so far goes, also after an allocation failure
        if (why.error == SheetError::None) why = {SheetError::NotAWorkbook, sheetErrorName(SheetError::NotAWorkbook)};
        if (why.detail.isEmpty()) why.detail = sheetErrorName(why.error);
    }
    if (status) *status = ok ? SheetStatus() : why;
    return ok;
}

bool Workbook::readSheet(int index, SheetRows* rows, QString* error) {
    SheetStatus status;
    const bool ok = readSheet(index, rows, &status);
    if (!ok && error) *error = status.detail;
    return ok;
}

}  // namespace tavo::sheets
