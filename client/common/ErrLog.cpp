/*
 * Writes the daily error log and answers whether the machine is online. Each log write builds the
 * path from the clock's date, makes the Logs folder if it is missing, and appends one UTF-8 entry,
 * dropping the entry on any failure. IsOnline checks an environment override first, then the Qt
 * network-information backend, then the interface list. LogStepFault and LogAnswerFaults route
 * handler failures into the same log through logHandlerError.
 */
#include "client/common/ErrLog.h"

#include "client/common/HandlerError.h"
#include "platform/core/AppPaths.h"
#include "platform/core/Clock.h"
#include "platform/core/Prompter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkInformation>
#include <QNetworkInterface>

namespace tavo {
namespace {

QString logFolder() {
    return QDir(AppPaths::programFolder()).filePath(QStringLiteral("Logs"));
}

// What the network-information backend says; nullopt when there is none or it does not
// know (containers, machines without a network daemon).
std::optional<bool> backendOnline() {
    // QNetworkInformation needs an application object; without one the interface list decides.
    if (!QCoreApplication::instance()) return std::nullopt;
    // The backend is loaded at most once per process; later calls only read its state.
    static bool tried = false;
    if (!tried) {
        tried = true;
        if (!QNetworkInformation::instance())
            QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
    }
    const QNetworkInformation* info = QNetworkInformation::instance();
    if (!info) return std::nullopt;
    switch (info->reachability()) {
        case QNetworkInformation::Reachability::Disconnected:
            return false;
        // Local and Site reachability count as online, so a LAN with no route out is reported as
        // connected.
        case QNetworkInformation::Reachability::Local:
        case QNetworkInformation::Reachability::Site:
        case QNetworkInformation::Reachability::Online:
            return true;
        case QNetworkInformation::Reachability::Unknown:
            break;
    }
    return std::nullopt;
}

bool anInterfaceIsUp() {
    const auto all = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& itf : all) {
        const auto flags = itf.flags();
        if (flags.testFlag(QNetworkInterface::IsLoopBack)) continue;
        // An interface must be both up and running, and loopback is never counted.
        if (flags.testFlag(QNetworkInterface::IsUp) && flags.testFlag(QNetworkInterface::IsRunning)) return true;
    }
    return false;
}

}  // namespace

QString ErrorLogPath(const QDate& day) {
    return QDir(logFolder()).filePath(day.toString(QStringLiteral("yy-MM-dd")) + QStringLiteral(".Err"));
}

void WriteErrorLog(const QString& message) noexcept {
    try {
        // Anything thrown while getting the system clock is swallowed here, since an exception
        // leaving a noexcept function ends the program.
        WriteErrorLog(message, static_cast<const IClock&>(SystemClock::instance()));
    } catch (...) {
    }
}

void WriteErrorLog(const QString& message, const IClock& clock) noexcept {
    try {
        const QDateTime now = clock.now();
        if (!EnsureFolder(logFolder())) return;
        QFile file(ErrorLogPath(now.date()));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) return;
        QByteArray entry = message.toUtf8();
        entry += '\t';
        // The time is ASCII digits and colons, so its Latin-1 bytes equal its UTF-8 form.
        entry += now.time().toString(QStringLiteral("hh:mm:ss")).toLatin1();
        entry += "\r\n\r\n";
        file.write(entry);
    } catch (...) {
        // The log is the last resort for errors; it has nowhere to report its own.
    }
}

bool EnsureFolder(const QString& path) {
    if (QFileInfo(path).isDir()) return true;
    return QDir().mkdir(path);
}

bool FileExists(const QString& path) {
    return QFileInfo(path).isFile();
}

bool IsOnline() {
    // Any value other than 1 or 0 after trimming, including an unset variable, leaves the decision
    // to the checks below.
    const QByteArray forced = qgetenv("TAVOSMS_ONLINE").trimmed();
    if (forced == "1") return true;
    if (forced == "0") return false;
    if (const auto known = backendOnline()) return *known;
    return anInterfaceIsUp();
}

void LogStepFault(const QString& object, const QString& procedure, const std::exception* e) noexcept {
    if (e)
        logHandlerError(object, procedure, *e);
    else
        logHandlerError(object, procedure, QStringLiteral("未知错误"));
}

void LogAnswerFaults() {
    SetAnswerFaultHook(
        [](const std::exception* e) { LogStepFault(QStringLiteral("Prompter"), QStringLiteral("openMessage"), e); });
}

}  // namespace tavo
