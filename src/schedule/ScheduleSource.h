#pragma once

#include "platform/FileIdentity.h"
#include "platform/FolderWatch.h"
#include "platform/SettleTimer.h"
#include "schedule/ScheduleFile.h"

#include <QByteArray>
#include <QObject>

#include <optional>

namespace vx {

// The schedule file of the program folder as it is now: read at once, and again after a change on disk
// once it has stood unchanged for 2 s, so that a copy written in place is never read half-way (a copy
// program that renames a new file over it is read within a second, when it keeps the file's time). Each
// line that cannot be read is logged once, with its number, when the file with that content is read;
// absent or empty, there is no schedule.
class ScheduleSource : public QObject {
    Q_OBJECT
public:
    explicit ScheduleSource(const QString &programFolder, QObject *parent = nullptr);

    const Schedule &schedule() const { return m_schedule; }
    QString path() const { return m_path; }

    // Reads the file again now, if it changed, settled or not: for a writer that wrote it whole (the
    // Schedule window's Save).
    void reload();

signals:
    void changed();

private:
    // Reads the file once a change on disk has settled.
    void follow();

    QString m_path;
    QByteArray m_bytes;
    bool m_read = false;
    std::optional<FileIdentity> m_readIdentity; // the file as it was when last read
    Schedule m_schedule;
    FolderWatch m_watch;
    SettleTimer m_settle;
};

} // namespace vx
