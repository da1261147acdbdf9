#include "platform/Log.h"
#include "platform/alsa/AlsaMixer.h"
#include "platform/pulse/PulseConnection.h"
#include "platform/settings/SettingsStore.h"
#include "platform/wave/WaveAudioDevice.h"
#include "playback/MMControl.h"
#include "support/SoundServer.h"
#include "support/TestMain.h"

#include <QFile>
#include <QLoggingCategory>

using namespace vx;

namespace {

// The lines the program logs while it lives, by category.
struct LogLines {
    struct Line {
        QString category;
        QtMsgType type;
        QString text;
    };
    QList<Line> lines;

    LogLines()
    {
        current = this;
        QLoggingCategory::setFilterRules(QStringLiteral("vx.*.debug=true"));
        previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &text) {
            if (QByteArray(context.category).startsWith("vx."))
                current->lines.append({QString::fromLatin1(context.category), type, text});
        });
    }
    ~LogLines()
    {
        qInstallMessageHandler(previous);
        QLoggingCategory::setFilterRules(QString());
        current = nullptr;
    }

    QList<Line> of(const QString &category) const
    {
        QList<Line> found;
        for (const Line &line : lines)
            if (line.category == category)
                found << line;
        return found;
    }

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
        QVERIFY(!store.save({{settings::MaxVol, "100"}}));
        QCOMPARE(log.of("vx.files").size(), 1);
        QCOMPARE(log.of("vx.files")[0].type, QtWarningMsg);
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
        QVERIFY(!lines.isEmpty());
        QCOMPARE(lines[0].type, QtDebugMsg);
        QVERIFY2(lines[0].text.contains("vxtest-missing"), qPrintable(lines[0].text));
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
        QVERIFY(log.of("vx.sound").isEmpty());
        server.kill();
        QVERIFY(QTest::qWaitFor([&] { return !log.of("vx.sound").isEmpty(); }, 5000)); // the loss, as it is noticed
        for (int attempt = 0; attempt < 3; ++attempt)
            QVERIFY(!connection.ensureConnected());
        QCOMPARE(log.of("vx.sound").size(), 1);
        QCOMPARE(log.of("vx.sound")[0].type, QtWarningMsg);
        QCOMPARE(server.start(), QString());
        QVERIFY(connection.ensureConnected());
        QCOMPARE(log.of("vx.sound").size(), 2);
        QVERIFY2(log.of("vx.sound")[1].text.contains("again"), qPrintable(log.of("vx.sound")[1].text));
    }
};

VX_TEST_MAIN(TestLog)
#include "test_log.moc"
