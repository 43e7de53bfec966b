/*
 * Drives one update run shared by both programs, paced by two timers. beginRun reads the version
 * list, picks the first reachable base, sends the sealed query and arms the single-shot guard;
 * xmlRec_RevFinish parses the reply and lets the subclass choose what to fetch, while
 * tmrWork_Timer hands a still-unhandled query to guardExpired. Each tmrDown_Timer step downloads
 * the first pending file, moves it to the done list and re-arms itself, and an empty pending list
 * calls installAll, which builds on installDone and recordVersions. finish sets m_over and stops
 * both timers, after which every handler returns without acting.
 */
#include "client/protocol/UpdateRun.h"

#include "client/protocol/UpdateNames.h"
#include "platform/core/Prompter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <exception>

namespace tavo {

bool StartInstalledProgram(const QString& programFolder, const QString& path, const QStringList& arguments,
                           QString* error) {
    // Each check below fails through this one line: the reason goes to error when one was given,
    // and false is returned.
    auto refuse = [&](const QString& why) {
        if (error) *error = why;
        return false;
    };
    const QFileInfo info(path);
    // canonicalFilePath resolves links and is empty for a folder that does not exist, which the
    // next check refuses.
    const QString folder = QFileInfo(programFolder).canonicalFilePath();
    if (!info.exists() || !info.isFile()) return refuse(QStringLiteral("%1 is missing").arg(info.fileName()));
    // Comparing the canonical parent refuses a file in a subfolder and a link whose real file lies
    // outside the folder.
    if (folder.isEmpty() || QFileInfo(info.canonicalFilePath()).absolutePath() != folder)
        return refuse(QStringLiteral("%1 is not in the program folder").arg(info.fileName()));
    if (!info.isExecutable()) return refuse(QStringLiteral("%1 is not executable").arg(info.fileName()));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return refuse(file.errorString());
    const QByteArray head = file.read(4);
    // The literal is split so the hex escape stops at 7F; written as one it would also swallow the
    // E and F.
    if (!head.startsWith("\x7F"
                         "ELF") &&
        !head.startsWith("#!"))
        return refuse(QStringLiteral("%1 is not a program").arg(info.fileName()));
    if (!QProcess::startDetached(info.absoluteFilePath(), arguments, programFolder))
        return refuse(QStringLiteral("%1 did not start").arg(info.fileName()));
    return true;
}

void SetVer(VersionRows& list, const QList<ServerFileRow>& server, const std::function<bool(const QString&)>& take,
            const QSet<QString>& addIfMissing) {
    for (const ServerFileRow& row : server) {
        // Rows whose component take() rejects are skipped; a name the server lists twice ends with
        // the later row's version.
        if (!take(row.tlName)) continue;
        const qint64 version = qint64(row.tlVer);
        bool found = false;
        for (VersionRow& local : list) {
            if (local.tlName == row.tlName) {
                local.tlVer = version;
                found = true;
                break;
            }
        }
        if (!found && addIfMissing.contains(row.tlName)) {
            // A new row takes the last row's ID plus one (last ID 7 gives 8), or 1 in an empty
            // list.
            const qint64 id = list.isEmpty() ? 1 : list.last().ID + 1;
            list.append({id, row.tlName, version});
        }
    }
}

UpdateRun::UpdateRun(Deps deps, QObject* parent) : QObject(parent), m_deps(std::move(deps)) {
    // The default starter is bound to a copy of the program folder and logs its refusal reason
    // under StartProgram.
    if (!m_deps.startProgram) {
        const QString folder = m_deps.programFolder;
        m_deps.startProgram = [folder](const QString& path, const QStringList& args) {
            QString why;
            if (StartInstalledProgram(folder, path, args, &why)) return true;
            LogUpdateError(QStringLiteral("StartProgram"), 53, why);
            return false;
        };
    }
    // Each download step re-arms m_tmrDown itself, so the next step is queued only after the
    // previous download returned.
    m_tmrWork.setSingleShot(true);
    m_tmrWork.setInterval(m_deps.guardMs);
    m_tmrDown.setSingleShot(true);
    m_tmrDown.setInterval(m_deps.stepMs);
    connect(&m_tmrWork, &QTimer::timeout, this, &UpdateRun::tmrWork_Timer);
    connect(&m_tmrDown, &QTimer::timeout, this, &UpdateRun::tmrDown_Timer);
}

UpdateRun::~UpdateRun() = default;

void UpdateRun::readVersions() {
    m_versions = GetVer(QDir(m_deps.programFolder).filePath(kVersionFileName));
}

void UpdateRun::beginRun(const std::function<bool()>& connected,
                         const std::function<void(const QString& base)>& hostChosen) {
    // The versions are read first, even for a run that then ends at the checks below with code 0.
    readVersions();
    if (connected && !connected()) {
        m_deps.prompter.warn(QStringLiteral("请确保您已经连上Internet"), programTitle());
        endProgram(0);
        return;
    }
    if (!chooseHost()) {
        m_deps.prompter.warn(QStringLiteral("网络错误，请稍后再试"), programTitle());
        endProgram(0);
        return;
    }
    if (hostChosen) hostChosen(m_base);
    sendVersionQuery();
}

bool UpdateRun::cancelRequested() {
    if (over()) return true;
    if (!m_deps.prompter.askOkCancel(QStringLiteral("当前升级正在进行，您确定要取消升级吗？"), QStringLiteral("退出")))
        return false;
    cancelConfirmed();
    return true;
}

bool UpdateRun::chooseHost() {
    for (const QString& base : m_deps.bases) {
        // Bases are probed in listed order and the first that answers wins; without a probe none
        // is chosen.
        if (m_deps.probe && m_deps.probe(base)) {
            m_base = base;
            return true;
        }
    }
    return false;
}

void UpdateRun::sendVersionQuery() {
    // The result is not looked at: the guard covers a query that never answers.
    if (m_deps.sendQuery) m_deps.sendQuery(m_base + QStringLiteral("/TavoSMSJM/GetData.asp"), VersionQueryContent());
    // A reply handled before the guard fires makes tmrWork_Timer return at once.
    m_tmrWork.start();
}

void UpdateRun::xmlRec_RevFinish(const QString& DownFile, bool isSuccess) {
    // Replies after the run ended, a second reply after one was handled, and failed transfers are
    // ignored.
    if (m_over || m_replyHandled || !isSuccess) return;
    try {
        QString why;
        std::optional<QList<ServerFileRow>> rows = ReadVersionReply(DownFile, &why);
        // An unreadable reply or a rejected choice only logs: m_replyHandled stays false, so the
        // guard still fires.
        if (!rows) {
            LogUpdateError(QStringLiteral("xmlRec_RevFinish"), 3001, why);
            return;
        }
        if (rows->isEmpty()) {
            m_server.clear();
            m_replyHandled = true;
            nothingToFetch(false);
            return;
        }
        const FetchChoice choice = choose(*rows);
        if (!choice.ok) {
            LogUpdateError(QStringLiteral("xmlRec_RevFinish"), 457, choice.error);
            return;
        }
        m_server = *rows;
        m_replyHandled = true;
        if (choice.fetch.isEmpty()) {
            nothingToFetch(choice.newer);
            return;
        }
        m_fetch = choice.fetch;
        emit showRequested();
        // Each file is worth 100 progress units, so three files give a maximum of 300.
        emit progressMaximum(int(m_fetch.size()) * 100);
        m_tmrDown.start();
    } catch (const std::exception& e) {
        LogUpdateError(QStringLiteral("xmlRec_RevFinish"), 5, QString::fromLocal8Bit(e.what()));
    }
}

void UpdateRun::tmrWork_Timer() {
    m_tmrWork.stop();
    if (m_over || m_replyHandled) return;
    try {
        // An exception from guardExpired is logged and ends the program with code 1.
        guardExpired();
    } catch (const std::exception& e) {
        LogUpdateError(QStringLiteral("tmrWork_Timer"), 5, QString::fromLocal8Bit(e.what()));
        endProgram(1);
    }
}

void UpdateRun::tmrDown_Timer() {
    m_tmrDown.stop();
    if (m_over) return;
    try {
        // The step after the last download finds the list empty and installs everything.
        if (m_fetch.isEmpty()) {
            installAll();
            return;
        }
        const FetchEntry entry = m_fetch.first();
        m_downloading = true;
        bool ok = false;
        try {
            // The file comes from <base>/Live/<tfName> into a folder named after its component
            // inside the program folder.
            ok = m_deps.download(m_base + QStringLiteral("/Live/") + entry.tfName,
                                 QDir(m_deps.programFolder).filePath(entry.tlName), entry.tfName, downloadOptions());
        } catch (...) {
            // The flag is cleared and downloadReturned emitted before the exception goes on, as on
            // a normal return.
            m_downloading = false;
            emit downloadReturned();
            throw;
        }
        m_downloading = false;
        emit downloadReturned();
        if (m_over) return;  // cancelled or ended while the file came in
        if (!ok) {
            downloadFailed();
            return;
        }
        // Only a successful download moves the entry to the done list and schedules the next step.
        ++m_filesDone;
        m_done.append(entry);
        m_fetch.removeFirst();
        m_tmrDown.start();
    } catch (const std::exception& e) {
        LogUpdateError(QStringLiteral("tmrDown_Timer"), 5, QString::fromLocal8Bit(e.what()));
    }
}

void UpdateRun::sessionEnding() {
    finish();
    endProgram(0);
}

UpdateRun::InstallOutcome UpdateRun::installDone(
    const std::function<std::optional<QString>(const QString& path)>& prepare, const QString& procedure,
    QSet<QString>* failed) {
    UpdateInstaller installer({m_deps.prompter, m_deps.clock, m_deps.programFolder, m_deps.replace});
    QStringList components;
    // Each component is taken once, in the order it first appears in the done list.
    for (const FetchEntry& e : m_done)
        if (!components.contains(e.tlName)) components.append(e.tlName);
    for (const QString& component : components) {
        const QDir folder(QDir(m_deps.programFolder).filePath(component));
        // A component whose download folder is missing is skipped without being recorded as
        // failed.
        if (!folder.exists()) continue;
        for (const FetchEntry& e : m_done) {
            if (e.tlName != component) continue;
            const QString path = folder.filePath(e.tfName);
            if (!QFileInfo(path).isFile()) continue;
            const std::optional<QString> source = prepare(path);
            if (!source) {
                failed->insert(component);
                continue;
            }
            const UpdateInstaller::Result r = installer.install(e.tfName, *source, procedure);
            // Cancelled and Failed return at once, leaving this component's folder and the later
            // components in place.
            if (r == UpdateInstaller::Result::Cancelled) return InstallOutcome::Cancelled;
            if (r == UpdateInstaller::Result::Failed) return InstallOutcome::Failed;
            if (r == UpdateInstaller::Result::Refused) failed->insert(component);
        }
        // The folder is removed even when some of its files were dropped or refused.
        QDir(folder).removeRecursively();
    }
    return InstallOutcome::Done;
}

bool UpdateRun::startProgram(const QString& name, const QStringList& arguments, const QString& procedure) {
    // With the default starter a failure is logged twice: the reason under StartProgram, then the
    // name under procedure.
    if (m_deps.startProgram(QDir(m_deps.programFolder).filePath(name), arguments)) return true;
    LogUpdateError(procedure, 53, QStringLiteral("%1 did not start").arg(name));
    return false;
}

void UpdateRun::endProgram(int code) {
    // Both timers are stopped and m_over is set before the end callback runs.
    finish();
    if (m_deps.endProgram) m_deps.endProgram(code);
}

void UpdateRun::finish() {
    m_over = true;
    m_tmrWork.stop();
    m_tmrDown.stop();
}

void UpdateRun::recordVersions(const std::function<bool(const QString&)>& take, const QSet<QString>& addIfMissing) {
    // A list is absent only when the stored file could not be read; then nothing is saved.
    if (!m_versions.list) {
        LogUpdateError(QStringLiteral("SetVer"), 91, QStringLiteral("No version list"));
        return;
    }
    SetVer(*m_versions.list, m_server, take, addIfMissing);
    saveVersions();
}

bool UpdateRun::saveVersions() {
    if (!m_versions.list) {
        LogUpdateError(QStringLiteral("LoadData"), 91, QStringLiteral("No version list to save"));
        return false;
    }
    // SaveData returns true without writing for an empty list, so the file is never emptied.
    return SaveData(*m_versions.list, QDir(m_deps.programFolder).filePath(kVersionFileName));
}

}  // namespace tavo
