#pragma once

// What the service took and the store could not be made to hold before the program ended: the
// send rows as a tick read them and what the service's answers make of them, kept in a small
// file beside the store until the next start writes them in.
//
// The file is written whole to a temporary beside it, synced and renamed over it, so a crash
// leaves the old file or the new one, never a part. Its lines are UTF-8: a first line naming
// the form, then one line a row, its fields separated by TAB, each percent-encoded so neither a
// TAB nor a line end of a text can split it. Read back, a file larger than kMaxKeptFileBytes,
// one of another form, or any line that is not a row of this form is refused whole: nothing of
// it is taken (a row half read could be written over a row it does not name).

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

class QByteArray;

namespace tavo {

struct KeptRow {
    qint64 id = 0;
    // The row as the tick read it: the store's row must still hold this to take the change.
    QString revCode;
    QString content;
    QDateTime sendDate;
    qint64 state = 0;
    std::optional<qint64> num;
    // What the service's answer makes of it.
    std::optional<qint64> newState;
    std::optional<QDateTime> newSendDate;
    std::optional<qint64> newNum;

    bool operator==(const KeptRow&) const = default;
};

inline constexpr qint64 kMaxKeptFileBytes = 16 * 1024 * 1024;

// The name of the file beside the store file storePath.
QString KeptRowsFile(const QString& storePath);

QByteArray FormatKeptRows(const QList<KeptRow>& rows);
// The rows of a file's bytes; nullopt when they are not a whole file of this form.
std::optional<QList<KeptRow>> ParseKeptRows(const QByteArray& bytes);

// Writes rows to path (temporary, sync, rename); false when any step failed, the old file (or
// none) being left as it was.
bool WriteKeptRows(const QString& path, const QList<KeptRow>& rows);
// The rows kept at path: empty when there is no file; nullopt when it cannot be read or is
// refused.
std::optional<QList<KeptRow>> ReadKeptRows(const QString& path);

}  // namespace tavo
