/*
 * Fills in the shared update run's hooks for the updater. Every hook that ends the run starts the
 * client with /Run and ends the program with code 0, passing along the name of the step that ended
 * it. choose passes the service's file rows and the recorded versions to ChooseUpdaterFetch.
 * downloadOptions wires the run's over() check and its progress signal into the download.
 * installAll inflates each downloaded file to a .Tmp sibling, which installDone then installs.
 */
#include "updater/UpdaterController.h"

#include "client/protocol/UpdateNames.h"
#include "platform/core/Prompter.h"
#include "updater/UnCompress.h"

#include <QFile>

namespace tavo::nimbrel {

UpdaterController::UpdaterController(Deps deps, QObject* parent) : UpdateRun(std::move(deps), parent) {}

QString UpdaterController::programTitle() const {
    return kUpdaterProgramName;
}

void UpdaterController::Form_Load() {
    beginRun();
}

void UpdaterController::cancelConfirmed() {
    startClientAndEnd(QStringLiteral("pbOK_Click"));
}

FetchChoice UpdaterController::choose(const QList<ServerFileRow>& rows) {
    return ChooseUpdaterFetch(rows, m_versions.map);
}

void UpdaterController::nothingToFetch(bool) {
    startClientAndEnd(QStringLiteral("xmlRec_RevFinish"));
}

void UpdaterController::guardExpired() {
    startClientAndEnd(QStringLiteral("tmrWork_Timer"));
}

DownloadOptions UpdaterController::downloadOptions() {
    return UpdaterDownloadOptions([this] { return over(); }, [this](double v) { emit progressValue(v); }, m_filesDone);
}

void UpdaterController::downloadFailed() {
    startClientAndEnd(QStringLiteral("tmrDown_Timer"));
}

void UpdaterController::installAll() {
    QSet<QString> failed;
    const InstallOutcome outcome = installDone(
        [](const QString& path) -> std::optional<QString> {
            // A failed inflate deletes both the partial .Tmp and the download itself; nullopt
            // tells installDone that this file did not install.
            const QString tmp = path + QStringLiteral(".Tmp");
            if (UnCompress(path, tmp)) return tmp;
            QFile::remove(tmp);
            QFile::remove(path);
            return std::nullopt;
        },
        QStringLiteral("UpdateFile"), &failed);
    // The client comes first; the versions are recorded only after a complete install.
    startClientAndEnd(QStringLiteral("UpdateFile"));
    // Only a complete install goes on to record versions; the client has already been started
    // either way.
    if (outcome != InstallOutcome::Done) return;
    QSet<QString> downloaded;
    // Names that installDone put into failed are left out, so downloaded holds only entries whose
    // files installed.
    for (const FetchEntry& e : m_done)
        if (!failed.contains(e.tlName)) downloaded.insert(e.tlName);
    // A component with a file that did not install keeps its old version, so it is fetched again.
    recordVersions([&failed](const QString& name) { return !failed.contains(name); }, downloaded);
}

// endProgram follows startProgram at once, so the updater does not wait for the client.
void UpdaterController::startClientAndEnd(const QString& procedure) {
    startProgram(kClientProgramName, {QStringLiteral("/Run")}, procedure);
    endProgram(0);
}

}  // namespace tavo::nimbrel
