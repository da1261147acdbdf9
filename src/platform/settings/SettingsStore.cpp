#include "platform/settings/SettingsStore.h"

#include "platform/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSettings>
#include <QStandardPaths>

#include <cstdio>

namespace vx {

namespace {

using Values = QMap<QString, QString>; // "section/key" -> text

QString text(const QVariant &value)
{
    // A hand-written value with commas reads as a list; it is one text to us.
    return value.typeId() == QMetaType::QStringList ? value.toStringList().join(',') : value.toString();
}

// An empty key, or one with an empty part (a leading, trailing or doubled slash): QSettings would write
// it back under another name, and the read-back check of every later write would fail. No program
// writes such keys; they are garbage and are left out.
bool isMalformedKey(const QString &key)
{
    return key.isEmpty() || key.startsWith('/') || key.endsWith('/') || key.contains("//");
}

Values readAll(const QString &path)
{
    Values values;
    if (!QFileInfo::exists(path))
        return values;
    QSettings store(path, QSettings::IniFormat);
    const QStringList keys = store.allKeys();
    for (const QString &key : keys)
        if (!isMalformedKey(key))
            values.insert(key, text(store.value(key)));
    return values;
}

} // namespace

SettingsStore::SettingsStore(QString configFolder) : m_configFolder(std::move(configFolder))
{
    if (m_configFolder.isEmpty())
        m_configFolder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

QString SettingsStore::filePath(const QString &application) const
{
    return m_configFolder + "/" + application + "/" + application + ".conf";
}

QString SettingsStore::ReadSetting(const QString &application, const QString &section, const QString &key,
                                   const QString &defaultText) const
{
    QSettings store(filePath(application), QSettings::IniFormat);
    // The section matches in any letter case too, as a hand-edited file may spell it; the spelling asked
    // for is searched first.
    QStringList sections;
    for (const QString &group : store.childGroups())
        if (group == section)
            sections.prepend(group);
        else if (group.compare(section, Qt::CaseInsensitive) == 0)
            sections.append(group);
    for (const QString &group : sections) {
        store.beginGroup(group);
        const QStringList keys = store.childKeys();
        for (const QString &stored : keys)
            if (stored.compare(key, Qt::CaseInsensitive) == 0)
                return text(store.value(stored));
        store.endGroup();
    }
    return defaultText;
}

bool SettingsStore::WriteSetting(const QString &application, const QString &section, const QString &key,
                                 const QString &value)
{
    const bool written = write(application, section, key, value);
    // One line when writing starts to fail (an exit writes a dozen keys), one when it works again.
    if (written == m_failing) {
        if (written)
            qCInfo(lcFiles).noquote() << "the settings" << filePath(application) << "are written again";
        else
            qCWarning(lcFiles).noquote() << "the settings" << filePath(application)
                                         << "could not be written (a full disk, or a folder without write access)";
    }
    m_failing = !written;
    return written;
}

bool SettingsStore::write(const QString &application, const QString &section, const QString &key,
                          const QString &value)
{
    const QString path = filePath(application);
    if (!QDir().mkpath(QFileInfo(path).path()))
        return false;

    Values expected = readAll(path);
    const QString prefix = section + "/";
    for (auto it = expected.begin(); it != expected.end();) {
        const bool otherSpelling = it.key().startsWith(prefix, Qt::CaseInsensitive)
                                   && it.key().mid(prefix.size()).compare(key, Qt::CaseInsensitive) == 0;
        it = otherSpelling ? expected.erase(it) : std::next(it);
    }
    expected.insert(prefix + key, value);

    // The new store is written beside the old one and read back before it replaces it: a full disk can
    // cut a write short without any error being reported, and the old file must then stay as it was.
    const QString temporary = path + ".new";
    QFile::remove(temporary);
    {
        QSettings store(temporary, QSettings::IniFormat);
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            store.setValue(it.key(), it.value());
        store.sync();
        if (store.status() != QSettings::NoError) {
            QFile::remove(temporary);
            return false;
        }
    }
    if (readAll(temporary) != expected
        || std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) != 0) {
        QFile::remove(temporary);
        return false;
    }
    return true;
}

} // namespace vx
