#include "client/send/AddCstController.h"

#include "client/common/TextHelpers.h"
#include "client/common/WorkScope.h"
#include "client/send/CstMessages.h"
#include "client/send/CstTableModel.h"
#include "client/send/CustomSendController.h"
#include "client/widgets/SheetImport.h"
#include "platform/core/Prompter.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <utility>

namespace tavo {

AddCstController::AddCstController(Deps deps) : m_deps(std::move(deps)) {
    if (!m_deps.open) m_deps.open = defaultOpenWorkbook();
    m_rows.append({kCstPhoneHeader, QString()});
}

AddCstController::~AddCstController() = default;

void AddCstController::xpBrowse_Click() {
    const QString path = m_deps.prompter.openFileName(QStringLiteral("输入要加载号码的文件名"), QString(),
                                                      QStringLiteral("Excel文件(*.xls *.xlsx)"));
    if (!path.isEmpty()) load(path);
}

void AddCstController::dropBook() {
    m_book.reset();
    m_sheet = -1;
    m_sheetRows = {};
    m_columns.clear();
}

bool AddCstController::guarded(const std::function<bool()>& work) {
    try {
        return work();
    } catch (const std::bad_alloc&) {
        // A sheet too big for the memory left: it is dropped and the window says so, rather
        // than closing the program; the table is replaced only at the very end of "确定", so
        // it stays as it was.
        dropBook();
        m_loadFailure = loadFailureText(m_path, kOutOfMemoryCause);
        m_deps.prompter.message(m_loadFailure, kProgramTitle, MsgIcon::Warning, MsgButtons::Ok);
        return false;
    }
}

void AddCstController::load(const QString& path) {
    guarded([&] {
        openBook(path);
        return true;
    });
}

void AddCstController::chooseSheet(int index) {
    guarded([&] {
        readSheet(index);
        return true;
    });
}

bool AddCstController::xpOK_Click(CstTableModel& table) {
    if (reading()) return false;
    return guarded([&] { return loadTable(table); });
}

std::shared_ptr<bool> AddCstController::newRead() {
    stopRead();
    m_stop = std::make_shared<bool>(false);
    if (m_deps.readingChanged) m_deps.readingChanged(true);
    return m_stop;
}

// Ends a read begun by newRead(), however it ends; a read that a later one took over leaves the
// later one's state alone.
struct AddCstController::ReadEnd {
    AddCstController& c;
    std::shared_ptr<bool> stop;
    // Quitting the program stops the read at its next turn and waits for it to unwind. The
    // window is modal and keeps its own input: closing it stops the read.
    WorkScope work{nullptr, WorkScope::Store::Free, [t = stop] { *t = true; }};
    WorkScope* outer = std::exchange(c.m_work, &work);
    ~ReadEnd() {
        c.m_work = outer;
        if (c.m_stop != stop) return;
        c.m_stop.reset();
        if (c.m_deps.readingChanged) c.m_deps.readingChanged(false);
    }
};

void AddCstController::openBook(const QString& path) {
    m_path = path;
    // A read of the file before stops at its next turn and leaves the window to this pick.
    stopRead();
    if (!QFileInfo::exists(path)) {
        m_deps.prompter.message(QStringLiteral("文件“") + path + QStringLiteral("”不存在"), kProgramTitle,
                                MsgIcon::Warning, MsgButtons::Ok);
        return;
    }
    const std::optional<sheets::BookKind> kind = sheets::bookKindOf(path);
    if (!kind) return;
    // While the new file opens, nothing of the one before stands for the path shown.
    dropBook();
    sheets::SheetStatus status;
    std::unique_ptr<sheets::Workbook> book;
    {
        const ReadEnd end{*this, newRead()};
        book = m_deps.open(path, *kind, &status, progress(*end.stop));
        if (*end.stop) return;  // another file was chosen, or the window closed, meanwhile
    }
    if (!book) {
        refused(status);
        return;
    }
    m_book = std::move(book);
    m_entries = m_book->sheetNames();
    m_sheet = -1;
    m_sheetRows = {};
    m_columns.clear();
    m_loadFailure.clear();
    if (m_entries.isEmpty()) {
        m_entries = QStringList{kAddCstNoSheetEntry};
        return;
    }
    readSheet(0);
}

void AddCstController::refused(const sheets::SheetStatus& status) {
    // Said nothing at once, as the window always has, unless the file is beyond what the
    // program will hold; "确定" names the real cause rather than the mapping.
    m_loadFailure = loadFailureText(m_path, sheetErrorText(status.error));
    if (sheetErrorIsTold(status.error))
        m_deps.prompter.message(m_loadFailure, kProgramTitle, MsgIcon::Warning, MsgButtons::Ok);
}

sheets::ReadProgress AddCstController::progress(const bool& stop) {
    return windowProgress(
        [this] {
            if (m_deps.yield)
                m_deps.yield();
            else if (m_work)
                m_work->turn();
        },
        &stop, m_deps.yieldEveryMs);
}

void AddCstController::readSheet(int index) {
    // The read holds the book: a pick made while it turns the event loop lets go of the
    // window's hold only.
    const std::shared_ptr<sheets::Workbook> book = m_book;
    if (!book || index < 0 || index >= book->sheetNames().size()) return;
    // Until this sheet is read, no earlier one stands for the choice.
    m_sheet = -1;
    m_sheetRows = {};
    m_columns.clear();
    sheets::SheetRows rows;
    sheets::SheetStatus status;
    {
        const ReadEnd end{*this, newRead()};
        const bool read = book->readSheet(index, &rows, &status, progress(*end.stop));
        if (*end.stop) return;  // another file or sheet was chosen, or the window closed, meanwhile
        if (!read) {
            refused(status);
            return;
        }
    }
    if (rows.columnCount() > kAddCstMostColumns) {
        // The table keeps its width: a sheet wider than it is refused, not cut.
        m_loadFailure = kAddCstTooManyColumnsText;
        m_deps.prompter.message(kAddCstTooManyColumnsText, kProgramTitle, MsgIcon::Warning, MsgButtons::Ok);
        return;
    }
    m_loadFailure.clear();
    m_sheet = index;
    m_columns = sheets::columnNames(rows, sheets::HeaderRow::NamesColumns, kAddCstMostColumns);
    m_sheetRows = std::move(rows);
    m_rows = {{kCstPhoneHeader, QString()}};
    for (const QString& column : m_columns) {
        bool matched = false;
        for (MapRow& r : m_rows) {
            if (r.name == column) {
                r.excel = column;
                matched = true;
                break;
            }
        }
        if (!matched) m_rows.append({column, column});
    }
}

bool AddCstController::afterEdit(int row, int column, const QString& text) {
    if (row < 0 || row >= m_rows.size() || !editable(row, column)) return false;
    MapRow& edited = m_rows[row];
    if (!text.isEmpty()) {
        const QString& header = column == 0 ? kAddCstNameHeader : kAddCstExcelHeader;
        bool taken = text == header;
        for (int i = 0; i < m_rows.size() && !taken; ++i)
            if (i != row) taken = (column == 0 ? m_rows[i].name : m_rows[i].excel) == text;
        if (taken) {
            const QString msg = column == 0 ? QStringLiteral("自定义列【") + text + QStringLiteral("】已存在")
                                            : QStringLiteral("当前选中的Excel列【") + text +
                                                  QStringLiteral("】已经被匹配，不能重复匹配");
            m_deps.prompter.message(msg, kProgramTitle, MsgIcon::Warning, MsgButtons::Ok);
            return false;
        }
    }
    (column == 0 ? edited.name : edited.excel) = text;
    return true;
}

int AddCstController::xbAdd_Click() {
    QSet<QString> names;
    for (const MapRow& r : m_rows) names.insert(r.name);
    QString name;
    for (int k = 1; k <= 200; ++k) {
        const QString candidate = QStringLiteral("新建列") + QString::number(k);
        if (!names.contains(candidate)) {
            name = candidate;
            break;
        }
    }
    m_rows.append({name, QString()});
    return static_cast<int>(m_rows.size()) - 1;
}

bool AddCstController::xpDel_Click(int row) {
    // The number column stays.
    if (m_rows.size() < 2 || row < 1 || row >= m_rows.size()) return false;
    m_rows.removeAt(row);
    return true;
}

bool AddCstController::loadTable(CstTableModel& table) {
    IPrompter& p = m_deps.prompter;
    if (m_sheet < 0 && !m_loadFailure.isEmpty()) {
        p.message(m_loadFailure, kProgramTitle, MsgIcon::Warning, MsgButtons::Ok);
        return false;
    }
    const int dataRows = sheetRowCount();
    if (dataRows > kCstMostImportRows) {
        p.message(kCstTooManyImportText, kProgramTitle, MsgIcon::Warning, MsgButtons::Ok);
        return false;
    }
    if (m_rows.first().excel.isEmpty()) {
        p.message(kAddCstPhoneUnmatchedText, kProgramTitle, MsgIcon::Warning, MsgButtons::Ok);
        return false;
    }
    // Every custom column needs a column of the loaded sheet; until then nothing happens.
    if (m_sheet < 0) return false;
    QList<int> source;
    QStringList headers;
    for (const MapRow& r : m_rows) {
        const int c = static_cast<int>(m_columns.indexOf(r.excel));
        if (r.excel.isEmpty() || c < 0) return false;
        source.append(c);
        headers.append(r.name);
    }
    // Only the rows kept and their mapped cells are taken out of the sheet: each text once,
    // whatever the sheet's width.
    QSet<QString> seen;
    seen.reserve(dataRows);
    QList<QStringList> loaded;
    loaded.reserve(dataRows);
    for (int r = 1; r <= dataRows; ++r) {
        const QString number = m_sheetRows.cell(r, source.first());
        // The first row with a number wins; later ones are skipped.
        if (number.size() != 11 || !IsAllDigits(number) || seen.contains(number)) continue;
        seen.insert(number);
        QStringList cells;
        cells.reserve(source.size());
        for (int c : source) cells.append(c == source.first() ? number : m_sheetRows.cell(r, c));  // kept whole
        loaded.append(std::move(cells));
    }
    table.replace(headers, std::move(loaded));
    return true;
}

}  // namespace tavo
