#pragma once

#include "platform/MessageBoxes.h"

#include <QElapsedTimer>
#include <QString>

#include <chrono>

class QEventLoop;

namespace vx {

// Message boxes where nobody is there to read them (playback without a screen): each box becomes a line
// in the log. A box that informs is answered at once, OK. A box where the run waits for the operator to
// retry (Retry or Cancel) is answered Retry after `retryAfter`, so a disc put back plays without anyone at
// the PC. A box that comes again and again (the same text, each time within a minute of the last) is logged
// once.
class LoggedBoxes : public MessageBoxes {
public:
    explicit LoggedBoxes(std::chrono::milliseconds retryAfter = std::chrono::seconds(10));

    BoxAnswer show(QObject *owner, const QString &text, BoxButtons buttons, BoxIcon icon,
                   const QString &title) override;
    // Logged the same way; its `closed` never runs, as nobody closes it: the program does not show the same
    // failure again while it stands.
    void showWithoutWaiting(QObject *owner, const QString &text, BoxIcon icon, const QString &title,
                            std::function<void()> closed) override;

    // The program ends: a box that waits is answered Cancel now, and every later box at once.
    void cancelAll();

private:
    void log(const QString &text, const QString &title, const QString &answer);

    const std::chrono::milliseconds m_retryAfter;
    QEventLoop *m_waiting = nullptr;
    bool m_cancelled = false;
    QString m_lastText;
    QElapsedTimer m_lastShown;
};

} // namespace vx
