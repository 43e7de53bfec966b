#include "client/send/AddClNumController.h"

#include "client/common/PackedNumber.h"
#include "client/send/AddCstController.h"

#include "client/common/HandlerError.h"
#include "client/common/TextHelpers.h"
#include "client/common/WorkScope.h"
#include "client/send/RecipientController.h"
#include "client/send/RecipientFileImport.h"
#include "client/widgets/SheetImport.h"
#include "platform/core/Prompter.h"
#include "platform/sheets/TextLineReader.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QScopeGuard>

#include <cstring>
#include <memory>
#include <utility>

namespace tavo {

namespace {

const QString kObject = QStringLiteral("FrmAddClNum");

// What the preview accepts from a trimmed text line: 11 characters beginning with "1" that read
// as a number (so "1391234.678" shows, though "导入" will not take it).
bool previewAccepts(QStringView line) {
    if (line.size() != 11 || line.front() != QLatin1Char('1')) return false;
    bool ok = false;
    (void)line.toDouble(&ok);
    return ok;
}

// The first row of each code, in the order the rows come: an open-addressing table of row
// numbers (each slot: row + 1 in its low bits, bits of the code's hash above them, which settle
// most probes without reading the row's code; 0 is free). Its table, tens of megabytes for
// millions of numbers, is cleared a piece at a time with a turn of the event loop between
// pieces when one is due, so making it never holds the window still.
class FirstOfEach {
public:
    static constexpr size_t kClearPiece = size_t(1) << 16;  // slots cleared between two chances to turn

    // Room for n rows; false when turnIfDue() asked to stop.
    template <typename TurnIfDue>
    bool reserve(size_t n, const TurnIfDue& turnIfDue) {
        size_t count = 16;
        while ((n + 1) * 4 > count * 3) count *= 2;
        m_slots.reset(new quint32[count]);
        for (size_t at = 0; at < count; at += kClearPiece) {
            std::memset(m_slots.get() + at, 0, std::min(kClearPiece, count - at) * sizeof(quint32));
            if (!turnIfDue()) return false;
        }
        m_mask = count - 1;
        m_rowMask = quint32(count - 1);
        return true;
    }
    // True when `code` had no row yet: `row` is now its row. codeAt(row) gives a row's code.
    template <typename CodeAt>
    bool insert(quint64 code, quint32 row, const CodeAt& codeAt) {
        const quint64 h = hash(code);
        const quint32 print = quint32(h >> 32) & ~m_rowMask;
        for (size_t s = size_t(h) & m_mask;; s = (s + 1) & m_mask) {
            const quint32 v = m_slots[s];
            if (v == 0) {
                m_slots[s] = print | (row + 1);
                return true;
            }
            if ((v & ~m_rowMask) == print && codeAt((v & m_rowMask) - 1) == code) return false;
        }
    }

private:
    static quint64 hash(quint64 k) { return packed::mixCode(k); }
    std::unique_ptr<quint32[]> m_slots;
    size_t m_mask = 0;
    quint32 m_rowMask = 0;
};

// Closes a read's last stretch of rows to the views, however the read ends.
struct PublishAtEnd {
    NumberPreviewModel& preview;
    ~PublishAtEnd() { preview.publish(); }
};

}  // namespace

AddClNumController::AddClNumController(Deps deps, QObject* parent) : QObject(parent), m_deps(std::move(deps)) {
    if (!m_deps.open) m_deps.open = defaultOpenWorkbook();
}

AddClNumController::~AddClNumController() = default;

void AddClNumController::xpBrowse_Click() {
    if (m_importing) return;
    browse(m_deps.prompter.openFileName(kImportDialogTitle, QString(), kAddClNumFilter));
}

void AddClNumController::forgetFile() {
    cancel();  // a read of the previous file still under way stops at its next turn
    m_preview.clear();
    m_invalidLines = 0;
    m_book.reset();
    m_rows = {};
    m_sheet = -1;
    m_phoneColumn = -1;
    if (!m_sheetItems.isEmpty()) {
        m_sheetItems.clear();
        emit sheetsListed({}, -1);
    }
    if (!m_columns.isEmpty()) {
        m_columns.clear();
        emit columnsListed({});
    }
    if (m_columnsEnabled) {
        m_columnsEnabled = false;
        emit columnListsEnabledChanged(false);
    }
}

std::shared_ptr<bool> AddClNumController::newRead() {
    cancel();
    m_stop = std::make_shared<bool>(false);
    return m_stop;
}

// A file or sheet read from its start to its end; a read that a later one took over leaves the
// later one's state alone.
struct AddClNumController::Reading {
    AddClNumController& c;
    std::shared_ptr<bool> stop;
    // Quitting the program stops the read at its next turn and waits for it to unwind. The
    // window is modal and keeps its own input: closing it stops the read.
    WorkScope work;
    WorkScope* outer;
    Reading(AddClNumController& owner, std::shared_ptr<bool> s)
        : c(owner),
          stop(std::move(s)),
          work(nullptr, WorkScope::Store::Free, [t = stop] { *t = true; }),
          outer(std::exchange(c.m_work, &work)) {
        c.m_reading = stop;
        emit c.readingChanged(true);
    }
    ~Reading() {
        c.m_work = outer;
        if (c.m_reading != stop) return;
        c.m_reading.reset();
        emit c.readingChanged(false);
    }
    Reading(const Reading&) = delete;
    Reading& operator=(const Reading&) = delete;
};

void AddClNumController::browse(const QString& path) {
    if (m_importing) return;  // the rows are being taken; the window is about to close
    forgetFile();
    m_path = path;
    emit pathChanged(path);
    if (path.isEmpty()) return;
    if (!QFileInfo(path).isFile()) {
        m_deps.prompter.message(missingFileText(path), kProgramTitle, MsgIcon::Warning);
        return;
    }
    guarded(QStringLiteral("xpBrowse_Click"), [&] {
        if (QFileInfo(path).suffix() == QLatin1String("txt")) {
            previewText(path);
        } else if (sheets::bookKindOf(path)) {
            listSheets(path);
        }
    });
}

void AddClNumController::guarded(const QString& procedure, const std::function<void()>& work) {
    try {
        work();
    } catch (const std::bad_alloc& e) {
        // A file too big for the memory left: what it half filled goes, and the window says so
        // rather than closing the program.
        m_preview.clear();
        m_book.reset();
        m_rows = {};
        m_sheet = -1;
        logHandlerError(kObject, procedure, e);
        m_deps.prompter.message(loadFailureText(m_path, kOutOfMemoryCause), kProgramTitle, MsgIcon::Warning);
    } catch (const std::exception& e) {
        // The window's handlers end quietly; what was done before stays.
        logHandlerError(kObject, procedure, e);
    }
}

void AddClNumController::turn() {
    if (m_deps.yield)
        m_deps.yield();
    else if (m_work)
        m_work->turn();
}

void AddClNumController::previewText(const QString& path) {
    sheets::TextLineReader reader;
    if (!reader.open(path)) throw HandlerError(kErrOther, reader.errorString());
    // At each turn of the event loop (the reader's hook, on time) the rows so far are shown at
    // once: one insertion for the view instead of one per line.
    const PublishAtEnd publish{m_preview};
    const std::shared_ptr<bool> stop = newRead();
    const Reading reading(*this, stop);
    reader.setProgress(windowProgress(
        [&] {
            m_preview.publish();
            turn();
        },
        stop.get(), m_deps.yieldEveryMs));
    QString line;
    m_invalidLines = 0;
    while (reader.next(&line)) {
        const QStringView t = TrimNumberPadding(line);
        if (t.size() != 11 || t.front() != QLatin1Char('1')) {
            if (!t.trimmed().isEmpty()) ++m_invalidLines;  // said when the numbers are taken
            continue;
        }
        if (const quint64 code = packed::pack(t))
            m_preview.addCode(code);  // the common case, without parsing a number
        else if (previewAccepts(t))
            m_preview.addRow(t);
        else
            ++m_invalidLines;
    }
    if (!reader.ok()) throw HandlerError(kErrOther, reader.errorString());
}

void AddClNumController::told(const sheets::SheetStatus& status) {
    // The window passes over a file it cannot open, as it always has; a file beyond what the
    // program will hold is said.
    logHandlerError(kObject, QStringLiteral("xpBrowse_Click"), kErrOther, status.detail);
    if (sheetErrorIsTold(status.error))
        m_deps.prompter.message(loadFailureText(m_path, sheetErrorText(status.error)), kProgramTitle, MsgIcon::Warning);
}

void AddClNumController::listSheets(const QString& path) {
    sheets::SheetStatus status;
    std::unique_ptr<sheets::Workbook> book;
    {
        const std::shared_ptr<bool> stop = newRead();
        const Reading reading(*this, stop);
        book = m_deps.open(path, *sheets::bookKindOf(path), &status,
                           windowProgress([this] { turn(); }, stop.get(), m_deps.yieldEveryMs));
        if (*stop) return;  // the window closed, or another file was chosen meanwhile
    }
    if (!book) {
        told(status);
        return;
    }
    m_book = std::move(book);
    m_sheet = -1;
    m_sheetItems = m_book->sheetNames();
    if (m_sheetItems.isEmpty()) {
        m_sheetItems = QStringList{kNoSheetText};
        emit sheetsListed(m_sheetItems, -1);
        return;
    }
    emit sheetsListed(m_sheetItems, 0);
    const std::shared_ptr<sheets::Workbook> chosen = m_book;
    CmbSheelName_Click(0);
    if (m_book != chosen) return;  // another file was chosen while the sheet was read
    m_columnsEnabled = true;
    emit columnListsEnabledChanged(true);
}

bool AddClNumController::loadSheet(int index) {
    const std::shared_ptr<sheets::Workbook> book = m_book;
    if (!book || index < 0 || index >= book->sheetNames().size()) return false;
    sheets::SheetRows rows;
    sheets::SheetStatus status;
    {
        const std::shared_ptr<bool> stop = newRead();
        const Reading reading(*this, stop);
        const bool read =
            book->readSheet(index, &rows, &status, windowProgress([this] { turn(); }, stop.get(), m_deps.yieldEveryMs));
        if (*stop) return false;  // the window closed, or another file or sheet was chosen meanwhile
        if (!read) {
            told(status);
            return false;
        }
    }
    // The window lays out the first columns only, and says so.
    if (rows.columnCount() > kMostSheetColumns)
        m_deps.prompter.message(kAddCstTooManyColumnsText, kProgramTitle, MsgIcon::Warning, MsgButtons::Ok);
    // The first row names the columns. The rows stay as read (sparse): laying them out as a
    // padded table would hold a wide sheet's empty cells many times over.
    m_columns = sheets::columnNames(rows, sheets::HeaderRow::NamesColumns, kMostSheetColumns);
    m_rows = std::move(rows);
    m_sheet = index;
    return true;
}

void AddClNumController::CmbSheelName_Click(int index) {
    if (m_importing) return;
    guarded(QStringLiteral("CmbSheelName_Click"), [&] {
        if (!loadSheet(index)) return;
        m_phoneColumn = -1;
        emit columnsListed(m_columns);
    });
}

void AddClNumController::refill(int keyColumn) {
    // The grid keeps its rows when the sheet has no records.
    if (m_rows.rowCount() < 2) return;
    m_preview.clear();
    m_invalidLines = 0;
    const PublishAtEnd publish{m_preview};
    for (int r = 1; r < m_rows.rowCount(); ++r) {
        const QString key = m_rows.cell(r, keyColumn);
        if (key.isEmpty()) {
            m_preview.addBlank();
            continue;
        }
        m_preview.addRow(m_rows.cell(r, m_phoneColumn), keyColumn == m_phoneColumn ? QString() : key);
    }
}

void AddClNumController::CmbPhone_Click(int column) {
    if (m_importing || reading() || !m_book || m_sheet < 0 || column < 0 || column >= m_columns.size()) return;
    m_phoneColumn = column;
    guarded(QStringLiteral("CmbPhone_Click"), [&] { refill(column); });
}

void AddClNumController::CmbUserName_Click(int column) {
    // Without a number column there is nothing to pair the names with.
    if (m_importing || reading() || !m_book || m_sheet < 0 || m_phoneColumn < 0 || column < 0 ||
        column >= m_columns.size())
        return;
    guarded(QStringLiteral("CmbUserName_Click"), [&] { refill(column); });
}

bool AddClNumController::xpOK_Click() {
    // The preview of a file still being read is not whole yet.
    if (m_importing || reading()) return false;
    if (m_preview.count() < 1) {
        cancel();
        emit closeRequested();
        return false;
    }
    // The window turns its event loop while a long preview is taken; the other handlers wait,
    // and closing the window abandons the import.
    m_importing = true;
    const std::shared_ptr<bool> stop = newRead();
    WorkScope work(nullptr, WorkScope::Store::Free, [stop] { *stop = true; });
    WorkScope* const outer = std::exchange(m_work, &work);
    const auto restore = qScopeGuard([this, outer] { m_work = outer; });
    std::optional<NumberPicks> result;
    try {
        result = takeRows(*stop);
    } catch (const std::exception& e) {
        logHandlerError(kObject, QStringLiteral("xpOK_Click"), e);
    }
    m_importing = false;
    if (!result) return false;
    m_result = std::move(*result);
    m_confirmed = true;
    emit closeRequested();
    return true;
}

std::optional<NumberPicks> AddClNumController::takeRows(const bool& stop) {
    // A row is taken when its number is 11 digits, which is to say a code of length 11 (a text
    // without a code is never all digits); the first row of a number wins.
    NumberPicks result;
    FirstOfEach taken;  // positions in `result`
    const auto codeAt = [&result](quint32 i) { return result.code(i); };
    const int n = m_preview.count();
    QElapsedTimer sinceTurn;
    sinceTurn.start();
    // The event loop turns at least every yieldEveryMs, also while the table is made; false
    // once the window has closed.
    const auto turnIfDue = [&] {
        if (sinceTurn.elapsed() < m_deps.yieldEveryMs) return true;
        turn();
        sinceTurn.restart();
        return !stop;
    };
    result.reserve(n);
    if (!taken.reserve(size_t(n), turnIfDue)) return std::nullopt;
    qint64 invalid = 0;
    for (int i = 0; i < n; ++i) {
        if ((i & 4095) == 0 && !turnIfDue()) return std::nullopt;
        const quint64 code = m_preview.code(i);
        if (code == 0 || packed::length(code) != 11) {
            if (!m_preview.isBlank(i) && (code != 0 || !m_preview.number(i).trimmed().isEmpty())) ++invalid;
            continue;
        }
        if (!taken.insert(code, quint32(result.size()), codeAt)) continue;
        result.appendCode(code, m_preview.name(i));
    }
    result.setInvalidRows(invalid + m_invalidLines);
    return result;
}

}  // namespace tavo
