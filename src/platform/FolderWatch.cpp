#include "platform/FolderWatch.h"

#include "platform/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <sys/inotify.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace vx {

namespace {

// Each burst of events (a copy writes many times) becomes one notice; a burst that goes on is told of
// all the same, at least this often.
constexpr int SettleMs = 250;
constexpr int LongestBurstMs = 1000;

// Names that come and go, and writes into a file (a truncation too) as well as their end; the folder
// itself renamed away or deleted.
constexpr uint32_t WatchedEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY | IN_CLOSE_WRITE
                                   | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

} // namespace

FolderWatch::FolderWatch(QObject *parent) : QObject(parent)
{
    m_settle.setSingleShot(true);
    connect(&m_settle, &QTimer::timeout, this, &FolderWatch::settle);
    connect(&m_poll, &QTimer::timeout, this, &FolderWatch::compareEntries);
}

FolderWatch::~FolderWatch()
{
    m_notifier.reset();
    if (m_inotify >= 0)
        ::close(m_inotify);
}

void FolderWatch::setFolder(const QString &folder)
{
    const QString clean = folder.isEmpty() ? QString() : QDir::cleanPath(folder);
    if (clean == m_folder)
        return;
    m_folder = clean;
    follow();
}

void FolderWatch::forcePolling(int intervalMs)
{
    m_forcedPollMs = intervalMs;
    follow();
}

void FolderWatch::follow()
{
    unwatchFolder();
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
    watchFolder();
}

void FolderWatch::watchFolder()
{
    if (m_inotify < 0) {
        m_inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (const int error = errno; m_inotify < 0) {
            qCWarning(lcFiles).noquote() << QString("Changes in %1 cannot be followed: %2")
                                                .arg(QDir::toNativeSeparators(m_folder), std::strerror(error));
            return;
        }
        m_notifier = std::make_unique<QSocketNotifier>(m_inotify, QSocketNotifier::Read);
        connect(m_notifier.get(), &QSocketNotifier::activated, this, &FolderWatch::readEvents);
    }
    m_watch = ::inotify_add_watch(m_inotify, QFile::encodeName(m_folder).constData(), WatchedEvents);
    // A folder that is not there has nothing to follow; any other reason (the system's limit of watches)
    // leaves the lists as they are until the program starts again, which the log should say.
    if (const int error = errno; m_watch < 0 && error != ENOENT && error != ENOTDIR)
        qCWarning(lcFiles).noquote() << QString("Changes in %1 cannot be followed: %2")
                                            .arg(QDir::toNativeSeparators(m_folder), std::strerror(error));
}

void FolderWatch::unwatchFolder()
{
    if (m_watch >= 0)
        ::inotify_rm_watch(m_inotify, m_watch);
    m_watch = -1;
}

void FolderWatch::readEvents()
{
    // That something happened is all that matters, apart from the end of the folder's own watch.
    alignas(inotify_event) char events[4096];
    ssize_t length = 0;
    while ((length = ::read(m_inotify, events, sizeof events)) > 0) {
        for (ssize_t at = 0; at < length;) {
            const auto *event = reinterpret_cast<const inotify_event *>(events + at);
            if (event->wd == m_watch && (event->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)))
                unwatchFolder(); // a folder renamed away would still be followed where it went
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
    noteChange();
}

void FolderWatch::noteChange()
{
    if (!m_settle.isActive())
        m_burst.start();
    m_settle.start(int(std::clamp<qint64>(LongestBurstMs - m_burst.elapsed(), 0, SettleMs)));
}

void FolderWatch::settle()
{
    // The folder renamed away or deleted, and made again: follow the new one.
    if (m_watch < 0 && !m_poll.isActive() && QFileInfo(m_folder).isDir())
        watchFolder();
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
