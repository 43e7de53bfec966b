/*
 * Resolves the program and config folders, each by the first match of a test override, an
 * environment variable and a platform default. The file helpers join a name onto those folders,
 * and configFile also creates the config folder. The overrides are file-level statics shared by
 * every caller until clearOverrides.
 */
#include "platform/core/AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace tavo {
namespace {
QString gProgramOverride;
QString gConfigOverride;

// An unset variable and an empty one both give an empty string, so an empty variable counts as
// unset.
QString envPath(const char* name) {
    const QByteArray v = qgetenv(name);
    return v.isEmpty() ? QString() : QDir::cleanPath(QString::fromLocal8Bit(v));
}
}  // namespace

QString AppPaths::programFolder() {
    // An empty override means none, so overrideForTests with an empty string leaves that folder on
    // its usual lookup.
    if (!gProgramOverride.isEmpty()) return gProgramOverride;
    const QString env = envPath("TAVOSMS_HOME");
    if (!env.isEmpty()) return QDir(env).absolutePath();
    // applicationDirPath needs a QCoreApplication; before one exists, the working folder is used.
    if (QCoreApplication::instance()) return QCoreApplication::applicationDirPath();
    return QDir::currentPath();
}

QString AppPaths::configFolder() {
    if (!gConfigOverride.isEmpty()) return gConfigOverride;
    const QString env = envPath("TAVOSMS_CONFIG");
    if (!env.isEmpty()) return QDir(env).absolutePath();
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir(base).filePath(QStringLiteral("TavoSMS"));
}

QString AppPaths::programFile(const QString& name) {
    return QDir(programFolder()).filePath(name);
}

QString AppPaths::configFile(const QString& name) {
    QDir dir(configFolder());
    // The result of mkpath is not checked, so the path comes back even when the folder could not
    // be made.
    if (!dir.exists()) dir.mkpath(QStringLiteral("."));
    return dir.filePath(name);
}

void AppPaths::overrideForTests(const QString& programFolder, const QString& configFolder) {
    gProgramOverride = programFolder;
    gConfigOverride = configFolder;
}

void AppPaths::clearOverrides() {
    gProgramOverride.clear();
    gConfigOverride.clear();
}

}  // namespace tavo
