#include "support/Files.h"
#include "support/RealProgram.h"
#include "support/SoundServer.h"
#include "support/TestMain.h"
#include "support/WavFixtures.h"

#include "platform/ui/MessageBoxes.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

using namespace vx;
using namespace vx::test;

namespace {

constexpr double LongHz = 1109.0;
constexpr double ShortHz = 1397.0;

// Watches the screen while the program runs: a modal box would hold up the handler that showed it until
// someone answered, so one that shows up counts and is answered at once, for the test to go on.
struct ScreenWatch {
    QTimer timer;
    QStringList modalBoxes;
    int mostMixerBoxes = 0;

    ScreenWatch()
    {
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            if (QWidget *modal = QApplication::activeModalWidget()) {
                auto *box = qobject_cast<QMessageBox *>(modal);
                modalBoxes << (box ? box->text() : modal->windowTitle());
                modal->close();
            }
            mostMixerBoxes = std::max(mostMixerBoxes, int(mixerBoxes().size()));
        });
        timer.start();
    }

    static QList<QMessageBox *> mixerBoxes()
    {
        QList<QMessageBox *> found;
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *box = qobject_cast<QMessageBox *>(widget);
                box && box->isVisible() && box->text() == "Couldn't open the mixer.")
                found << box;
        return found;
    }
};

} // namespace

// The real program in this process, with its own message boxes and running timers, on a sound server of
// the test's own that goes away and comes back, as one does when it crashes or its package is updated.
class TestServerRestart : public QObject {
    Q_OBJECT
private slots:
    void aMessagePlaysAfterTheServerRestartsWithNoBoxWaitedOn()
    {
        if (!PrivateSoundServer::supported())
            QSKIP("VANTORIX_TEST_SOUND_SERVER is not set: run the tests under scripts/with-sound-server.sh");
        PrivateSoundServer sound;
        QCOMPARE(sound.start(), QString());
        // For the program's connection and for the recorder of the server's sink.
        ServerAddress address(sound.address());

        QtMessageBoxes screenBoxes;
        RealProgram program;
        program.boxesInUse = &screenBoxes;
        Tone longTone;
        longTone.frequency = LongHz;
        longTone.seconds = 3;
        QCOMPARE(writeTone(program.folder + "Long.wav", longTone), QString());
        Tone shortTone;
        shortTone.frequency = ShortHz;
        shortTone.seconds = 1;
        QCOMPARE(writeTone(program.folder + "Short.wav", shortTone), QString());
        QVERIFY(writeBytes(program.folder + "Default.ply", "Long.wav\r\nShort.wav\r\n"));
        program.setting(settings::ScrollPlayValue, "0");
        program.setting(settings::OptSeconds, "True");
        program.setting(settings::OptMinutes, "False");
        ScreenWatch watch;
        frmMain &w = program.load();

        w.cmdStart->click();
        auto ourStreams = [&] { return soundServer::playbackStreamsOfThisProcess(sound.address()).size(); };
        QTRY_COMPARE_WITH_TIMEOUT(ourStreams(), 1, 5000);
        QTest::qWait(500);
        sound.kill();
        QTest::qWait(2000);
        QCOMPARE(sound.start(), QString());

        MonitorRecorder recorder;
        QCOMPARE(recorder.start(), QString());
        // Either message, as the playlist has gone on meanwhile: heard for most of a second at least.
        QTRY_VERIFY_WITH_TIMEOUT(recorder.toneSeconds(LongHz, 0.1) + recorder.toneSeconds(ShortHz, 0.1) > 0.7, 20000);
        recorder.stop();

        QCOMPARE(watch.modalBoxes, QStringList());
        QCOMPARE(watch.mostMixerBoxes, 1);
        const QList<QMessageBox *> boxes = ScreenWatch::mixerBoxes();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0]->windowTitle(), QString("Vantorix"));
        QCOMPARE(boxes[0]->standardButtons(), QMessageBox::Ok);
        QPointer<QMessageBox> box = boxes[0];
        box->button(QMessageBox::Ok)->click();
        QTRY_VERIFY(box.isNull());
        w.cmdStop->click();
    }
};

VX_TEST_MAIN(TestServerRestart)
#include "test_server_restart.moc"
