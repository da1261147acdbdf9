#pragma once

#include "platform/FileIdentity.h"

#include <QFileSystemWatcher>
#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>

namespace vx {

// Follows one folder on disk and says when what it holds may have changed: a file added, removed or
// renamed, or the file named with setWatchedFile rewritten in place. It reads nothing while nothing
// changes: the kernel tells (inotify). On a network file system (nfs, cifs/smb, fuse), which tells of no
// change made by another machine, it compares the folder's entries every 5 s instead, and says so once
// in the log.
class FolderWatch : public QObject {
    Q_OBJECT
public:
    explicit FolderWatch(QObject *parent = nullptr);

    // Empty: none. Files watched in the old folder are dropped.
    void setFolder(const QString &folder);
    QString folder() const { return m_folder; }

    // A file of the folder whose rewrites in place matter too; its watch is set again when the file is
    // replaced (a watch ends with the file it was set on). Empty: none.
    void setWatchedFile(const QString &name);

    // Compares the folder's entries every `intervalMs` instead of taking the kernel's word (what a network
    // file system gets); for tests of that path. 0 goes back to choosing by the file system.
    void forcePolling(int intervalMs);
    bool polling() const { return m_poll.isActive(); }

    // The name of the network file system `folder` lies on ("nfs", "cifs", "fuse"); empty on a local one.
    static QString networkFileSystemOf(const QString &folder);

    static constexpr int PollIntervalMs = 5000;

signals:
    // Something in the folder changed; sent once for a burst of changes, within about a quarter second.
    void changed();

private:
    void follow();
    void settle();
    void compareEntries();
    QHash<QString, FileIdentity> readEntries() const;
    QString filePath(const QString &name) const;

    QString m_folder;
    QString m_watchedFile;
    QFileSystemWatcher m_watcher;
    QTimer m_settle;
    QTimer m_poll;
    int m_forcedPollMs = 0;
    QHash<QString, FileIdentity> m_entries; // what the last comparison found
};

} // namespace vx
