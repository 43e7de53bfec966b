#include "platform/sheets/XlsxWriter.h"

#include "platform/sheets/XlsxText.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStringEncoder>

#include <minizip/unzip.h>
#include <xlsxwriter.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace tavo::sheets {

namespace {

constexpr int kMaxCellChars = 32767;  // the most characters a cell can hold, as it is spelled in its part
constexpr int kMaxSheetNameChars = 31;

lxw_workbook* book(void* p) {
    return static_cast<lxw_workbook*>(p);
}
lxw_worksheet* sheet(void* p) {
    return static_cast<lxw_worksheet*>(p);
}

// A sheet name a workbook accepts: no []:*?/\, no control character nor anything else XML
// cannot hold (a name has no escapes), and at most 31 characters.
QString sheetNameFor(const QString& wanted, int part) {
    QString name = wanted;
    static const QString forbidden = QStringLiteral("[]:*?/\\");
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        if (forbidden.contains(c) || c.unicode() < 0x20 || xlsxSpelledAsEscape(name, i)) name[i] = QLatin1Char('_');
    }
    name = name.trimmed();
    if (name.startsWith(QLatin1Char('\''))) name[0] = QLatin1Char('_');
    if (name.isEmpty()) name = QStringLiteral("Sheet");
    const QString suffix = part > 1 ? QStringLiteral("(%1)").arg(part) : QString();
    return name.left(kMaxSheetNameChars - static_cast<int>(suffix.size())) + suffix;
}

lxw_datetime toLxw(const QDate& d, const QTime& t) {
    lxw_datetime v{};
    v.year = d.year();
    v.month = d.month();
    v.day = d.day();
    v.hour = t.hour();
    v.min = t.minute();
    v.sec = t.second() + t.msec() / 1000.0;
    return v;
}

// "B7": the cell at row 6, column 1 (both from 0), as a spreadsheet program names it.
QString cellName(int row, int column) {
    QString letters;
    for (int c = column + 1; c > 0; c = (c - 1) / 26) letters.prepend(QChar(u'A' + (c - 1) % 26));
    return letters + QString::number(row + 1);
}

// What the library says went wrong, in the program's words.
QString lxwError(lxw_error e) {
    switch (e) {
        case LXW_ERROR_MEMORY_MALLOC_FAILED:
            return QStringLiteral("内存不足");
        case LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED:
            return QStringLiteral("文字太长，一个单元格容纳不下");
        case LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE:
            return QStringLiteral("行数或列数超出了工作表的范围");
        default:
            return QStringLiteral("表格写入组件出错（代码%1）").arg(int(e));
    }
}

// What an errno means for the file being written, in words a user acts on.
QString causeOf(int error) {
    switch (error) {
        case ENOSPC:
        case EDQUOT:
            return QStringLiteral("磁盘空间不足");
        case EFBIG:
            return QStringLiteral("文件太大，超过了允许的大小");
        case EROFS:
            return QStringLiteral("文件夹只读");
        case EACCES:
        case EPERM:
            return QStringLiteral("没有写入权限");
        case ENAMETOOLONG:
            return QStringLiteral("文件名太长");
        case ENOENT:
        case ENOTDIR:
            return QStringLiteral("文件夹不存在");
        case EISDIR:
            return QStringLiteral("同名的文件夹已存在");
        case EMFILE:
        case ENFILE:
            return QStringLiteral("打开的文件太多");
        case ENOMEM:
            return QStringLiteral("内存不足");
        default:
            return QStringLiteral("读写错误");
    }
}

// libxlsxwriter zips a workbook in workbook_close, which reads the clock through gmtime():
// one workbook is closed at a time in the whole program.
std::mutex& closeMutex() {
    static std::mutex m;
    return m;
}

// A write past the process's file-size limit ends the process unless SIGXFSZ is ignored; with
// it ignored the write fails with EFBIG, and the export says so.
void ignoreFileSizeSignal() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction now {};
        if (sigaction(SIGXFSZ, nullptr, &now) == 0 && now.sa_handler == SIG_DFL) {
            struct sigaction ignore {};
            ignore.sa_handler = SIG_IGN;
            sigemptyset(&ignore.sa_mask);
            sigaction(SIGXFSZ, &ignore, nullptr);
        }
    });
}

const QString kTempPrefix = QStringLiteral(".tavosms-export-");
const QString kTempSuffix = QStringLiteral(".tmp");
constexpr int kTempRandomChars = 8;

// A sheet's temporary file that refuses its writes with `error` once it has taken `budget`
// bytes, as a disk does when it fills (tests only).
struct FailingFile {
    FILE* inner;
    qint64 budget;
    int error;
};

ssize_t failingWrite(void* cookie, const char* buf, size_t size) {
    auto* f = static_cast<FailingFile*>(cookie);
    const size_t room = size_t(std::max<qint64>(f->budget, 0));
    const size_t n = std::min(size, room);
    const size_t written = n > 0 ? std::fwrite(buf, 1, n, f->inner) : 0;
    f->budget -= qint64(written);
    if (written < size) errno = f->error;
    return ssize_t(written);
}
ssize_t failingRead(void* cookie, char* buf, size_t size) {
    auto* f = static_cast<FailingFile*>(cookie);
    return ssize_t(std::fread(buf, 1, size, f->inner));
}
int failingSeek(void* cookie, off64_t* offset, int whence) {
    auto* f = static_cast<FailingFile*>(cookie);
    if (fseeko(f->inner, *offset, whence) != 0) return -1;
    *offset = ftello(f->inner);
    return 0;
}
int failingClose(void* cookie) {
    auto* f = static_cast<FailingFile*>(cookie);
    const int r = std::fclose(f->inner);
    delete f;
    return r;
}

// The sheet's rows from here on go through a file that fails with `error` after a few blocks.
void makeSheetDataFail(lxw_worksheet* ws, int error) {
    auto* cookie = new FailingFile{ws->optimize_tmpfile, 64 * 1024, error};
    FILE* f = fopencookie(cookie, "w+", {failingRead, failingWrite, failingSeek, failingClose});
    if (!f) {
        delete cookie;
        return;
    }
    ws->optimize_tmpfile = f;
    ws->file = f;
}

// Whether a part's last bytes close it: its root element's end tag, perhaps followed by blanks.
bool endsAsPart(const std::string& tail) {
    size_t end = tail.size();
    while (end > 0 && std::isspace(static_cast<unsigned char>(tail[end - 1]))) --end;
    if (end < 4 || tail[end - 1] != '>') return false;
    const size_t open = tail.rfind('<', end - 1);
    return open != std::string::npos && open + 1 < end && tail[open + 1] == '/';
}

}  // namespace

bool XlsxWriter::isTemporaryName(const QString& fileName) {
    static const QRegularExpression pattern(
        QStringLiteral("^\\.tavosms-export-[A-Za-z0-9]{%1}\\.tmp$").arg(kTempRandomChars));
    return pattern.match(fileName).hasMatch();
}

XlsxWriter::XlsxWriter(QString path, Options options) : m_path(std::move(path)), m_options(options) {
    if (m_options.maxDataRows < 1) m_options.maxDataRows = 1;
    if (m_options.maxDataRows > kMaxDataRows) m_options.maxDataRows = kMaxDataRows;
}

XlsxWriter::~XlsxWriter() {
    abandon();
}

void XlsxWriter::abandon() {
    if (m_book) {
        // Thrown away unwritten: the library keeps the sheets' temporary files open past its
        // free, so they are closed here (their space goes with them).
        for (SheetCheck& c : m_sheets) {
            lxw_worksheet* ws = sheet(c.sheet);
            if (ws->optimize_tmpfile) std::fclose(ws->optimize_tmpfile);
            ws->optimize_tmpfile = nullptr;
            ws->file = nullptr;
        }
        lxw_workbook_free(book(m_book));
        m_book = nullptr;
    }
    m_sheets.clear();
    if (!m_tempPath.isEmpty()) {
        ::unlink(QFile::encodeName(m_tempPath).constData());
        m_tempPath.clear();
    }
    if (m_tempFd >= 0) {
        ::close(m_tempFd);
        m_tempFd = -1;
    }
}

bool XlsxWriter::fail(const QString& why) {
    if (!m_failed) m_error = why;
    m_failed = true;
    return false;
}

bool XlsxWriter::writeFailed(WritePlace place, int error) {
    Q_UNUSED(place);
    switch (error) {
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
        case EIO:
        case EACCES:
        case EPERM:
        case EROFS:
        case ENAMETOOLONG:
        case ENOENT:
        case ENOTDIR:
        case EISDIR:
        case ELOOP:
        case EMFILE:
        case ENFILE:
        case ENOMEM:
            break;
        default: {
            // A write the library did not check left no cause behind (or one of its later
            // calls overwrote it): the folder and the process's limits show the usual ones.
            error = 0;
            struct statvfs fs {};
            const QByteArray folder = QFile::encodeName(QFileInfo(m_target).absolutePath());
            rlimit limit{};
            qint64 largest = 0;
            for (const SheetCheck& c : m_sheets) largest = std::max(largest, c.bytes);
            if (::statvfs(folder.constData(), &fs) == 0 && quint64(fs.f_bavail) * fs.f_frsize < 4u * 1024 * 1024)
                error = ENOSPC;
            else if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
                     quint64(largest) + 1024 * 1024 >= quint64(limit.rlim_cur))
                error = EFBIG;
            break;
        }
    }
    return fail(QStringLiteral("无法写入文件“%1”：%2").arg(QDir::toNativeSeparators(m_path), causeOf(error)));
}

bool XlsxWriter::createTemporary(const QString& folder) {
    const QByteArray dir = QFile::encodeName(folder);
    // What an export killed before it could remove its temporary left here: a file of this
    // user's with the temporaries' name that no running export holds locked.
    if (DIR* d = ::opendir(dir.constData())) {
        while (const dirent* e = ::readdir(d)) {
            const QString name = QFile::decodeName(e->d_name);
            if (!isTemporaryName(name)) continue;
            const QByteArray path = dir + '/' + e->d_name;
            const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0) continue;
            struct stat held {
            }, named{};
            if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == ::geteuid() &&
                ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::lstat(path.constData(), &named) == 0 &&
                named.st_dev == held.st_dev && named.st_ino == held.st_ino) {
                ::unlink(path.constData());
            }
            ::close(fd);
        }
        ::closedir(d);
    }

    // The file replaced keeps its permission bits; a new one gets what the umask gives.
    struct stat old {};
    const bool replacing = ::stat(QFile::encodeName(m_target).constData(), &old) == 0;
    static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    int error = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        QString name = kTempPrefix;
        for (int i = 0; i < kTempRandomChars; ++i)
            name += QLatin1Char(kChars[QRandomGenerator::system()->bounded(int(sizeof kChars - 1))]);
        name += kTempSuffix;
        const QString path = folder + QLatin1Char('/') + name;
        const int fd =
            ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            error = errno;
            if (error == EEXIST) continue;
            break;
        }
        m_tempFd = fd;
        m_tempPath = path;
        // (Read, write and run bits only: a workbook never takes the set-ID bits of what it replaces.)
        if ((replacing && ::fchmod(fd, old.st_mode & 0777) != 0) || ::flock(fd, LOCK_EX) != 0) {
            error = errno;
            abandon();
            break;
        }
        return true;
    }
    return writeFailed(WritePlace::Zip, error);
}

bool XlsxWriter::begin() {
    if (m_book) return true;
    if (m_failed) return false;
    ignoreFileSizeSignal();
    const QFileInfo chosen(m_path);
    if (chosen.fileName().isEmpty()) return fail(QStringLiteral("没有给出文件名"));
    // A symbolic link stays: the file it names is the one replaced.
    m_target = chosen.absoluteFilePath();
    for (int hops = 0; QFileInfo(m_target).isSymLink(); ++hops) {
        if (hops == 40) return writeFailed(WritePlace::Zip, ELOOP);
        m_target = QFileInfo(m_target).symLinkTarget();
    }
    const QFileInfo target(m_target);
    if (target.isDir()) return writeFailed(WritePlace::Zip, EISDIR);
    // The temporary sits beside the file it replaces, so the final rename stays on one file
    // system; the sheets' rows wait in the same folder.
    const QString folder = target.absolutePath();
    if (!createTemporary(folder)) return false;

    m_tmpdir = QFile::encodeName(folder);
    lxw_workbook_options opts{};
    opts.constant_memory = LXW_TRUE;
    opts.use_zip64 = LXW_TRUE;
    opts.tmpdir = m_tmpdir.data();
    const QByteArray local = QFile::encodeName(m_tempPath);
    m_book = workbook_new_opt(local.constData(), &opts);
    if (!m_book) {
        abandon();
        return fail(QStringLiteral("无法创建文件“%1”：内存不足").arg(QDir::toNativeSeparators(m_path)));
    }
    lxw_format* date = workbook_add_format(book(m_book));
    format_set_num_format(date, "yyyy-mm-dd");
    lxw_format* dateTime = workbook_add_format(book(m_book));
    format_set_num_format(dateTime, "yyyy-mm-dd hh:mm:ss");
    m_dateFormat = date;
    m_dateTimeFormat = dateTime;
    return true;
}

bool XlsxWriter::startSheet() {
    const QString base = sheetNameFor(m_sheetName, m_part);
    QString name = base;
    // Sheet names are unique in a workbook.
    for (int n = 2; workbook_get_worksheet_by_name(book(m_book), name.toUtf8().constData()); ++n) {
        const QString suffix = QStringLiteral("~%1").arg(n);
        name = base.left(kMaxSheetNameChars - static_cast<int>(suffix.size())) + suffix;
    }
    errno = 0;
    m_sheet = workbook_add_worksheet(book(m_book), name.toUtf8().constData());
    // The library makes the sheet's temporary file here: a folder that takes no file fails it.
    if (!m_sheet) return writeFailed(WritePlace::SheetData, errno);
    m_currentName = name;
    ++m_sheetCount;
    m_sheets.push_back({m_sheet, 0});
    if (m_options.fault) {
        if (const int error = m_options.fault(WritePlace::SheetData)) makeSheetDataFail(sheet(m_sheet), error);
    }
    m_row = 0;
    if (!m_headers.isEmpty()) {
        for (int c = 0; c < m_headers.size(); ++c) {
            if (!writeText(0, c, m_headers.at(c))) return false;
        }
        m_row = 1;
    }
    return true;
}

const char* XlsxWriter::utf8Of(QStringView text) {
    // At most three bytes a unit (a surrogate pair takes four for its two); unpaired surrogates
    // never get here: they are spelled as escapes first.
    m_utf8.resize(size_t(text.size()) * 3 + 1);
    QStringEncoder encoder(QStringEncoder::Utf8);
    char* end = encoder.appendToBuffer(m_utf8.data(), text);
    *end = '\0';
    return m_utf8.data();
}

bool XlsxWriter::writeText(int row, int column, const QString& text) {
    if (text.isEmpty()) return true;
    // Most texts hold no unit that is spelled as an escape (nor a "_" that might begin one):
    // they go into the part as they are, without a spelled copy per cell.
    bool plain = true;
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c < 0x20 || c == u'_' || (c >= 0xD800 && c <= 0xDFFF) || c >= 0xFFFE) {
            plain = false;
            break;
        }
    }
    // Every unit of the text goes into the part, those XML cannot hold spelled as escapes; a
    // text a cell cannot hold whole is refused, never cut.
    const QString spelled = plain ? QString() : xlsxEscaped(text);
    const QString& written = plain ? text : spelled;
    if (written.size() > kMaxCellChars) {
        return fail(QStringLiteral("工作表“%1”的单元格%2的文字有%3个字符，超过了一个单元格能容纳的%4个")
                        .arg(m_currentName, cellName(row, column))
                        .arg(written.size())
                        .arg(kMaxCellChars));
    }
    const lxw_error e = worksheet_write_string(sheet(m_sheet), static_cast<lxw_row_t>(row),
                                               static_cast<lxw_col_t>(column), utf8Of(written), nullptr);
    if (e != LXW_NO_ERROR) return fail(lxwError(e));
    return true;
}

bool XlsxWriter::addSheet(const QString& name, const QStringList& headers) {
    if (m_closed) return fail(QStringLiteral("工作簿已经写完，不能再写入"));
    if (!begin()) return false;
    m_sheetName = name;
    m_headers = headers;
    m_part = 1;
    return startSheet();
}

bool XlsxWriter::writeRow(const QVariantList& cells) {
    if (m_failed) return false;
    if (m_closed) return fail(QStringLiteral("工作簿已经写完，不能再写入"));
    if (!m_sheet && !addSheet(QStringLiteral("Sheet1"))) return false;
    const int headerRows = m_headers.isEmpty() ? 0 : 1;
    if (m_row - headerRows >= m_options.maxDataRows) {
        ++m_part;
        if (!startSheet()) return false;
    }
    const auto row = static_cast<lxw_row_t>(m_row);
    errno = 0;
    for (int c = 0; c < cells.size(); ++c) {
        const QVariant& v = cells.at(c);
        const auto col = static_cast<lxw_col_t>(c);
        lxw_error e = LXW_NO_ERROR;
        if (v.isNull() || !v.isValid()) continue;
        switch (v.typeId()) {
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::LongLong:
            case QMetaType::ULongLong:
            case QMetaType::Double:
            case QMetaType::Float:
            case QMetaType::Short:
            case QMetaType::UShort:
            case QMetaType::Long:
            case QMetaType::ULong:
                e = worksheet_write_number(sheet(m_sheet), row, col, v.toDouble(), nullptr);
                break;
            case QMetaType::QDate: {
                const QDate d = v.toDate();
                if (!d.isValid()) continue;
                lxw_datetime dt = toLxw(d, QTime(0, 0));
                e = worksheet_write_datetime(sheet(m_sheet), row, col, &dt, static_cast<lxw_format*>(m_dateFormat));
                break;
            }
            case QMetaType::QDateTime: {
                const QDateTime t = v.toDateTime();
                if (!t.isValid()) continue;
                lxw_datetime dt = toLxw(t.date(), t.time());
                e = worksheet_write_datetime(sheet(m_sheet), row, col, &dt, static_cast<lxw_format*>(m_dateTimeFormat));
                break;
            }
            default:
                if (!writeText(m_row, c, v.toString())) return false;
                continue;
        }
        if (e != LXW_NO_ERROR) return fail(lxwError(e));
    }
    ++m_row;
    // A sheet's temporary that stopped taking rows ends the export now, not at its end; the
    // write that failed was one of this row's, so errno still tells why.
    if (std::ferror(sheet(m_sheet)->file)) return writeFailed(WritePlace::SheetData, errno);
    return true;
}

bool XlsxWriter::checkSheetData(bool flush) {
    for (SheetCheck& c : m_sheets) {
        FILE* f = sheet(c.sheet)->optimize_tmpfile;
        if (!f) continue;
        errno = 0;
        if ((flush && std::fflush(f) != 0) || std::ferror(f)) return writeFailed(WritePlace::SheetData, errno);
        if (flush) c.bytes = ftello(f);
    }
    return true;
}

bool XlsxWriter::verifyZip() {
    const QByteArray local = QFile::encodeName(m_tempPath);
    unzFile zip = unzOpen64(local.constData());
    if (!zip) return false;
    const auto closeZip = qScopeGuard([zip] { unzClose(zip); });
    QStringList wanted{QStringLiteral("[Content_Types].xml"), QStringLiteral("xl/workbook.xml"),
                       QStringLiteral("xl/styles.xml"), QStringLiteral("xl/_rels/workbook.xml.rels"),
                       QStringLiteral("_rels/.rels")};
    for (size_t i = 0; i < m_sheets.size(); ++i) wanted << QStringLiteral("xl/worksheets/sheet%1.xml").arg(i + 1);
    std::vector<char> buf(256 * 1024);
    for (int r = unzGoToFirstFile(zip); r == UNZ_OK; r = unzGoToNextFile(zip)) {
        char name[512];
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK) return false;
        const QString part = QString::fromUtf8(name);
        wanted.removeAll(part);
        const bool xml = part.endsWith(QLatin1String(".xml")) || part.endsWith(QLatin1String(".rels"));
        int sheetIndex = -1;
        static const QRegularExpression sheetPart(QStringLiteral("^xl/worksheets/sheet(\\d+)\\.xml$"));
        if (const auto m = sheetPart.match(part); m.hasMatch()) sheetIndex = m.captured(1).toInt() - 1;
        if (sheetIndex >= int(m_sheets.size())) sheetIndex = -1;
        if (unzOpenCurrentFile(zip) != UNZ_OK) return false;
        std::string tail;
        qint64 size = 0;
        for (;;) {
            const int n = unzReadCurrentFile(zip, buf.data(), unsigned(buf.size()));
            if (n < 0) {
                unzCloseCurrentFile(zip);
                return false;
            }
            if (n == 0) break;
            size += n;
            const size_t keep = std::min<size_t>(size_t(n), 64);
            tail.assign(buf.data() + n - keep, keep);
        }
        // The CRC of what was read is checked as the entry closes.
        if (unzCloseCurrentFile(zip) != UNZ_OK) return false;
        // A part the packer could not write whole lost its end (the disk stayed full, the size
        // limit stayed); a sheet's part holds at least every byte its temporary held, between
        // the part's beginning and end.
        if (xml && !endsAsPart(tail)) return false;
        constexpr qint64 kSheetFrameBytes = 128;
        if (sheetIndex >= 0 && m_sheets[size_t(sheetIndex)].bytes > 0 &&
            size < m_sheets[size_t(sheetIndex)].bytes + kSheetFrameBytes)
            return false;
    }
    return wanted.isEmpty();
}

bool XlsxWriter::close() {
    if (m_closed) return !m_failed;
    if (m_failed) {
        abandon();
        return false;
    }
    if (!begin()) return false;
    if (m_sheetCount == 0 && !addSheet(QStringLiteral("Sheet1"))) {
        abandon();
        return false;
    }
    // Every row so far is in the sheets' temporaries (the last one goes in as the book is zipped).
    if (!checkSheetData(true)) {
        abandon();
        return false;
    }
    lxw_error e;
    int error;
    {
        const std::lock_guard<std::mutex> lock(closeMutex());
        errno = 0;
        e = workbook_close(book(m_book));
        // The library leaves the cause of a failed write (its own or one it did not check) here.
        error = errno;
    }
    m_book = nullptr;
    m_closed = true;
    if (e != LXW_NO_ERROR) {
        writeFailed(WritePlace::Zip, error);
        abandon();
        return false;
    }
    if (m_options.fault) {
        if (const int injected = m_options.fault(WritePlace::Zip)) {
            // As a write of the packer that failed unseen leaves the workbook: cut short.
            struct stat st {};
            if (::fstat(m_tempFd, &st) == 0 && ::ftruncate(m_tempFd, st.st_size / 2) == 0) error = injected;
        }
    }
    // Read back before it is placed: a part the packer could not write whole is caught here.
    // It is then synced, so the rename never puts in place a file the disk has not taken.
    if (!verifyZip()) {
        writeFailed(WritePlace::Zip, error);
        abandon();
        return false;
    }
    if (::fsync(m_tempFd) != 0) {
        writeFailed(WritePlace::Zip, errno);
        abandon();
        return false;
    }
    m_sheets.clear();
    return true;
}

bool XlsxWriter::commit() {
    if (!close()) return false;
    if (m_tempPath.isEmpty()) return false;  // placed already
    // rename() replaces the target in one step; the old file stays whole until then.
    const QByteArray from = QFile::encodeName(m_tempPath);
    const QByteArray to = QFile::encodeName(m_target);
    int error = 0;
    if (m_options.fault) error = m_options.fault(WritePlace::Rename);
    if (error == 0 && std::rename(from.constData(), to.constData()) != 0) error = errno;
    if (error != 0) {
        writeFailed(WritePlace::Rename, error);
        abandon();
        return false;
    }
    m_tempPath.clear();
    ::close(m_tempFd);
    m_tempFd = -1;
    return true;
}

}  // namespace tavo::sheets
