/*
 * Fills the recipient list from a text file of one number per line or from the first sheet of a
 * workbook. Numbers go through a BulkRecipientAdder, which turns the event loop between pieces,
 * and progress is reported through signals that the page shows. importFile picks a reader by
 * suffix and refuses a second run while one is under way. It holds a WorkScope whose stop flag
 * every loop checks, and m_stop and m_work point into that scope only for the run. Readers throw
 * on failure; importFile or loadFile catches, closes the progress window and shows the error box.
 */
#include "client/send/RecipientFileImport.h"

#include "client/common/ErrLog.h"
#include "client/common/HandlerError.h"
#include "client/common/TextHelpers.h"
#include "client/common/WorkScope.h"
#include "client/send/AddClNumController.h"
#include "client/send/BulkRecipientAdder.h"
#include "client/send/CardDirectory.h"
#include "client/send/RecipientController.h"
#include "platform/core/Prompter.h"
#include "platform/sheets/TextLineReader.h"
#include "platform/sheets/Workbook.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QScopeGuard>
#include <QScopedValueRollback>

namespace tavo {

namespace {

// The object name that logHandlerError records together with the command name.
const QString kObject = QStringLiteral("frmMain");

// The error a failed read ends the import with: the reason in the user's words; the
// layer's own detail goes to the log.
HandlerError sheetFailure(const sheets::SheetStatus& status) {
    WriteErrorLog(QStringLiteral("KWT-frmMain-ImportRecipientsFile:0 ") + status.detail);
    return HandlerError(kErrOther, sheetErrorText(status.error));
}

// Wraps the reader's own error string in an Unreadable status, so a text-file failure takes the
// same route as a workbook failure: it is logged, then thrown as a HandlerError.
HandlerError unreadable(const sheets::TextLineReader& reader) {
    return sheetFailure({sheets::SheetError::Unreadable, reader.errorString()});
}

}  // namespace

QString missingFileText(const QString& path) {
    return QStringLiteral("文件“") + path + QStringLiteral("”不存在");
}

QString importSummaryText(int added, int duplicates, int passedOver) {
    QString text = QStringLiteral("成功导入号码：[%1]  重复号码：[%2]").arg(added).arg(duplicates);
    // For example, importSummaryText(5, 2) gives only the first part; with passedOver 3 the part
    // for unsubscribed or invalid numbers is appended.
    if (passedOver > 0) text += QStringLiteral("  退订或无效号码：[%1]").arg(passedOver);
    return text;
}

QString importErrorText(const QString& description) {
    return QStringLiteral("短信接收者加载发生错误：") + description + QStringLiteral("，加载失败");
}

RecipientFileImport::RecipientFileImport(Deps deps, RecipientListModel& list, QObject* parent)
    : QObject(parent), m_deps(std::move(deps)), m_list(list) {
    // With no opener given, the default one is used, so readFirstSheet can always call
    // m_deps.open.
    if (!m_deps.open) m_deps.open = defaultOpenWorkbook();
}

// The yield hook takes precedence over the work scope. Outside a run with no hook, m_work is null
// and nothing turns.
void RecipientFileImport::turn() {
    if (m_deps.yield)
        m_deps.yield();
    else if (m_work)
        m_work->turn();
}

void RecipientFileImport::importFile(const QString& path) {
    // Because the event loop turns during a read, a second call can arrive meanwhile; it returns
    // at once instead of nesting.
    if (path.isEmpty() || m_running) return;
    // Restores m_running to false on every exit, including a thrown failure.
    const QScopedValueRollback running(m_running, true);
    // The counts start at zero for each import, so added() and duplicates() report only the last
    // one.
    m_added = 0;
    m_duplicates = 0;
    m_passedOver.clear();
    // The window takes no input for the whole read, whatever enables it meanwhile. Quitting
    // stops the read at its next turn; the import then ends without a word.
    WorkScope work(m_window);
    m_stop = work.stopFlag();
    m_work = &work;
    // Declared after work, so it runs first and clears the pointers before the WorkScope they
    // point into is destroyed.
    const auto done = qScopeGuard([this] {
        m_stop = nullptr;
        m_work = nullptr;
    });
    bool whole = false;
    try {
        // The suffix is compared exactly, so "TXT" does not match. A file of neither kind leaves
        // whole false: no summary appears, but progressClosed and listFilled are still emitted.
        if (QFileInfo(path).suffix() == QLatin1String("txt")) {
            whole = importText(path);
        } else if (sheets::bookKindOf(path)) {
            whole = importWorkbook(path);
        }
    } catch (const std::exception& e) {
        // The numbers added before the failure stay.
        emit progressClosed();
        // When quitting asked the read to stop, the import ends silently, with neither listFilled
        // nor an error box.
        if (work.stopRequested()) return;
        emit listFilled();
        logHandlerError(kObject, QStringLiteral("ImportRecipientsFile"), e);
        m_deps.prompter.message(importErrorText(errorDescription(e)), kProgramTitle, MsgIcon::Warning);
        return;
    }
    // The box comes over the list as it now is, its progress window gone.
    emit progressClosed();
    emit listFilled();
    // A reader returns false after a missing file, the limit message or a stop; each of these has
    // already said what it needs to, so no summary is due.
    if (whole)
        m_deps.prompter.message(importSummaryText(m_added, m_duplicates, static_cast<int>(m_passedOver.size())),
                                kProgramTitle, MsgIcon::Warning);
}

bool RecipientFileImport::importText(const QString& path) {
    IPrompter& p = m_deps.prompter;
    if (!QFileInfo(path).isFile()) {
        p.message(missingFileText(path), kProgramTitle, MsgIcon::Warning);
        return false;
    }
    // First pass: count the pieces, stopping as soon as the file is over the limit.
    qint64 n = 0;
    {
        // The first pass reads at most kImportLimit + 1 lines and counts every line, blank or not.
        // A 30000-line file stops at n = 25001 and is refused.
        sheets::TextLineReader counter;
        if (!counter.open(path)) throw unreadable(counter);
        counter.setProgress(windowProgress([this] { turn(); }, m_stop));
        QString line;
        while (n <= kImportLimit && counter.next(&line)) ++n;
        // The loop ends either at the file's end or at the limit; ok() tells a read failure apart
        // from these.
        if (!counter.ok()) throw unreadable(counter);
    }
    if (n > kImportLimit) {
        p.message(kImportLimitText, kProgramTitle, MsgIcon::Warning);
        return false;
    }

    sheets::TextLineReader reader;
    if (!reader.open(path)) throw unreadable(reader);
    // Fetched once per file, not once per line.
    const QSet<QString> barred = m_deps.cards.barredNumbers();
    BulkRecipientAdder adder(m_list, [this] { turn(); });
    ProgressSteps steps(n);
    QString line;
    // Bounded by the count from the first pass, so lines added to the file between the two passes
    // are not read.
    for (qint64 k = 1; k <= n && !stopped() && reader.next(&line); ++k) {
        adder.yieldIfDue();
        // The progress window appears only for files over the threshold, and is shown at the first
        // line.
        if (n > kProgressThreshold && k == 1) emit progressShown(kPasteLoadingText, kProgressMaximum, kProgressBase);
        // Only some lines yield a step value. At those, the adder yields at once so the moved bar
        // can be repainted.
        if (const auto value = steps.at(k)) {
            emit progressValue(*value);
            adder.yieldNow();
        }
        const QString number = trimBlanks(line);
        // A line that fails IsMobileNumber is counted nowhere.
        if (!IsMobileNumber(number)) continue;
        if (barred.contains(number)) {
            // A set, so a barred number that appears several times counts once in the summary.
            m_passedOver.insert(number);
            continue;
        }
        // Each occurrence that add reports as not added counts one duplicate, so m_duplicates
        // counts occurrences while m_passedOver keeps distinct numbers.
        if (adder.add(RecipientItem{number, number, kIconTyped})) {
            ++m_added;
        } else {
            ++m_duplicates;
        }
    }
    // Flushed before the checks, so numbers queued before a stop or a read failure still reach the
    // list.
    adder.flush();
    if (stopped()) return false;
    if (!reader.ok()) throw unreadable(reader);
    return true;
}

sheets::SheetRows RecipientFileImport::readFirstSheet(const QString& path) {
    sheets::SheetStatus status;
    const sheets::ReadProgress progress = windowProgress([this] { turn(); }, m_stop);
    // The callers have already checked bookKindOf, so the dereference has a value. One progress
    // object serves both the open and the sheet read, so quitting can stop either.
    auto book = m_deps.open(path, *sheets::bookKindOf(path), &status, progress);
    if (!book) throw sheetFailure(status);
    // A workbook without sheets is treated as an error, not as an empty import.
    if (book->sheetNames().isEmpty()) throw HandlerError(kErrOther, QStringLiteral("工作簿中没有工作表"));
    sheets::SheetRows rows;
    if (!book->readSheet(0, &rows, &status, progress)) throw sheetFailure(status);
    return rows;
}

bool RecipientFileImport::importWorkbook(const QString& path) {
    const sheets::SheetRows rows = readFirstSheet(path);
    if (stopped()) return false;

    const qint64 r = rows.rowCount();
    // 25000 rows give 25001 > 25000 and are refused; 24999 rows give exactly 25000 and are read.
    if (r + 1 > kImportLimit) {
        m_deps.prompter.message(kImportLimitText, kProgramTitle, MsgIcon::Warning);
        return false;
    }
    const QSet<QString> barred = m_deps.cards.barredNumbers();
    BulkRecipientAdder adder(m_list, [this] { turn(); });
    ProgressSteps steps(r + 1);
    for (qint64 j = 1; j <= r && !stopped(); ++j) {
        adder.yieldIfDue();
        if (r + 1 > kProgressThreshold && j == 1)
            emit progressShown(kPasteLoadingText, kProgressMaximum, kProgressBase);
        if (const auto value = steps.at(j)) {
            emit progressValue(*value);
            adder.yieldNow();
        }
        // Only the cells that hold text: an empty cell is never a number.
        rows.forEachCell(static_cast<int>(j - 1), [&](int, const QString& text) {
            const QString number = trimBlanks(text);
            // Any first digit passes in a workbook.
            if (number.size() != kTypedMobileLength || !IsAllDigits(number)) return;
            if (barred.contains(number)) {
                m_passedOver.insert(number);
                return;
            }
            if (adder.add(RecipientItem{number, number, kIconTyped})) {
                ++m_added;
            } else {
                ++m_duplicates;
            }
        });
    }
    adder.flush();
    // The flush keeps what was queued; a stop still withholds the summary.
    return !stopped();
}

// ---- The older loader ----------------------------------------------------------------------------

void RecipientFileImport::LoadRecipientsFile() {
    // A cancelled dialog gives an empty path, which loadFile ignores.
    loadFile(m_deps.prompter.openFileName(kImportDialogTitle, QString(), kAddClNumFilter));
}

void RecipientFileImport::loadFile(const QString& path) {
    if (path.isEmpty() || m_running) return;
    const QScopedValueRollback running(m_running, true);
    m_added = 0;
    m_duplicates = 0;
    WorkScope work(m_window);
    m_work = &work;
    const auto done = qScopeGuard([this] { m_work = nullptr; });
    try {
        if (QFileInfo(path).suffix() == QLatin1String("txt")) {
            loadText(path);
        } else if (sheets::bookKindOf(path)) {
            loadWorkbook(path);
        }
    } catch (const std::exception& e) {
        // Unlike importFile, neither listFilled nor a stop check comes before the box.
        emit progressClosed();
        logHandlerError(kObject, QStringLiteral("LoadRecipientsFile"), e);
        m_deps.prompter.message(importErrorText(errorDescription(e)), kProgramTitle, MsgIcon::Warning);
        return;
    }
    emit progressClosed();
}

void RecipientFileImport::loadText(const QString& path) {
    if (!QFileInfo(path).isFile()) {
        m_deps.prompter.message(missingFileText(path), kProgramTitle, MsgIcon::Warning);
        return;
    }
    sheets::TextLineReader reader;
    if (!reader.open(path)) throw unreadable(reader);
    const QSet<QString> barred = m_deps.cards.barredNumbers();
    BulkRecipientAdder adder(m_list, [this] { turn(); });
    QString line;
    while (reader.next(&line)) {
        adder.yieldIfDue();
        const QString number = trimBlanks(line);
        // Barred numbers and numbers already listed are dropped without being counted.
        if (!IsMobileNumber(number) || barred.contains(number)) continue;
        if (adder.add(RecipientItem{number, number, kIconTyped})) ++m_added;
    }
    adder.flush();
    if (!reader.ok()) throw unreadable(reader);
}

void RecipientFileImport::loadWorkbook(const QString& path) {
    const sheets::SheetRows rows = readFirstSheet(path);
    const qint64 n = rows.rowCount();
    const QSet<QString> barred = m_deps.cards.barredNumbers();
    BulkRecipientAdder adder(m_list, [this] { turn(); });
    ProgressSteps steps(n);
    for (qint64 j = 1; j <= n; ++j) {
        adder.yieldIfDue();
        if (n > kProgressThreshold && j == 1) emit progressShown(kPasteLoadingText, kProgressMaximum, kProgressBase);
        if (const auto value = steps.at(j)) {
            emit progressValue(*value);
            adder.yieldNow();
        }
        // Only the cell at column index 1 of each row is read, the first row included.
        const QString number = trimBlanks(rows.cell(static_cast<int>(j - 1), 1));
        if (!IsMobileNumber(number) || barred.contains(number)) continue;
        if (adder.add(RecipientItem{number, number, kIconTyped})) ++m_added;
    }
    adder.flush();
}

}  // namespace tavo
