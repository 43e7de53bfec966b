// One main for every test executable: a QApplication (offscreen under ctest) so controllers,
// timers, sockets and widgets all have their event loop, inside a home of its own.
#include "client/widgets/AccessibleNames.h"
#include "client/widgets/InputHold.h"
#include "tests/support/BuiltXlsReader.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// A throw-away home for the whole run, removed when it ends: whatever a test or Qt keeps per
// user (settings, the file dialogs' history, caches, autostart entries) lands there and never
// in the user's own home. Set before the application object, which reads these at start.
bool useOwnHome(const QTemporaryDir& home) {
    if (!home.isValid()) return false;
    const QString root = home.path();
    const QString runtime = root + QStringLiteral("/runtime");
    if (!QDir().mkpath(runtime) ||
        !QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return false;
    qputenv("HOME", QFile::encodeName(root));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(root + QStringLiteral("/.config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(root + QStringLiteral("/.local/share")));
    qputenv("XDG_STATE_HOME", QFile::encodeName(root + QStringLiteral("/.local/state")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(root + QStringLiteral("/.cache")));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    const QTemporaryDir home(QDir::tempPath() + QStringLiteral("/tavo-test-home-XXXXXX"));
    if (!useOwnHome(home)) {
        std::fprintf(stderr, "cannot make a temporary home under %s\n", qPrintable(QDir::tempPath()));
        return 2;
    }
    tavo::test::useBuiltXlsReader();
    QApplication app(argc, argv);
    tavo::InstallWorkInputHold();
    tavo::InstallSpokenNames();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
