/*
 * Catches Qt's log messages in memory while real objects fail or are built, then checks their
 * category, level, text and number. Each test makes its objects first and the LogLines after them,
 * so that what the setup logs is not counted, then provokes the event and reads the lines back by
 * category. The number of lines matters as much as the words, since a repeated failure must add
 * none. Tests that need a sound server skip themselves where a private one is not supported.
 */
#include "app/MixerFactory.h"
#include "app/RealServices.h"
#include "platform/Log.h"
#include "platform/alsa/AlsaMixer.h"
#include "platform/pulse/PulseConnection.h"
#include "platform/settings/SettingsStore.h"
#include "platform/wave/WaveAudioDevice.h"
#include "playback/MMControl.h"
#include "support/FakeMessageBoxes.h"
#include "support/Files.h"
#include "support/SoundServer.h"
#include "support/TestMain.h"

#include <QFile>
#include <QLoggingCategory>

using namespace vx;

namespace {

// The lines the program logs while it lives, by category.
struct LogLines {
    // The category is kept as a copy, because the log context holds only a plain pointer that need
    // not outlast the handler's call.
    struct Line {
        QString category;
        QtMsgType type;
        QString text;
    };
    // In order of arrival, so a test can tell the first failure at [0] from the recovery at [1].
    QList<Line> lines;

    // The handler reaches its object through the static pointer, which is therefore set before the
    // handler is installed.
    LogLines()
    {
        current = this;
        // Debug lines are switched on for these categories, or the test of ALSA's complaints,
        // which arrive at debug level, would find nothing.
        QLoggingCategory::setFilterRules(QStringLiteral("vx.*.debug=true"));
        // Qt takes a plain function here, so the lambda captures nothing. While it is installed,
        // messages of other categories are dropped, and the previous handler sees none.
        previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &text) {
            if (QByteArray(context.category).startsWith("vx."))
                current->lines.append({QString::fromLatin1(context.category), type, text});
        });
    }
    // The handler goes first, so that no message meets the cleared pointer. The empty rules drop
    // the debug rule set above.
    ~LogLines()
    {
        qInstallMessageHandler(previous);
        QLoggingCategory::setFilterRules(QString());
        current = nullptr;
    }

    // The name must match exactly. The result is a copy, so lines logged later do not appear in it
    // and a test asks again after each step.
    QList<Line> of(const QString &category) const
    {
        QList<Line> found;
        for (const Line &line : lines)
            if (line.category == category)
                found << line;
        return found;
    }
    // The texts of the information lines of a category.
    QStringList infoOf(const QString &category) const
    {
        QStringList found;
        for (const Line &line : of(category))
            if (line.type == QtInfoMsg)
                found << line.text;
        return found;
    }

    // One pointer serves the whole program, so only one LogLines may live at a time.
    static inline LogLines *current = nullptr;
    QtMessageHandler previous = nullptr;
};

} // namespace

// Every failure leaves one line that says why; repeats of the same failure add none.
class TestLog : public QObject {
    Q_OBJECT
private slots:
    void aMessageThatCannotPlaySaysWhichAndWhy()
    {
        PulseConnection connection;
        // Whatever type is asked for, the control gets a wave device. It holds the connection by
        // reference, so the connection is declared first and outlives the control.
        MMControl control([&](DeviceType) { return std::make_unique<WaveAudioDevice>(connection); });
        LogLines log;
        control.setDeviceType(DeviceType::WaveAudio);
        control.setFileName("/nowhere/Missing.wav");
        control.run(MMControl::Command::Open);
        QVERIFY(control.Error() != 0);
        const auto lines = log.of("vx.playback");
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines[0].type, QtWarningMsg);
        QVERIFY2(lines[0].text.contains("/nowhere/Missing.wav") && lines[0].text.contains("file not found"),
                 qPrintable(lines[0].text));
    }

    void settingsThatCannotBeWrittenSayItOnce()
    {
        QTemporaryDir folder;
        SettingsStore store(folder.filePath("config"));
        // A file where the settings folder belongs: nothing can be written below it.
        QVERIFY(QDir().mkpath(folder.filePath("config")));
        QFile blocker(folder.filePath("config/Vantorix"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        LogLines log;
        QVERIFY(!store.save({{settings::MinVol, "20"}}));
        // Another key, but the same cause: the count below must stay at one.
        QVERIFY(!store.save({{settings::MaxVol, "100"}}));
        QCOMPARE(log.of("vx.files").size(), 1);
        QCOMPARE(log.of("vx.files")[0].type, QtWarningMsg);
        // With the blocker gone, the first save that succeeds adds one information line and the
        // second adds none, which makes two lines in all.
        QVERIFY(blocker.remove());
        QVERIFY(store.save({{settings::MinVol, "20"}}));
        QVERIFY(store.save({{settings::MaxVol, "100"}}));
        QCOMPARE(log.of("vx.files").size(), 2);
        QCOMPARE(log.of("vx.files")[1].type, QtInfoMsg);
    }

    // ALSA's own complaint about a control device that is not there goes into the log, not the terminal.
    void alsaComplaintsGoToTheLogAtDebugLevel()
    {
        LogLines log;
        AlsaMixer mixer(QStringLiteral("vxtest-missing"));
        quint32 handle = 0;
        QVERIFY(mixer.open(&handle) != 0);
        QVERIFY(!mixer.errorText().isEmpty());
        const auto lines = log.of("vx.mixer");
        // One failed open may bring several lines, so only the first is examined and their number
        // is left open.
        QVERIFY(!lines.isEmpty());
        QCOMPARE(lines[0].type, QtDebugMsg);
        QVERIFY2(lines[0].text.contains("vxtest-missing"), qPrintable(lines[0].text));
    }

    // The mixer chosen at the start is said in one line, with the reason when it chose itself.
    void theMixerChosenIsSaidOnce_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<bool>("server");
        QTest::addColumn<QStringList>("said");
        QTest::newRow("pulse") << "Pulse" << false << QStringList{"Mixer: pulse,", "(MixerDevice is \"Pulse\")"};
        QTest::newRow("alsa") << "alsa" << false << QStringList{"Mixer: alsa,", "\"default\""};
        // The spaces around the setting must not reach the name: the line has to say "alsa:Card2,"
        // without them.
        QTest::newRow("alsa:NAME") << " alsa:Card2 " << false
                                   << QStringList{"Mixer: alsa:Card2,", "control device \"Card2\""};
        QTest::newRow("automatic, no server")
            << "" << false << QStringList{"Mixer: alsa,", "empty: automatic", "no sound server"};
        QTest::newRow("unknown, no server") << "oss" << false << QStringList{"Mixer: alsa,", "\"oss\" is none of"};
        QTest::newRow("automatic, a server")
            << "" << true << QStringList{"Mixer: pulse,", "automatic", "a sound server answers"};
    }
    void theMixerChosenIsSaidOnce()
    {
        QFETCH(QString, setting);
        QFETCH(bool, server);
        QFETCH(QStringList, said);
        if (server && !test::PrivateSoundServer::supported())
            QSKIP("VANTORIX_TEST_SOUND_SERVER is not set: run the tests under scripts/with-sound-server.sh");
        QTemporaryDir folder;
        // Points to a socket in the fresh temporary folder that nobody creates, so a server
        // running on the machine cannot answer. The optional keeps the address in place until the
        // test ends.
        std::optional<test::ServerAddress> nowhere;
        if (!server)
            nowhere.emplace(QStringLiteral("unix:") + folder.filePath("no-server"));
        PulseConnection connection;
        LogLines log;
        const std::unique_ptr<Mixer> mixer = makeMixer(setting, connection);
        // Information lines only, since ALSA's debug complaints share this category and would
        // upset the count.
        const QStringList lines = log.infoOf("vx.mixer");
        QCOMPARE(lines.size(), 1);
        // The comma in the expected parts matters: "Mixer: alsa," is not found in "Mixer:
        // alsa:Card2,", so the plain and the named device cannot be confused.
        for (const QString &part : said)
            QVERIFY2(lines[0].contains(part), qPrintable(lines[0] + " lacks " + part));
    }

    // The devices that play messages and CD tracks are said once each, the CD's source as CDDevice names it.
    void theDevicesAreSaidOnce_data()
    {
        QTest::addColumn<QString>("cdDevice");
        QTest::addColumn<QString>("said");
        QTest::newRow("default drive") << ""
                                       << "from the system's default drive";
        QTest::newRow("drive") << "/dev/null"
                               << "from the drive /dev/null"; // a character device, as drives are
        // IMAGE stands for a path that is known only once the test has its temporary folder; the
        // test replaces it in both columns.
        QTest::newRow("image") << "IMAGE"
                               << "from the disc image IMAGE";
        QTest::newRow("missing") << "/nowhere/Disc.cue"
                                 << "from /nowhere/Disc.cue, which is not there";
    }
    void theDevicesAreSaidOnce()
    {
        QFETCH(QString, cdDevice);
        QFETCH(QString, said);
        QTemporaryDir folder;
        const QString image = folder.filePath("Disc.cue");
        // The cue file must exist, or this row would read like the missing one. The Disc.bin it
        // names is not created.
        QVERIFY(test::writeBytes(image, "FILE \"Disc.bin\" BINARY\n"));
        cdDevice.replace("IMAGE", image);
        said.replace("IMAGE", image);
        SettingsStore store(folder.filePath("config"));
        // Saved before the services are built, as they take the CD device from this store.
        QVERIFY(store.save({{settings::CDDevice, cdDevice}}));
        test::FakeMessageBoxes boxes;
        PulseConnection connection;
        LogLines log;
        const Services services = realServices(boxes, store, connection, nullptr, folder.path());
        QCOMPARE(log.infoOf("vx.sound").size(), 1);
        QVERIFY2(log.infoOf("vx.sound")[0].contains("WaveAudio"), qPrintable(log.infoOf("vx.sound")[0]));
        // Comparing the whole list checks the exact text and that there is just one line.
        QCOMPARE(log.infoOf("vx.cd"), QStringList{"CD tracks play on the CDAudio device, " + said});
    }

    // The sound server lost and back: one line each, however often the program tries meanwhile.
    void theSoundServerLostAndBack()
    {
        if (!test::PrivateSoundServer::supported())
            QSKIP("VANTORIX_TEST_SOUND_SERVER is not set: run the tests under scripts/with-sound-server.sh");
        test::PrivateSoundServer server;
        QCOMPARE(server.start(), QString());
        test::ServerAddress address(server.address());
        PulseConnection connection;
        LogLines log;
        QVERIFY(connection.ensureConnected());
        // A first connection that succeeds is no news and leaves no line.
        QVERIFY(log.of("vx.sound").isEmpty());
        server.kill();
        // Waiting this way keeps the event loop running, for up to 5 s, so the loss can be noticed
        // without another call to the connection.
        QVERIFY(QTest::qWaitFor([&] { return !log.of("vx.sound").isEmpty(); }, 5000)); // the loss, as it is noticed
        for (int attempt = 0; attempt < 3; ++attempt)
            QVERIFY(!connection.ensureConnected());
        QCOMPARE(log.of("vx.sound").size(), 1);
        QCOMPARE(log.of("vx.sound")[0].type, QtWarningMsg);
        // The address was set only once, so the restarted server must answer at the same place for
        // the next connection to succeed.
        QCOMPARE(server.start(), QString());
        QVERIFY(connection.ensureConnected());
        QCOMPARE(log.of("vx.sound").size(), 2);
        QVERIFY2(log.of("vx.sound")[1].text.contains("again"), qPrintable(log.of("vx.sound")[1].text));
    }
};

VX_TEST_MAIN(TestLog)
#include "test_log.moc"
