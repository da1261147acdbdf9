/*
 * Drives real sound servers for the tests through command-line programs and measures what they
 * play. The server queries run pactl once per call and parse its text, so each result is a
 * snapshot of that moment. The recorder lets parec write raw samples to a pipe and keeps them in
 * memory; its measuring methods first take in what has arrived, so the caller must keep the event
 * loop running for them to see more. The private server is a script with helper processes: start()
 * kills an earlier run, launches the script in its own process group and polls its address with
 * the same pactl helper, and the later signals go to that group.
 */
#include "SoundServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTest>
#include <QThread>

#include <cmath>
#include <csignal>
#include <numbers>
#include <optional>
#include <sys/prctl.h>
#include <unistd.h>

namespace vx::test {

namespace {

// Runs pactl against `server` (empty: PULSE_SERVER as it is); its standard output, or nothing on failure.
std::optional<QByteArray> pactl(const QStringList &arguments, const QString &server = {})
{
    // The limit matters with a frozen server, which takes the connection and never answers. The
    // wait also fails when pactl cannot be started at all; both cases end as nothing. The second
    // wait lets the killed process end before its QProcess is destroyed.
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C")); // untranslated output, to parse it
    if (!server.isEmpty())
        env.insert(QStringLiteral("PULSE_SERVER"), server);
    process.setProcessEnvironment(env);
    process.start(QStringLiteral("pactl"), arguments);
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished();
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return process.readAllStandardOutput();
}

} // namespace

// Whether a process of the group still runs (a zombie does not).
bool processGroupRuns(pid_t group)
{
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        // A process may end between the listing and the open; the open then fails and the entry is
        // passed over.
        if (!pid.front().isDigit() || !stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid pgrp ...": the name may hold spaces, so read from its closing parenthesis.
        const QByteArray line = stat.readAll();
        // The +2 steps over the parenthesis and the space after it. From "812 (my app) S 1 800
        // ..." the fields are S, 1, 800: state, parent, process group.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 2 && fields[0] != "Z" && fields[2].toInt() == group)
            return true;
    }
    return false;
}

QString soundServer::unavailableReason()
{
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        return QStringLiteral("PULSE_SERVER is not set: run the tests under scripts/with-sound-server.sh");
    // Asking the server, and not just looking at the variable, also catches an address whose
    // server has gone.
    if (!pactl({QStringLiteral("info")}))
        return QStringLiteral("no sound server answers at PULSE_SERVER=%1").arg(qEnvironmentVariable("PULSE_SERVER"));
    return {};
}

QList<QMap<QString, QString>> soundServer::playbackStreams(const QString &server)
{
    QList<QMap<QString, QString>> streams;
    const std::optional<QByteArray> listing = pactl({QStringLiteral("list"), QStringLiteral("sink-inputs")}, server);
    if (!listing)
        return streams;
    // Property lines are indented by two tabs, such as media.name = "Hello.wav"; the volume line
    // by one tab, with "front-left: 32768 / 50% / ..." for each channel. The second pattern takes
    // the number between colon and slash, so the percentages do not match.
    static const QRegularExpression property(QStringLiteral("^\\t\\t([^ ]+) = \"(.*)\"$"));
    static const QRegularExpression channelVolume(QStringLiteral(": (\\d+) / "));
    for (const QString &line : QString::fromUtf8(*listing).split(QLatin1Char('\n'))) {
        // A heading opens a new stream and the lines after it belong to the last one opened; lines
        // before the first heading are dropped. The heading's text is 12 characters long, so "Sink
        // Input #57" gives the index 57.
        if (line.startsWith(QLatin1String("Sink Input #")))
            streams.append({{QStringLiteral("index"), line.mid(12)}});
        else if (const QRegularExpressionMatch match = property.match(line); match.hasMatch() && !streams.isEmpty())
            streams.last().insert(match.captured(1), match.captured(2));
        else if (line.startsWith(QLatin1String("\tVolume: ")) && !streams.isEmpty()) {
            quint32 loudest = 0;
            for (const QRegularExpressionMatch &channel : channelVolume.globalMatch(line))
                loudest = qMax(loudest, channel.captured(1).toUInt());
            streams.last().insert(QStringLiteral("volume"), QString::number(loudest));
        }
    }
    return streams;
}

QList<QMap<QString, QString>> soundServer::playbackStreamsOfThisProcess(const QString &server)
{
    QList<QMap<QString, QString>> ours = playbackStreams(server);
    const QString pid = QString::number(QCoreApplication::applicationPid());
    // A stream that carries no process id yields an empty value here and is dropped with the
    // others.
    ours.removeIf([&pid](const auto &properties) { return properties.value("application.process.id") != pid; });
    return ours;
}

QStringList soundServer::sinkNames(const QString &server)
{
    QStringList names;
    const std::optional<QByteArray> listing =
        pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sinks")}, server);
    for (const QByteArray &line : listing.value_or(QByteArray()).split('\n')) {
        // The short listing separates number, name and further fields by tabs. The empty piece
        // after the last line break has one field and is skipped.
        if (const QList<QByteArray> fields = line.split('\t'); fields.size() > 1)
            names << QString::fromUtf8(fields[1]);
    }
    return names;
}

MonitorRecorder::~MonitorRecorder()
{
    stop();
}

QString MonitorRecorder::start()
{
    // Small fragments, so samples reach us within a few milliseconds of being played.
    m_parec.start(QStringLiteral("parec"),
                  {QStringLiteral("--device=out.monitor"), QStringLiteral("--format=s16le"),
                   QStringLiteral("--rate=%1").arg(rate), QStringLiteral("--channels=%1").arg(channels),
                   QStringLiteral("--raw"), QStringLiteral("--latency-msec=10")});
    if (!m_parec.waitForStarted(5000))
        return QStringLiteral("parec did not start: %1").arg(m_parec.errorString());
    QDeadlineTimer deadline(5000);
    // qWait runs the event loop, through which QProcess takes in parec's output; a plain sleep
    // would leave frames() at zero until the deadline.
    while (frames() == 0 && !deadline.hasExpired())
        QTest::qWait(10);
    if (frames() == 0)
        return QStringLiteral("parec recorded nothing: %1").arg(QString::fromLocal8Bit(m_parec.readAllStandardError()));
    return {};
}

void MonitorRecorder::stop()
{
    if (m_parec.state() == QProcess::NotRunning)
        return;
    // Output that QProcess has already read survives the end of the process, so a measurement
    // after stop() still collects it.
    m_parec.kill();
    m_parec.waitForFinished(5000);
}

void MonitorRecorder::collect()
{
    m_pending += m_parec.readAllStandardOutput();
    // A read can end in the middle of a sample. Of 5 pending bytes, 4 become two samples and the
    // fifth waits for the next read; dropping it would shift every later sample by a byte.
    const qsizetype whole = m_pending.size() / 2;
    const auto *bytes = reinterpret_cast<const uchar *>(m_pending.constData());
    // Low byte first, as s16le has it, whatever the byte order of the machine: 34 12 becomes
    // 0x1234, and FF FF becomes -1.
    for (qsizetype i = 0; i < whole; ++i)
        m_samples.append(qint16(bytes[2 * i] | (bytes[2 * i + 1] << 8)));
    m_pending.remove(0, whole * 2);
}

qsizetype MonitorRecorder::frames()
{
    collect();
    return m_samples.size() / channels;
}

double MonitorRecorder::toneLevel(double frequency, qsizetype first, qsizetype count)
{
    collect();
    // Limits the span to what is recorded. A start past the end makes the count negative and the
    // level 0; a count of 1 is refused as well, because the window below divides by count - 1.
    count = std::min(count, m_samples.size() / channels - first);
    if (first < 0 || count <= 1)
        return 0;
    // Goertzel over a Hann window: the level of one frequency, deaf to sounds more than ~2 bins away.
    const double coeff = 2 * std::cos(2 * std::numbers::pi * frequency / rate);
    const qint16 *samples = m_samples.constData();
    double previous = 0, beforePrevious = 0, windowSum = 0;
    for (qsizetype i = 0; i < count; ++i) {
        const double window = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * double(i) / double(count - 1));
        windowSum += window;
        // Stepping by the channel count reads the left channel alone, scaled to -1..1.
        const double x = samples[(first + i) * channels] / 32768.0 * window;
        const double current = x + coeff * previous - beforePrevious;
        beforePrevious = previous;
        previous = current;
    }
    // Rounding can leave a tiny negative power for silence, whose root would not be a number,
    // hence the floor at 0. A sine of amplitude A comes out at A times half the window's sum, so
    // doubling and dividing by that sum returns A: a tone written at 0.5 and played unchanged
    // reads about 0.5.
    const double power = previous * previous + beforePrevious * beforePrevious - coeff * previous * beforePrevious;
    return 2 * std::sqrt(std::max(0.0, power)) / windowSum;
}

double MonitorRecorder::level(qsizetype first, qsizetype count)
{
    collect();
    // Here a single frame is enough, since no window is applied. A steady sine of amplitude 0.5
    // gives about 0.35.
    count = std::min(count, m_samples.size() / channels - first);
    if (first < 0 || count <= 0)
        return 0;
    double sum = 0;
    for (qsizetype i = 0; i < count; ++i) {
        const double x = m_samples[(first + i) * channels] / 32768.0;
        sum += x * x;
    }
    return std::sqrt(sum / double(count));
}

double MonitorRecorder::toneSeconds(double frequency, double minLevel, qsizetype first)
{
    // 1024 frames last about 23 ms and resolve about 43 Hz, so tones less than some 86 Hz apart
    // disturb each other. The result is a multiple of this window, and an incomplete one at the
    // end is left out.
    constexpr qsizetype window = 1024;
    qsizetype loud = 0;
    for (qsizetype at = first; at + window <= frames(); at += window) {
        if (toneLevel(frequency, at, window) >= minLevel)
            ++loud;
    }
    return double(loud * window) / rate;
}

PrivateSoundServer::~PrivateSoundServer()
{
    kill();
}

bool PrivateSoundServer::supported()
{
    return !qEnvironmentVariableIsEmpty("VANTORIX_TEST_SOUND_SERVER");
}

QString PrivateSoundServer::start()
{
    if (!supported())
        return QStringLiteral(
            "VANTORIX_TEST_SOUND_SERVER is not set: run the tests under scripts/with-sound-server.sh");
    if (!m_folder.isValid())
        return QStringLiteral("no temporary folder: %1").arg(m_folder.errorString());
    // QProcess refuses a start while its earlier process runs, and two servers would share one
    // address.
    kill();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (m_card == Card::none)
        env.insert(QStringLiteral("VANTORIX_TEST_NO_SINK"), QStringLiteral("1"));
    m_server.setProcessEnvironment(env);
    // The script's messages appear in the test's own error output, while its standard output is
    // dropped.
    m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_server.setStandardOutputFile(QProcess::nullDevice());
    // Its own process group, whose id is the script's pid: one signal reaches every process of the server.
    // Out of the test's group, it is told to stop (the script then stops the rest) if the test is killed.
    m_server.setChildProcessModifier([] {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    });
    m_server.start(QStringLiteral("bash"), {qEnvironmentVariable("VANTORIX_TEST_SOUND_SERVER"), m_folder.path()});
    if (!m_server.waitForStarted(5000))
        return QStringLiteral("the sound server did not start: %1").arg(m_server.errorString());
    // A PipeWire server answers before its null sink is loaded: wait for the sink too. The script gives
    // its start 20 s and ends, saying which step did not come up, when that is over.
    const QByteArray ready = m_card == Card::nullSink ? QByteArray("Default Sink: out\n") : QByteArray("Server Name");
    // Longer than the script's own limit, so a failed start shows as an ended process before this
    // deadline. A pactl that fails counts as empty text, which does not contain the awaited words.
    QDeadlineTimer deadline(30000);
    while (!pactl({QStringLiteral("info")}, address()).value_or(QByteArray()).contains(ready)) {
        if (m_server.state() == QProcess::NotRunning || deadline.hasExpired())
            return QStringLiteral("the sound server does not answer at %1").arg(address());
        // The event loop must run here for m_server.state() to notice that the script has ended.
        QTest::qWait(50);
    }
    return {};
}

void PrivateSoundServer::kill()
{
    if (m_server.state() == QProcess::NotRunning)
        return;
    // Read before the signal, since processId() is 0 once the process has finished. SIGKILL also
    // ends processes that freeze() has stopped.
    const auto group = pid_t(m_server.processId());
    signalAll(SIGKILL);
    m_server.waitForFinished(5000);
    // The script's children go to init, which may reap them late; what counts is that none still runs.
    QDeadlineTimer deadline(5000);
    while (processGroupRuns(group) && !deadline.hasExpired())
        QThread::msleep(10);
}

void PrivateSoundServer::freeze()
{
    if (m_server.state() == QProcess::Running)
        signalAll(SIGSTOP);
}

void PrivateSoundServer::thaw()
{
    // A stopped process still counts as running for QProcess, so this check passes after freeze().
    if (m_server.state() == QProcess::Running)
        signalAll(SIGCONT);
}

void PrivateSoundServer::signalAll(int signal) const
{
    // A negative number addresses the whole group. Without a process the id is 0, and kill(0)
    // would hit the test's own group, so that case is left out.
    if (const auto group = pid_t(m_server.processId()); group > 0)
        ::kill(-group, signal);
}

QString PrivateSoundServer::address() const
{
    return QStringLiteral("unix:%1/runtime/pulse/native").arg(m_folder.path());
}

int PrivateSoundServer::playbackStreams() const
{
    return int(soundServer::playbackStreams(address()).size());
}

} // namespace vx::test
