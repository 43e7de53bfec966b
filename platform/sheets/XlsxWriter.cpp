#include "platform/sheets/XlsxWriter.h"

#include "platform/sheets/XlsxText.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>
#include <QTemporaryFile>

#include <xlsxwriter.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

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

QString lxwError(lxw_error e) {
    return QString::fromUtf8(lxw_strerror(e));
}

}  // namespace

XlsxWriter::XlsxWriter(QString path, Options options) : m_path(std::move(path)), m_options(options) {
    if (m_options.maxDataRows < 1) m_options.maxDataRows = 1;
    if (m_options.maxDataRows > kMaxDataRows) m_options.maxDataRows = kMaxDataRows;
}

XlsxWriter::~XlsxWriter() {
    abandon();
}

void XlsxWriter::abandon() {
    if (m_book) {
        // Closing writes the archive; it goes to the temporary name and is removed below.
        workbook_close(book(m_book));
        m_book = nullptr;
    }
    if (!m_tempPath.isEmpty()) {
        QFile::remove(m_tempPath);
        m_tempPath.clear();
    }
}

bool XlsxWriter::fail(const QString& why) {
    if (!m_failed) m_error = why;
    m_failed = true;
    return false;
}

bool XlsxWriter::begin() {
    if (m_book) return true;
    if (m_failed) return false;
    const QFileInfo target(m_path);
    if (target.fileName().isEmpty()) return fail(QStringLiteral("no file name"));
    if (target.isDir()) return fail(QStringLiteral("“%1” is a folder").arg(m_path));
    // Reserve a unique name beside the target, so the final rename stays on one file system.
    QTemporaryFile reserve(target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                           QStringLiteral(".XXXXXX"));
    reserve.setAutoRemove(false);
    if (!reserve.open()) {
        return fail(QStringLiteral("cannot write in “%1”: %2").arg(target.absolutePath(), reserve.errorString()));
    }
    m_tempPath = reserve.fileName();
    reserve.close();

    lxw_workbook_options opts{};
    opts.constant_memory = LXW_TRUE;
    opts.use_zip64 = LXW_TRUE;
    const QByteArray local = QFile::encodeName(m_tempPath);
    m_book = workbook_new_opt(local.constData(), &opts);
    if (!m_book) {
        QFile::remove(m_tempPath);
        m_tempPath.clear();
        return fail(QStringLiteral("cannot create the workbook"));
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
    m_sheet = workbook_add_worksheet(book(m_book), name.toUtf8().constData());
    if (!m_sheet) return fail(QStringLiteral("cannot add the sheet “%1”").arg(name));
    m_currentName = name;
    ++m_sheetCount;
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
    if (m_closed) return fail(QStringLiteral("the workbook is finished"));
    if (!begin()) return false;
    m_sheetName = name;
    m_headers = headers;
    m_part = 1;
    return startSheet();
}

bool XlsxWriter::writeRow(const QVariantList& cells) {
    if (m_failed) return false;
    if (m_closed) return fail(QStringLiteral("the workbook is finished"));
    if (!m_sheet && !addSheet(QStringLiteral("Sheet1"))) return false;
    const int headerRows = m_headers.isEmpty() ? 0 : 1;
    if (m_row - headerRows >= m_options.maxDataRows) {
        ++m_part;
        if (!startSheet()) return false;
    }
    const auto row = static_cast<lxw_row_t>(m_row);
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
    return true;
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
    const lxw_error e = workbook_close(book(m_book));
    m_book = nullptr;
    m_closed = true;
    if (e != LXW_NO_ERROR) {
        fail(lxwError(e));
        abandon();
        return false;
    }
    return true;
}

bool XlsxWriter::commit() {
    if (!close()) return false;
    if (m_tempPath.isEmpty()) return false;  // placed already
    // rename() replaces the target in one step; the old file stays whole until then.
    const QByteArray from = QFile::encodeName(m_tempPath);
    const QByteArray to = QFile::encodeName(m_path);
    if (std::rename(from.constData(), to.constData()) != 0) {
        fail(QStringLiteral("cannot write “%1”: %2").arg(m_path, QString::fromLocal8Bit(std::strerror(errno))));
        abandon();
        return false;
    }
    QFile(m_path).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    m_tempPath.clear();
    return true;
}

}  // namespace tavo::sheets
