/*
 * Installs downloaded update files into the program folder. install checks the name, checks a
 * store update's content and backs up the current store, then reads the source whole and hands it
 * to the replace step, ReplaceFileAtomically unless the caller gives another. A permission-type
 * failure becomes a question to close the running file, repeated until the replace succeeds or the
 * user cancels.
 */
#include "client/protocol/UpdateInstall.h"

#include "client/protocol/UpdateNames.h"
#include "platform/core/Clock.h"
#include "platform/core/Prompter.h"
#include "platform/store/Sqlite.h"
#include "platform/store/Store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace tavo {

namespace {

// Owner, group and others may read and run, only the owner writes (0755); kPlainMode is 0644 and
// kPrivateMode 0600.
constexpr QFileDevice::Permissions kExecutableMode =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadUser |
    QFileDevice::WriteUser | QFileDevice::ExeUser | QFileDevice::ReadGroup | QFileDevice::ExeGroup |
    QFileDevice::ReadOther | QFileDevice::ExeOther;
constexpr QFileDevice::Permissions kPlainMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ReadUser | QFileDevice::WriteUser |
                                                QFileDevice::ReadGroup | QFileDevice::ReadOther;
constexpr QFileDevice::Permissions kPrivateMode =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser;

bool looksExecutable(const QByteArray& data) {
    return data.startsWith(
               "\x7F"
               "ELF") ||
           data.startsWith("#!");
}

ReplaceResult problem(const QString& text) {
    // Matched on the error text; "ermission denied" covers both capitalisations, and only
    // PermissionDenied makes install ask the user instead of giving up.
    const bool denied = text.contains(QLatin1String("ermission denied")) ||
                        text.contains(QLatin1String("not writable")) ||
                        text.contains(QLatin1String("Operation not permitted"));
    return {denied ? ReplaceStatus::PermissionDenied : ReplaceStatus::Failed, text};
}

}  // namespace

ReplaceResult ReplaceFileAtomically(const QString& target, const QByteArray& data) {
    const QFileInfo info(target);
    // An existing target keeps its own mode; only a new file takes one from its content.
    const QFileDevice::Permissions mode =
        info.exists() ? QFile::permissions(target) : (looksExecutable(data) ? kExecutableMode : kPlainMode);
    QSaveFile file(target);
    // Without the fallback, QSaveFile fails to open rather than write straight into the target, so
    // the target is replaced whole or not touched.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly)) return problem(file.errorString());
    if (file.write(data) != data.size()) {
        // The reason is read before cancelWriting, which discards the temporary file and leaves
        // the target as it was.
        const QString why = file.errorString();
        file.cancelWriting();
        return problem(why);
    }
    // The mode is set on the new file before it takes the target's place.
    file.setPermissions(mode);
    if (!file.commit()) return problem(file.errorString());
    // The mode is checked on the replaced file and set once more if needed; a failure here is
    // Failed, so it raises no question.
    if (QFile::permissions(target) != mode && !QFile::setPermissions(target, mode))
        return {ReplaceStatus::Failed, QStringLiteral("Cannot set the mode of %1").arg(info.fileName())};
    return {};
}

QString StoreBackupPath(const QString& programFolder, const QDateTime& now) {
    // The stamp's finest unit is the second, so two backups in the same second get the same path
    // and BackupStore refuses the second.
    return QDir(programFolder)
        .filePath(kBackupFolderName + QStringLiteral("/StanDard-") + now.toString(QStringLiteral("yyyyMMddHHmmss")) +
                  QStringLiteral(".mdb"));
}

bool BackupStore(const QString& storePath, const QString& backupPath, QString* error) {
    // Every failure stores the reason when asked and removes the backup path before returning
    // false.
    auto fail = [&](const QString& why) {
        if (error) *error = why;
        QFile::remove(backupPath);
        return false;
    };
    if (!QDir().mkpath(QFileInfo(backupPath).absolutePath()))
        return fail(QStringLiteral("Cannot make the backup folder"));
    if (QFileInfo::exists(backupPath)) return fail(QStringLiteral("The backup file exists already"));
    {
        // An empty file of the private mode first: the copy fills it and keeps the mode.
        QFile empty(backupPath);
        if (!empty.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return fail(empty.errorString());
        empty.setPermissions(kPrivateMode);
    }
    SqliteDb db;
    // The store is only read; VACUUM INTO writes a copy into the prepared file, and the copy must
    // pass CheckStoreFile before it counts.
    if (!db.open(storePath, SqliteDb::Mode::ReadOnly)) return fail(db.lastError());
    if (!db.exec(QStringLiteral("VACUUM INTO ?1"), {backupPath})) return fail(db.lastError());
    db.close();
    if (CheckStoreFile(backupPath) != StoreCheck::Ok) return fail(QStringLiteral("The backup copy does not read back"));
    QFile::setPermissions(backupPath, kPrivateMode);
    return true;
}

QString FileInUseQuestion(const QString& fileName) {
    return QStringLiteral("您需要关闭正在运行的") + fileName + QStringLiteral("，才能继续剩下的安装\r\n请关闭") +
           fileName + QStringLiteral("后点击\"确定\"，点击\"取消\"讲终止本次升级过程。");
}

UpdateInstaller::UpdateInstaller(Deps deps) : m_deps(std::move(deps)) {
    if (!m_deps.replace) m_deps.replace = ReplaceFileAtomically;
}

QString UpdateInstaller::targetFor(const QString& fileName) const {
    return QDir(m_deps.programFolder)
        .filePath(IsStoreUpdateName(fileName) ? QString::fromLatin1(kStoreFileName) : fileName);
}

UpdateInstaller::Result UpdateInstaller::install(const QString& fileName, const QString& sourcePath,
                                                 const QString& procedure) {
    if (!IsPlainFileName(fileName)) {
        LogUpdateError(procedure, 52, QStringLiteral("Bad file name"));
        return Result::Refused;
    }
    const QString target = targetFor(fileName);
    if (IsStoreUpdateName(fileName)) {
        QString why;
        if (CheckStoreFile(sourcePath, &why) != StoreCheck::Ok) {
            LogUpdateError(procedure, 13, QStringLiteral("Refused %1 as the store: %2").arg(fileName, why));
            return Result::Refused;
        }
        // The backup is made only when a store exists; if it fails, install stops as Failed and
        // the current store is left in place.
        if (QFileInfo::exists(target)) {
            const QString copy = StoreBackupPath(m_deps.programFolder, m_deps.clock.now());
            if (!BackupStore(target, copy, &why)) {
                LogUpdateError(procedure, 75, QStringLiteral("No backup of the store, so it stays: %1").arg(why));
                return Result::Failed;
            }
        }
    }
    QFile source(sourcePath);
    if (!source.open(QIODevice::ReadOnly)) {
        LogUpdateError(procedure, 53, source.errorString());
        return Result::Failed;
    }
    const QByteArray data = source.readAll();
    source.close();
    // Ok ends as Installed and Failed is logged; any other status asks the user to close the file,
    // and OK retries the same data while anything else returns Cancelled.
    for (;;) {
        const ReplaceResult r = m_deps.replace(target, data);
        if (r.status == ReplaceStatus::Ok) return Result::Installed;
        if (r.status == ReplaceStatus::Failed) {
            LogUpdateError(procedure, 75, r.error);
            return Result::Failed;
        }
        const MsgAnswer a = m_deps.prompter.message(FileInUseQuestion(fileName), QStringLiteral("退出"),
                                                    MsgIcon::Question, MsgButtons::OkCancel);
        if (a != MsgAnswer::Ok) return Result::Cancelled;
    }
}

}  // namespace tavo
