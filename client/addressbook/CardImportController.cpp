#include "client/addressbook/CardImportController.h"

#include "client/addressbook/CardImportPlan.h"
#include "client/common/ErrLog.h"
#include "client/common/PackedNumber.h"
#include "client/common/TextHelpers.h"
#include "client/common/WorkScope.h"
#include "client/widgets/SheetImport.h"
#include "platform/core/Prompter.h"
#include "platform/sheets/TextLineReader.h"
#include "platform/store/DataSets.h"
#include "platform/store/RecordAppender.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QScopeGuard>

#include <vector>

namespace tavo {

namespace {

const QString kNoSheet = QStringLiteral("找不到工作表，请重新选择文件");
// New cards and links are written this many at a time.
constexpr qsizetype kSaveChunk = 4096;

void logError(const char* procedure, const QString& what) {
    WriteErrorLog(QStringLiteral("KWT-FrmAddMpDr-%1:0 %2").arg(QLatin1String(procedure), what));
}

// A text line's white space and invisible format characters at both ends (a file joined from
// files with byte-order marks holds one at the start of a line) cut off, as a view of the line.
QStringView trimmedLine(QStringView t) {
    const auto padding = [](QChar c) { return c.isSpace() || IsNumberPadding(c); };
    while (!t.isEmpty() && padding(t.front())) t = t.sliced(1);
    while (!t.isEmpty() && padding(t.back())) t.chop(1);
    return t;
}

}  // namespace

CardImportController::CardImportController(Deps deps, const Recordset& columns, const Recordset& directories,
                                           QString targetCode, QObject* parent)
    : QObject(parent),
      m_deps(std::move(deps)),
      m_columns(columns.clone()),
      m_directories(directories.clone()),
      m_target(std::move(targetCode)),
      m_mapping(ImportColumns) {
    if (!m_deps.open) m_deps.open = defaultOpenWorkbook();
}

CardImportController::~CardImportController() = default;

void CardImportController::yieldNow() {
    if (m_deps.yield)
        m_deps.yield();
    else if (m_work)
        m_work->turn();
}

void CardImportController::browse() {
    const QString path =
        m_deps.prompter.openFileName(QStringLiteral("输入要加载号码的文件名"), QString(), kCardImportFilter);
    if (path.isEmpty()) return;  // cancelled
    load(path);
}

void CardImportController::load(const QString& path) {
    if (m_importing) return;
    m_path = path;
    emit pathChanged(path);
    // Whatever becomes of the new file, nothing of the one before stays to be imported under
    // its name: a file that then loads nothing leaves the window as it opened. A read of the
    // file before that is still under way stops at its next turn and leaves all this alone.
    forgetFile();
    if (path.isEmpty()) return;
    const QFileInfo file(path);
    if (!file.exists()) {
        m_deps.prompter.warn(QStringLiteral("文件“") + path + QStringLiteral("”不存在"));
        return;
    }
    guarded("xpBrowse_Click", [&] { loadFile(path); });
}

void CardImportController::forgetFile() {
    stopRead();
    m_book.reset();
    m_sheets.clear();
    m_sheet = -1;
    m_sheetRows = std::make_shared<sheets::SheetRows>();
    m_sheetColumns.clear();
    m_mapping = QStringList(ImportColumns);
    m_preview.resetEmpty();
    emit sheetsChanged();
    emit mappingChanged();
}

void CardImportController::stopRead() {
    if (m_stop) *m_stop = true;
}

void CardImportController::cancel() {
    stopRead();
    if (m_importing) m_importStopped = true;
}

std::shared_ptr<bool> CardImportController::newRead() {
    stopRead();
    m_stop = std::make_shared<bool>(false);
    emit readingChanged(true);
    return m_stop;
}

// Ends a read begun by newRead(), however it ends; a read that a later one took over leaves the
// later one's state alone.
struct CardImportController::ReadEnd {
    CardImportController& c;
    std::shared_ptr<bool> stop;
    // Quitting the program stops the read at its next turn, and waits for it to unwind. The
    // import window is modal and keeps its own input: closing it stops the read.
    WorkScope work{nullptr, WorkScope::Store::Free, [s = stop] { *s = true; }};
    WorkScope* outer = std::exchange(c.m_work, &work);
    ~ReadEnd() {
        c.m_work = outer;
        if (c.m_stop != stop) return;
        c.m_stop.reset();
        emit c.readingChanged(false);
    }
};

void CardImportController::guarded(const char* procedure, const std::function<void()>& work) {
    try {
        work();
    } catch (const std::bad_alloc&) {
        // A file too big for the memory left: what it half filled goes, and the window says so
        // rather than closing the program.
        m_sheetRows = std::make_shared<sheets::SheetRows>();
        m_sheetColumns.clear();
        m_book.reset();
        m_sheet = -1;
        m_preview.resetEmpty();
        logError(procedure, kOutOfMemoryCause);
        m_deps.prompter.warn(loadFailureText(m_path, kOutOfMemoryCause));
    }
}

void CardImportController::loadFile(const QString& path) {
    // Extensions are compared exactly: "TXT" or "XLS" load nothing.
    if (QFileInfo(path).suffix() == QLatin1String("txt")) {
        readText(path);
    } else if (const std::optional<sheets::BookKind> kind = sheets::bookKindOf(path)) {
        openBook(path, *kind);
    }
}

void CardImportController::readText(const QString& path) {
    sheets::TextLineReader reader;
    if (!reader.open(path)) {
        logError("xpBrowse_Click", reader.errorString());
        return;
    }
    m_preview.startNumbers();
    const ReadEnd end{*this, newRead()};
    const bool& stop = *end.stop;
    // Rows go into the preview a batch at a time, at each turn of the event loop (the
    // reader's hook, on time): one insertion for the view instead of one per row, and the
    // window paints while the file is read. A number is kept as the code of its digits.
    std::vector<quint64> pending;
    reader.setProgress(windowProgress(
        [&] {
            if (!stop) m_preview.appendNumbers(std::exchange(pending, {}));
            yieldNow();
        },
        &stop, m_deps.yieldEveryMs));
    QString line;
    while (reader.next(&line)) {
        const QStringView number = trimmedLine(line);
        if (IsImportTextNumber(number)) pending.push_back(packed::pack(number));
    }
    // Stopped by another pick or the window's closing: the preview is no longer this file's.
    if (stop) return;
    m_preview.appendNumbers(std::move(pending));
    if (!reader.ok()) logError("xpBrowse_Click", reader.errorString());
}

void CardImportController::openBook(const QString& path, sheets::BookKind kind) {
    sheets::SheetStatus status;
    std::unique_ptr<sheets::Workbook> book;
    {
        const ReadEnd end{*this, newRead()};
        book = m_deps.open(path, kind, &status,
                           windowProgress([this] { yieldNow(); }, end.stop.get(), m_deps.yieldEveryMs));
        if (*end.stop) return;  // another file was chosen, or the window closed, meanwhile
    }
    if (!book) {
        // A file that cannot be read as a workbook leaves the window empty.
        told("xpBrowse_Click", status);
        return;
    }
    m_book = std::move(book);
    m_sheets = m_book->sheetNames();
    if (m_sheets.isEmpty()) {
        m_sheets = QStringList{kNoSheet};
        m_book.reset();
        emit sheetsChanged();
        return;
    }
    readSheet(0);
    emit sheetsChanged();
}

void CardImportController::told(const char* procedure, const sheets::SheetStatus& status) {
    // Passed over in silence, as the window always has, unless the file is beyond what the
    // program will hold: then it says so.
    logError(procedure, status.detail);
    if (sheetErrorIsTold(status.error)) m_deps.prompter.warn(loadFailureText(m_path, sheetErrorText(status.error)));
}

void CardImportController::chooseSheet(int index) {
    if (m_importing) return;
    guarded("CmbSheelName_Click", [&] { readSheet(index); });
}

void CardImportController::readSheet(int index) {
    // The read holds the book: a pick made while it turns the event loop lets go of the
    // window's hold only.
    const std::shared_ptr<sheets::Workbook> book = m_book;
    if (!book || index < 0 || index >= m_sheets.size()) return;
    sheets::SheetRows rows;
    sheets::SheetStatus status;
    {
        const ReadEnd end{*this, newRead()};
        const bool read = book->readSheet(index, &rows, &status,
                                          windowProgress([this] { yieldNow(); }, end.stop.get(), m_deps.yieldEveryMs));
        if (*end.stop) return;  // another file or sheet was chosen, or the window closed, meanwhile
        if (!read) {
            told("CmbSheelName_Click", status);
            return;
        }
    }
    m_sheet = index;
    // The first row names the columns (an empty name is "F<n>"), as far as the window lays
    // them out; the rows stay sparse, as read: the preview takes the mapped cells from them.
    m_sheetRows = std::make_shared<const sheets::SheetRows>(std::move(rows));
    m_sheetColumns.clear();
    for (int c = 0; c < std::min(m_sheetRows->columnCount(), kMostSheetColumns); ++c) {
        const QString name = m_sheetRows->cell(0, c).trimmed();
        m_sheetColumns.append(name.isEmpty() ? QStringLiteral("F%1").arg(c + 1) : name);
    }
    // The captions whose sheet column has their exact name are mapped at once.
    m_mapping = QStringList(ImportColumns);
    for (const QString& name : m_sheetColumns)
        for (int k = 0; k < ImportColumns; ++k)
            if (kImportCaptions.at(k) == name) m_mapping[k] = name;
    emit mappingChanged();
    fillPreview();
}

int CardImportController::dataRows() const {
    return std::max(0, m_sheetRows->rowCount() - 1);
}

void CardImportController::fillPreview() {
    const QFileInfo file(m_path);
    if (!m_book || !sheets::bookKindOf(m_path) || !file.exists()) return;
    if (dataRows() == 0) return;  // a sheet without data rows leaves the preview as it was
    // The sheet column behind each caption (-1: none): the preview takes the cells from the
    // rows as read when the view asks for them.
    ImportPreviewModel::Sources source;
    for (int k = 0; k < ImportColumns; ++k)
        source[static_cast<size_t>(k)] =
            m_mapping.at(k).isEmpty() ? -1 : static_cast<int>(m_sheetColumns.indexOf(m_mapping.at(k)));
    m_preview.setSheet(m_sheetRows, source);
}

void CardImportController::setMapping(int row, const QString& sheetColumn) {
    if (m_importing) return;
    guarded("vfgCd_AfterEdit", [&] { remap(row, sheetColumn); });
}

void CardImportController::remap(int row, const QString& sheetColumn) {
    if (row < 0 || row >= ImportColumns) return;
    // Only the sheet's own column names can be chosen.
    if (!sheetColumn.isEmpty() && !m_sheetColumns.contains(sheetColumn)) return;
    m_mapping[row] = sheetColumn;
    emit mappingChanged();
    if (sheetColumn.isEmpty() || !m_book || !sheets::bookKindOf(m_path) || dataRows() == 0) return;
    // The column shows the plain texts from now on, the birthday's too.
    m_preview.setColumn(row, static_cast<int>(m_sheetColumns.indexOf(sheetColumn)));
}

bool CardImportController::import() {
    // The preview of a file still being read is not whole; a second press while the import
    // turns the event loop would import it twice.
    if (m_importing || reading()) return false;
    m_importing = true;
    m_importStopped = false;
    emit busyChanged(true);
    bool saved = false;
    try {
        saved = runImport();
    } catch (const std::bad_alloc&) {
        // Nothing is written before the save at the end, and the save is undone by now.
        logError("btnOK_Click", kOutOfMemoryCause);
        m_deps.prompter.warn(QStringLiteral("EXCEL文件导入发生错误：") + kOutOfMemoryCause +
                             QStringLiteral("，导入失败"));
    }
    m_importing = false;
    emit busyChanged(false);
    return saved;
}

bool CardImportController::runImport() {
    // The cards go to the store a chunk at a time, in one transaction that commits at the end:
    // a failure anywhere leaves the store as it was. The transaction holds the store, so it is
    // undone before any box opens: the box waits on the user, the store must not.
    // Quitting the program stops the import at its next turn, undone and without a box, and
    // waits for it to unwind before the windows go.
    WorkScope quitStops(nullptr, WorkScope::Store::Held, [this] { cancel(); });
    WorkScope* const outer = std::exchange(m_work, &quitStops);
    const auto restore = qScopeGuard([this, outer] { m_work = outer; });
    std::unique_ptr<RecordAppender> save;
    auto fail = [this, &save](const QString& why) {
        save.reset();
        logError("btnOK_Click", why);
        m_deps.prompter.warn(QStringLiteral("EXCEL文件导入发生错误：") + why + QStringLiteral("，导入失败"));
        return false;
    };
    if (!m_directories.findFirst(Predicate::equal(QStringLiteral("GpID"), m_target))) return false;
    const qint64 directoryId = m_directories.integer(u"ID");

    // The card field behind each caption: the first definition of that display name that is
    // ever shown.
    QStringList fields(ImportColumns);
    for (int k = 0; k < ImportColumns; ++k) {
        if (m_columns.findFirst(Predicate::equal(QStringLiteral("vwName"), kImportCaptions.at(k)) &&
                                Predicate::notEqual(QStringLiteral("fldType"), 2)))
            fields[k] = m_columns.text(u"fldName");
    }
    // Known cards and links are found by number.
    fields[ImportNumber] = QStringLiteral("CellPhone");

    if (!m_deps.store) return fail(QStringLiteral("没有本地数据"));
    const ImportPreviewModel& rows = m_preview;
    const qsizetype n = rows.rowCount();
    if (n > kProgressRows) emit progressVisible();
    emit progressValue(100);

    // The window turns about every yieldEveryMs of the work below; false once the window has
    // closed during a turn.
    QElapsedTimer sinceTurn;
    sinceTurn.start();
    auto turn = [&] {
        if (sinceTurn.elapsed() < m_deps.yieldEveryMs) return !m_importStopped;
        yieldNow();
        sinceTurn.start();
        return !m_importStopped;
    };
    // The window closed during a turn of the loop: the import stops, undone, in silence.
    auto stopped = [&save] {
        save.reset();
        return false;
    };
    // A row's number: the digits of its code, or its text as the preview shows it.
    auto numberOf = [&rows](qsizetype i) {
        const quint64 code = rows.numberCode(static_cast<int>(i));
        return code ? packed::text(code) : rows.cell(static_cast<int>(i), ImportNumber);
    };

    // What the plan asks of the store is about the preview's own numbers only: which hold a
    // card, which are in the directory already, which are in none. Asked a part at a time,
    // with the window's turns between.
    std::vector<quint8> flags(static_cast<size_t>(n));
    {
        char digits[packed::kMaxDigits];
        QByteArray utf8;
        const auto number = [&](qsizetype i) -> std::string_view {
            if (const quint64 code = rows.numberCode(static_cast<int>(i))) {
                packed::writeDigits(code, digits);
                return {digits, static_cast<size_t>(packed::length(code))};
            }
            utf8 = rows.cell(static_cast<int>(i), ImportNumber).toUtf8();
            return {utf8.constData(), static_cast<size_t>(utf8.size())};
        };
        constexpr qsizetype kAskPart = 2048;
        for (qsizetype from = 0; from < n; from += kAskPart) {
            const qsizetype part = std::min(kAskPart, n - from);
            if (!m_deps.store->ReadCardImportNumbers(
                    directoryId, part, [&](qsizetype i) { return number(from + i); }, flags.data() + from))
                return fail(m_deps.store->lastError());
            if (!turn()) return stopped();
        }
    }
    emit progressValue(200);

    const CardImportPlan plan = PlanCardImport(
        n, numberOf, [&rows](qsizetype i) { return rows.numberCode(static_cast<int>(i)); }, flags.data(), turn);
    flags = {};
    if (plan.stopped || !turn()) return stopped();

    auto saveFailed = [this, &save](const QString& why) {
        save.reset();
        logError("btnOK_Click", why);
        m_deps.prompter.warn(QStringLiteral("EXCEL文件导入发生错误：未知的错误，导入失败"));
        return false;
    };
    save = m_deps.store->BeginAppend(QStringLiteral("CdIn"));
    if (!save) return saveFailed(m_deps.store->lastError());
    QList<int> fieldIndex(ImportColumns, -1);
    for (int k = 0; k < ImportColumns; ++k)
        if (!fields.at(k).isEmpty()) fieldIndex[k] = save->rows().fieldIndex(fields.at(k));
    const qsizetype work = plan.cards.size() + plan.links.size();
    qsizetype done = 0;
    int shown = 200;
    // False once the window has closed during a turn. The bar moves by whole percents only:
    // each move repaints it at once and is announced to assistive tools.
    auto step = [&] {
        const int value = static_cast<int>(200 + 800 * ++done / std::max<qsizetype>(work, 1));
        if (value / 10 != shown / 10) {
            shown = value;
            emit progressValue(value);
        }
        return turn();
    };
    for (const qsizetype at : plan.cards) {
        const QVariantList card = ImportedCard(rows.cells(static_cast<int>(at)));
        Recordset& chunk = save->rows();
        chunk.addNew();
        for (int k = 0; k < ImportColumns; ++k) {
            if (fieldIndex.at(k) < 0) continue;
            // A birthday is a QDate: the store keeps it at midnight.
            const QVariant& v = card.at(k);
            if (v.isValid() ? !chunk.setValue(fieldIndex.at(k), v) : !chunk.setNull(fieldIndex.at(k)))
                return fail(QStringLiteral("字段“%1”不能保存“%2”").arg(fields.at(k), card.at(k).toString()));
        }
        if (chunk.recordCount() >= kSaveChunk && !save->append()) return saveFailed(save->error());
        if (!step()) return stopped();
    }
    // The numbers of some of the plan's rows, as texts.
    auto numbersOf = [&](const QList<qsizetype>& at, qsizetype from, qsizetype count) {
        QStringList out;
        out.reserve(count);
        for (qsizetype i = from; i < from + count; ++i) out.append(numberOf(at.at(i)));
        return out;
    };
    // A known card that was in no directory is in one now: its root link goes.
    if (!save->dropRootLinks(numbersOf(plan.unrooted, 0, plan.unrooted.size()))) return saveFailed(save->error());
    for (qsizetype i = 0; i < plan.links.size(); i += kSaveChunk) {
        const qsizetype count = std::min(kSaveChunk, plan.links.size() - i);
        if (!save->link(directoryId, numbersOf(plan.links, i, count))) return saveFailed(save->error());
        for (qsizetype j = 0; j < count; ++j)
            if (!step()) return stopped();
    }
    if (m_importStopped) return stopped();
    // The commit runs beside the window's turns (a chunk's write stays on this thread, so a
    // close in a turn stops the import at once). Closed or quit during the commit's turns, the
    // cards are saved all the same, and no box is left behind.
    if (!save->commit([this] { yieldNow(); }, m_deps.yieldEveryMs)) return saveFailed(save->error());
    save.reset();
    m_result = true;
    if (m_importStopped) return true;
    m_deps.prompter.warn(QStringLiteral("成功导入名片数：[") + QString::number(plan.successes) +
                         QStringLiteral("]，失败或重复名片数：[") + QString::number(plan.failures) +
                         QStringLiteral("]"));
    return true;
}

}  // namespace tavo
