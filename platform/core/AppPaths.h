#pragma once

#include <QString>

namespace tavo {

// Where the program keeps its files.
//
// The program folder holds the programs, StanDard.mdb, Tavo.ver, Logs/, downloads and
// backups: $TAVOSMS_HOME when set, else the folder of the running executable.
// The config folder holds the settings store and other per-user files:
// $TAVOSMS_CONFIG when set, else the platform's per-user config folder + "/TavoSMS".
class AppPaths {
public:
    static QString programFolder();
    static QString configFolder();
    // A path inside the program folder.
    static QString programFile(const QString& name);
    // A path inside the config folder; the folder is created on demand.
    static QString configFile(const QString& name);

    // Tests point both folders elsewhere without touching the environment.
    static void overrideForTests(const QString& programFolder, const QString& configFolder);
    static void clearOverrides();
};

}  // namespace tavo
