#pragma once

// The service's version reply (one row per file of a component) and the choice of what to
// fetch from it.

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace tavo {

struct ServerFileRow {
    QString tlName;     // component
    QString tfName;     // file under "/Live/", and its name in the download folder
    QString tlVerText;  // the component's version as sent
    double tlVer = 0;   // its leading number
};

// The rows of a reply in reply order; nullopt (error says why) when the text is not a
// rowset or lacks the tlName, tlVer or tfName column. A row whose names are missing or are not
// plain path components is left out and logged as "Nimbrel-frmMain-xmlRec_RevFinish:".
std::optional<QList<ServerFileRow>> ReadVersionReply(const QString& text, QString* error = nullptr);

struct FetchEntry {
    QString tfName;
    QString tlName;
};

struct FetchChoice {
    bool ok = true;           // false: a file name listed twice (error says which)
    bool newer = false;       // some locally listed component is newer on the server
    QList<FetchEntry> fetch;  // files to download, in reply order
    QString error;
};

// The client's choice: only components named in the local map count, by numeric version;
// only the updater's own component is fetched.
FetchChoice ChooseClientFetch(const QList<ServerFileRow>& rows, const QHash<QString, QString>& map);
// The updater's choice: every component newer than its local version, a component missing
// from the map counting as version 1.
FetchChoice ChooseUpdaterFetch(const QList<ServerFileRow>& rows, const QHash<QString, QString>& map);

}  // namespace tavo
