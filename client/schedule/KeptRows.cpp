/*
 * Keeps rows in a text file made of a form line and then one line per row. Each row line holds ten
 * tab-separated fields, closed by the word end. Text fields are UTF-8 percent-encoded, numbers are
 * decimal, times use one fixed form with milliseconds, and an empty field means absent. A write
 * goes to a temporary file in the same folder, which is synced and renamed over the target. A read
 * refuses the whole file on any bad line and reads a missing file as no rows.
 */
#include "client/schedule/KeptRows.h"

#include "platform/core/Utf8Text.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace tavo {

namespace {

const QByteArray kForm = QByteArrayLiteral("TavoSMS kept rows 1");
// id, revCode, content, sendDate, state, num, newState, newSendDate, newNum and the closing end.
constexpr int kFields = 10;
const QString kTimeForm = QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz");

// Percent-encoding turns a tab into %09 and a line end into %0A, so no text can split a field or a
// line.
QByteArray encodeText(const QString& text) {
    return text.toUtf8().toPercentEncoding();
}

QByteArray encodeNumber(const std::optional<qint64>& n) {
    return n ? QByteArray::number(*n) : QByteArray();
}

QByteArray encodeTime(const QDateTime& t) {
    return t.isValid() ? t.toString(kTimeForm).toLatin1() : QByteArray();
}

// A number field: digits with an optional sign, nothing else.
bool decodeNumber(const QByteArray& field, std::optional<qint64>& out) {
    if (field.isEmpty()) {
        out.reset();
        return true;
    }
    bool ok = false;
    const qint64 n = field.toLongLong(&ok);
    // Only text that reads back unchanged is taken: 007 parses as 7, but 7 differs from 007, so it
    // is refused.
    if (!ok || QByteArray::number(n) != field) return false;
    out = n;
    return true;
}

bool decodeTime(const QByteArray& field, std::optional<QDateTime>& out) {
    if (field.isEmpty()) {
        out.reset();
        return true;
    }
    const QDateTime t = QDateTime::fromString(QString::fromLatin1(field), kTimeForm);
    // The same round trip for times: a field whose reformatted text differs is refused.
    if (!t.isValid() || encodeTime(t) != field) return false;
    out = t;
    return true;
}

std::optional<KeptRow> parseRow(const QByteArray& line) {
    const QByteArrayList f = line.split('\t');
    if (f.size() != kFields) return std::nullopt;
    KeptRow row;
    std::optional<qint64> id, state;
    std::optional<QDateTime> sendDate;
    // An empty field decodes without a value, so id and state, which a row needs, fail on the test
    // that follows.
    if (!decodeNumber(f[0], id) || !id || !decodeNumber(f[4], state) || !state) return std::nullopt;
    row.id = *id;
    row.state = *state;
    row.revCode = TextFromUtf8(QByteArray::fromPercentEncoding(f[1]));
    row.content = TextFromUtf8(QByteArray::fromPercentEncoding(f[2]));
    if (!decodeTime(f[3], sendDate) || !decodeNumber(f[5], row.num) || !decodeNumber(f[6], row.newState) ||
        !decodeTime(f[7], row.newSendDate) || !decodeNumber(f[8], row.newNum))
        return std::nullopt;
    // An empty field gives back the invalid time that encodeTime wrote as empty.
    row.sendDate = sendDate.value_or(QDateTime());
    // The last field closes the line, so a line cut short is told from a whole one.
    if (f[9] != "end") return std::nullopt;
    return row;
}

}  // namespace

QString KeptRowsFile(const QString& storePath) {
    return storePath + QStringLiteral(".taken");
}

QByteArray FormatKeptRows(const QList<KeptRow>& rows) {
    QByteArray out = kForm + '\n';
    for (const KeptRow& r : rows) {
        const QByteArrayList fields = {
            QByteArray::number(r.id),    encodeText(r.revCode),
            encodeText(r.content),       encodeTime(r.sendDate),
            QByteArray::number(r.state), encodeNumber(r.num),
            encodeNumber(r.newState),    r.newSendDate ? encodeTime(*r.newSendDate) : QByteArray(),
            encodeNumber(r.newNum),      QByteArrayLiteral("end")};
        out += fields.join('\t') + '\n';
    }
    return out;
}

std::optional<QList<KeptRow>> ParseKeptRows(const QByteArray& bytes) {
    // A file cut mid-line has no final line end and fails here.
    if (bytes.size() > kMaxKeptFileBytes || !bytes.endsWith('\n')) return std::nullopt;
    QByteArrayList lines = bytes.split('\n');
    // Splitting "a\nb\n" gives a, b and an empty tail, which is dropped.
    lines.removeLast();  // after the last line end
    // The form line alone gives an empty list.
    if (lines.isEmpty() || lines.first() != kForm) return std::nullopt;
    QList<KeptRow> rows;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        std::optional<KeptRow> row = parseRow(lines[i]);
        // One bad line refuses the whole file, not just that row.
        if (!row) return std::nullopt;
        rows << std::move(*row);
    }
    return rows;
}

bool WriteKeptRows(const QString& path, const QList<KeptRow>& rows) {
    const QByteArray bytes = FormatKeptRows(rows);
    const QFileInfo target(path);
    // Kept in the target's folder, so the rename stays on one file system.
    QTemporaryFile file(target.absolutePath() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".XXXXXX"));
    if (!file.open()) return false;
    // Each step checked: the rename places only a file that is whole on the disk.
    if (file.write(bytes) != bytes.size() || !file.flush() || ::fsync(file.handle()) != 0) return false;
    file.close();
    if (::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(path).constData()) != 0)
        return false;
    // The file now lives under path, so the temporary object must not remove it.
    file.setAutoRemove(false);
    // The folder's entry too, so the rename outlives a power cut.
    const int folder = ::open(QFile::encodeName(target.absolutePath()).constData(), O_RDONLY | O_DIRECTORY);
    // The rows are in place, but false is returned when the folder cannot be synced.
    if (folder < 0) return false;
    const bool synced = ::fsync(folder) == 0;
    ::close(folder);
    return synced;
}

std::optional<QList<KeptRow>> ReadKeptRows(const QString& path) {
    QFile file(path);
    // A missing file is no rows, which differs from nullopt for a file that cannot be read.
    if (!file.exists()) return QList<KeptRow>();
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxKeptFileBytes) return std::nullopt;
    // Reads at most one byte past the limit, so a file that grew after the size check still fails
    // ParseKeptRows.
    const QByteArray bytes = file.read(kMaxKeptFileBytes + 1);
    if (file.error() != QFileDevice::NoError) return std::nullopt;
    return ParseKeptRows(bytes);
}

}  // namespace tavo
