/*
 * Keeps a parsed schedule in step with one file on disk. A notice of the folder watch or of the
 * settle timer enters follow(), which passes on to reload() only a file whose identity is new and
 * has stood still. reload() then compares the bytes with those held, and parses and emits
 * changed() when they differ or nothing was read before.
 */
#include "schedule/ScheduleSource.h"

#include "platform/Log.h"

#include <QDir>
#include <QFile>

namespace vx {

ScheduleSource::ScheduleSource(const QString &programFolder, QObject *parent)
    : QObject(parent)
    , m_path(QDir(programFolder).filePath(ScheduleFileName))
{
    // The watch sends one notice for the several events of a change (a truncation, writes, a rename).
    m_watch.setFolder(QDir(programFolder).absolutePath());
    connect(&m_watch, &FolderWatch::changed, this, &ScheduleSource::follow);
    connect(&m_settle, &SettleTimer::timeout, this, &ScheduleSource::follow);
    reload();
}

void ScheduleSource::follow()
{
    const std::optional<FileIdentity> identity = identityOf(m_path);
    // Another file of the folder changed; or this one is still being written.
    if ((m_read && identity == m_readIdentity) || (identity && !m_settle.settled(m_path, *identity)))
        return;
    reload();
}

void ScheduleSource::reload()
{
    const std::optional<FileIdentity> identity = identityOf(m_path);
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
    // Taken before the bytes were read: a write in between leaves it unlike the file's, and the
    // next notice reads again. Noted even when the content proves the same, so that a mere new
    // time is not followed twice.
    m_readIdentity = identity;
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
