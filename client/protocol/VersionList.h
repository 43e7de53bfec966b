#pragma once

// The version list Tavo.ver: one line per installed component, its name, a TAB and its
// version in decimal digits; code page 936, lines ended by CR LF. Both programs read it to
// decide what is out of date and rewrite it after an install.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace tavo {

struct VersionRow {
    qint64 ID = 0;     // the line's running number in the file, from 1
    QString tlName;    // component name
    qint64 tlVer = 0;  // installed version
};
using VersionRows = QList<VersionRow>;

// The rows of the file's bytes, in file order. Any of CR LF, LF or CR ends a line, a UTF-8
// or UTF-16 byte-order mark is honoured, otherwise the text is code page 936. An empty line
// gives no row. The version is the leading whole number of the second field, 0 when there
// is none ("8x" gives 8; a missing field gives 0). Never fails.
VersionRows ParseVersionList(const QByteArray& bytes);

// The file's bytes for rows: "name<TAB>version" CR LF per row, in code page 936. When the
// first name's bytes begin like a byte-order mark, an empty line comes first, so that
// ParseVersionList gives the rows back.
QByteArray FormatVersionList(const VersionRows& rows);

// Reads the file at path; nullopt, logged as "Nimbrel-frmMain-LoadData:", when it cannot
// be read.
std::optional<VersionRows> LoadData(const QString& path);

// Writes rows to path whole (a temporary file beside it, renamed over it). An empty list
// writes nothing and leaves the file as it is. False, logged as "Nimbrel-frmMain-LoadData:",
// when it cannot be written.
bool SaveData(const VersionRows& rows, const QString& path);

// The version list and its map from name to version text (the first row of a name wins;
// later rows of that name stay in the list).
struct VersionState {
    std::optional<VersionRows> list;  // nullopt: the file exists but could not be read
    QHash<QString, QString> map;
};

// Reads path: a missing file gives an empty list and map; an unreadable one no list.
VersionState GetVer(const QString& path);

// The map of a list (first row of a name wins).
QHash<QString, QString> VersionMap(const VersionRows& rows);

}  // namespace tavo
