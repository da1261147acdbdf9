#include "support/TestMain.h"

#include <QProcess>
#include <QStandardPaths>

#include <csignal>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

// Two real copies of the program: the second ends at once and silently, the first goes on.
class TestSingleInstance : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_folder;
    QString m_program;
    QString lockPath() const
    {
        return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + "/vantorix.lock";
    }
    // The process that holds the lock, by the id the lock file names; 0 when none does.
    qint64 lockHolder() const
    {
        QFile lock(lockPath());
        return lock.open(QIODevice::ReadOnly) ? lock.readLine().trimmed().toLongLong() : 0;
    }
    void start(QProcess &process)
    {
        process.setProgram(m_program);
        process.start();
        QVERIFY(process.waitForStarted(10000));
    }

private slots:
    void initTestCase()
    {
        // The program runs from any folder it is copied into; that folder is its program folder.
        m_program = m_folder.filePath("vantorix");
        QVERIFY(QFile::copy(VANTORIX_EXE, m_program));
    }

    void aSecondCopyEndsSilently()
    {
        QProcess first;
        start(first);
        QTRY_COMPARE_WITH_TIMEOUT(lockHolder(), first.processId(), 15000);

        QProcess second;
        start(second);
        QVERIFY(second.waitForFinished(15000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(first.state(), QProcess::Running);

        // A copy that was killed leaves its lock behind; the next start takes it over.
        ::kill(pid_t(first.processId()), SIGKILL);
        QVERIFY(first.waitForFinished(10000));
        QVERIFY(QFile::exists(lockPath()));
        QProcess third;
        start(third);
        QTest::qWait(1500);
        QCOMPARE(third.state(), QProcess::Running);
        third.kill();
        third.waitForFinished(10000);
    }

    // The second copy ends before it reads its settings or reaches a sound server: both are watched.
    void aSecondCopyTouchesNothing()
    {
        QProcess first;
        start(first);
        QTRY_COMPARE_WITH_TIMEOUT(lockHolder(), first.processId(), 15000);

        QTemporaryDir own;
        const QString settings = own.filePath("config/Vantorix/Vantorix.conf");
        QDir().mkpath(QFileInfo(settings).path());
        QFile(settings).open(QIODevice::WriteOnly);
        const int watch = inotify_init1(IN_NONBLOCK);
        QVERIFY(watch >= 0 && inotify_add_watch(watch, QFile::encodeName(settings).constData(), IN_OPEN) >= 0);
        // A sound server that only listens: a copy that connects is seen waiting in its queue.
        const QByteArray socketPath = QFile::encodeName(own.filePath("server"));
        const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        qstrncpy(address.sun_path, socketPath.constData(), sizeof address.sun_path);
        QVERIFY(::bind(server, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0);
        QVERIFY(::listen(server, 4) == 0);

        QProcess second;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_CONFIG_HOME", own.filePath("config"));
        environment.insert("PULSE_SERVER", "unix:" + QString::fromLocal8Bit(socketPath));
        second.setProcessEnvironment(environment);
        start(second);
        QVERIFY(second.waitForFinished(15000));
        QCOMPARE(second.exitCode(), 0);

        char event[sizeof(inotify_event) + NAME_MAX + 1];
        const bool settingsOpened = ::read(watch, event, sizeof event) > 0;
        const int connection = ::accept(server, nullptr, nullptr);
        ::close(watch);
        ::close(server);
        if (connection >= 0)
            ::close(connection);
        const bool firstRuns = first.state() == QProcess::Running;
        first.kill();
        first.waitForFinished(10000);
        QVERIFY(!settingsOpened);
        QVERIFY(connection < 0);
        QVERIFY(firstRuns);
    }
};

VX_TEST_MAIN(TestSingleInstance)
#include "test_single_instance.moc"
