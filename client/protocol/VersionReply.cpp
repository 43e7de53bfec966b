/*
 * Turns the service's version reply into checked rows and chooses from them which files to
 * download. ReadVersionReply parses the rowset and keeps, in reply order, each row whose names are
 * present and plain. Both choice functions pass those rows and the local name-to-version map to
 * one shared choose, which differs only in how an unlisted component counts and what may be
 * fetched.
 */
#include "client/protocol/VersionReply.h"

#include "client/protocol/UpdateNames.h"
#include "client/protocol/XmlRowset.h"

#include <QSet>

namespace tavo {

namespace {

// A name as a log line may show it: control characters become "?", and long names are cut.
QString forLog(const QString& name) {
    // The name is cut before the scan, so at most 60 characters are checked; a tab or newline
    // becomes "?", keeping the log entry on one line.
    QString out = name.left(60);
    for (QChar& c : out)
        if (c.unicode() < 32 || c.unicode() == 127) c = QLatin1Char('?');
    return out;
}

}  // namespace

std::optional<QList<ServerFileRow>> ReadVersionReply(const QString& text, QString* error) {
    QString why;
    std::optional<Recordset> rs = ReadXmlRowset(text, &why);
    if (!rs) {
        if (error) *error = why;
        return std::nullopt;
    }
    const int name = rs->fieldIndex(u"tlName");
    const int file = rs->fieldIndex(u"tfName");
    const int ver = rs->fieldIndex(u"tlVer");
    // A missing column gives a negative index, so all three are checked before any row is read.
    if (name < 0 || file < 0 || ver < 0) {
        if (error) *error = QStringLiteral("The reply lacks tlName, tfName or tlVer");
        return std::nullopt;
    }
    QList<ServerFileRow> rows;
    for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
        ServerFileRow row;
        row.tlName = rs->text(name);
        row.tfName = rs->text(file);
        row.tlVerText = rs->text(ver);
        row.tlVer = LeadingNumber(row.tlVerText);
        if (rs->isNull(name) || rs->isNull(file) || !IsPlainFileName(row.tlName) || !IsPlainFileName(row.tfName)) {
            // Such a name would reach outside the program folder, or is not there at all.
            LogUpdateError(QStringLiteral("xmlRec_RevFinish"), 52,
                           QStringLiteral("Refused the row of component \"%1\", file \"%2\"")
                               .arg(forLog(row.tlName), forLog(row.tfName)));
            continue;
        }
        rows.append(row);
    }
    return rows;
}

namespace {

FetchChoice choose(const QList<ServerFileRow>& rows, const QHash<QString, QString>& map, bool updater) {
    FetchChoice c;
    QSet<QString> seen;
    for (const ServerFileRow& row : rows) {
        // An unlisted component counts as version 1 for the updater, so server version 2 is
        // fetched and 1 is not; the client skips it.
        double local = 0;
        if (map.contains(row.tlName))
            local = LeadingNumber(map.value(row.tlName));
        else if (updater)
            local = 1;
        else
            continue;
        if (!(row.tlVer > local)) continue;
        // Set before the client's filter, so the client learns of any newer listed component even
        // though it fetches only the updater's.
        c.newer = true;
        if (!updater && row.tlName != kUpdaterComponent) continue;
        // Only fetched rows enter seen; a repeated file name stops at once, leaving the entries
        // chosen so far in fetch.
        if (seen.contains(row.tfName)) {
            c.ok = false;
            c.error = QStringLiteral("The file \"%1\" is listed twice").arg(row.tfName);
            return c;
        }
        seen.insert(row.tfName);
        c.fetch.append({row.tfName, row.tlName});
    }
    return c;
}

}  // namespace

FetchChoice ChooseClientFetch(const QList<ServerFileRow>& rows, const QHash<QString, QString>& map) {
    return choose(rows, map, false);
}

FetchChoice ChooseUpdaterFetch(const QList<ServerFileRow>& rows, const QHash<QString, QString>& map) {
    return choose(rows, map, true);
}

}  // namespace tavo
