#pragma once

#include "platform/FileIdentity.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

class QSocketNotifier;

namespace vx {

// Follows one folder on disk and says when what it holds may have changed: a file added, removed,
// renamed, or written, also in place (`cat new.wav > old.wav` keeps the name and the file). It reads
// nothing while nothing changes: the kernel tells (one inotify watch on the folder, which opens no file).
// On a network file system (nfs, cifs/smb, fuse), which tells of no change made by another machine, it
// compares the folder's entries every 5 s instead, and says so once in the log.
class FolderWatch : public QObject {
    Q_OBJECT
public:
    explicit FolderWatch(QObject *parent = nullptr);
    ~FolderWatch() override;

    // Empty: none.
    void setFolder(const QString &folder);
    QString folder() const { return m_folder; }

    // Compares the folder's entries every `intervalMs` instead of taking the kernel's word (what a network
    // file system gets); for tests of that path. 0 goes back to choosing by the file system.
    void forcePolling(int intervalMs);
    bool polling() const { return m_poll.isActive(); }

    // The name of the network file system `folder` lies on ("nfs", "cifs", "fuse"); empty on a local one.
    static QString networkFileSystemOf(const QString &folder);

    static constexpr int PollIntervalMs = 5000;

signals:
    // Something in the folder changed; sent once for a burst of changes, about a quarter second after it
    // ends, and every second while one goes on (a long copy writes all the time).
    void changed();

private:
    void follow();
    void watchFolder();
    void unwatchFolder();
    void readEvents();
    void noteChange();
    void settle();
    void compareEntries();
    QHash<QString, FileIdentity> readEntries() const;

    QString m_folder;
    int m_inotify = -1;
    int m_watch = -1; // the folder's watch; -1 while there is none
    std::unique_ptr<QSocketNotifier> m_notifier;
    QTimer m_settle;
    QElapsedTimer m_burst; // since the first change the next notice tells of
    QTimer m_poll;
    int m_forcedPollMs = 0;
    QHash<QString, FileIdentity> m_entries; // what the last comparison found
};

} // namespace vx
