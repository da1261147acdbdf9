#include "support/FakeMessageBoxes.h"
#include "support/FakeMixer.h"
#include "support/MainWindowFixture.h"
#include "support/TestMain.h"

#include "help/frmAbout.h"
#include "mixer/Ducking.h"
#include "mixer/MixerLines.h"
#include "platform/Timer.h"
#include "platform/settings/SettingsKeys.h"
#include "playback/Playback.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>

using namespace vx;
using namespace vx::test;

namespace {

constexpr quint32 Aux = mixerline::Auxiliary;

// The fades on their own, over a fake mixer whose auxiliary line is the ducked line.
struct Fades {
    FakeMixer mixer;
    FakeMessageBoxes boxes;
    MixerLines lines{&mixer, boxes, nullptr};
    Ducking ducking{lines};

    explicit Fades(quint32 start = mixerline::FullScale)
    {
        mixer.levels[Aux] = start;
        lines.state().DuckLineDevice = 9;
        lines.state().DuckLineComponentType = Aux;
        ducking.letEventsRun = [] {};
    }
    QList<quint32> steps() const { return mixer.setsOn(Aux); }
};

QList<quint32> range(qint64 from, qint64 to, qint64 step)
{
    QList<quint32> values;
    for (qint64 v = from; step > 0 ? v <= to : v >= to; v += step)
        values << quint32(v);
    return values;
}

} // namespace

class TestDucking : public QObject {
    Q_OBJECT
private slots:
    void percentToControlValue_data()
    {
        QTest::addColumn<int>("percent");
        QTest::addColumn<int>("value");
        const QList<QPair<int, int>> table{{0, 0},      {1, 655},    {10, 6554},  {25, 16384}, {30, 19660}, {50, 32768},
                                           {70, 45874}, {75, 49151}, {90, 58982}, {99, 64880}, {100, 65535}};
        for (const auto &[percent, value] : table)
            QTest::addRow("%d", percent) << percent << value;
    }
    void percentToControlValue()
    {
        QFETCH(int, percent);
        QFETCH(int, value);
        QCOMPARE(PercentToControlValue(percent), value);
    }

    void theWorkedExample()
    {
        Fades f;
        f.ducking.LowerVolume(0);
        QCOMPARE(f.steps(), range(65535, 135, -300));
        QCOMPARE(f.steps().size(), 219);
        QCOMPARE(f.mixer.levels[Aux], 135u);

        f.mixer.sets.clear();
        f.ducking.RaiseVolume(100);
        QCOMPARE(f.steps(), range(135, 65535, 300));
        QCOMPARE(f.steps().size(), 219);
        QCOMPARE(f.mixer.levels[Aux], 65535u);

        f.mixer.levels[Aux] = 135;
        f.mixer.sets.clear();
        f.ducking.RaiseVolume(80);
        QCOMPARE(f.steps().last(), 52335u);
    }

    void stepCounts_data()
    {
        QTest::addColumn<bool>("down");
        QTest::addColumn<quint32>("start");
        QTest::addColumn<int>("setting");
        QTest::addColumn<QList<quint32>>("steps");
        QTest::newRow("down, already at the target") << true << 6554u << 10 << QList<quint32>{6554};
        QTest::newRow("down, below the target (Min above Max)") << true << 100u << 50 << QList<quint32>{100};
        QTest::newRow("down 300") << true << 13407u << 20 << QList<quint32>{13407, 13107};
        QTest::newRow("down 299") << true << 13406u << 20 << QList<quint32>{13406};
        // Min 50 is 32767.5 units: the difference is rounded, ties to even, not the target.
        QTest::newRow("down 300.5 rounds to 300") << true << 33068u << 50 << QList<quint32>{33068, 32768};
        QTest::newRow("down 299.5 rounds to 300") << true << 33067u << 50 << QList<quint32>{33067, 32767};
        QTest::newRow("down 298.5 rounds to 298") << true << 33066u << 50 << QList<quint32>{33066};
        QTest::newRow("up, above the target") << false << 40000u << 50 << QList<quint32>{};
        QTest::newRow("up 300") << false << 32468u << 50 << QList<quint32>{32468, 32768};
        QTest::newRow("up 299") << false << 32469u << 50 << QList<quint32>{32469};
        // Target -6554: 24 steps, none below 0.
        QTest::newRow("down, negative setting stops at 0")
            << true << 500u << -10 << (QList<quint32>{500, 200} + QList<quint32>(22, 0));
    }
    void stepCounts()
    {
        QFETCH(bool, down);
        QFETCH(quint32, start);
        QFETCH(int, setting);
        QFETCH(QList<quint32>, steps);
        Fades f(start);
        down ? f.ducking.LowerVolume(qint16(setting)) : f.ducking.RaiseVolume(qint16(setting));
        QCOMPARE(f.steps(), steps);
    }

    // The box is shown without waiting for it, once while it stays on screen, and the log hears of each
    // spell of failures once.
    // A mixer that takes its sets faster than anyone hears them asks for steps kept apart: each step
    // comes no sooner than the fade's start plus that many intervals, and the steps stay the same.
    void stepsKeepTheMixersPace()
    {
        Fades f;
        f.mixer.stepInterval = std::chrono::milliseconds(2);
        QList<qint64> setAt;
        QElapsedTimer clock;
        f.mixer.afterSet = [&] { setAt << clock.nsecsElapsed(); };
        clock.start();
        f.ducking.LowerVolume(90); // 65535 down to 58982: 22 steps
        QCOMPARE(f.steps(), range(65535, 59235, -300));
        for (int step = 1; step < setAt.size(); ++step)
            QVERIFY2(setAt[step] >= step * 2'000'000LL,
                     qPrintable(QString("step %1 came at %2 ns").arg(step).arg(setAt[step])));

        setAt.clear();
        f.mixer.sets.clear();
        clock.restart();
        f.ducking.RaiseVolume(100);
        QCOMPARE(f.steps(), range(59235, 65535, 300));
        for (int step = 1; step < setAt.size(); ++step)
            QVERIFY(setAt[step] >= step * 2'000'000LL);
    }

    void aMixerThatWillNotOpen()
    {
        Fades f;
        f.mixer.openFails = true;
        QTest::failOnWarning(QRegularExpression("Couldn't open the mixer"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Couldn't open the mixer: error 2$"));
        f.ducking.LowerVolume(0);
        f.ducking.RaiseVolume(100);
        f.ducking.LowerVolume(0);
        QVERIFY(f.mixer.sets.isEmpty());
        QVERIFY(f.boxes.shown.isEmpty()); // nothing waited for an answer
        QCOMPARE(f.boxes.notices.size(), 1);
        const FakeMessageBoxes::Box &box = f.boxes.notices[0].box;
        QCOMPARE(FakeMessageBoxes::line(box.text, box.buttons, box.icon, box.title),
                 FakeMessageBoxes::line("Couldn't open the mixer.", BoxButtons::Ok, BoxIcon::None, "Vantorix"));

        // Once the operator has answered it, the next failure shows it again; still the same spell.
        f.boxes.dismissNotices();
        f.ducking.RaiseVolume(100);
        QCOMPARE(f.boxes.notices.size(), 2);
        QCOMPARE(f.boxes.noticesOnScreen(), 1);

        // The mixer comes back, then fails again: a new spell, logged again; the box still on screen
        // stands for it.
        f.mixer.openFails = false;
        f.ducking.LowerVolume(0);
        QVERIFY(!f.mixer.sets.isEmpty());
        f.mixer.openFails = true;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Couldn't open the mixer: error 2$"));
        f.ducking.RaiseVolume(100);
        QCOMPARE(f.boxes.notices.size(), 2);
    }

    // Playback goes on while the box is on screen: messages play and end, the selection moves on.
    void playbackGoesOnWithoutAMixer()
    {
        MainWindowFixture f;
        f.addFile("a.wav");
        f.addFile("b.wav");
        f.addFile("Default.ply", "a.wav\r\nb.wav\r\n");
        f.setting(settings::ScrollPlayValue, "0");
        f.mixer.openFails = true;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Couldn't open the mixer"));
        frmMain &w = f.load();
        Playback &p = w.playback();
        p.cmdStartClick();
        for (int message = 0; message < 3; ++message) {
            p.tmrMessagesTimer();
            QCOMPARE(f.wave()->mode(), mci::ModePlay);
            f.wave()->finish();
            p.tmrMessagesTimer();
            p.tmrIntervalTimer();
        }
        QCOMPARE(f.wave()->played, (QStringList{f.folder + "a.wav", f.folder + "b.wav", f.folder + "a.wav"}));
        QVERIFY(f.boxes.shown.isEmpty());
        QCOMPARE(f.boxes.notices.size(), 1);
        QCOMPARE(f.boxes.noticesOnScreen(), 1);
    }

    void aFailedReadStartsFromZero()
    {
        Fades f;
        f.mixer.readFails = true;
        f.ducking.LowerVolume(0);
        QCOMPARE(f.steps(), QList<quint32>{0});
        f.mixer.sets.clear();
        f.ducking.RaiseVolume(1);
        QCOMPARE(f.steps(), (QList<quint32>{0, 300, 600}));
    }

    void eachFadeLooksTheLineUpAgain()
    {
        Fades f;
        f.ducking.LowerVolume(50);
        f.lines.state().DuckLineComponentType = mixerline::CompactDisc;
        f.ducking.RaiseVolume(100); // the CD line is at full scale already: one step there
        QCOMPARE(f.mixer.setsOn(mixerline::CompactDisc), QList<quint32>{65535});
        // A line the mixer lacks keeps the control found last.
        f.lines.state().DuckLineComponentType = mixerline::Synthesizer;
        f.mixer.sets.clear();
        f.ducking.LowerVolume(0);
        QCOMPARE(f.mixer.setsOn(mixerline::CompactDisc).size(), 219);
    }

    void aNewFadeCutsShortTheOneInProgress()
    {
        Fades f;
        int step = 0;
        f.ducking.letEventsRun = [&] {
            if (++step == 5)
                f.ducking.RaiseVolume(100); // the message ended while its fade down still ran
        };
        f.ducking.LowerVolume(0);
        const QList<quint32> steps = f.steps();
        QCOMPARE(steps.first(), 65535u);
        QCOMPARE(steps.last(), 65535u); // the fade down did not go on after the fade up
        QCOMPARE(f.mixer.levels[Aux], 65535u);
        QCOMPARE(steps.size(), 5 + 5);
    }

    void aNestedFadeThatCannotOpenTheMixerCutsNothingShort()
    {
        Fades f;
        int step = 0;
        f.ducking.letEventsRun = [&] {
            if (++step == 5) {
                f.mixer.openFails = true;
                f.ducking.RaiseVolume(100);
                f.mixer.openFails = false;
            }
        };
        f.ducking.LowerVolume(0);
        QCOMPARE(f.steps().size(), 219); // the fade down went on to its own end
        QCOMPARE(f.mixer.levels[Aux], 135u);
        QCOMPARE(f.boxes.notices.size(), 1);
        QCOMPARE(f.boxes.notices.first().box.text, QString("Couldn't open the mixer."));
    }

    // The whole program: a message shorter than its fade down, ending while the fade still runs.
    void aShortMessageNeverLeavesTheLineDown()
    {
        MainWindowFixture f;
        f.addFile("a.wav");
        f.addFile("Default.ply", "a.wav\r\n");
        frmMain &w = f.load();
        QCOMPARE(f.mixer.levels[Aux], 65535u); // the load ends with the line at Max
        int step = 0;
        w.ducking().letEventsRun = [&] {
            if (++step == 20)
                f.wave()->finish();
            QCoreApplication::sendPostedEvents();
        };
        w.playback().cmdStartClick();
        w.playback().tmrMessagesTimer();
        QVERIFY(step > 20);
        QCOMPARE(f.mixer.levels[Aux], 65535u);
        QVERIFY(f.mixer.setsOn(Aux).contains(65535 - 19 * 300));
        QVERIFY(w.playback().state().StartFlag);
        w.playback().tmrMessagesTimer();
        QVERIFY(w.playbackControls().tmrInterval->isEnabled());
    }

    void stopDuringTheFadeLeavesPlaybackStopped()
    {
        MainWindowFixture f;
        f.addFile("a.wav");
        f.addFile("Default.ply", "a.wav\r\n");
        frmMain &w = f.load();
        int step = 0;
        w.ducking().letEventsRun = [&] {
            if (++step == 3)
                w.cmdStop->click();
            QCoreApplication::sendPostedEvents();
        };
        w.playback().cmdStartClick();
        w.playback().tmrMessagesTimer();
        QVERIFY(!w.playback().state().StartFlag);
        QVERIFY(!w.playbackControls().tmrMessages->isEnabled());
        QVERIFY(!w.playbackControls().tmrInterval->isEnabled());
        QCOMPARE(w.lblNowPlaying->text(), QString("Playback Stopped"));
        // The play that Stop cut short reports its end, and in Timed mode the music comes back up.
        QCOMPARE(f.mixer.levels[Aux], 65535u);
    }

    // Exit or the close box in the middle of a fade: the fade ends before anything is saved, and the
    // handler that waited for it does not go on once the program has closed down.
    void exitDuringAFade_data()
    {
        QTest::addColumn<bool>("cdMode");
        QTest::addColumn<bool>("closeBox");
        QTest::newRow("Timed, Exit") << false << false;
        QTest::newRow("Timed, close box") << false << true;
        QTest::newRow("CD tracks, Exit") << true << false;
        QTest::newRow("CD tracks, close box") << true << true;
    }
    void exitDuringAFade()
    {
        QFETCH(bool, cdMode);
        QFETCH(bool, closeBox);
        MainWindowFixture f;
        f.addFile("a.wav");
        f.addFile("b.wav");
        f.addFile("Default.ply", "a.wav\r\nb.wav\r\n");
        f.devices.cdTracks = 3;
        f.setting(settings::MenuAlternate, cdMode ? "True" : "False");
        f.setting(settings::MenuTimed, cdMode ? "False" : "True");
        f.setting(settings::ScrollPlayValue, "1");
        frmMain &w = f.load();
        w.show();
        int step = 0;
        qsizetype setsWhenSaved = -1;
        w.ducking().letEventsRun = [&] {
            if (++step == 3) {
                if (closeBox)
                    w.close();
                else
                    w.cmdExit->click();
                setsWhenSaved = f.mixer.sets.size();
            }
            QCoreApplication::sendPostedEvents();
        };
        w.playback().cmdStartClick();
        if (cdMode) {
            // The first track ends; the message after it fades the line down from where someone raised it.
            f.mixer.levels[Aux] = mixerline::FullScale;
            f.devices.latest("CDAudio")->finish();
            QCoreApplication::sendPostedEvents();
        } else {
            w.playback().tmrMessagesTimer();
        }
        QCOMPARE(step, 3);
        QCOMPARE(f.stored(settings::PlaylistName), QString("Default.ply")); // saved as at Exit
        QCOMPARE(f.mixer.sets.size(), setsWhenSaved);                       // no fade went on after that
        QVERIFY2(f.boxes.shown.isEmpty(), "no handler went on into a box (\"Disc Error\")");
        QCOMPARE(f.wave()->played.size(), 1);
        QVERIFY(w.fraNowPlaying->title() != "Next to Play: ");
    }

    // A window the operator opens in the middle of a fade holds neither the fade nor the ticks after it.
    void aboutOpenedDuringAFade()
    {
        MainWindowFixture f;
        f.addFile("a.wav");
        f.addFile("b.wav");
        f.addFile("Default.ply", "a.wav\r\nb.wav\r\n");
        frmMain &w = f.load();
        w.show();
        int step = 0;
        w.ducking().letEventsRun = [&] {
            if (++step == 3)
                w.mnuHelpAbout->trigger();
        };
        // A box run in a loop of its own would hold the test until this closes it.
        QTimer::singleShot(5000, &w, [] {
            if (QWidget *box = QApplication::activeModalWidget())
                box->close();
        });
        w.playback().cmdStartClick();
        w.playback().tmrMessagesTimer();
        QVERIFY2(qobject_cast<frmAbout *>(QApplication::activeModalWidget()), "the fade waited for the box");
        QVERIFY(step > 3);
        QCOMPARE(w.fraNowPlaying->title(), QString("Now Playing: "));
        f.wave()->finish();
        QCoreApplication::sendPostedEvents();
        w.playback().tmrMessagesTimer();
        QCOMPARE(w.fraNowPlaying->title(), QString("Next to Play: "));
        QCOMPARE(w.lblNowPlaying->text(), QString("b.wav"));
        QApplication::activeModalWidget()->close();
    }

    void aTickDuringTheFadeDoesNotStartTheMessageTwice()
    {
        MainWindowFixture f;
        f.addFile("a.wav");
        f.addFile("b.wav");
        f.addFile("Default.ply", "a.wav\r\nb.wav\r\n");
        frmMain &w = f.load();
        int step = 0;
        w.ducking().letEventsRun = [&] {
            if (++step == 3) {
                f.wave()->finish();
                QCoreApplication::sendPostedEvents();
                w.playback().tmrMessagesTimer();
            }
        };
        w.playback().cmdStartClick();
        w.playback().tmrMessagesTimer();
        QCOMPARE(f.wave()->played.size(), 1);
    }
};

VX_TEST_MAIN(TestDucking)
#include "test_ducking.moc"
