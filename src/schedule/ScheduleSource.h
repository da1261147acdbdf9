#pragma once

#include "platform/FolderWatch.h"
#include "schedule/ScheduleFile.h"

#include <QByteArray>
#include <QObject>

namespace vx {

// The schedule file of the program folder as it is now: read at once, and again within 2 s of a change on
// disk (also when a copy program renames a new file over it). Each line that cannot be read is logged once,
// with its number, when the file with that content is read; absent or empty, there is no schedule.
class ScheduleSource : public QObject {
    Q_OBJECT
public:
    explicit ScheduleSource(const QString &programFolder, QObject *parent = nullptr);

    const Schedule &schedule() const { return m_schedule; }
    QString path() const { return m_path; }

    // Reads the file again now, if it changed.
    void reload();

signals:
    void changed();

private:
    QString m_path;
    QByteArray m_bytes;
    bool m_read = false;
    Schedule m_schedule;
    FolderWatch m_watch;
};

} // namespace vx
