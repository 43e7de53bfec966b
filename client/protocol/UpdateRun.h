#pragma once

// What the client's update window and the updater do alike: read Tavo.ver, find a service
// host, send the sealed version query, wait for its reply under a guard, download the chosen
// files one per step, install them and record the new versions. Each program decides how a
// run ends (login window, updater, client) in its own controller built on this one.

#include "client/protocol/ChunkDownload.h"
#include "client/protocol/UpdateInstall.h"
#include "client/protocol/VersionList.h"
#include "client/protocol/VersionReply.h"

#include <QObject>
#include <QSet>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <optional>

namespace tavo {

class IClock;
class IPrompter;

// The chunk size of every update download.
inline constexpr int kUpdateChunkSize = 20480;
// How long the version reply may take.
inline constexpr int kVersionGuardMs = 5000;

using DownloadFn = std::function<bool(const QString& url, const QString& folder, const QString& fileName,
                                      const DownloadOptions& options)>;
using StartProgramFn = std::function<bool(const QString& path, const QStringList& arguments)>;

// Starts a program of the program folder, detached, in that folder. Refused (false, error set)
// unless it is a regular executable file inside the folder whose content starts with an ELF
// header or "#!".
bool StartInstalledProgram(const QString& programFolder, const QString& path, const QStringList& arguments,
                           QString* error = nullptr);

// Records the server's versions in the list: each server row whose component take() accepts
// updates the first local row of its name; a component in addIfMissing that has no local row
// gets one.
void SetVer(VersionRows& list, const QList<ServerFileRow>& server, const std::function<bool(const QString&)>& take,
            const QSet<QString>& addIfMissing = {});

class UpdateRun : public QObject {
    Q_OBJECT
public:
    struct Deps {
        IPrompter& prompter;
        const IClock& clock;
        QString programFolder;
        QStringList bases;                                              // service bases probed in order
        std::function<bool(const QString&)> probe;                      // the reachability check
        std::function<bool(const QString&, const QString&)> sendQuery;  // page, content (xHttp.DownXMl)
        DownloadFn download;                                            // DownFileByHTTP with the run's options
        ReplaceFn replace;                                              // ReplaceFileAtomically when empty
        StartProgramFn startProgram;                                    // StartInstalledProgram when empty
        std::function<void(int)> endProgram;
        int guardMs = kVersionGuardMs;
        int stepMs = 100;
    };

    explicit UpdateRun(Deps deps, QObject* parent = nullptr);
    ~UpdateRun() override;

    // The version reply (RevFinish of the query's helper).
    void xmlRec_RevFinish(const QString& DownFile, bool isSuccess);
    // The guard and the download step.
    void tmrWork_Timer();
    void tmrDown_Timer();

    // The desktop session ends: the program ends at once, without a question or another program.
    void sessionEnding();

    // The cancel button and the close box: true when the window may go, because the run is
    // over already or because the user confirmed and cancelConfirmed() ended the run.
    bool cancelRequested();

    QTimer& tmrWork() { return m_tmrWork; }
    QTimer& tmrDown() { return m_tmrDown; }
    const QString& serviceBase() const { return m_base; }
    bool replyHandled() const { return m_replyHandled; }
    // True once the run has handed over or ended: nothing it receives acts any more.
    bool over() const { return m_over; }
    // True while a file comes in: the download runs an event loop of its own inside the run.
    bool downloading() const { return m_downloading; }
    const QList<FetchEntry>& doneList() const { return m_done; }
    const std::optional<VersionRows>& versionList() const { return m_versions.list; }

signals:
    void showRequested();
    void progressMaximum(int maximum);
    void progressValue(double value);
    // A download returned to the run (done, failed or cancelled).
    void downloadReturned();

protected:
    // GetVer: the local version list and map.
    void readVersions();
    // The first base that answers becomes the service base; false when none does.
    bool chooseHost();
    // Seals and sends the query, then switches the guard on.
    void sendVersionQuery();
    // The start of a run: the stored versions read, the connection checked (when connected
    // is given), a service host chosen and handed to hostChosen, and the query sent. A run
    // that cannot go on says why and ends the program.
    void beginRun(const std::function<bool()>& connected = {},
                  const std::function<void(const QString& base)>& hostChosen = {});
    // The user confirmed the cancel question.
    virtual void cancelConfirmed() = 0;
    // The program's title for its boxes.
    virtual QString programTitle() const = 0;
    virtual FetchChoice choose(const QList<ServerFileRow>& rows) = 0;
    // The reply selects nothing to fetch (newer: some listed component is newer).
    virtual void nothingToFetch(bool newer) = 0;
    virtual void guardExpired() = 0;
    virtual DownloadOptions downloadOptions() = 0;
    virtual void downloadFailed() = 0;
    // UpdateFile.
    virtual void installAll() = 0;

    enum class InstallOutcome { Done, Cancelled, Failed };
    // Installs the files of the done list, grouped by component in done-list order, each
    // component's download folder removed after its files. prepare turns a downloaded file
    // into the file to install (nullopt: the file is dropped and its component recorded in
    // failed).
    InstallOutcome installDone(const std::function<std::optional<QString>(const QString& path)>& prepare,
                               const QString& procedure, QSet<QString>* failed);
    // Starts a program of the program folder; a failure is logged with procedure.
    bool startProgram(const QString& name, const QStringList& arguments, const QString& procedure);
    void endProgram(int code = 0);
    // No later event acts: the run handed over to another window or program.
    void finish();
    bool saveVersions();
    // SetVer over the version list, then saved; without a list only a log line.
    void recordVersions(const std::function<bool(const QString&)>& take, const QSet<QString>& addIfMissing = {});

    Deps m_deps;
    VersionState m_versions;
    QString m_base;
    QList<ServerFileRow> m_server;
    QList<FetchEntry> m_fetch;
    QList<FetchEntry> m_done;
    int m_filesDone = 0;
    bool m_replyHandled = false;
    bool m_over = false;
    bool m_downloading = false;

private:
    QTimer m_tmrWork;
    QTimer m_tmrDown;
};

}  // namespace tavo
