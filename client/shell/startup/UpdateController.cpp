#include "client/shell/startup/UpdateController.h"

#include "client/protocol/UpdateNames.h"
#include "platform/core/Prompter.h"

namespace tavo {

UpdateController::UpdateController(Deps deps, QObject* parent)
    : UpdateRun(std::move(deps.run), parent),
      m_isOnline(std::move(deps.isOnline)),
      m_setServerUrl(std::move(deps.setServerUrl)),
      m_showLogin(std::move(deps.showLogin)),
      m_cancelFlag(deps.cancelFlag) {}

QString UpdateController::programTitle() const {
    return kProgramTitle;
}

void UpdateController::Form_Load() {
    if (m_cancelFlag) return;  // cancelled earlier in this run: no second check
    beginRun(m_isOnline, m_setServerUrl);
}

void UpdateController::cancelConfirmed() {
    m_cancelFlag = true;
    handOver();
}

FetchChoice UpdateController::choose(const QList<ServerFileRow>& rows) {
    return ChooseClientFetch(rows, m_versions.map);
}

void UpdateController::nothingToFetch(bool newer) {
    if (newer)
        startUpdaterAndEnd(QStringLiteral("xmlRec_RevFinish"));
    else
        handOver();
}

void UpdateController::guardExpired() {
    handOver();
}

DownloadOptions UpdateController::downloadOptions() {
    const int maximum = int(m_fetch.size() + m_done.size()) * 100;
    return ClientDownloadOptions([this] { return m_cancelFlag; }, [this](double v) { emit progressValue(v); },
                                 [this, maximum] { emit progressValue(maximum); }, m_filesDone);
}

void UpdateController::downloadFailed() {
    handOver();
}

void UpdateController::installAll() {
    QSet<QString> failed;
    const InstallOutcome outcome = installDone([](const QString& path) { return std::optional<QString>(path); },
                                               QStringLiteral("UpdateFile"), &failed);
    if (outcome == InstallOutcome::Cancelled) {
        endProgram(0);
        return;
    }
    if (outcome == InstallOutcome::Failed) return;  // the window stays; its cancel button goes on
    recordVersions([&failed](const QString& name) { return name == kUpdaterComponent && !failed.contains(name); });
    startUpdaterAndEnd(QStringLiteral("UpdateFile"));
}

void UpdateController::handOver() {
    finish();
    // The login window is up before this one goes, so the program never has no window.
    if (m_showLogin) m_showLogin();
    emit unloadRequested();
}

void UpdateController::startUpdaterAndEnd(const QString& procedure) {
    if (!startProgram(kUpdaterProgramName, {}, procedure)) {
        // Without the updater the user still gets to work with what is installed.
        handOver();
        return;
    }
    endProgram(0);
}

}  // namespace tavo
