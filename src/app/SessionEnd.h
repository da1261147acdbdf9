#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

class QSocketNotifier;

namespace vx {

// The end of the session as the program hears of it: SIGTERM, SIGINT or SIGHUP (log off, shut down, kill,
// a stopped service unit), a quit of the application, or whatever else calls request() (the session
// manager's end-of-session request, where there is a desktop). The first of them runs `onRequest` once, on
// the UI thread, wherever the event loop is at that moment: in the main loop, between two steps of a fade,
// or in a modal box's loop. Then it unwinds: `closeBoxes` closes open boxes as if cancelled, and every event
// loop is told to end, again and again until the main loop has (a handler that resumes may open another
// box). What then ends the program is the caller's, once the main loop has returned.
//
// One at a time: it takes the three signals over for its life and gives them back as it goes.
class SessionEnd : public QObject {
    Q_OBJECT
public:
    explicit SessionEnd(QObject *parent = nullptr);
    ~SessionEnd() override;

    bool requested() const { return m_requested; }
    void request();

    std::function<void()> onRequest;
    // Answers every box that waits, as its Esc key would, so the handler below it resumes and returns.
    std::function<void()> closeBoxes;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void readSignals();
    void unwind();

    int m_wake[2] = {-1, -1}; // the signal handler writes to [1], the notifier reads [0]
    QSocketNotifier *m_notifier = nullptr;
    QTimer m_unwinding;
    bool m_requested = false;
};

} // namespace vx
