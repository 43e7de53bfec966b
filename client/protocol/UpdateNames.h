#pragma once

// Names and small rules both programs share when they update the program folder.

#include <QString>

namespace tavo {

// The component that holds the updater itself; the client installs only this one.
inline const QString kUpdaterComponent = QStringLiteral("在线升级");
// The two programs in the program folder (no ".exe" here).
inline const QString kClientProgramName = QStringLiteral("TavoSMS");
inline const QString kUpdaterProgramName = QStringLiteral("Nimbrel");
// The version list in the program folder.
inline const QString kVersionFileName = QStringLiteral("Tavo.ver");
// The folder that receives a copy of the store before an update replaces it.
inline const QString kBackupFolderName = QStringLiteral("备份");
// Files whose name begins with this (letter case as written) replace the store.
inline const QString kStoreUpdatePrefix = QStringLiteral("StanDard");

// The query that lists every component with its version and files.
inline const QString kVersionQuery =
    QStringLiteral("sData=Select F.*,U.tlVer,U.tlName from tblLU U,tblLF F where U.tlID=F.tlID");

// One plain path component: not empty, not "." or "..", no "/", "\" or control character.
// Names the server sends become file and folder names inside the program folder, so nothing
// else may pass.
bool IsPlainFileName(const QString& name);

// True when a downloaded file of this name replaces the store (case-sensitive prefix).
bool IsStoreUpdateName(const QString& name);

// The number at the start of a text: leading blanks skipped, an optional sign, digits and
// one "." with more digits; 0 when there is none. "8x" gives 8, "x8" gives 0.
double LeadingNumber(const QString& text);

// "?D=" followed by the sealed query in upper-case hex: the content of the version query,
// which travels in the URL of a POST to "<base>/TavoSMSJM/GetData.asp".
QString VersionQueryContent();

// Writes "Nimbrel-frmMain-<procedure>:<number>\t<description>" to the daily error log.
void LogUpdateError(const QString& procedure, int number, const QString& description);

}  // namespace tavo
