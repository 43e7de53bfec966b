// A copy of the program folder the build laid out runs on its own: it starts, ends without
// hanging and keeps every file it writes inside that folder.
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

namespace tavo::test {
namespace {

bool copyFolder(const QString& from, const QString& to) {
    QDir().mkpath(to);
    const QFileInfoList entries = QDir(from).entryInfoList(QDir::Files | QDir::NoDotAndDotDot);
    for (const QFileInfo& f : entries) {
        const QString target = QDir(to).filePath(f.fileName());
        if (!QFile::copy(f.absoluteFilePath(), target)) return false;
        QFile::setPermissions(target, f.permissions());
    }
    return !entries.isEmpty();
}

QStringList filesUnder(const QString& dir) {
    QStringList out;
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) out << it.next();
    return out;
}

TEST(ProgramFolderCopy, StartsAndEndsWithoutWritingOutsideItsFolder) {
    QTemporaryDir root;
    const QString d = root.filePath(QStringLiteral("program"));
    const QString home = root.filePath(QStringLiteral("home"));
    ASSERT_TRUE(copyFolder(programDir(), d)) << programDir().toStdString();
    QDir().mkpath(home);

    QProcess proc;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);  // a write to the user's home would land here
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    env.insert(QStringLiteral("TAVOSMS_HOME"), d);
    env.insert(QStringLiteral("TAVOSMS_CONFIG"), d + QStringLiteral("/config"));
    env.insert(QStringLiteral("TAVOSMS_MSGTRACE"), d + QStringLiteral("/trace"));
    env.insert(QStringLiteral("TAVOSMS_AUTOANSWER"), QStringLiteral("ok"));
    // No service is reachable from here: whichever way the start-up goes, it must end.
    env.insert(QStringLiteral("TAVOSMS_HOSTS"), QStringLiteral("127.0.0.1:9,127.0.0.1:9"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    proc.setProcessEnvironment(env);
    proc.setWorkingDirectory(d);
    proc.start(QDir(d).filePath(QStringLiteral("TavoSMS")), {});
    ASSERT_TRUE(proc.waitForStarted(10000));
    const bool ended = proc.waitForFinished(60000);
    if (!ended) proc.kill();
    ASSERT_TRUE(ended) << "the program hung";
    EXPECT_EQ(proc.exitStatus(), QProcess::NormalExit);

    EXPECT_TRUE(filesUnder(home).isEmpty()) << filesUnder(home).join(' ').toStdString();
    EXPECT_FALSE(readText(d + QStringLiteral("/trace")).isEmpty()) << "the way it ended was shown to the user";
}

}  // namespace
}  // namespace tavo::test
