/*
 * Points Qt's per-user settings, in both native and INI format, at the program's config folder.
 */
#include "platform/gui/QtUserSettings.h"

#include "platform/core/AppPaths.h"

#include <QSettings>

namespace tavo {

void KeepQtSettingsInConfigFolder() {
    const QString folder = AppPaths::configFolder();
    for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(format, QSettings::UserScope, folder);
}

}  // namespace tavo
