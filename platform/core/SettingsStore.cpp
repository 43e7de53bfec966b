/*
 * Wraps an INI-format QSettings and addresses each value by a section and a key joined as
 * "section/key". The default constructor uses TavoSMS.ini in the config folder, which configFile
 * creates when needed. Writes reach the file when sync is called or at QSettings' own timing.
 */
#include "platform/core/SettingsStore.h"

#include "platform/core/AppPaths.h"

#include <QSettings>

namespace tavo {

QString SettingsStore::defaultFile() {
    return AppPaths::configFile(QStringLiteral("TavoSMS.ini"));
}

SettingsStore::SettingsStore() : SettingsStore(defaultFile()) {}

SettingsStore::SettingsStore(const QString& iniFile)
    : m_settings(std::make_unique<QSettings>(iniFile, QSettings::IniFormat)) {}

// The destructor is defined here, where QSettings is a complete type, as unique_ptr needs.
SettingsStore::~SettingsStore() = default;

static QString path(const QString& section, const QString& key) {
    // ("UserInfo", "Name") becomes "UserInfo/Name", the QSettings key of Name in the group
    // UserInfo.
    return section + QLatin1Char('/') + key;
}

QVariant SettingsStore::value(const QString& section, const QString& key, const QVariant& def) const {
    return m_settings->value(path(section, key), def);
}

void SettingsStore::setValue(const QString& section, const QString& key, const QVariant& value) {
    m_settings->setValue(path(section, key), value);
}

void SettingsStore::remove(const QString& section, const QString& key) {
    m_settings->remove(path(section, key));
}

QStringList SettingsStore::keys(const QString& section) const {
    // The group has to be closed again before any other call, or later paths would be read
    // relative to it; childKeys lists only the section's direct keys, not its subgroups.
    m_settings->beginGroup(section);
    const QStringList k = m_settings->childKeys();
    m_settings->endGroup();
    return k;
}

bool SettingsStore::contains(const QString& section, const QString& key) const {
    return m_settings->contains(path(section, key));
}

void SettingsStore::sync() {
    m_settings->sync();
}

QString SettingsStore::fileName() const {
    return m_settings->fileName();
}

}  // namespace tavo
