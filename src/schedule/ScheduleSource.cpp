#include "schedule/ScheduleSource.h"

#include "platform/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vx {

ScheduleSource::ScheduleSource(const QString &programFolder, QObject *parent)
    : QObject(parent)
    , m_folder(QDir::cleanPath(QDir(programFolder).absolutePath())) // as the watcher gives it back
    , m_path(QDir(programFolder).filePath(ScheduleFileName))
{
    // A change comes as several events (a truncation, writes, a rename): read once they have settled.
    m_settle.setSingleShot(true);
    m_settle.setInterval(300);
    connect(&m_settle, &QTimer::timeout, this, &ScheduleSource::reload);
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, &m_settle, qOverload<>(&QTimer::start));
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, &m_settle, qOverload<>(&QTimer::start));
    reload();
}

void ScheduleSource::watch()
{
    if (!m_watcher.directories().contains(m_folder))
        m_watcher.addPath(m_folder);
    // A file renamed over the old one is a new file: its watch is added again.
    if (QFileInfo::exists(m_path) && !m_watcher.files().contains(m_path))
        m_watcher.addPath(m_path);
}

void ScheduleSource::reload()
{
    watch();
    QByteArray bytes;
    QFile file(m_path);
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly)) {
            qCWarning(lcFiles).noquote() << "The schedule" << m_path << "cannot be read:" << file.errorString()
                                         << "- the last one read stays in force";
            return;
        }
        bytes = file.readAll();
    }
    if (m_read && bytes == m_bytes)
        return;
    m_read = true;
    m_bytes = bytes;
    m_schedule = parseSchedule(bytes);
    for (const ScheduleProblem &problem : m_schedule.problems)
        qCWarning(lcFiles).noquote() << QString("%1, line %2: %3; the line is left out")
                                            .arg(ScheduleFileName)
                                            .arg(problem.line)
                                            .arg(problem.text);
    emit changed();
}

} // namespace vx
