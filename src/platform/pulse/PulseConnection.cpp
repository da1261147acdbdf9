/*
 * Keeps one libpulse context alive on a threaded mainloop and turns its asynchronous requests into
 * bounded, blocking calls for the UI thread. A request passes from runSync through ensureConnected
 * to waitOperation, which sleeps in waitUntil until a callback on the mainloop thread signals the
 * loop. The context, its serial and the unanswered flag are shared between both threads under the
 * mainloop lock. A lost connection travels the other way: the state callback queues a notice to
 * the UI thread, which checks that it still concerns the current context before emitting
 * connectionLost.
 */
#include "platform/pulse/PulseConnection.h"

#include "platform/Log.h"
#include "platform/Threads.h"

#include <QMetaObject>

#include <algorithm>
#include <vector>

#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/proplist.h>
#include <pulse/rtclock.h>
#include <pulse/timeval.h>

namespace vx {

namespace {

void wakeLoop(pa_threaded_mainloop *loop)
{
    // Zero means the signaller does not block until a waiter accepts; a callback must not stall
    // the mainloop thread.
    pa_threaded_mainloop_signal(loop, 0);
}

// Lives on the stack of waitUntil, which frees the timer pointing here before it returns.
struct Deadline {
    pa_threaded_mainloop *loop;
    bool passed = false;
};

void deadlinePassed(pa_mainloop_api *, pa_time_event *, const struct timeval *, void *userdata)
{
    auto *deadline = static_cast<Deadline *>(userdata);
    deadline->passed = true;
    wakeLoop(deadline->loop);
}

void operationStateChanged(pa_operation *, void *loop)
{
    wakeLoop(static_cast<pa_threaded_mainloop *>(loop));
}

// The remaining states are steps of connecting, so a wait that stopped at one of them would report
// a failure too early.
bool isFinal(pa_context_state_t state)
{
    return state == PA_CONTEXT_READY || state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED;
}

#ifndef QT_NO_DEBUG
// The mainloops whose lock this thread holds through a Lock, once per Lock (the lock is recursive).
thread_local std::vector<const pa_threaded_mainloop *> heldLoops;
#endif

} // namespace

void PulseConnection::noteHeld(const pa_threaded_mainloop *loop, bool held)
{
#ifndef QT_NO_DEBUG
    if (held) {
        heldLoops.push_back(loop);
    } else if (const auto found = std::find(heldLoops.rbegin(), heldLoops.rend(), loop); found != heldLoops.rend()) {
        // A reverse iterator's base() is one element further on, hence the std::next. With loops
        // A, B, A held, releasing A erases the last entry and keeps the outer one.
        heldLoops.erase(std::next(found).base());
    }
#else
    Q_UNUSED(loop);
    Q_UNUSED(held);
#endif
}

bool PulseConnection::inMainloopThread() const
{
    return m_mainloop && pa_threaded_mainloop_in_thread(m_mainloop);
}

bool PulseConnection::lockHeld() const
{
    // Without a mainloop there is no lock to hold, and nothing it would guard.
    if (!m_mainloop || pa_threaded_mainloop_in_thread(m_mainloop))
        return true;
#ifndef QT_NO_DEBUG
    return std::find(heldLoops.begin(), heldLoops.end(), m_mainloop) != heldLoops.end();
#else
    // Release builds keep no record of held locks, so there is nothing to check against.
    return true;
#endif
}

PulseConnection::PulseConnection(QObject *parent) : QObject(parent)
{
    m_mainloop = pa_threaded_mainloop_new();
    if (!m_mainloop) {
        m_lastError = QStringLiteral("cannot create the sound server main loop");
        return;
    }
    pa_threaded_mainloop_set_name(m_mainloop, "vx-pulse");
    if (pa_threaded_mainloop_start(m_mainloop) < 0) {
        m_lastError = QStringLiteral("cannot start the sound server main loop");
        pa_threaded_mainloop_free(m_mainloop);
        // A null mainloop marks the object as unusable: Lock then does nothing and
        // ensureConnected() returns false.
        m_mainloop = nullptr;
    }
}

PulseConnection::~PulseConnection()
{
    VX_ASSERT_UI_THREAD();
    if (!m_mainloop)
        return;
    {
        Lock lock(*this);
        dropContext();
    }
    // Stopping waits for the mainloop thread to end, and that thread needs the lock to get there,
    // so the Lock's scope has to close first.
    pa_threaded_mainloop_stop(m_mainloop);
    pa_threaded_mainloop_free(m_mainloop);
}

QString PulseConnection::lastError() const
{
    return m_lastError;
}

bool PulseConnection::ready() const
{
    VX_ASSERT_LOCK_HELD(*this);
    return m_context && pa_context_get_state(m_context) == PA_CONTEXT_READY;
}

bool PulseConnection::ensureConnected()
{
    VX_ASSERT_UI_THREAD();
    if (!m_mainloop)
        return false;
    Lock lock(*this);
    if (ready())
        return true;
    // A context that failed or was disconnected cannot be connected again, so each attempt starts
    // with a new one.
    dropContext();

    pa_proplist *props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Vantorix");
    pa_proplist_sets(props, PA_PROP_APPLICATION_ID, "vantorix");
    m_context = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(m_mainloop), "Vantorix", props);
    pa_proplist_free(props);
    if (!m_context) {
        m_lastError = QStringLiteral("cannot create a sound server context");
        return false;
    }
    ++m_contextSerial;
    // A new connection gets the full timeout again, whatever the previous server left unanswered.
    m_unanswered = false;
    pa_context_set_state_callback(m_context, &PulseConnection::contextStateChanged, this);

    // A null server lets libpulse choose: PULSE_SERVER, client.conf, or the user's session server.
    if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        m_lastError = QString::fromUtf8(pa_strerror(pa_context_errno(m_context)));
        dropContext();
        return false;
    }
    // True for a refusal as well as for success; only a timeout gives false, and the two failures
    // get different error texts below.
    const bool answered = waitUntil([this] { return isFinal(pa_context_get_state(m_context)); }, defaultTimeoutMs);
    if (ready()) {
        if (m_down)
            qCInfo(lcSound).noquote() << logName() << "connected to the sound server again";
        m_down = false;
        return true;
    }
    // The error number belongs to the context, so it is read before dropContext() releases it.
    m_lastError = answered ? QString::fromUtf8(pa_strerror(pa_context_errno(m_context)))
                           : QStringLiteral("the sound server did not answer in time");
    dropContext();
    if (!m_down)
        qCWarning(lcSound).noquote() << logName() << "cannot reach the sound server:" << m_lastError;
    // Repeated attempts against an absent server log one warning, until a connection succeeds and
    // clears this.
    m_down = true;
    return false;
}

QString PulseConnection::logName() const
{
    return objectName().isEmpty() ? QStringLiteral("sound server connection:")
                                  : QStringLiteral("sound server connection (%1):").arg(objectName());
}

int PulseConnection::sinkCount()
{
    VX_ASSERT_UI_THREAD();
    struct Result {
        int sinks = 0;
    } result;
    const bool answered = runSync([&result](pa_context *c) {
        return pa_context_get_sink_info_list(
            c,
            [](pa_context *, const pa_sink_info *info, int eol, void *userdata) {
                // The dummy output a server adds when it has no device (WirePlumber's, PulseAudio's
                // module-always-sink) is no sound card.
                if (eol == 0 && info && qstrcmp(info->name, "auto_null") != 0)
                    ++static_cast<Result *>(userdata)->sinks;
            },
            &result);
    });
    // A list cut short by a timeout may have counted some sinks already; that partial count is
    // discarded.
    return answered ? result.sinks : 0;
}

// Must not run on the mainloop thread, which would be waiting for an answer only it can deliver.
bool PulseConnection::waitOperation(pa_operation *op, int timeoutMs)
{
    VX_ASSERT_LOCK_HELD(*this);
    if (!op) {
        m_lastError = m_context ? QString::fromUtf8(pa_strerror(pa_context_errno(m_context)))
                                : QStringLiteral("not connected to the sound server");
        return false;
    }
    // The state callback wakes us whatever the request's own callback does.
    pa_operation_set_state_callback(op, &operationStateChanged, m_mainloop);
    // The shorter limit only caps: after a timeout, a request for 2000 ms waits 25, while one for
    // 10 still waits 10.
    const int waitMs = m_unanswered ? std::min(timeoutMs, unansweredTimeoutMs) : timeoutMs;
    waitUntil([op] { return pa_operation_get_state(op) != PA_OPERATION_RUNNING; }, waitMs);
    const pa_operation_state_t state = pa_operation_get_state(op);
    if (state == PA_OPERATION_RUNNING) {
        // Request callbacks often write to the caller's local variables, as in sinkCount(), so
        // none may run after this returns.
        pa_operation_cancel(op);
        m_unanswered = true;
        m_lastError = QStringLiteral("the sound server did not answer in time");
    } else if (state == PA_OPERATION_CANCELLED) {
        // A cancelled request says nothing about how quickly the server answers, so m_unanswered
        // stays as it was.
        m_lastError = QStringLiteral("the connection to the sound server was lost");
    } else {
        m_unanswered = false;
    }
    pa_operation_set_state_callback(op, nullptr, nullptr);
    pa_operation_unref(op);
    return state == PA_OPERATION_DONE;
}

template<class Done> bool PulseConnection::waitUntil(Done done, int timeoutMs)
{
    if (done())
        return true;
    if (!m_context)
        return false;
    Deadline deadline{m_mainloop};
    pa_time_event *timer = pa_context_rttime_new(m_context, pa_rtclock_now() + pa_usec_t(timeoutMs) * PA_USEC_PER_MSEC,
                                                 &deadlinePassed, &deadline);
    if (!timer)
        return done();
    // The signal is shared by every callback, so a wake-up may concern something else and both
    // conditions are tested again. The wait gives up the lock while it sleeps, which lets the
    // mainloop thread run the callbacks.
    while (!done() && !deadline.passed)
        pa_threaded_mainloop_wait(m_mainloop);
    pa_threaded_mainloop_get_api(m_mainloop)->time_free(timer);
    // Asked once more, so an answer that arrives together with the deadline still counts.
    return done();
}

void PulseConnection::dropContext()
{
    if (!m_context)
        return;
    // Without the callback, our own disconnect is not mistaken for a lost connection.
    pa_context_set_state_callback(m_context, nullptr, nullptr);
    pa_context_disconnect(m_context);
    pa_context_unref(m_context);
    m_context = nullptr;
}

void PulseConnection::contextStateChanged(pa_context *context, void *userdata)
{
    auto *self = static_cast<PulseConnection *>(userdata);
    // Also called at once, on the caller's thread, by pa_context_connect(): with the lock held either way.
    VX_ASSERT_LOCK_HELD(*self);
    wakeLoop(self->m_mainloop);
    const pa_context_state_t state = pa_context_get_state(context);
    if (state != PA_CONTEXT_FAILED && state != PA_CONTEXT_TERMINATED)
        return;
    // Read here under the lock. If context 1 fails and ensureConnected() makes context 2 before
    // the notice runs, 1 no longer matches 2 and the notice is dropped.
    const quint64 serial = self->m_contextSerial;
    QMetaObject::invokeMethod(
        self,
        [self, serial] {
            VX_ASSERT_UI_THREAD();
            bool current;
            {
                Lock lock(*self);
                // A failed attempt to connect leaves no context, so its notice is dropped too:
                // ensureConnected() has already told its caller.
                current = serial == self->m_contextSerial && self->m_context && !self->ready();
            }
            if (current) {
                if (!self->m_down)
                    qCWarning(lcSound).noquote() << self->logName() << "the connection to the sound server was lost";
                self->m_down = true;
                // Emitted after the lock's scope has closed, so slots do not hold up the mainloop
                // thread.
                emit self->connectionLost();
            }
        },
        Qt::QueuedConnection);
}

} // namespace vx
