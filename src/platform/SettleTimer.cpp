/*
 * Folds the settle waits of the files asked about into one single-shot timer.
 */
#include "platform/SettleTimer.h"

#include <QDateTime>

namespace vx {

SettleTimer::SettleTimer(QObject *parent) : QObject(parent)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &SettleTimer::timeout);
}

bool SettleTimer::settled(const QString &path, const FileIdentity &identity)
{
    const qint64 wait = msUntilSettled(path, identity, QDateTime::currentMSecsSinceEpoch());
    if (wait <= 0)
        return true;
    // Only a shorter wait replaces a running one: with 1500 ms left, 400 restarts the timer and
    // 1800 does not.
    if (!m_timer.isActive() || m_timer.remainingTime() > wait)
        m_timer.start(int(wait));
    return false;
}

} // namespace vx
