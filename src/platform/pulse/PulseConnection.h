#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <pulse/context.h>
#include <pulse/operation.h>
#include <pulse/thread-mainloop.h>
#include <pulse/volume.h>

#include <map>
#include <optional>
#include <utility>

// Debug-build checks of the thread claims below; compiled out of release builds as Q_ASSERT is.
#define VX_ASSERT_MAINLOOP_THREAD(connection)                                                                          \
    Q_ASSERT_X((connection).inMainloopThread(), Q_FUNC_INFO, "called off the sound server's mainloop thread")
#define VX_ASSERT_LOCK_HELD(connection)                                                                                \
    Q_ASSERT_X((connection).lockHeld(), Q_FUNC_INFO, "called without the sound server's mainloop lock")

namespace vx {

// The program's one connection to the sound server. Its callbacks run on a pa_threaded_mainloop thread;
// every other method is meant for the UI thread. Devices and the mixer share it and must not outlive it.
//
// Talking to the context: hold a Lock, check ready(), issue requests on context(), and wait for their
// answer with waitOperation() (or use runSync). Waits are bounded, so a server that stops answering
// never hangs the UI.
class PulseConnection : public QObject {
    Q_OBJECT
public:
    static constexpr int defaultTimeoutMs = 2000;
    // A server that let a request go unanswered (alive but stopped, or hung) is given only this long per
    // request until it answers one again: a fade of two hundred steps then costs seconds, not minutes.
    static constexpr int unansweredTimeoutMs = 25;

    explicit PulseConnection(QObject *parent = nullptr);
    ~PulseConnection() override;

    PulseConnection(const PulseConnection &) = delete;
    PulseConnection &operator=(const PulseConnection &) = delete;

    // Connects, or reconnects when the server went away or was restarted, waiting at most
    // defaultTimeoutMs. False when no server answers (lastError() says why).
    bool ensureConnected();

    // Playback sinks on the server; 0 when no server answers.
    int sinkCount();

    // The text of the last failure, for diagnostics.
    QString lastError() const;

    // Holds the mainloop lock for its scope. Never take it inside a libpulse callback (they already hold it).
    class Lock {
    public:
        explicit Lock(const PulseConnection &connection) : m_loop(connection.m_mainloop)
        {
            if (m_loop) {
                pa_threaded_mainloop_lock(m_loop);
#ifndef QT_NO_DEBUG
                noteHeld(m_loop, true);
#endif
            }
        }
        ~Lock()
        {
            if (m_loop) {
#ifndef QT_NO_DEBUG
                noteHeld(m_loop, false);
#endif
                pa_threaded_mainloop_unlock(m_loop);
            }
        }
        Lock(const Lock &) = delete;
        Lock &operator=(const Lock &) = delete;

    private:
        pa_threaded_mainloop *m_loop;
    };

    // For the debug checks below: whether the caller runs on the mainloop thread, and whether it holds
    // the lock (a Lock of its own, or the mainloop thread's, which holds it while it runs callbacks).
    bool inMainloopThread() const;
    bool lockHeld() const;

    // With the lock held: the current context (may be null), and whether it is connected.
    pa_context *context() const
    {
        VX_ASSERT_LOCK_HELD(*this);
        return m_context;
    }
    bool ready() const;
    // With the lock held: false once a request went unanswered, until the server answers one again.
    bool answering() const
    {
        VX_ASSERT_LOCK_HELD(*this);
        return !m_unanswered;
    }
    // With the lock held: the mainloop's API, for a stream's own timer events (freed with its time_free).
    pa_mainloop_api *mainloopApi() const
    {
        VX_ASSERT_LOCK_HELD(*this);
        return m_mainloop ? pa_threaded_mainloop_get_api(m_mainloop) : nullptr;
    }

    // With the lock held: the volume that new streams of one of our lines ("wave", "cd") start at, as
    // the mixer last set that line; none before it has. A stream that started at the default volume would
    // be heard so for the moment the mixer takes to see it.
    void setStartVolume(const QByteArray &line, pa_volume_t volume)
    {
        VX_ASSERT_LOCK_HELD(*this);
        m_startVolumes[line] = volume;
    }
    std::optional<pa_volume_t> startVolume(const QByteArray &line) const
    {
        VX_ASSERT_LOCK_HELD(*this);
        const auto found = m_startVolumes.find(line);
        return found == m_startVolumes.end() ? std::nullopt : std::optional<pa_volume_t>(found->second);
    }

    // With the lock held: waits until `op` finishes or timeoutMs passes (unansweredTimeoutMs while the
    // server is not answering), then unrefs it. A late operation is cancelled, so its callback never
    // runs afterwards. False unless it completed (a null
    // `op`, a request libpulse refused, is false too).
    bool waitOperation(pa_operation *op, int timeoutMs = defaultTimeoutMs);

    // Connects if needed, then issues one request, `start(context)` returning its pa_operation*, and
    // waits for its answer. The request's callback runs on the mainloop thread while this waits.
    // False when there is no server, the request could not be sent, or no answer came in time.
    template<class Start> bool runSync(Start &&start, int timeoutMs = defaultTimeoutMs)
    {
        if (!ensureConnected())
            return false;
        Lock lock(*this);
        return ready() && waitOperation(std::forward<Start>(start)(m_context), timeoutMs);
    }

signals:
    // The connection failed or the server went away. Delivered on the UI thread, and only while the
    // connection it speaks of is still the current one.
    void connectionLost();

private:
    // Debug builds keep, per thread, which mainloops' locks the thread holds through a Lock.
    static void noteHeld(const pa_threaded_mainloop *loop, bool held);

    // With the lock held: waits until `done()` or timeoutMs passes. Callbacks wake it by signalling.
    template<class Done> bool waitUntil(Done done, int timeoutMs);
    void dropContext();
    QString logName() const;
    static void contextStateChanged(pa_context *context, void *self);

    pa_threaded_mainloop *m_mainloop = nullptr;
    pa_context *m_context = nullptr;
    quint64 m_contextSerial = 0;                      // tells a late loss notice of an old context from the current one
    bool m_unanswered = false;                        // the last request timed out; under the lock
    std::map<QByteArray, pa_volume_t> m_startVolumes; // under the lock
    QString m_lastError;
    bool m_down = false; // UI thread: the server was found gone, and the log said so
};

} // namespace vx
