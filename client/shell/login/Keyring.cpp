#include "client/shell/login/Keyring.h"
#include "client/common/WorkScope.h"

#include <QTimer>

#include <qt6keychain/keychain.h>

namespace tavo {

QString SavedLoginKey(const QString& enterpriseId, const QString& userName) {
    return QStringLiteral("login/") + enterpriseId + QLatin1Char('/') + userName;
}

QString DesktopKeyring::serviceName() {
    return QStringLiteral("TavoSMS");
}

namespace {

// Runs a job and waits for it within the time-out. The job deletes itself when it ends,
// also after we stopped waiting; `onFinished` runs only while we still wait.
bool runJob(QKeychain::Job* job, int timeoutMs, const std::function<void(QKeychain::Job*)>& onFinished) {
    job->setAutoDelete(true);
    // Never fall back to a plain-text file: without a keyring nothing is remembered.
    job->setInsecureFallback(false);
    // The connection ends with this call: a job that ends after the wait finds no one.
    QObject waiting;
    bool done = false;
    QObject::connect(job, &QKeychain::Job::finished, &waiting, [&](QKeychain::Job* j) {
        done = true;
        if (onFinished) onFinished(j);
    });
    job->start();
    WorkScope wait(nullptr);
    return wait.waitFor(
        job, &QKeychain::Job::finished, [&] { return done; }, timeoutMs);
}

}  // namespace

std::optional<QString> DesktopKeyring::readPassword(const QString& key) {
    auto* job = new QKeychain::ReadPasswordJob(serviceName());
    job->setKey(key);
    std::optional<QString> result;
    runJob(job, m_timeoutMs, [&](QKeychain::Job* j) {
        if (j->error() == QKeychain::NoError) result = static_cast<QKeychain::ReadPasswordJob*>(j)->textData();
    });
    return result;
}

bool DesktopKeyring::writePassword(const QString& key, const QString& password) {
    auto* job = new QKeychain::WritePasswordJob(serviceName());
    job->setKey(key);
    job->setTextData(password);
    bool ok = false;
    runJob(job, m_timeoutMs, [&](QKeychain::Job* j) { ok = j->error() == QKeychain::NoError; });
    return ok;
}

bool DesktopKeyring::deletePassword(const QString& key) {
    auto* job = new QKeychain::DeletePasswordJob(serviceName());
    job->setKey(key);
    bool ok = false;
    runJob(job, m_timeoutMs,
           [&](QKeychain::Job* j) { ok = j->error() == QKeychain::NoError || j->error() == QKeychain::EntryNotFound; });
    return ok;
}

IKeyring& appKeyring() {
    static DesktopKeyring keyring;
    return keyring;
}

}  // namespace tavo
