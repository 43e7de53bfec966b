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
    readVersions();
    if (m_isOnline && !m_isOnline()) {
        m_deps.prompter.warn(QStringLiteral("请确保您已经连上Internet"), programTitle());
        endProgram(0);
        return;
    }
    if (!chooseHost()) {
        m_deps.prompter.warn(QStringLiteral("网络错误，请稍后再试"), programTitle());
        endProgram(0);
        return;
    }
    if (m_setServerUrl) m_setServerUrl(m_base);
    sendVersionQuery();
}

bool UpdateController::cancelRequested() {
    if (over()) return true;
    if (!m_deps.prompter.askOkCancel(QStringLiteral("当前升级正在进行，您确定要取消升级吗？"),
                                     QStringLiteral("退出"))) {
        return false;
    }
    // A download under way stops after its current chunk and keeps its partial file.
    m_cancelFlag = true;
    handOver();
    return true;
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
    if (!m_versions.list) {
        LogUpdateError(QStringLiteral("SetVer"), 91, QStringLiteral("No version list"));
    } else {
        SetVer(*m_versions.list, m_server,
               [&failed](const QString& name) { return name == kUpdaterComponent && !failed.contains(name); });
        saveVersions();
    }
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
