#pragma once

#include "platform/settings/SettingsKeys.h"

#include <QHash>
#include <QList>
#include <QString>

namespace vx {

inline const QString AppName = "Vantorix";
inline const QString SettingsSection = "Settings";

// One value to save: its key and its text form.
struct SettingValue {
    SettingKey key;
    QString text;
};

// The per-user settings store: the INI file ~/.config/Vantorix/Vantorix.conf (XDG_CONFIG_HOME honoured),
// section "Settings". Section and key names match without regard to letter case: a read finds any
// spelling, a save replaces every spelling of its keys with the one written. The file is read once, at
// the first read and again only when it changed on disk (an edit by hand while the program runs is seen
// by the next read), and written once per save; keys keep their place in the file and new ones follow in
// the order saved.
class SettingsStore {
public:
    // configFolder: empty = the user's configuration folder.
    explicit SettingsStore(QString configFolder = {});

    // The stored text, or the key's default when absent.
    QString text(const SettingKey &key) const;
    // The stored value in its text form; the key's default when absent or unreadable.
    bool flag(const SettingKey &key) const;
    int number(const SettingKey &key) const; // within the key's range
    double twips(const SettingKey &key) const;

    // Writes the values in one go. False when the store refused the write; the file on disk is then
    // left as it was, and so are the values read.
    bool save(const QList<SettingValue> &values);

    QString filePath() const;

private:
    struct Entry {
        QString key; // "Section/Name", spelled as in the file
        QString value;
    };

    void load() const;
    void remember(QList<Entry> entries) const;
    bool write(const QList<SettingValue> &values);

    QString m_configFolder;
    mutable bool m_loaded = false;
    mutable QByteArray m_loadedStamp;         // the file's identity, size and time when it was read
    mutable QList<Entry> m_entries;           // every key of the file, in file order
    mutable QHash<QString, QString> m_values; // name in lower case -> value, of section "Settings"
    bool m_failing = false;                   // the last save failed, and the log said so
};

} // namespace vx
