#pragma once

#include <QString>
#include <QVariant>

#include <memory>

class QSettings;

namespace tavo {

// The per-user settings store: an INI file "TavoSMS.ini" in the config folder with the
// sections the program documents ("Encrypt", "InstallInfo", "UserInfo", "HisDate", "Bt").
class SettingsStore {
public:
    // A store over the default file in the config folder.
    SettingsStore();
    // A store over a given INI file (tests).
    explicit SettingsStore(const QString& iniFile);
    ~SettingsStore();

    QVariant value(const QString& section, const QString& key, const QVariant& def = {}) const;
    void setValue(const QString& section, const QString& key, const QVariant& value);
    void remove(const QString& section, const QString& key);
    QStringList keys(const QString& section) const;
    bool contains(const QString& section, const QString& key) const;
    void sync();
    QString fileName() const;

    static QString defaultFile();

private:
    std::unique_ptr<QSettings> m_settings;
};

}  // namespace tavo
