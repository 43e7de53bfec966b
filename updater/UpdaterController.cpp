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
    readVersions();
    if (!chooseHost()) {
        m_deps.prompter.warn(QStringLiteral("网络错误，请稍后再试"), programTitle());
        endProgram(0);
        return;
    }
    sendVersionQuery();
}

bool UpdaterController::cancelRequested() {
    if (over()) return true;
    if (!m_deps.prompter.askOkCancel(QStringLiteral("当前升级正在进行，您确定要取消升级吗？"), QStringLiteral("退出")))
        return false;
    // A partly downloaded file stays; the next run continues it.
    startClientAndEnd(QStringLiteral("pbOK_Click"));
    return true;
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
            const QString tmp = path + QStringLiteral(".Tmp");
            if (UnCompress(path, tmp)) return tmp;
            QFile::remove(tmp);
            QFile::remove(path);
            return std::nullopt;
        },
        QStringLiteral("UpdateFile"), &failed);
    // The client comes first; the versions are recorded only after a complete install.
    startClientAndEnd(QStringLiteral("UpdateFile"));
    if (outcome != InstallOutcome::Done) return;
    if (!m_versions.list) {
        LogUpdateError(QStringLiteral("SetVer"), 91, QStringLiteral("No version list"));
        saveVersions();
        return;
    }
    QSet<QString> downloaded;
    for (const FetchEntry& e : m_done)
        if (!failed.contains(e.tlName)) downloaded.insert(e.tlName);
    // A component with a file that did not install keeps its old version, so it is fetched again.
    SetVer(
        *m_versions.list, m_server, [&failed](const QString& name) { return !failed.contains(name); }, downloaded);
    saveVersions();
}

void UpdaterController::startClientAndEnd(const QString& procedure) {
    startProgram(kClientProgramName, {QStringLiteral("/Run")}, procedure);
    endProgram(0);
}

}  // namespace tavo::nimbrel
