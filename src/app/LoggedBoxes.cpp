#include "app/LoggedBoxes.h"

#include "platform/Log.h"

#include <QEventLoop>
#include <QTimer>

namespace vx {

namespace {

constexpr qint64 SpellMs = 60 * 1000;

// A box's text on one line of the log.
QString oneLine(const QString &text)
{
    return text.simplified();
}

} // namespace

LoggedBoxes::LoggedBoxes(std::chrono::milliseconds retryAfter) : m_retryAfter(retryAfter) {}

void LoggedBoxes::log(const QString &text, const QString &title, const QString &answer)
{
    const bool sameSpell = text == m_lastText && m_lastShown.isValid() && m_lastShown.elapsed() < SpellMs;
    m_lastText = text;
    m_lastShown.start();
    if (sameSpell)
        return;
    qCWarning(lcBoxes).noquote() << QString("\"%1\": %2 (%3)").arg(title, oneLine(text), answer);
}

BoxAnswer LoggedBoxes::show(QObject *, const QString &text, BoxButtons buttons, BoxIcon, const QString &title)
{
    switch (buttons) {
    case BoxButtons::Ok:
        log(text, title, "answered OK");
        return BoxAnswer::Ok;
    case BoxButtons::RetryCancel:
        break;
    default:
        // No question is put where nobody can answer it; should one be, it is declined.
        log(text, title, "declined");
        return buttons == BoxButtons::YesNo ? BoxAnswer::No : BoxAnswer::Cancel;
    }
    const qint64 ms = m_retryAfter.count();
    log(text, title, "retried every " + (ms % 1000 == 0 ? QString("%1 s").arg(ms / 1000) : QString("%1 ms").arg(ms)));
    if (m_cancelled)
        return BoxAnswer::Cancel;
    // The run waits here as it would for the operator; events go on meanwhile.
    QEventLoop waiting;
    QTimer::singleShot(m_retryAfter, &waiting, [&waiting] { waiting.exit(0); });
    m_waiting = &waiting;
    const bool cancelled = waiting.exec() != 0;
    m_waiting = nullptr;
    return cancelled || m_cancelled ? BoxAnswer::Cancel : BoxAnswer::Retry;
}

void LoggedBoxes::showWithoutWaiting(QObject *, const QString &text, BoxIcon, const QString &title,
                                     std::function<void()>)
{
    log(text, title, "no one to answer");
}

void LoggedBoxes::cancelAll()
{
    m_cancelled = true;
    if (m_waiting)
        m_waiting->exit(1);
}

} // namespace vx
