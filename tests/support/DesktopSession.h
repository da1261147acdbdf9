#pragma once

// What a desktop session gives the real program, made for a test: a display and a session bus.

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

namespace vx::test {

// A virtual X server (Xvfb) for the real program, on a display number it picks itself.
class VirtualDisplay {
public:
    ~VirtualDisplay()
    {
        m_xvfb.terminate();
        if (!m_xvfb.waitForFinished(5000)) {
            m_xvfb.kill();
            m_xvfb.waitForFinished(5000);
        }
    }

    // Starts it; empty once it runs, else why not.
    QString start()
    {
        // -displayfd tells the number picked. Without -noreset the server resets whenever its last client
        // leaves and refuses whoever connects meanwhile.
        m_xvfb.start("Xvfb",
                     {"-displayfd", "1", "-noreset", "-screen", "0", "1024x768x24", "-dpi", "96", "-nolisten", "tcp"});
        if (!m_xvfb.waitForStarted(10000))
            return "Xvfb did not start: " + m_xvfb.errorString();
        QByteArray number;
        if (!QTest::qWaitFor([&] { return (number += m_xvfb.readAllStandardOutput()).endsWith('\n'); }, 20000))
            return "Xvfb gave no display: " + QString::fromLocal8Bit(m_xvfb.readAllStandardError());
        m_display = ":" + QString::fromLatin1(number.trimmed());
        return {};
    }

    // The value for DISPLAY.
    QString display() const { return m_display; }

private:
    QProcess m_xvfb;
    QString m_display;
};

// A session bus of the test's own (dbus-daemon --session), at a socket in a folder of its own.
class PrivateSessionBus {
public:
    ~PrivateSessionBus()
    {
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(5000)) {
            m_daemon.kill();
            m_daemon.waitForFinished(5000);
        }
    }

    // Starts it; empty once it answers, else why not.
    QString start()
    {
        m_address = "unix:path=" + m_folder.filePath("bus");
        // --print-address writes the address once the bus takes connections; its socket file appears a
        // little before that.
        m_daemon.start("dbus-daemon",
                       {"--session", "--nofork", "--nopidfile", "--print-address=1", "--address=" + m_address});
        if (!m_daemon.waitForStarted(10000))
            return "dbus-daemon did not start: " + m_daemon.errorString();
        QByteArray printed;
        if (!QTest::qWaitFor([&] { return (printed += m_daemon.readAllStandardOutput()).endsWith('\n'); }, 20000))
            return "the session bus does not answer: " + QString::fromLocal8Bit(m_daemon.readAllStandardError());
        return {};
    }

    // The value for DBUS_SESSION_BUS_ADDRESS.
    QString address() const { return m_address; }

private:
    QTemporaryDir m_folder;
    QProcess m_daemon;
    QString m_address;
};

} // namespace vx::test
