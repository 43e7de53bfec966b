/*
 * Points AppPaths at a throw-away program folder and its config subfolder for the life of a
 * TempHome, and adds helpers that read environment variables and whole text files.
 */
#include "tests/support/TempHome.h"

#include "platform/core/AppPaths.h"

#include <QDir>
#include <QFile>

namespace tavo::test {

TempHome::TempHome() {
    // The config subfolder is created before AppPaths is pointed at it; the program folder is the
    // temporary directory itself.
    QDir(m_dir.path()).mkpath(QStringLiteral("config"));
    AppPaths::overrideForTests(program(), config());
}

TempHome::~TempHome() {
    AppPaths::clearOverrides();
}

QString programDir() {
    return qEnvironmentVariable("TAVO_PROGRAM_DIR");
}
QString sourceDir() {
    return qEnvironmentVariable("TAVO_SOURCE_DIR");
}

QString readText(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll());
}

}  // namespace tavo::test
