#pragma once

#include <QCoreApplication>
#include <QThread>

namespace vx {

// Whether the caller runs on the UI thread, the application's own. Without an application (a fuzz
// target, a tool) there is no UI thread to tell apart, and any thread counts.
inline bool onUiThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

} // namespace vx

// Checks of which thread runs a function, in debug builds; compiled out of release builds as Q_ASSERT is.
#define VX_ASSERT_UI_THREAD() Q_ASSERT_X(vx::onUiThread(), Q_FUNC_INFO, "called off the UI thread")
