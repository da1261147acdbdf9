#include "support/TestMain.h"

#include <QProcess>
#include <QStandardPaths>

#include <csignal>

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
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(lockPath()), 15000);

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
};

VX_TEST_MAIN(TestSingleInstance)
#include "test_single_instance.moc"
