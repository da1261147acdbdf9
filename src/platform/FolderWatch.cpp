#include "platform/FolderWatch.h"

#include "platform/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <sys/vfs.h>

namespace vx {

namespace {

// Each burst of events (a copy writes many times) becomes one notice.
constexpr int SettleMs = 250;

} // namespace

FolderWatch::FolderWatch(QObject *parent) : QObject(parent)
{
    m_settle.setSingleShot(true);
    m_settle.setInterval(SettleMs);
    connect(&m_settle, &QTimer::timeout, this, &FolderWatch::settle);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, &m_settle, qOverload<>(&QTimer::start));
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, &m_settle, qOverload<>(&QTimer::start));
    connect(&m_poll, &QTimer::timeout, this, &FolderWatch::compareEntries);
}

void FolderWatch::setFolder(const QString &folder)
{
    // The watcher keeps a path as it was given: one spelling, so that it is found again in its lists.
    const QString clean = folder.isEmpty() ? QString() : QDir::cleanPath(folder);
    if (clean == m_folder)
        return;
    m_folder = clean;
    follow();
}

void FolderWatch::setWatchedFile(const QString &name)
{
    if (name == m_watchedFile)
        return;
    if (!m_watchedFile.isEmpty())
        m_watcher.removePath(filePath(m_watchedFile));
    m_watchedFile = name;
    if (!m_watchedFile.isEmpty() && !m_poll.isActive() && QFileInfo::exists(filePath(name)))
        m_watcher.addPath(filePath(name));
}

void FolderWatch::forcePolling(int intervalMs)
{
    m_forcedPollMs = intervalMs;
    follow();
}

QString FolderWatch::filePath(const QString &name) const
{
    return QDir(m_folder).filePath(name);
}

void FolderWatch::follow()
{
    if (const QStringList paths = m_watcher.files() + m_watcher.directories(); !paths.isEmpty())
        m_watcher.removePaths(paths);
    m_poll.stop();
    m_settle.stop();
    if (m_folder.isEmpty())
        return;
    const QString network = networkFileSystemOf(m_folder);
    if (m_forcedPollMs > 0 || !network.isEmpty()) {
        // Said once for the program, however many lists follow the folder.
        static QSet<QString> logged;
        if (!network.isEmpty() && !logged.contains(m_folder)) {
            logged.insert(m_folder);
            qCInfo(lcFiles).noquote()
                << QString("%1 is on a network file system (%2), which tells of no changes made elsewhere: its "
                           "files are compared every %3 s")
                       .arg(QDir::toNativeSeparators(m_folder), network)
                       .arg(PollIntervalMs / 1000);
        }
        m_entries = readEntries();
        m_poll.start(m_forcedPollMs > 0 ? m_forcedPollMs : PollIntervalMs);
        return;
    }
    m_watcher.addPath(m_folder);
    if (!m_watchedFile.isEmpty() && QFileInfo::exists(filePath(m_watchedFile)))
        m_watcher.addPath(filePath(m_watchedFile));
}

void FolderWatch::settle()
{
    // A file renamed over or deleted takes its watch with it; the new file gets one of its own.
    if (!m_watchedFile.isEmpty() && !m_watcher.files().contains(filePath(m_watchedFile))
        && QFileInfo::exists(filePath(m_watchedFile)))
        m_watcher.addPath(filePath(m_watchedFile));
    // The folder itself renamed away and made again: follow the new one.
    if (!m_watcher.directories().contains(m_folder) && QFileInfo(m_folder).isDir())
        m_watcher.addPath(m_folder);
    emit changed();
}

void FolderWatch::compareEntries()
{
    QHash<QString, FileIdentity> now = readEntries();
    if (now == m_entries)
        return;
    m_entries = std::move(now);
    emit changed();
}

QHash<QString, FileIdentity> FolderWatch::readEntries() const
{
    QHash<QString, FileIdentity> entries;
    const QFileInfoList files = QDir(m_folder).entryInfoList(QDir::Files | QDir::NoDotAndDotDot);
    for (const QFileInfo &file : files)
        if (const std::optional<FileIdentity> identity = identityOf(file))
            entries.insert(file.fileName(), *identity);
    return entries;
}

QString FolderWatch::networkFileSystemOf(const QString &folder)
{
    struct statfs status {};
    if (::statfs(QFile::encodeName(folder).constData(), &status) != 0)
        return QString();
    // The magic numbers of <linux/magic.h> and the kernel's smb/cifs clients.
    switch (static_cast<unsigned long>(status.f_type)) {
    case 0x6969UL:
        return "nfs";
    case 0xFF534D42UL:
    case 0xFE534D42UL:
    case 0x517BUL:
        return "cifs";
    case 0x65735546UL:
        return "fuse";
    default:
        return QString();
    }
}

} // namespace vx
