#pragma once

#include "platform/media/MediaDevice.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <sys/types.h>

namespace vx::test {

// Whether a process of the process group `group` still runs (a zombie does not).
bool processGroupRuns(pid_t group);

// Points connections made from now on at another server; libpulse reads PULSE_SERVER per connection.
class ServerAddress {
public:
    explicit ServerAddress(const QString &address) : m_saved(qgetenv("PULSE_SERVER"))
    {
        qputenv("PULSE_SERVER", address.toLocal8Bit());
    }
    ~ServerAddress() { qputenv("PULSE_SERVER", m_saved); }

private:
    QByteArray m_saved;
};

// What a device reported through playEnded: each code, the mode it read at that moment, and when the
// first one came (milliseconds since `clock` was started).
struct Endings {
    QList<int> codes;
    QList<int> modes;
    QElapsedTimer clock;
    qint64 firstAfterMs = -1;

    void watch(MediaDevice &device)
    {
        device.playEnded = [this, &device](int code) {
            codes << code;
            modes << device.mode();
            if (firstAfterMs < 0)
                firstAfterMs = clock.elapsed();
        };
    }
};

// The shared test sound server that scripts/with-sound-server.sh starts and names in PULSE_SERVER.
namespace soundServer {
// Empty when PULSE_SERVER is set and a server answers there; else why not.
QString unavailableReason();
// The properties of each playback stream on the server (`server` empty: PULSE_SERVER's); empty when
// none answers. "volume" holds the stream's loudest channel in the server's units (65536 = 100 %), "index"
// its number on the server.
QList<QMap<QString, QString>> playbackStreams(const QString &server = {});
// Those of this process's streams.
QList<QMap<QString, QString>> playbackStreamsOfThisProcess(const QString &server = {});
// The names of the server's sinks; empty when none answers.
QStringList sinkNames(const QString &server = {});
} // namespace soundServer

// In a test that needs the shared server: skips it when run on its own, outside
// scripts/with-sound-server.sh; under that script (the test command) a server that does not answer
// fails it. `missing` is soundServer::unavailableReason(), taken once.
#define REQUIRE_SOUND_SERVER(missing)                                                                                  \
    do {                                                                                                               \
        if (!(missing).isEmpty()) {                                                                                    \
            QVERIFY2(qEnvironmentVariableIsEmpty("VANTORIX_TEST_SOUND_SERVER"), qPrintable(missing));                  \
            QSKIP(qPrintable(missing));                                                                                \
        }                                                                                                              \
    } while (false)

// Records what the shared server's sink "out" plays, from its monitor, as 16-bit stereo at 44100 Hz.
// The data arrives through the event loop: wait with QTRY_* / qWait while recording.
class MonitorRecorder {
public:
    static constexpr int rate = 44100;
    static constexpr int channels = 2;

    MonitorRecorder() = default;
    ~MonitorRecorder();
    MonitorRecorder(const MonitorRecorder &) = delete;
    MonitorRecorder &operator=(const MonitorRecorder &) = delete;

    // Starts recording and returns once the first samples came in. Returns an empty string or the error.
    QString start();
    void stop();

    // Frames recorded so far.
    qsizetype frames();

    // Amplitude (0..1) of a sine of `frequency` in the left channel over the frames [first, first + count).
    double toneLevel(double frequency, qsizetype first, qsizetype count);

    // Root mean square (0..1) of the left channel over the frames [first, first + count): any sound at all.
    double level(qsizetype first, qsizetype count);

    // Seconds of the recording from frame `first` on in which that tone is at least `minLevel`.
    double toneSeconds(double frequency, double minLevel, qsizetype first = 0);

private:
    void collect();

    QProcess m_parec;
    QByteArray m_pending; // an odd byte left over between reads
    QList<qint16> m_samples;
};

// A sound server of the test's own, started with the shared server's command (VANTORIX_TEST_SOUND_SERVER)
// in a folder of its own. A fault test may kill it and start it again at the same address without
// disturbing tests that run against the shared server at the same time. The server may be several
// processes (PipeWire's): it runs in a process group of its own, and kill, freeze and thaw reach all of it.
class PrivateSoundServer {
public:
    enum class Card {
        nullSink, // the null sink "out", the default sink, whose monitor records what was played
        none,     // no sink but the server's own dummy output "auto_null", as on a machine without a card
    };

    explicit PrivateSoundServer(Card card = Card::nullSink) : m_card(card) {}
    ~PrivateSoundServer();
    PrivateSoundServer(const PrivateSoundServer &) = delete;
    PrivateSoundServer &operator=(const PrivateSoundServer &) = delete;

    // Whether the command is known (the tests run under scripts/with-sound-server.sh).
    static bool supported();

    // Starts the server (again) and waits until it answers with its sink in place. Returns an empty
    // string or the error.
    QString start();
    // Kills every process of the server outright, as a crash would, and waits until they are gone.
    void kill();
    // Stops the server's processes (SIGSTOP) so they keep their connections but answer nothing, and lets
    // them go on (SIGCONT).
    void freeze();
    void thaw();

    // The address to put in PULSE_SERVER; the same across restarts.
    QString address() const;
    // Playback streams connected to the server right now (0 when it does not answer).
    int playbackStreams() const;

private:
    void signalAll(int signal) const;

    Card m_card;
    QTemporaryDir m_folder;
    QProcess m_server;
};

} // namespace vx::test
