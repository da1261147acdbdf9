#include "platform/settings/SettingsStore.h"

#include "platform/Log.h"
#include "platform/settings/IniText.h"
#include "platform/settings/SettingsForms.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSettings>
#include <QStandardPaths>

#include <algorithm>
#include <atomic>
#include <cstdio>

#include <sys/stat.h>

namespace vx {

namespace {

using Values = QMap<QString, QString>; // "Section/Name" -> text

QString text(const QVariant &value)
{
    // A hand-written value with commas reads as a list; it is one text to us.
    return value.typeId() == QMetaType::QStringList ? value.toStringList().join(',') : value.toString();
}

// An empty key, or one with an empty part (a leading, trailing or doubled slash): it could not be written
// back under its name, and the read-back check of every later save would fail. No program writes such
// keys; they are garbage and are left out.
bool isMalformedKey(const QString &key)
{
    return key.isEmpty() || key.startsWith('/') || key.endsWith('/') || key.contains("//");
}

// The values as QSettings reads them: hand-edited files are read as they always were.
Values readValues(const QString &path)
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

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What tells one version of the file from another: an editor that saves by renaming changes the inode,
// one that writes in place changes the size or the time (to the nanosecond).
QByteArray fileStamp(const QString &path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return "none";
    return QByteArray::number(quint64(info.st_dev)) + ':' + QByteArray::number(quint64(info.st_ino)) + ':'
           + QByteArray::number(qint64(info.st_size)) + ':' + QByteArray::number(qint64(info.st_mtim.tv_sec)) + '.'
           + QByteArray::number(qint64(info.st_mtim.tv_nsec));
}

bool isSettingsKey(const QString &key, const QString &name)
{
    const QString prefix = SettingsSection + '/';
    return key.size() == prefix.size() + name.size() && key.startsWith(prefix, Qt::CaseInsensitive)
           && key.endsWith(name, Qt::CaseInsensitive);
}

} // namespace

SettingsStore::SettingsStore(QString configFolder) : m_configFolder(std::move(configFolder))
{
    if (m_configFolder.isEmpty())
        m_configFolder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

QString SettingsStore::filePath() const
{
    return m_configFolder + "/" + AppName + "/" + AppName + ".conf";
}

void SettingsStore::load() const
{
    const QString path = filePath();
    const QByteArray stamp = fileStamp(path);
    if (m_loaded && stamp == m_loadedStamp)
        return;
    m_loaded = true;
    m_loadedStamp = stamp;
    const Values values = readValues(path);
    // QSettings hands its keys back sorted; the file's own order is kept for the next save.
    const QStringList order = iniKeysInOrder(readBytes(path));
    QList<Entry> entries;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        entries.append({it.key(), it.value()});
    std::stable_sort(entries.begin(), entries.end(), [&order](const Entry &a, const Entry &b) {
        return quint64(order.indexOf(a.key)) < quint64(order.indexOf(b.key)); // keys not found go last
    });
    remember(std::move(entries));
}

void SettingsStore::remember(QList<Entry> entries) const
{
    m_entries = std::move(entries);
    m_values.clear();
    // A hand-edited file may hold one key in several spellings: the section spelled as the program
    // writes it comes first, then the first spelling in QSettings' order, as reads always found them.
    QMap<QString, QString> byKey;
    for (const Entry &entry : m_entries)
        byKey.insert(entry.key, entry.value);
    const QString prefix = SettingsSection + '/';
    for (const bool exactSection : {true, false})
        for (auto it = byKey.cbegin(); it != byKey.cend(); ++it) {
            const QString &key = it.key();
            const QString name = key.mid(prefix.size()).toLower();
            if (key.startsWith(prefix, exactSection ? Qt::CaseSensitive : Qt::CaseInsensitive) && !name.contains('/')
                && !m_values.contains(name))
                m_values.insert(name, it.value());
        }
}

QString SettingsStore::text(const SettingKey &key) const
{
    load();
    return m_values.value(key.name.toLower(), key.defaultText);
}

bool SettingsStore::flag(const SettingKey &key) const
{
    return boolFromSetting(text(key), boolFromSetting(key.defaultText, false));
}

int SettingsStore::number(const SettingKey &key) const
{
    return intFromSetting(text(key), key.defaultText.toInt(), key.minimum, key.maximum);
}

double SettingsStore::twips(const SettingKey &key) const
{
    return twipsFromSetting(text(key), key.defaultText.toDouble());
}

bool SettingsStore::save(const QList<SettingValue> &values)
{
    const bool written = write(values);
    // One line when saving starts to fail, one when it works again.
    if (written == m_failing) {
        if (written)
            qCInfo(lcFiles).noquote() << "the settings" << filePath() << "are written again";
        else
            qCWarning(lcFiles).noquote() << "the settings" << filePath()
                                         << "could not be written (a full disk, or a folder without write access)";
    }
    m_failing = !written;
    return written;
}

bool SettingsStore::write(const QList<SettingValue> &values)
{
    const QString path = filePath();
    if (!QDir().mkpath(QFileInfo(path).path()))
        return false;

    // The file as it is now, so that keys added by hand while the program ran are kept.
    m_loaded = false;
    load();
    QList<Entry> entries = m_entries;
    for (const SettingValue &value : values) {
        const Entry written{SettingsSection + '/' + value.key.name, value.text};
        auto other = [&value](const Entry &entry) { return isSettingsKey(entry.key, value.key.name); };
        const auto first = std::find_if(entries.begin(), entries.end(), other);
        if (first == entries.end()) {
            entries.append(written);
        } else {
            *first = written;
            entries.erase(std::remove_if(first + 1, entries.end(), other), entries.end());
        }
    }
    QList<std::pair<QString, QString>> pairs;
    Values expected;
    for (const Entry &entry : entries) {
        pairs.append({entry.key, entry.value});
        expected.insert(entry.key, entry.value);
    }
    const QByteArray bytes = iniText(pairs);

    // The new file is written beside the old one and read back before it replaces it: a full disk can
    // cut a write short without any error being reported, and the old file must then stay as it was.
    // Each save has a name of its own, as QSettings keeps a file it read and trusts its size and time.
    static std::atomic<int> saves = 0;
    const QString temporary = path + ".new" + QString::number(++saves);
    QFile::remove(temporary);
    {
        QFile file(temporary);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush()) {
            file.close();
            QFile::remove(temporary);
            return false;
        }
        // QSettings trusts a file it has read while its size and time stay the same: a save within the
        // millisecond of the last one gets a later time, so that no reader takes the new file for the old.
        const QDateTime previous = QFileInfo(path).lastModified();
        if (previous.isValid() && file.fileTime(QFileDevice::FileModificationTime) <= previous)
            file.setFileTime(previous.addMSecs(1), QFileDevice::FileModificationTime);
    }
    if (readBytes(temporary) != bytes || readValues(temporary) != expected
        || std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) != 0) {
        QFile::remove(temporary);
        return false;
    }
    remember(std::move(entries));
    m_loadedStamp = fileStamp(path);
    return true;
}

} // namespace vx
