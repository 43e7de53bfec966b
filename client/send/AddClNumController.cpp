#include "client/send/AddClNumController.h"

#include "client/common/HandlerError.h"
#include "client/common/TextHelpers.h"
#include "client/send/RecipientController.h"
#include "client/send/RecipientFileImport.h"
#include "client/widgets/SheetImport.h"
#include "platform/core/Prompter.h"
#include "platform/sheets/TextLineReader.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSet>

namespace tavo {

namespace {

const QString kObject = QStringLiteral("FrmAddClNum");

// What the preview accepts from a text line: 11 characters beginning with "1" that read as a
// number (so "1391234.678" shows, though "导入" will not take it).
bool previewAccepts(const QString& line) {
    if (line.size() != 11 || !line.startsWith(QLatin1Char('1'))) return false;
    if (IsAllDigits(line)) return true;  // the common case, without parsing a number
    bool ok = false;
    line.toDouble(&ok);
    return ok;
}

}  // namespace

AddClNumController::AddClNumController(Deps deps, QObject* parent) : QObject(parent), m_deps(std::move(deps)) {
    if (!m_deps.yield) m_deps.yield = [] { QCoreApplication::processEvents(); };
    if (!m_deps.open) m_deps.open = defaultOpenWorkbook();
}

AddClNumController::~AddClNumController() = default;

void AddClNumController::xpBrowse_Click() {
    browse(m_deps.prompter.openFileName(kImportDialogTitle, QString(), kAddClNumFilter));
}

void AddClNumController::browse(const QString& path) {
    m_path = path;
    emit pathChanged(path);
    if (path.isEmpty()) return;
    if (!QFileInfo(path).isFile()) {
        m_deps.prompter.message(missingFileText(path), kProgramTitle, MsgIcon::Warning);
        return;
    }
    m_cancelled = false;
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
        m_table = {};
        m_sheet = -1;
        logHandlerError(kObject, procedure, e);
        m_deps.prompter.message(loadFailureText(m_path, kOutOfMemoryCause), kProgramTitle, MsgIcon::Warning);
    } catch (const std::exception& e) {
        // The window's handlers end quietly; what was done before stays.
        logHandlerError(kObject, procedure, e);
    }
}

void AddClNumController::previewText(const QString& path) {
    m_preview.clear();
    m_book.reset();
    sheets::TextLineReader reader;
    if (!reader.open(path)) throw HandlerError(kErrOther, reader.errorString());
    // At each turn of the event loop (the reader's hook, on time) the rows so far go into the
    // preview at once: one insertion for the view instead of one per line.
    std::vector<PreviewRow> pending;
    reader.setProgress(windowProgress(
        [&] {
            m_preview.append(std::exchange(pending, {}));
            m_deps.yield();
        },
        &m_cancelled, m_deps.yieldEveryMs));
    qint64 k = 0;
    QString line;
    while (reader.next(&line)) {
        const QString t = trimBlanks(line);
        if (previewAccepts(t)) pending.push_back(PreviewRow{++k, t, QString()});
    }
    m_preview.append(std::move(pending));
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
    auto book = m_deps.open(path, *sheets::bookKindOf(path), &status,
                            windowProgress(m_deps.yield, &m_cancelled, m_deps.yieldEveryMs));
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
    CmbSheelName_Click(0);
    m_columnsEnabled = true;
    emit columnListsEnabledChanged(true);
}

bool AddClNumController::loadSheet(int index) {
    if (!m_book || index < 0 || index >= m_book->sheetNames().size()) return false;
    sheets::SheetRows rows;
    sheets::SheetStatus status;
    m_cancelled = false;
    if (!m_book->readSheet(index, &rows, &status, windowProgress(m_deps.yield, &m_cancelled, m_deps.yieldEveryMs))) {
        told(status);
        return false;
    }
    // The first row names the columns.
    m_table = sheets::toTable(rows, sheets::HeaderRow::NamesColumns, kMostSheetColumns);
    m_sheet = index;
    return true;
}

void AddClNumController::CmbSheelName_Click(int index) {
    guarded(QStringLiteral("CmbSheelName_Click"), [&] {
        if (!loadSheet(index)) return;
        m_columns = m_table.columns;
        m_phoneColumn = -1;
        emit columnsListed(m_columns);
    });
}

void AddClNumController::refill(int keyColumn) {
    // The grid keeps its rows when the sheet has no records.
    if (m_table.rows.isEmpty()) return;
    std::vector<PreviewRow> rows;
    rows.reserve(static_cast<size_t>(m_table.rows.size()));
    qint64 r = 0;
    for (const QStringList& record : m_table.rows) {
        ++r;
        const QString key = record.value(keyColumn);
        if (key.isEmpty()) {
            rows.push_back(PreviewRow{});
            continue;
        }
        rows.push_back(PreviewRow{r, record.value(m_phoneColumn),
                                  keyColumn == m_phoneColumn ? QString() : record.value(keyColumn)});
    }
    m_preview.replace(std::move(rows));
}

void AddClNumController::CmbPhone_Click(int column) {
    if (!m_book || m_sheet < 0 || column < 0 || column >= m_columns.size()) return;
    m_phoneColumn = column;
    guarded(QStringLiteral("CmbPhone_Click"), [&] { refill(column); });
}

void AddClNumController::CmbUserName_Click(int column) {
    // Without a number column there is nothing to pair the names with.
    if (!m_book || m_sheet < 0 || m_phoneColumn < 0 || column < 0 || column >= m_columns.size()) return;
    guarded(QStringLiteral("CmbUserName_Click"), [&] { refill(column); });
}

bool AddClNumController::xpOK_Click() {
    if (m_preview.count() < 1) {
        emit closeRequested();
        return false;
    }
    CardPickEntries result;
    QSet<QString> keys;
    for (int i = 0; i < m_preview.count(); ++i) {
        const PreviewRow& row = m_preview.row(i);
        const QString& t = row.number;
        if (t.size() != 11 || !IsAllDigits(t)) continue;
        const QString key = t + QLatin1Char('K');
        if (keys.contains(key)) continue;  // the first row of a number wins
        keys.insert(key);
        result.append({key, row.name});
    }
    m_result = std::move(result);
    m_confirmed = true;
    emit closeRequested();
    return true;
}

}  // namespace tavo
