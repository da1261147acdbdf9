#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

namespace vx {

// An interval timer with an Enabled property: enabling a timer that already runs leaves its period
// running (QTimer::start would begin the period anew).
class Timer : public QObject {
    Q_OBJECT
public:
    explicit Timer(int intervalMs, QObject *parent = nullptr);

    void setEnabled(bool enabled);
    bool isEnabled() const { return m_timer.isActive(); }
    int interval() const { return m_timer.interval(); }

    // Runs at every tick on the UI thread.
    std::function<void()> onTimer;

private:
    QTimer m_timer;
};

} // namespace vx
