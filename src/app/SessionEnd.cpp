#include "app/SessionEnd.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <iterator>
#include <sys/socket.h>
#include <unistd.h>

namespace vx {

namespace {

constexpr int EndSignals[] = {SIGTERM, SIGINT, SIGHUP};
struct sigaction previousActions[std::size(EndSignals)];
volatile sig_atomic_t wakeFd = -1;

// Only what is safe in a signal handler: one write, errno kept.
void onEndSignal(int)
{
    const int savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(wakeFd, &byte, 1);
    errno = savedErrno;
}

} // namespace

SessionEnd::SessionEnd(QObject *parent) : QObject(parent)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, m_wake) == 0) {
        wakeFd = m_wake[1];
        m_notifier = new QSocketNotifier(m_wake[0], QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &SessionEnd::readSignals);
        struct sigaction action {};
        action.sa_handler = onEndSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (size_t i = 0; i < std::size(EndSignals); ++i)
            ::sigaction(EndSignals[i], &action, &previousActions[i]);
    } else {
        qWarning("Cannot watch for the end of the session: %s", std::strerror(errno));
    }
    QCoreApplication::instance()->installEventFilter(this);
    m_unwinding.setInterval(50);
    connect(&m_unwinding, &QTimer::timeout, this, &SessionEnd::unwind);
}

SessionEnd::~SessionEnd()
{
    if (m_wake[0] < 0)
        return;
    for (size_t i = 0; i < std::size(EndSignals); ++i)
        ::sigaction(EndSignals[i], &previousActions[i], nullptr);
    wakeFd = -1;
    ::close(m_wake[0]);
    ::close(m_wake[1]);
}

void SessionEnd::readSignals()
{
    char bytes[16];
    while (::read(m_wake[0], bytes, sizeof bytes) > 0) {}
    request();
}

bool SessionEnd::eventFilter(QObject *watched, QEvent *event)
{
    // The session manager's "die" reaches us as a quit of the application; Qt's own handling of it would
    // close the windows at once, in the middle of whatever handler is running. (The quit Qt posts when the
    // last window has closed comes only once the program is ending anyway, and changes nothing then.)
    if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit) {
        request();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void SessionEnd::request()
{
    if (m_requested)
        return;
    m_requested = true;
    if (onRequest)
        onRequest();
    unwind();
    m_unwinding.start();
}

void SessionEnd::unwind()
{
    if (closeBoxes)
        closeBoxes();
    QCoreApplication::exit(0);
}

} // namespace vx
