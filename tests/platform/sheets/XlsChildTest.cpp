// .xls workbooks read in the reader child: the same cells as FreeXL gives in this process; a
// file that makes FreeXL fault, a child killed or stopped mid-read, a child past its memory
// all end in a damaged workbook with this process alive and no child left behind; Cancel ends
// the child and a later read starts another. The stream the child sends is outside input:
// every malformed or out-of-bounds record is damage, however the bytes are split.
#include "platform/core/Utf8Text.h"
#include "platform/sheets/CellText.h"
#include "platform/sheets/FreeXlReader.h"
#include "platform/sheets/Workbook.h"
#include "platform/sheets/XlsChild.h"
#include "platform/sheets/XlsStreamReader.h"
#include "tests/support/BuiltXlsReader.h"
#include "tests/support/CraftedFiles.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/XlsFixture.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace tavo::sheets;

namespace {

// The processes this one started that are still there, ended but not reaped included.
QList<pid_t> children() {
    QList<pid_t> found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& e : entries) {
        bool number = false;
        const int pid = e.toInt(&number);
        if (!number) continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly)) continue;
        const QByteArray line = stat.readAll();
        // "pid (name) state ppid ...": the name may hold spaces and brackets.
        const QList<QByteArray> after = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (after.size() > 1 && after[1].toInt() == getpid()) found.append(pid);
    }
    return found;
}

void signalChildren(int sig) {
    for (pid_t pid : children()) kill(pid, sig);
}

QString bigBook(const QTemporaryDir& dir) {
    const QString path = dir.filePath(QStringLiteral("big.xls"));
    if (QFile::exists(path)) return path;
    const QJsonObject generate{{QStringLiteral("rows"), 65536}, {QStringLiteral("columns"), 4}};
    QString error;
    EXPECT_TRUE(tavo::test::makeXls(path,
                                    QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("大表")},
                                                           {QStringLiteral("generate"), generate}}},
                                    &error))
        << error.toStdString();
    return path;
}

// A sheet read with FreeXL in this process, into rows as the program builds them.
bool readDirect(FreeXlReader& reader, int index, SheetRows* rows) {
    int open = -1;
    XlsReadFailure failure;
    const bool ok = reader.readSheet(
        index,
        [&](int row, int column, std::string_view text) {
            if (row != open) {
                if (open >= 0) rows->endRow();
                rows->appendEmptyRows(row - open - 1);
                open = row;
            }
            rows->addCell(column, tavo::TextFromUtf8(QByteArrayView(text.data(), static_cast<qsizetype>(text.size()))));
        },
        &failure);
    if (ok && open >= 0) rows->endRow();
    return ok;
}

void expectSameRows(const SheetRows& a, const SheetRows& b, int sheet) {
    ASSERT_EQ(a.rowCount(), b.rowCount()) << sheet;
    EXPECT_EQ(a.columnCount(), b.columnCount()) << sheet;
    EXPECT_EQ(a.heldCells(), b.heldCells()) << sheet;
    for (int r = 0; r < a.rowCount(); ++r) ASSERT_EQ(a.row(r), b.row(r)) << sheet << " row " << r;
}

}  // namespace

TEST(XlsChild, ReadsTheCellsFreeXlGivesInThisProcessAndEndsWithItsBook) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("mixed.xls"));
    QJsonArray wide;
    for (int c = 0; c < 40; ++c) wide.append(c % 3 == 0 ? QJsonValue() : QJsonValue(QStringLiteral("格%1").arg(c)));
    const QJsonArray sheets{
        QJsonObject{{QStringLiteral("name"), QStringLiteral("号码表")},
                    {QStringLiteral("rows"),
                     QJsonArray{QJsonArray{QStringLiteral("手机号码"), QStringLiteral("姓名"), QStringLiteral("日期")},
                                QJsonArray{13912345678.0, QStringLiteral("李四"),
                                           QJsonObject{{QStringLiteral("date"), QStringLiteral("2024-05-06")}}},
                                QJsonArray{}, QJsonArray{},
                                QJsonArray{QJsonValue(), -0.25, QString(300, QChar(0x8BDD))}, wide}}},
        QJsonObject{{QStringLiteral("name"), QStringLiteral("Empty")}},
        QJsonObject{
            {QStringLiteral("name"), QStringLiteral("Gen")},
            {QStringLiteral("generate"), QJsonObject{{QStringLiteral("rows"), 3000}, {QStringLiteral("columns"), 3}}}}};
    QString error;
    ASSERT_TRUE(tavo::test::makeXls(path, sheets, &error)) << error.toStdString();

    FreeXlReader direct;
    XlsReadFailure failure;
    const SheetLimits defaults;
    ASSERT_TRUE(direct.open(QFile::encodeName(path).constData(),
                            {defaults.maxRows, defaults.maxColumns, defaults.maxCellChars}, &failure))
        << failure.detail;
    QStringList directNames;
    for (const std::string& n : direct.sheetNames()) directNames.append(QString::fromStdString(n));
    SheetStatus status;
    {
        auto book = Workbook::open(path, BookKind::Xls, &status);
        ASSERT_TRUE(book) << status.detail.toStdString();
        EXPECT_EQ(children().size(), 1);
        EXPECT_EQ(book->sheetNames(), directNames);
        ASSERT_EQ(book->sheetNames().size(), 3);
        for (int i = 0; i < 3; ++i) {
            SheetRows child, here;
            ASSERT_TRUE(book->readSheet(i, &child, &status)) << status.detail.toStdString();
            ASSERT_TRUE(readDirect(direct, i, &here)) << i;
            expectSameRows(child, here, i);
        }
        SheetRows none;
        EXPECT_FALSE(book->readSheet(3, &none, &status));
        EXPECT_EQ(status.error, SheetError::NoSuchSheet);
        // A cell past a limit is told as such, and the child stays to read the next sheet.
        SheetLimits small;
        small.maxCellChars = 100;
        auto strict = Workbook::open(path, BookKind::Xls, &status, small);
        ASSERT_TRUE(strict);
        EXPECT_FALSE(strict->readSheet(0, &none, &status));
        EXPECT_EQ(status.error, SheetError::TooLarge);
        EXPECT_TRUE(strict->readSheet(2, &none, &status));
        EXPECT_EQ(none.rowCount(), 3000);
        // A sheet past what one workbook may hold ends there; a later read starts a new child.
        SheetLimits tight;
        tight.maxBookChars = 1000;
        auto bounded = Workbook::open(path, BookKind::Xls, &status, tight);
        ASSERT_TRUE(bounded);
        EXPECT_FALSE(bounded->readSheet(2, &none, &status));
        EXPECT_EQ(status.error, SheetError::TooLarge);
        EXPECT_TRUE(bounded->readSheet(1, &none, &status)) << status.detail.toStdString();
    }
    EXPECT_TRUE(children().isEmpty());
}

// FreeXL 1.0.6 faults on an extension length that wraps its pointer (the check now refuses
// one that takes its place 4 GiB on); other lengths past the string must not be read either.
TEST(XlsChild, AFileThatMakesTheLibraryFaultReadsAsDamaged) {
    QTemporaryDir dir;
    for (quint32 length : {0xFFFFFFFFu, 0xFFFFFFF0u, 0x80000000u, 0x7FFFFFFFu}) {
        const QString path = dir.filePath(QStringLiteral("fault-%1.xls").arg(length, 8, 16, QLatin1Char('0')));
        ASSERT_TRUE(tavo::test::craftFaultingXls(path, length));
        SheetStatus status;
        auto book = Workbook::open(path, BookKind::Xls, &status);
        if (book) {
            for (int i = 0; i < book->sheetNames().size(); ++i) {
                SheetRows rows;
                if (!book->readSheet(i, &rows, &status)) break;
            }
        }
        EXPECT_EQ(status.error, SheetError::NotAWorkbook) << length << " " << status.detail.toStdString();
        book.reset();
        EXPECT_TRUE(children().isEmpty()) << length;
    }
}

// A child that dies mid-read, one that stops answering past the wait, and one that needs more
// memory than it may take: the workbook reads as damaged and no process is left.
TEST(XlsChild, AChildKilledStoppedOrPastItsMemoryEndsInDamage) {
    QTemporaryDir dir;
    const QString path = bigBook(dir);
    struct Case {
        const char* what;
        int signal;  // sent to the child at the read's first turn (0: none)
        int waitMs;
        qint64 memory;
    } cases[] = {
        {"killed mid-read", SIGKILL, 120000, qint64(1) << 30},
        {"stopped past the wait", SIGSTOP, 3000, qint64(1) << 30},
        {"past its memory", 0, 120000, 1 << 20},
    };
    for (const Case& k : cases) {
        SheetLimits limits;
        limits.xlsReaderWaitMs = k.waitMs;
        limits.xlsReaderMemoryBytes = k.memory;
        bool sent = false;
        ReadProgress progress;
        progress.intervalMs = 0;
        // The first turn, not the first progress the child reports: a quick child reads the
        // whole sheet before its first report is due, and the answer (megabytes) cannot fit in
        // the socket's buffer, so the child is still reading or writing when the signal comes.
        progress.callback = [&](double) {
            if (k.signal && !sent) {
                signalChildren(k.signal);
                sent = true;
            }
            return true;
        };
        SheetStatus status;
        auto book = Workbook::open(path, BookKind::Xls, &status, limits);
        SheetRows rows;
        if (book) {
            EXPECT_FALSE(book->readSheet(0, &rows, &status, progress)) << k.what;
        }
        EXPECT_EQ(status.error, SheetError::NotAWorkbook) << k.what << " " << status.detail.toStdString();
        EXPECT_EQ(rows.rowCount(), 0) << k.what;
        EXPECT_EQ(sent, k.signal != 0) << k.what;
        EXPECT_TRUE(children().isEmpty()) << k.what;
    }
}

TEST(XlsChild, CancelEndsTheChildAndALaterReadStartsAnother) {
    QTemporaryDir dir;
    const QString path = bigBook(dir);
    SheetStatus status;
    auto book = Workbook::open(path, BookKind::Xls, &status);
    ASSERT_TRUE(book) << status.detail.toStdString();
    ReadProgress cancel;
    cancel.intervalMs = 0;
    cancel.callback = [](double) { return false; };
    SheetRows rows;
    EXPECT_FALSE(book->readSheet(0, &rows, &status, cancel));
    EXPECT_EQ(status.error, SheetError::Cancelled);
    EXPECT_TRUE(children().isEmpty());
    ASSERT_TRUE(book->readSheet(0, &rows, &status)) << status.detail.toStdString();
    EXPECT_EQ(rows.rowCount(), 65536);
    EXPECT_EQ(rows.cell(65535, 0), QStringLiteral("13900065535"));
    EXPECT_EQ(rows.cell(65535, 3), QStringLiteral("r65535c3"));
    book.reset();
    EXPECT_TRUE(children().isEmpty());
}

// A hook that takes longer than the wait (a box a timer opened, a second pick's file dialog)
// is not the reader's silence: the read ends sound, at opening and mid-sheet.
TEST(XlsChild, TimeSpentInTheHookIsNotTheReadersSilence) {
    QTemporaryDir dir;
    const QString path = bigBook(dir);
    SheetLimits limits;
    limits.xlsReaderWaitMs = 2000;
    int turns = 0;
    bool slept = false;
    ReadProgress progress;
    progress.intervalMs = 0;
    progress.callback = [&](double) {
        if (!slept) {
            std::this_thread::sleep_for(std::chrono::milliseconds(limits.xlsReaderWaitMs + 500));
            slept = true;
        }
        ++turns;
        return true;
    };
    SheetStatus status;
    auto book = Workbook::open(path, BookKind::Xls, &status, limits, progress);
    ASSERT_TRUE(book) << status.detail.toStdString();
    EXPECT_TRUE(slept);
    slept = false;
    SheetRows rows;
    ASSERT_TRUE(book->readSheet(0, &rows, &status, progress)) << status.detail.toStdString();
    EXPECT_TRUE(slept);
    EXPECT_EQ(rows.rowCount(), 65536);
    EXPECT_GT(turns, 2);
}

// The program looks for its reader beside itself and in its program folder only; without it
// every .xls is refused as a broken installation, never as a missing or damaged file.
TEST(XlsChild, AMissingReaderIsABrokenInstallation) {
    QTemporaryDir dir, emptyHome;
    const QString path = dir.filePath(QStringLiteral("s.xls"));
    ASSERT_TRUE(tavo::test::makeXls(
        path, QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("S")},
                                     {QStringLiteral("rows"), QJsonArray{QJsonArray{QStringLiteral("a")}}}}}));
    const QString built = xlsReaderProgram();
    ASSERT_FALSE(built.isEmpty());
    {
        tavo::test::ScopedEnv env;
        env.set("TAVOSMS_HOME", QFile::encodeName(emptyHome.path()));
        setXlsReaderProgram(QString());
        struct Restore {
            ~Restore() { tavo::test::useBuiltXlsReader(); }
        } restore;
        EXPECT_TRUE(xlsReaderProgram().isEmpty());
        SheetStatus status;
        EXPECT_FALSE(Workbook::open(path, BookKind::Xls, &status));
        EXPECT_EQ(status.error, SheetError::NotInstalled) << status.detail.toStdString();
        // One laid into the program folder is found there.
        const QString inHome = QDir(emptyHome.path()).filePath(QStringLiteral("TavoXlsReader"));
        ASSERT_TRUE(QFile::copy(built, inHome));
        EXPECT_EQ(xlsReaderProgram(), inHome);
        EXPECT_TRUE(Workbook::open(path, BookKind::Xls, &status)) << status.detail.toStdString();
    }
    EXPECT_TRUE(children().isEmpty());
}

// A workbook saved with a password is refused as such, by the structural check and by the
// reader itself, never read as cells.
TEST(XlsChild, AWorkbookSavedWithAPasswordIsRefused) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("locked.xls"));
    ASSERT_TRUE(tavo::test::craftPasswordXls(path));
    SheetStatus status;
    EXPECT_FALSE(Workbook::open(path, BookKind::Xls, &status));
    EXPECT_EQ(status.error, SheetError::Encrypted) << status.detail.toStdString();
    FreeXlReader direct;
    XlsReadFailure failure;
    EXPECT_FALSE(direct.open(QFile::encodeName(path).constData(), {100, 100, 100}, &failure));
    EXPECT_EQ(failure.kind, SheetError::Encrypted) << failure.detail;
    EXPECT_TRUE(children().isEmpty());
}

// The reader is started while the file is checked: it touches the file only on the program's
// go, and a program that closes the socket instead (the file failed) ends it without a word.
TEST(XlsChild, TheReaderOpensTheFileOnlyOnTheGo) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("not-a-book.xls"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a workbook at all");
    }
    const QByteArray program = QFile::encodeName(xlsReaderProgram());
    ASSERT_FALSE(program.isEmpty());
    for (const bool go : {false, true}) {
        int pair[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
        const int book = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(book, 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pair[1], 0);
        posix_spawn_file_actions_adddup2(&actions, pair[1], 1);
        posix_spawn_file_actions_adddup2(&actions, book, 3);
        std::vector<std::string> args = {program.toStdString(), "--read-xls", "100",     "100", "100",
                                         "1073741824",          "10",         "16777216"};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = -1;
        ASSERT_EQ(posix_spawn(&pid, program.constData(), &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(pair[1]);
        ::close(book);
        if (go)
            ASSERT_EQ(::write(pair[0], &xlsstream::kGo, 1), 1);
        else
            shutdown(pair[0], SHUT_WR);
        std::string heard;
        char buffer[256];
        for (ssize_t n; (n = ::read(pair[0], buffer, sizeof buffer)) > 0;) {
            heard.append(buffer, static_cast<std::size_t>(n));
            if (go) break;  // its failure, then it waits for requests
        }
        ::close(pair[0]);
        int how = 0;
        ASSERT_EQ(waitpid(pid, &how, 0), pid);
        if (go) {
            ASSERT_FALSE(heard.empty());
            EXPECT_EQ(heard[0], 'F');  // it opened the file: not a workbook
        } else {
            EXPECT_TRUE(heard.empty());
            EXPECT_TRUE(WIFEXITED(how) && WEXITSTATUS(how) == 0);
        }
    }
}

// The reader program writes numbers itself; they read as the .xlsx reader's numbers do.
TEST(XlsChild, NumbersReadInTheProgramsOneForm) {
    const double values[] = {0,
                             -0.0,
                             13912345678.0,
                             -7,
                             0.1,
                             -0.25,
                             1.0 / 3,
                             1e20,
                             1.5e-7,
                             123456.789,
                             1e15,
                             1e16 + 2,
                             9007199254740992.0,
                             -9007199254740991.0,
                             2.5e-300,
                             1.7976931348623157e308,
                             4.9e-324,
                             100000,
                             1e-5};
    for (const double v : values) {
        char buffer[kNumberTextBytes];
        const std::string_view text = xlsNumberText(v, buffer);
        EXPECT_EQ(QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())), numberText(v)) << v;
    }
}

TEST(XlsStream, TextsGoOverAsUtf16WithMalformedBytesReplaced) {
    const auto decoded = [](const std::string& utf8) {
        std::string units(2 * utf8.size(), '\0');
        const std::size_t n = xlsstream::putUtf16(utf8, units.data());
        EXPECT_EQ(n, xlsstream::utf16Units(utf8)) << utf8;
        EXPECT_EQ(n, utf16Length(utf8)) << utf8;
        return QString(reinterpret_cast<const QChar*>(units.data()), static_cast<qsizetype>(n));
    };
    // Well-formed texts read exactly as the program's own decoder reads them.
    for (const char* text : {"", "13912345678", "客户名称", "a😀b", "\xC2\xA0\xDF\xBF\xEF\xBF\xBD\xF4\x8F\xBF\xBF",
                             "\xEF\xBB\xBF"
                             "bom"})
        EXPECT_EQ(decoded(text), tavo::TextFromUtf8(text)) << text;
    const QString r(QChar::ReplacementCharacter);
    struct Case {
        std::string utf8;
        QString text;
    } malformed[] = {
        {"a\x80"
         "b",
         "a" + r + "b"},      // a stray continuation byte
        {"\xE5\xAE", r + r},  // cut short at the end
        {"\xE5\xAE"
         "x",
         r + r + "x"},                        // cut short before an ASCII byte
        {"\xC0\xAF", r + r},                  // an overlong form
        {"\xED\xA0\x80", r + r + r},          // an encoded half of a pair
        {"\xF4\x90\x80\x80", r + r + r + r},  // past U+10FFFF
        {"\xFF", r},
    };
    for (const Case& k : malformed) EXPECT_EQ(decoded(k.utf8), k.text) << k.utf8;
}

namespace {

std::string u32(quint32 v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

std::string raw(char type, const std::string& payload) {
    return std::string(1, type) + u32(static_cast<quint32>(payload.size())) + payload;
}

std::string cell(int row, int column, const QString& text) {
    std::string s;
    xlsstream::putCell(&s, static_cast<quint32>(row), static_cast<quint32>(column), text.toStdString());
    return s;
}

// Several cells in one run, as the reader program gathers them.
struct Placed {
    int row, column;
    QString text;
};
std::string run(const std::vector<Placed>& cells) {
    xlsstream::CellBlock block;
    for (const Placed& c : cells)
        block.add(static_cast<quint32>(c.row), static_cast<quint32>(c.column), c.text.toStdString());
    const xlsstream::CellBlock::Pieces p = block.pieces();
    return std::string(p.head) + std::string(p.places) + std::string(p.narrow) + std::string(p.texts);
}

// A run written by hand: its count, the places (row, column, length), its one-byte texts and
// its UTF-16 texts' bytes.
std::string rawRun(quint32 count, const std::vector<std::array<quint32, 3>>& places, const std::string& wide,
                   const std::string& narrow = {}) {
    std::string payload = u32(count) + u32(static_cast<quint32>(narrow.size()));
    for (const auto& p : places) payload += u32(p[0]) + u32(p[1]) + u32(p[2]);
    return raw('B', payload + narrow + wide);
}
constexpr quint32 kOneByte = xlsstream::kNarrowText;

std::string utf16(const QString& text) {
    return std::string(reinterpret_cast<const char*>(text.utf16()), static_cast<std::size_t>(text.size()) * 2);
}

std::string failure(SheetError kind) {
    std::string s;
    xlsstream::putFailure(&s, kind, "why");
    return s;
}

const std::string kSheetEnd = raw('S', "");

std::string sheetSize(quint32 rows, quint32 cells, quint32 chars, quint32 least = 0) {
    return raw('Z', u32(rows) + u32(cells) + u32(chars) + u32(least));
}

struct Outcome {
    xlsstream::Reader::State state;
    SheetError error;
    bool reported;
    QList<QStringList> rows;
};

Outcome receive(const std::string& bytes, bool sheet, std::size_t piece,
                qint64 maxBookChars = SheetLimits{}.maxBookChars) {
    SheetLimits limits;
    limits.maxBookChars = maxBookChars;
    limits.maxRows = 10;
    limits.maxColumns = 5;
    limits.maxCellChars = 4;
    xlsstream::Reader reader(limits);
    SheetRows rows;
    if (sheet)
        reader.expectSheet(&rows);
    else
        reader.expectNames(3);
    for (std::size_t at = 0; at < bytes.size(); at += piece)
        reader.feed(bytes.data() + at, std::min(piece, bytes.size() - at));
    reader.endOfStream();
    Outcome o{reader.state(), reader.status().error, reader.reportedFailure(), {}};
    for (int r = 0; r < rows.rowCount(); ++r) o.rows.append(rows.row(r));
    if (!sheet)
        for (const QString& n : reader.names()) o.rows.append(QStringList{n});
    return o;
}

}  // namespace

TEST(XlsStream, EveryMalformedOrOutOfBoundsRecordIsDamageHoweverSplit) {
    using State = xlsstream::Reader::State;
    const QString four = QStringLiteral("四个汉字");
    struct Case {
        const char* what;
        bool sheet;
        std::string bytes;
        State state;
        SheetError error;
        bool reported;  // a failure the reader program sent, the stream still in step
    } cases[] = {
        {"a sheet", true, cell(0, 0, "a") + cell(0, 2, four) + raw('P', u32(500000)) + cell(3, 1, "d") + kSheetEnd,
         State::Done, SheetError::None, false},
        {"an empty sheet", true, kSheetEnd, State::Done, SheetError::None, false},
        {"a sheet with its size", true, sheetSize(1, 1, 1) + cell(0, 0, "a") + kSheetEnd, State::Done, SheetError::None,
         false},
        {"a size past every limit", true, sheetSize(0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF) + cell(0, 0, "a") + kSheetEnd,
         State::Done, SheetError::None, false},
        {"a size after a cell", true, cell(0, 0, "a") + sheetSize(1, 1, 1) + kSheetEnd, State::Failed,
         SheetError::NotAWorkbook, false},
        {"two sizes", true, sheetSize(1, 1, 1) + sheetSize(1, 1, 1) + kSheetEnd, State::Failed,
         SheetError::NotAWorkbook, false},
        {"a short size", true, raw('Z', u32(1)) + kSheetEnd, State::Failed, SheetError::NotAWorkbook, false},
        {"a size among names", false, sheetSize(1, 1, 1) + raw('O', ""), State::Failed, SheetError::NotAWorkbook,
         false},
        {"names", false, raw('N', "表1") + raw('N', "") + raw('O', ""), State::Done, SheetError::None, false},
        {"a name of 255 characters", false, raw('N', std::string(255, 'n')) + raw('O', ""), State::Done,
         SheetError::None, false},
        {"a name past 255 characters", false, raw('N', std::string(256, 'n')) + raw('O', ""), State::Failed,
         SheetError::NotAWorkbook, false},
        {"more names than the file has", false, raw('N', "a") + raw('N', "b") + raw('N', "c") + raw('N', "d"),
         State::Failed, SheetError::NotAWorkbook, false},
        {"a workbook saved with a password", false, failure(SheetError::Encrypted), State::Failed,
         SheetError::Encrypted, true},
        {"a cell past the limit, reported", true, cell(0, 0, "a") + failure(SheetError::TooLarge), State::Failed,
         SheetError::TooLarge, true},
        {"the reader out of memory", true, failure(SheetError::OutOfMemory), State::Failed, SheetError::NotAWorkbook,
         true},
        {"a failure at opening", false, failure(SheetError::NotAWorkbook), State::Failed, SheetError::NotAWorkbook,
         true},
        {"a cancel it never sends", true, failure(SheetError::Cancelled), State::Failed, SheetError::NotAWorkbook,
         false},
        {"a failure of no kind", true, raw('F', "\x63"), State::Failed, SheetError::NotAWorkbook, false},
        {"a failure without a kind", true, raw('F', ""), State::Failed, SheetError::NotAWorkbook, false},
        {"the same cell twice", true, cell(0, 1, "a") + cell(0, 1, "b") + kSheetEnd, State::Failed,
         SheetError::NotAWorkbook, false},
        {"a row going back", true, cell(2, 0, "a") + cell(1, 3, "b") + kSheetEnd, State::Failed,
         SheetError::NotAWorkbook, false},
        {"a row past the limit", true, cell(10, 0, "a") + kSheetEnd, State::Failed, SheetError::NotAWorkbook, false},
        {"a column past the limit", true, cell(0, 5, "a") + kSheetEnd, State::Failed, SheetError::NotAWorkbook, false},
        {"a negative row", true, cell(-1, 0, "a") + kSheetEnd, State::Failed, SheetError::NotAWorkbook, false},
        {"a text past the limit", true, cell(0, 0, "abcde") + kSheetEnd, State::Failed, SheetError::NotAWorkbook,
         false},
        {"an empty text", true, rawRun(1, {{0, 0, 0}}, "") + kSheetEnd, State::Failed, SheetError::NotAWorkbook, false},
        {"a record past its bound", true, "B" + u32(1u << 30), State::Failed, SheetError::NotAWorkbook, false},
        {"a run over rows", true,
         run({{0, 0, "a"}, {0, 2, four}, {2, 1, "d"}}) + run({{2, 4, "e"}, {3, 0, "f"}}) + kSheetEnd, State::Done,
         SheetError::None, false},
        {"a run of no cells", true, rawRun(0, {}, "") + kSheetEnd, State::Failed, SheetError::NotAWorkbook, false},
        {"a run shorter than its places", true, rawRun(2, {{0, 0, 1}}, "") + kSheetEnd, State::Failed,
         SheetError::NotAWorkbook, false},
        {"a run with half a unit", true, rawRun(1, {{0, 0, 1}}, "a") + kSheetEnd, State::Failed,
         SheetError::NotAWorkbook, false},
        {"a run whose texts are longer than its cells", true, rawRun(1, {{0, 0, 1}}, utf16("ab")) + kSheetEnd,
         State::Failed, SheetError::NotAWorkbook, false},
        {"a run whose cells are longer than its texts", true,
         rawRun(2, {{0, 0, 1}, {0, 1, 2}}, utf16("ab")) + kSheetEnd, State::Failed, SheetError::NotAWorkbook, false},
        {"a run going back inside", true, run({{1, 0, "a"}, {0, 3, "b"}}) + kSheetEnd, State::Failed,
         SheetError::NotAWorkbook, false},
        {"a run going back across runs", true, run({{1, 0, "a"}}) + run({{1, 0, "b"}}) + kSheetEnd, State::Failed,
         SheetError::NotAWorkbook, false},
        {"one-byte texts beside others", true,
         rawRun(3, {{0, 0, 2 | kOneByte}, {0, 1, 1}, {1, 0, 1 | kOneByte}}, utf16("表"), "ab\xE9") + kSheetEnd,
         State::Done, SheetError::None, false},
        {"a one-byte text past its piece", true, rawRun(1, {{0, 0, 2 | kOneByte}}, "", "a") + kSheetEnd, State::Failed,
         SheetError::NotAWorkbook, false},
        {"one-byte texts longer than their cells", true, rawRun(1, {{0, 0, 1 | kOneByte}}, "", "ab") + kSheetEnd,
         State::Failed, SheetError::NotAWorkbook, false},
        {"a one-byte piece past the run", true, raw('B', u32(1) + u32(99) + u32(0) + u32(0) + u32(1 | kOneByte) + "a"),
         State::Failed, SheetError::NotAWorkbook, false},
        {"halves of pairs", true,
         rawRun(3, {{0, 0, 2}, {0, 1, 2}, {0, 2, 1}},
                std::string("\x00\xD8", 2) + utf16("x") + utf16("😀") + std::string("\x00\xDC", 2)) +
             kSheetEnd,
         State::Done, SheetError::None, false},
        {"a record of no type", true, raw('X', "") + kSheetEnd, State::Failed, SheetError::NotAWorkbook, false},
        {"a name among cells", true, raw('N', "a") + kSheetEnd, State::Failed, SheetError::NotAWorkbook, false},
        {"a cell among names", false, cell(0, 0, "a") + raw('O', ""), State::Failed, SheetError::NotAWorkbook, false},
        {"an end with a payload", false, raw('O', "x"), State::Failed, SheetError::NotAWorkbook, false},
        {"bytes after the end", true, kSheetEnd + "C", State::Failed, SheetError::NotAWorkbook, false},
        {"a progress past the end", true, raw('P', u32(1000001)) + kSheetEnd, State::Failed, SheetError::NotAWorkbook,
         false},
        {"a short progress", true, raw('P', "\x01") + kSheetEnd, State::Failed, SheetError::NotAWorkbook, false},
        {"cut short", true, cell(0, 0, "a") + cell(1, 0, "b").substr(0, 7), State::Failed, SheetError::NotAWorkbook,
         false},
        {"nothing", true, "", State::Failed, SheetError::NotAWorkbook, false},
    };
    for (const Case& k : cases) {
        const Outcome whole = receive(k.bytes, k.sheet, k.bytes.size() + 1);
        EXPECT_EQ(whole.state, k.state) << k.what;
        EXPECT_EQ(whole.error, k.error) << k.what;
        EXPECT_EQ(whole.reported, k.reported) << k.what;
        for (std::size_t piece : {std::size_t(1), std::size_t(3), std::size_t(6)}) {
            const Outcome split = receive(k.bytes, k.sheet, piece);
            EXPECT_EQ(split.state, whole.state) << k.what << " in pieces of " << piece;
            EXPECT_EQ(split.error, whole.error) << k.what << " in pieces of " << piece;
            EXPECT_EQ(split.rows, whole.rows) << k.what << " in pieces of " << piece;
        }
    }
    const auto bytesOf = [&](const char* what) {
        for (const Case& k : cases)
            if (std::strcmp(k.what, what) == 0) return k.bytes;
        return std::string();
    };
    const Outcome sheet = receive(bytesOf("a sheet"), true, 1);
    EXPECT_EQ(sheet.rows, (QList<QStringList>{{"a", "", four}, {"", "", ""}, {"", "", ""}, {"", "d", ""}}));
    EXPECT_EQ(receive(bytesOf("one-byte texts beside others"), true, 4).rows,
              (QList<QStringList>{{"ab", QStringLiteral("表")}, {QStringLiteral("é"), ""}}));
    EXPECT_EQ(receive(bytesOf("a run over rows"), true, 5).rows,
              (QList<QStringList>{
                  {"a", "", four, "", ""}, {"", "", "", "", ""}, {"", "d", "", "", "e"}, {"f", "", "", "", ""}}));
    // A half of a pair alone reads as U+FFFD, as a malformed UTF-8 sequence does; a whole pair
    // is kept, and a cell never pairs with its neighbour's half.
    const QString replacement(QChar::ReplacementCharacter);
    EXPECT_EQ(receive(bytesOf("halves of pairs"), true, 7).rows,
              (QList<QStringList>{{replacement + "x", QStringLiteral("😀"), replacement}}));
    // Wherever in a run's texts a half lies alone, its cell reads it as U+FFFD.
    for (int at = 0; at < 9; ++at) {
        QString texts = QString(9, QChar(0x8868));  // 表
        texts[at] = QChar(0xDC00);
        std::vector<std::array<quint32, 3>> places;
        QStringList want;
        for (quint32 c = 0; c < 3; ++c) {
            places.push_back({0, c, 3});
            QString cell = texts.mid(c * 3, 3);
            cell.replace(QChar(0xDC00), replacement);
            want.append(cell);
        }
        EXPECT_EQ(receive(rawRun(3, places, utf16(texts)) + kSheetEnd, true, 64).rows, QList<QStringList>{want})
            << "the half at " << at;
    }
    const Outcome names = receive(bytesOf("names"), false, 2);
    EXPECT_EQ(names.rows, (QList<QStringList>{{QStringLiteral("表1")}, {QString()}}));

    // Names count in what one workbook may hold.
    for (const qint64 bound : {2 * (3 + kHeldPlaceChars), 2 * (3 + kHeldPlaceChars) - 1}) {
        SheetLimits limits;
        limits.maxBookChars = bound;
        xlsstream::Reader named(limits);
        named.expectNames(2);
        const std::string two = raw('N', "abc") + raw('N', "def") + raw('O', "");
        named.feed(two.data(), two.size());
        EXPECT_EQ(named.status().error, bound == 2 * (3 + kHeldPlaceChars) ? SheetError::None : SheetError::TooLarge);
    }

    // A sheet whose texts cannot fit what the workbook may hold, as its size tells at the least,
    // is too large at once: no cell after the size is taken. At the bound it reads.
    const std::string sized =
        sheetSize(2, 3, 12, 9) + cell(0, 0, "abc") + cell(1, 0, "def") + cell(1, 1, "ghi") + kSheetEnd;
    for (const qint64 bound : {9 + 3 * kHeldPlaceChars, 9 + 3 * kHeldPlaceChars - 1}) {
        const bool fits = bound == 9 + 3 * kHeldPlaceChars;
        for (const std::size_t piece : {sized.size(), std::size_t(21), std::size_t(1)}) {
            const Outcome o = receive(sized, true, piece, bound);
            EXPECT_EQ(o.state, fits ? State::Done : State::Failed) << bound << " in pieces of " << piece;
            EXPECT_EQ(o.error, fits ? SheetError::None : SheetError::TooLarge) << bound << " in pieces of " << piece;
            EXPECT_EQ(o.rows.size(), fits ? 2 : 0) << bound << " in pieces of " << piece;
        }
    }

    // A child stopped halfway through a record: the next child's answer starts afresh.
    xlsstream::Reader reader{SheetLimits{}};
    reader.expectNames(1);
    const std::string half = cell(0, 0, "a").substr(0, 6);
    reader.feed(half.data(), half.size());
    reader.expectNames(1);
    const std::string fresh = raw('N', "s") + raw('O', "");
    EXPECT_EQ(reader.feed(fresh.data(), fresh.size()), xlsstream::Reader::State::Done);
    EXPECT_EQ(reader.names(), QStringList{QStringLiteral("s")});
}

// A sheet's name and a cell's text that begin with U+FEFF come over with it.
TEST(XlsStream, AByteOrderMarkThatBeginsANameOrACellIsKept) {
    const QString marked = QStringLiteral("\uFEFF表");
    for (const std::size_t piece : {std::size_t(1), std::size_t(64)}) {
        EXPECT_EQ(receive(raw('N', marked.toStdString()) + raw('O', ""), false, piece).rows,
                  QList<QStringList>{{marked}})
            << piece;
        EXPECT_EQ(receive(cell(0, 0, marked) + kSheetEnd, true, piece).rows, QList<QStringList>{{marked}}) << piece;
    }
}
