/*
 * Checks that the program folder follows TAVOSMS_HOME and falls back to the executable's folder
 * when it is unset. Also checks that config files resolve under TAVOSMS_CONFIG and that this
 * folder gets created. A second test writes settings through one SettingsStore and reads them back
 * through a new one in the config folder.
 */
#include "platform/core/AppPaths.h"
#include "platform/core/SettingsStore.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDir>

using namespace tavo;

TEST(AppPaths, EnvironmentChoosesTheFoldersAndTheExecutableFolderIsTheFallback) {
    // qgetenv gives an empty value for an unset variable, so the restore below treats an empty old
    // value as unset.
    const QByteArray oldHome = qgetenv("TAVOSMS_HOME"), oldConfig = qgetenv("TAVOSMS_CONFIG");
    qunsetenv("TAVOSMS_HOME");
    EXPECT_EQ(AppPaths::programFolder(), QCoreApplication::applicationDirPath());
    QTemporaryDir dir;
    qputenv("TAVOSMS_HOME", dir.path().toLocal8Bit());
    qputenv("TAVOSMS_CONFIG", (dir.path() + "/cfg").toLocal8Bit());
    EXPECT_EQ(AppPaths::programFolder(), dir.path());
    EXPECT_EQ(AppPaths::programFile(QStringLiteral("StanDard.mdb")), dir.path() + "/StanDard.mdb");
    EXPECT_EQ(AppPaths::configFile(QStringLiteral("TavoSMS.ini")), dir.path() + "/cfg/TavoSMS.ini");
    EXPECT_TRUE(QDir(dir.path() + "/cfg").exists());
    qputenv("TAVOSMS_HOME", oldHome);
    qputenv("TAVOSMS_CONFIG", oldConfig);
    if (oldHome.isEmpty()) qunsetenv("TAVOSMS_HOME");
    if (oldConfig.isEmpty()) qunsetenv("TAVOSMS_CONFIG");
}

TEST(SettingsStore, KeepsSectionsAndKeysInTheConfigFolder) {
    test::TempHome home;
    {
        SettingsStore s;
        s.setValue(QStringLiteral("Bt"), QStringLiteral("2026-12-13"), QStringLiteral("1"));
        s.setValue(QStringLiteral("Bt"), QStringLiteral("2026-12-14"), QStringLiteral("1"));
        s.setValue(QStringLiteral("Encrypt"), QStringLiteral("isEncrypt"), QStringLiteral("True"));
        // After the removal only the second Bt key should be left. The new instance below reads it
        // back from the file.
        s.remove(QStringLiteral("Bt"), QStringLiteral("2026-12-13"));
    }
    SettingsStore s;
    EXPECT_TRUE(s.fileName().startsWith(home.config()));
    EXPECT_EQ(s.keys(QStringLiteral("Bt")), QStringList{QStringLiteral("2026-12-14")});
    EXPECT_EQ(s.value(QStringLiteral("Encrypt"), QStringLiteral("isEncrypt")).toString(), QStringLiteral("True"));
    EXPECT_FALSE(s.contains(QStringLiteral("InstallInfo"), QStringLiteral("isFirst")));
}
