#include "platform/settings/SettingsStore.h"
#include "support/DesktopSession.h"
#include "support/Files.h"
#include "support/SoundServer.h"
#include "support/TestMain.h"
#include "support/WavFixtures.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QStandardPaths>
#include <QUrl>

#include <csignal>

using namespace vx;
using namespace vx::test;

namespace {

constexpr const char *Service = "org.mpris.MediaPlayer2.vantorix";
constexpr const char *Path = "/org/mpris/MediaPlayer2";
constexpr const char *Root = "org.mpris.MediaPlayer2";
constexpr const char *Player = "org.mpris.MediaPlayer2.Player";
constexpr int Rate = MonitorRecorder::rate;
constexpr double AlphaHz = 1109.0;
constexpr double BravoHz = 1397.0;
constexpr double MessageSeconds = 3.0;

// A value as it came over the bus: a dictionary arrives marshalled, and is read out here.
QVariant plain(const QVariant &value)
{
    if (value.canConvert<QDBusVariant>())
        return plain(value.value<QDBusVariant>().variant());
    if (value.canConvert<QDBusArgument>())
        return qdbus_cast<QVariantMap>(value.value<QDBusArgument>());
    return value;
}

// Every PropertiesChanged of the player's object, in order.
class Announcements : public QObject {
    Q_OBJECT
public:
    QList<QVariantMap> changes;

    // The last value announced for a property, or an invalid one.
    QVariant last(const QString &name) const
    {
        for (auto it = changes.crbegin(); it != changes.crend(); ++it)
            if (it->contains(name))
                return it->value(name);
        return {};
    }

public slots:
    void changed(const QString &interface, const QVariantMap &properties, const QStringList &)
    {
        if (interface != Player)
            return;
        QVariantMap values;
        for (auto it = properties.begin(); it != properties.end(); ++it)
            values[it.key()] = plain(it.value());
        changes << values;
    }
};

} // namespace

// The real program under a virtual display with a session bus and a sound server of the test's own,
// driven as the desktop's media controls drive it.
class TestMpris : public QObject {
    Q_OBJECT
private:
    PrivateSoundServer m_sound;
    VirtualDisplay m_display;
    PrivateSessionBus m_bus;
    std::optional<QDBusConnection> m_connection;
    QTemporaryDir m_root;
    QString m_folder;
    std::unique_ptr<QProcess> m_program;

    QString settingsPath() const { return qEnvironmentVariable("XDG_CONFIG_HOME") + "/Vantorix/Vantorix.conf"; }
    // The program's settings file, holding only `values`.
    void writeSettings(const QList<SettingValue> &values)
    {
        QFile::remove(settingsPath());
        QVERIFY(SettingsStore(qEnvironmentVariable("XDG_CONFIG_HOME")).save(values));
    }

    std::unique_ptr<QProcess> startProgram(const QString &busAddress)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", m_display.display());
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("DBUS_SESSION_BUS_ADDRESS", busAddress);
        const QString leaks = env.value("LSAN_OPTIONS");
        if (!leaks.contains("suppressions="))
            env.insert("LSAN_OPTIONS", leaks + (leaks.isEmpty() ? "" : ":") + "suppressions=" + LSAN_SUPPRESSIONS);
        auto program = std::make_unique<QProcess>();
        program->setProcessEnvironment(env);
        program->start(m_folder + "vantorix");
        program->waitForStarted(10000);
        return program;
    }

    static void stop(std::unique_ptr<QProcess> &program)
    {
        if (program && program->state() != QProcess::NotRunning) {
            program->kill();
            program->waitForFinished(10000);
        }
        program.reset();
    }

    // A copy of the program runs on the test's bus, its player there: empty once it is, else what was seen.
    QString programOnTheBus()
    {
        if (m_program && m_program->state() == QProcess::Running && nameOwned())
            return {};
        stop(m_program);
        m_program = startProgram(m_bus.address());
        if (QTest::qWaitFor([&] { return nameOwned() || m_program->state() != QProcess::Running; }, 30000)
            && nameOwned())
            return {};
        return "the player never appeared on the bus; the program said: "
               + QString::fromLocal8Bit(m_program->readAllStandardError().right(3000));
    }

    bool nameOwned() const { return m_connection->interface()->isServiceRegistered(Service); }

    QVariant property(const char *interface, const char *name) const
    {
        QDBusInterface properties(Service, Path, "org.freedesktop.DBus.Properties", *m_connection);
        const QDBusReply<QDBusVariant> reply = properties.call("Get", QString(interface), QString(name));
        return reply.isValid() ? plain(reply.value().variant()) : QVariant("<error: " + reply.error().message() + ">");
    }

    // Calls a method of the player; empty when the bus took it, else its error.
    QString call(const char *interface, const char *method) const
    {
        QDBusInterface object(Service, Path, interface, *m_connection);
        const QDBusMessage reply = object.call(method);
        return reply.type() == QDBusMessage::ErrorMessage ? reply.errorMessage() : QString();
    }

    // The messages, the playlist Alpha, Bravo, and settings without AutoPlay, a second between messages.
    void writeProgramFolder()
    {
        for (const auto &[name, hz] : {std::pair{"Alpha.wav", AlphaHz}, std::pair{"Bravo.wav", BravoHz}}) {
            Tone tone;
            tone.frequency = hz;
            tone.seconds = MessageSeconds;
            WRITE_FIXTURE(writeTone(m_folder + name, tone));
        }
        QVERIFY(writeBytes(m_folder + "Default.ply", "Alpha.wav\r\nBravo.wav\r\n"));
        writeSettings({{settings::AutoPlay, "False"},
                       {settings::ScrollPlayValue, "1"},
                       {settings::OptSeconds, "True"},
                       {settings::OptMinutes, "False"}});
    }

private slots:
    void initTestCase()
    {
        if (!PrivateSoundServer::supported())
            QSKIP("no sound server command: run the tests under scripts/with-sound-server.sh");
        for (const char *tool : {"Xvfb", "dbus-daemon"})
            if (QStandardPaths::findExecutable(tool).isEmpty())
                QSKIP(qPrintable(QString("%1 is not installed (scripts/setup.sh installs it)").arg(tool)));
        QString error = m_sound.start();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        qputenv("PULSE_SERVER", m_sound.address().toLocal8Bit()); // for the program and the recorder
        error = m_display.start();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        error = m_bus.start();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        m_connection = QDBusConnection::connectToBus(m_bus.address(), "test");
        QVERIFY2(m_connection->isConnected(), qPrintable(m_connection->lastError().message()));

        m_folder = m_root.filePath("program") + "/";
        QVERIFY(QDir().mkpath(m_folder));
        QVERIFY(QFile::copy(VANTORIX_EXE, m_folder + "vantorix"));
        writeProgramFolder();
    }

    void cleanupTestCase() { stop(m_program); }

    // The player shows under its name, says who it is and what it can do, and plays nothing yet.
    void thePlayerAppearsStopped()
    {
        const QString running = programOnTheBus();
        QVERIFY2(running.isEmpty(), qPrintable(running));
        QCOMPARE(property(Root, "Identity"), QVariant("Vantorix"));
        QCOMPARE(property(Root, "DesktopEntry"), QVariant("vantorix"));
        QCOMPARE(property(Root, "CanQuit"), QVariant(true));
        QCOMPARE(property(Root, "CanRaise"), QVariant(true));
        QCOMPARE(property(Root, "HasTrackList"), QVariant(false));
        QCOMPARE(property(Player, "PlaybackStatus"), QVariant("Stopped"));
        QCOMPARE(property(Player, "CanPlay"), QVariant(true));
        QCOMPARE(property(Player, "CanPause"), QVariant(false));
        QCOMPARE(property(Player, "CanControl"), QVariant(true));
        for (const char *cannot : {"CanGoNext", "CanGoPrevious", "CanSeek"})
            QCOMPARE(property(Player, cannot), QVariant(false));
        QCOMPARE(property(Player, "Metadata"), QVariant(QVariantMap()));
    }

    // Play starts the playlist: the first message is heard, and the status and the item follow it and are
    // announced; the next message follows after the pause. Stop silences it at once.
    void playIsHeardAndStopSilencesIt()
    {
        const QString running = programOnTheBus();
        QVERIFY2(running.isEmpty(), qPrintable(running));
        Announcements announced;
        QVERIFY(m_connection->connect(Service, Path, "org.freedesktop.DBus.Properties", "PropertiesChanged", &announced,
                                      SLOT(changed(QString, QVariantMap, QStringList))));
        MonitorRecorder recorder;
        QCOMPARE(recorder.start(), QString());
        const qsizetype before = recorder.frames();

        QCOMPARE(call(Player, "Play"), QString());
        QTRY_COMPARE_WITH_TIMEOUT(announced.last("PlaybackStatus"), QVariant("Playing"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(recorder.toneSeconds(AlphaHz, 0.1, before) > 0.5, 15000);
        QCOMPARE(property(Player, "PlaybackStatus"), QVariant("Playing"));
        QCOMPARE(property(Player, "CanPlay"), QVariant(false));
        QCOMPARE(property(Player, "CanPause"), QVariant(true));

        const QVariantMap alpha = property(Player, "Metadata").toMap();
        QCOMPARE(alpha.value("xesam:title"), QVariant("Alpha.wav"));
        QCOMPARE(alpha.value("xesam:url"), QVariant(QUrl::fromLocalFile(m_folder + "Alpha.wav").toString()));
        // The bus types playerctl and the desktops read: an object path, and 64-bit microseconds.
        QVERIFY2(alpha.value("mpris:trackid").canConvert<QDBusObjectPath>(), alpha.value("mpris:trackid").typeName());
        QCOMPARE(alpha.value("mpris:length").metaType(), QMetaType::fromType<qlonglong>());
        QVERIFY2(qAbs(alpha.value("mpris:length").toLongLong() - qint64(MessageSeconds * 1e6)) < 50000,
                 qPrintable(alpha.value("mpris:length").toString()));
        QCOMPARE(announced.last("Metadata").toMap().value("xesam:title"), QVariant("Alpha.wav"));

        // After the message and a second's pause, Bravo, as another item.
        QTRY_COMPARE_WITH_TIMEOUT(announced.last("Metadata").toMap().value("xesam:title"), QVariant("Bravo.wav"),
                                  15000);
        const QVariantMap bravo = property(Player, "Metadata").toMap();
        QVERIFY(bravo.value("mpris:trackid").value<QDBusObjectPath>()
                != alpha.value("mpris:trackid").value<QDBusObjectPath>());
        QTRY_VERIFY_WITH_TIMEOUT(recorder.toneSeconds(BravoHz, 0.1, before) > 0.3, 10000);

        const qsizetype stopped = recorder.frames();
        QCOMPARE(call(Player, "Stop"), QString());
        QTRY_COMPARE_WITH_TIMEOUT(announced.last("PlaybackStatus"), QVariant("Stopped"), 5000);
        QCOMPARE(announced.last("Metadata"), QVariant(QVariantMap()));
        QCOMPARE(announced.last("CanPlay"), QVariant(true));
        QCOMPARE(property(Player, "Metadata"), QVariant(QVariantMap()));
        // Stop reaches the program within the bus's round trip; allow the server's latency on top.
        QTest::qWait(1500);
        QCOMPARE(recorder.toneSeconds(BravoHz, 0.05, stopped + Rate / 2), 0.0);
    }

    // Quit closes the program as Exit does: it ends with status 0, its settings written, its name gone.
    void quitEndsTheProgramWithItsSettingsWritten()
    {
        const QString running = programOnTheBus();
        QVERIFY2(running.isEmpty(), qPrintable(running));
        // The keys as the file spells them.
        QVERIFY(!readBytes(settingsPath()).contains("MainLeft"));
        QCOMPARE(call(Root, "Quit"), QString());
        QVERIFY2(m_program->waitForFinished(15000), "the program did not end");
        QCOMPARE(m_program->exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_program->exitCode(), 0);
        const QByteArray settings = readBytes(settingsPath());
        for (const char *written : {"MainLeft=1000\n", "MenuTimed=True\n", "PlayListName=Default.ply\n"})
            QVERIFY2(settings.contains(written), settings.constData());
        QTRY_VERIFY_WITH_TIMEOUT(!nameOwned(), 5000);
        writeProgramFolder();
    }

    // Without the player on the bus the program starts and plays as before, and says why in one line.
    void withoutThePlayerOnTheBusTheProgramRunsAsBefore_data()
    {
        QTest::addColumn<bool>("nameTaken");
        QTest::addColumn<QString>("why");
        QTest::newRow("no session bus") << false << "no session bus";
        QTest::newRow("the name taken") << true << "is taken";
    }
    void withoutThePlayerOnTheBusTheProgramRunsAsBefore()
    {
        QFETCH(bool, nameTaken);
        QFETCH(QString, why);
        stop(m_program);
        writeSettings({{settings::AutoPlay, "True"}, {settings::ScrollPlayValue, "1"}, {settings::OptSeconds, "True"}});
        QDBusConnection other = QDBusConnection::connectToBus(m_bus.address(), "another player");
        if (nameTaken)
            QVERIFY(other.registerService(Service));
        MonitorRecorder recorder;
        QCOMPARE(recorder.start(), QString());
        const qsizetype before = recorder.frames();

        m_program = startProgram(nameTaken ? m_bus.address() : "unix:path=" + m_root.filePath("no-bus"));
        // AutoPlay plays the first message five seconds after the window shows.
        QTRY_VERIFY_WITH_TIMEOUT(recorder.toneSeconds(AlphaHz, 0.1, before) > 0.5, 30000);
        ::kill(pid_t(m_program->processId()), SIGTERM);
        QVERIFY(m_program->waitForFinished(10000));
        QCOMPARE(m_program->exitCode(), 0);
        const QStringList lines = QString::fromLocal8Bit(m_program->readAllStandardError()).split('\n');
        const QStringList told = lines.filter("vx.desktop");
        QCOMPARE(told.size(), 1);
        QVERIFY2(told.first().contains(why), qPrintable(told.first()));

        other.unregisterService(Service);
        QDBusConnection::disconnectFromBus("another player");
        m_program.reset();
        writeProgramFolder();
    }
};

VX_TEST_MAIN(TestMpris)
#include "test_mpris.moc"
