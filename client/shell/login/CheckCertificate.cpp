/*
 * Finds and installs the shipped CA certificate and records the install in the settings. It also
 * runs the login's check in a fixed order: encrypted mode, connection, shipped file, service
 * check, then the re-install window.
 */
#include "client/shell/login/CheckCertificate.h"

#include "client/common/ErrLog.h"
#include "client/common/Session.h"
#include "client/protocol/CerCheck.h"
#include "client/shell/login/LoadOptions.h"
#include "platform/core/AppPaths.h"
#include "platform/core/Prompter.h"
#include "platform/core/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace tavo {

QString ShippedCaPath() {
    return AppPaths::programFile(QString::fromLatin1(kCaCertFileName));
}

bool ShippedCaExists() {
    return QFileInfo(ShippedCaPath()).isFile();
}

bool InstallCaCertificate() {
    QFile source(ShippedCaPath());
    if (!source.open(QIODevice::ReadOnly)) return false;
    const QByteArray bytes = source.readAll();
    const QString target = InstalledCaPath();
    // Creates the target folder first, since QSaveFile cannot write into a missing one.
    QDir().mkpath(QFileInfo(target).absolutePath());
    // Written beside and renamed, so a half-written copy is never trusted.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly)) return false;
    if (out.write(bytes) != bytes.size()) {
        // A short write drops the temporary file and leaves any earlier copy untouched.
        out.cancelWriting();
        return false;
    }
    return out.commit();
}

void MarkCertificateInstalled() {
    SettingsStore settings;
    settings.setValue(QStringLiteral("InstallInfo"), QStringLiteral("isFirst"), QStringLiteral("OK"));
    settings.sync();
}

CertCheckResult CheckCertificate(const CertificateCheckEnv& env) {
    // Plain mode passes without any network or file check.
    if (!gEncrypt) return CertCheckResult::Passed;
    if (!IsOnline()) {
        env.prompter->warn(kNoInternetText);
        return CertCheckResult::Failed;
    }
    if (!ShippedCaExists()) {
        env.prompter->warn(kCertMissingText);
        return CertCheckResult::EndProgram;
    }
    if (env.cerCheck && env.cerCheck()) return CertCheckResult::Passed;
    // With no re-install callback, a failed check simply fails.
    const bool ok = env.showReinstall ? env.showReinstall() : false;
    return ok ? CertCheckResult::Passed : CertCheckResult::Failed;
}

}  // namespace tavo
