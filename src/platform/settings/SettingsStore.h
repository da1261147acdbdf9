#pragma once

#include <QString>

namespace vx {

inline const QString AppName = "Vantorix";
inline const QString SettingsSection = "Settings";

// The per-user settings store: an INI file per application, ~/.config/<application>/<application>.conf
// (XDG_CONFIG_HOME honoured). Section and key names match without regard to letter case: a read finds
// any spelling, a write replaces every spelling of its key with the one written.
class SettingsStore {
public:
    // configFolder: empty = the user's configuration folder.
    explicit SettingsStore(QString configFolder = {});

    QString ReadSetting(const QString &application, const QString &section, const QString &key,
                        const QString &defaultText) const;
    // False when the store refused the write; the file on disk is then left as it was.
    bool WriteSetting(const QString &application, const QString &section, const QString &key, const QString &value);

    QString filePath(const QString &application) const;

private:
    bool write(const QString &application, const QString &section, const QString &key, const QString &value);

    QString m_configFolder;
    bool m_failing = false; // the last write failed, and the log said so
};

} // namespace vx
