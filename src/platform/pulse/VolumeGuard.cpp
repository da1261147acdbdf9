#include "platform/pulse/VolumeGuard.h"

#include "platform/pulse/DuckRecord.h"
#include "platform/pulse/PulseConnection.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <pthread.h>
#include <spawn.h>
#include <unistd.h>

extern char **environ;

namespace vx {

namespace {

// The program's exit closes its files a moment before the process is gone; its record counts as left
// behind only then. Far longer than that moment; bounded for a program that closed the pipe and lives on.
constexpr int programExitMs = 2000;

// What ends the program's terminal or session (Ctrl-C, a hang-up, a session's stop), and writes to a
// stderr nobody reads any more: the guard must live on to see the program gone.
constexpr int ignoredSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGTTOU};

sigset_t ignoredSet()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : ignoredSignals)
        sigaddset(&set, signal);
    return set;
}

void waitForEndOfFile(int fd)
{
    char buffer[64];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got == 0 || (got < 0 && errno != EINTR))
            return;
    }
}

} // namespace

VolumeGuard::~VolumeGuard()
{
    if (m_pipe >= 0)
        ::close(m_pipe);
}

bool VolumeGuard::start()
{
    if (m_pid != 0)
        return true;
    QByteArray program = QFile::encodeName(QCoreApplication::applicationFilePath());
    QByteArray hidden(argument);
    QByteArray parent = QByteArray::number(QCoreApplication::applicationPid());
    char *arguments[] = {program.data(), hidden.data(), parent.data(), nullptr};

    // Both ends close on exec: other programs we start never hold the write end, which would keep the
    // guard waiting after we are gone.
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        qWarning("Vantorix: the volume guard cannot be started: %s", std::strerror(errno));
        return false;
    }
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_adddup2(&files, ends[0], STDIN_FILENO);
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&files, STDERR_FILENO + 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A group of its own: a signal to the program's group (Ctrl-\, kill of a shell job) misses it.
    posix_spawnattr_setpgroup(&attributes, 0);
    // Blocked from the start, so one that comes before the guard ignores them waits and is dropped then.
    const sigset_t blocked = ignoredSet();
    posix_spawnattr_setsigmask(&attributes, &blocked);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);

    pid_t pid = 0;
    const int error = ::posix_spawn(&pid, program.constData(), &files, &attributes, arguments, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&files);
    ::close(ends[0]);
    if (error != 0) {
        ::close(ends[1]);
        qWarning("Vantorix: the volume guard cannot be started from %s: %s", program.constData(), std::strerror(error));
        return false;
    }
    m_pid = pid;
    m_pipe = ends[1];
    return true;
}

bool VolumeGuard::asked(int argc, char **argv)
{
    return argc > 1 && std::strcmp(argv[1], argument) == 0;
}

int VolumeGuard::run(int argc, char **argv)
{
    for (const int signal : ignoredSignals)
        std::signal(signal, SIG_IGN);
    const sigset_t ignored = ignoredSet();
    pthread_sigmask(SIG_UNBLOCK, &ignored, nullptr);
    QCoreApplication app(argc, argv);
    const qint64 program = argc > 2 ? QByteArray(argv[2]).toLongLong() : 0;
    const quint64 programStarted = DuckRecord::processStart(program);

    waitForEndOfFile(STDIN_FILENO);
    const QDeadlineTimer deadline(programExitMs);
    while (programStarted != 0 && DuckRecord::processStart(program) == programStarted && !deadline.hasExpired())
        QThread::msleep(5);

    DuckRecord record;
    // After a normal end the mixer has removed the record: no need to reach the server.
    if (record.path().isEmpty() || !QFile::exists(record.path()))
        return 0;
    PulseConnection server;
    if (server.ensureConnected()) {
        PulseConnection::Lock lock(server);
        if (server.ready() && restoreLeftBehind(server, record))
            return 0;
    }
    qWarning("Vantorix volume guard: other programs' volumes could not be given back: %s",
             qPrintable(server.lastError()));
    return 1;
}

} // namespace vx
