#include "client/shell/startup/mdlMain.h"

#include "client/common/Session.h"
#include "client/shell/login/frmLogin.h"
#include "client/shell/mainwindow/MainWindowHost.h"
#include "client/shell/startup/frmStoreUpgrade.h"
#include "client/shell/startup/frmUpdate.h"
#include "platform/core/AppPaths.h"
#include "platform/core/Prompter.h"
#include "platform/gui/QtPrompter.h"
#include "platform/store/DataSets.h"
#include "platform/store/Store.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>

#include <exception>
#include <memory>

namespace tavo {
namespace {

std::unique_ptr<QLockFile> gInstanceLock;
bool gEnded = false;
int gExitCode = 0;

// True when this is the only copy running in this program folder; the lock is held until
// the process ends.
bool takeInstanceLock() {
    auto lock = std::make_unique<QLockFile>(AppPaths::programFile(kInstanceLockName));
    // A running copy holds the lock for hours: only a dead owner makes it stale.
    lock->setStaleLockTime(0);
    if (lock->tryLock(0)) {
        gInstanceLock = std::move(lock);
        return true;
    }
    // Only a lock held by a live copy stops us; a folder we cannot lock in does not.
    return lock->error() != QLockFile::LockFailedError;
}

}  // namespace

void EndProgram(int exitCode) {
    gEnded = true;
    gExitCode = exitCode;
    QCoreApplication::exit(exitCode);
}

bool ProgramEnded() {
    return gEnded;
}
int ProgramExitCode() {
    return gExitCode;
}

void ResetStartupForTests() {
    discardPreparedMainWindow();
    gInstanceLock.reset();
    gEnded = false;
    gExitCode = 0;
}

bool Main(const QStringList& arguments) {
    IPrompter& prompter = appPrompter();
    try {
        if (!takeInstanceLock()) return false;  // another copy runs: end silently

        const QString storePath = AppPaths::programFile(QString::fromLatin1(kStoreFileName));
        if (!QFileInfo(storePath).isFile()) {
            prompter.warn(kStoreMissingText);
            return false;
        }
        // A store of an earlier layout is brought up to date first, in a window of its own.
        UpgradeStoreAtStart(storePath);

        // The data component is linked in: nothing to register, its store opens at login.
        gDataSets = std::make_shared<DataSets>();

        bool skipUpdateCheck = false;
        const QString leftover = AppPaths::programFile(kLeftoverUpdateFolder);
        if (QFileInfo(leftover).isDir() && !QDir(leftover).removeRecursively()) {
            // A file that cannot be deleted: straight to the login window, no update check.
            skipUpdateCheck = true;
        }

        if (skipUpdateCheck || arguments == QStringList{kRunArgument})
            ShowLoginWindow();
        else
            ShowUpdateWindow();
    } catch (const std::exception& e) {
        prompter.message(QString::fromLocal8Bit(e.what()), QStringLiteral("错误"), MsgIcon::Critical);
        return false;
    }
    return !gEnded;
}

}  // namespace tavo
