#pragma once

// Putting downloaded files into the program folder: atomic replacement that keeps a file's
// mode, the store's backup before it is replaced, and the question when a file cannot be
// replaced because something holds it.

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>

namespace tavo {

class IClock;
class IPrompter;

enum class ReplaceStatus { Ok, PermissionDenied, Failed };
struct ReplaceResult {
    ReplaceStatus status = ReplaceStatus::Ok;
    QString error;
};
using ReplaceFn = std::function<ReplaceResult(const QString& target, const QByteArray& data)>;

// Writes data beside target, flushes it to disk and renames it over target. The new file keeps
// target's mode; a file that did not exist gets 0755 when data starts with an ELF header or
// "#!", else 0644.
ReplaceResult ReplaceFileAtomically(const QString& target, const QByteArray& data);

// "<program folder>/备份/StanDard-<yyyyMMddHHmmss>.mdb".
QString StoreBackupPath(const QString& programFolder, const QDateTime& now);

// A consistent copy of the SQLite store at storePath into backupPath (mode 0600; the folder
// is made when missing). False, error set, when no complete copy exists afterwards.
bool BackupStore(const QString& storePath, const QString& backupPath, QString* error = nullptr);

// The question shown when a file cannot be replaced.
QString FileInUseQuestion(const QString& fileName);

// Installs one downloaded file into the program folder.
class UpdateInstaller {
public:
    struct Deps {
        IPrompter& prompter;
        const IClock& clock;
        QString programFolder;
        ReplaceFn replace;  // ReplaceFileAtomically when empty
    };
    enum class Result {
        Installed,
        Refused,    // a store file that is not our store: left out, logged, the old store kept
        Cancelled,  // the user gave up at the in-use question
        Failed,     // logged (procedure name of the caller)
    };

    explicit UpdateInstaller(Deps deps);

    // Where a downloaded file goes: "StanDard*" over the store, else its own name.
    QString targetFor(const QString& fileName) const;

    // Installs the bytes of sourcePath as fileName. A store file must pass the store's own check
    // and the current store is copied to the backup folder first (no copy, no replacement). A
    // replacement refused with permission denied asks the in-use question: OK tries again,
    // Cancel gives Cancelled. Failures are logged with procedure.
    Result install(const QString& fileName, const QString& sourcePath, const QString& procedure);

private:
    Deps m_deps;
};

}  // namespace tavo
