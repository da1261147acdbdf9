#include "support/MainWindowFixture.h"
#include "support/TestMain.h"

#include "mixer/MixerLines.h"
#include "mixer/frmMixer.h"
#include "platform/Twips.h"
#include "platform/ui/WindowFrame.h"

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>

using namespace vx;
using namespace vx::test;

namespace {

constexpr quint32 Aux = mixerline::Auxiliary;

// A fixture with its main window. w is null until load(), so settings and failures go into f first
// and mixer() and state() are used only afterwards.
struct Loaded {
    MainWindowFixture f;
    frmMain *w = nullptr;

    void load() { w = &f.load(); }
    // Asks the main window anew on each call: the close box destroys the window and the next
    // "Mixer" makes another, so a kept reference would dangle.
    frmMixer &mixer() { return *w->mixerWindow(); }
    MixerState &state() { return w->mixerLines().state(); }
};

} // namespace

class TestMixerWindow : public QObject {
    Q_OBJECT
private slots:
    void firstStart()
    {
        Loaded l;
        // Levels far from full scale, so that finding 65535 later proves the load wrote to these
        // lines.
        l.f.mixer.levels[Aux] = 1000;
        l.f.mixer.levels[mixerline::Speakers] = 2000;
        l.load();
        frmMixer &m = l.mixer();
        QVERIFY(m.isHidden());
        QCOMPARE(m.windowTitle(), QString("Mixer Volumes"));
        QCOMPARE(l.state().DuckLineDevice, 9);
        // The type is 4096 plus the option number: 4096 + 9 = 4105, and option 5 gives 4101 in
        // choosingALine().
        QCOMPARE(l.state().DuckLineComponentType, 4105);
        QVERIFY(m.Option1[9]->isChecked());
        QCOMPARE(l.state().MinVolSetting, qint16(0));
        QCOMPARE(l.state().MaxVolSetting, qint16(100));
        for (quint32 line : {mixerline::Speakers, mixerline::CompactDisc, mixerline::WaveOut})
            QCOMPARE(l.f.mixer.levels[line], 65535u);
        // The load ends with the ducked line at Max, after the fade up of Timed mode found it there.
        QCOMPARE(l.f.mixer.setsOn(Aux).first(), 0u); // Min applied before Max
        QCOMPARE(l.f.mixer.levels[Aux], 65535u);
        QCOMPARE(m.lblMasterVolume->text(), QString("100"));
        QCOMPARE(m.lblMinVol->text(), QString("0"));
        // Level 0 puts the thumb at 100 - 0 = 100, and Max at level 100 puts its own at 0.
        QCOMPARE(m.sliMinVol->value(), 100);
        QCOMPARE(m.sliMaxVol->value(), 0);
        QVERIFY(l.f.boxes.shown.isEmpty());
    }

    void storedLevelsPlaceTheSliders()
    {
        Loaded l;
        l.f.setting(settings::MinVol, "20");
        l.f.setting(settings::MaxVol, "80");
        l.f.setting(settings::CDVolume, "50");
        l.f.setting(settings::MasterVolume, "30");
        l.f.setting(settings::MessageVolume, "90");
        l.f.setting(settings::LinDevice, "2");
        l.load();
        frmMixer &m = l.mixer();
        QCOMPARE(m.sliMinVol->value(), 80);
        QCOMPARE(m.lblMinVol->text(), QString("20"));
        QCOMPARE(l.state().MinVolSetting, qint16(20));
        QCOMPARE(l.state().MaxVolSetting, qint16(80));
        QCOMPARE(m.sliCDVolume->value(), 50);
        // A level scales to 65535 and halves go to the even number: 50 % is 32767.5, giving 32768;
        // 30 % is 19660.5, giving 19660; 90 % is 58981.5, giving 58982.
        QCOMPARE(l.f.mixer.levels[mixerline::CompactDisc], 32768u);
        QCOMPARE(l.f.mixer.levels[mixerline::Speakers], 19660u);
        QCOMPARE(l.f.mixer.levels[mixerline::WaveOut], 58982u);
        QVERIFY(m.Option1[2]->isChecked());
        QCOMPARE(l.f.mixer.levels[mixerline::Line], 52428u); // the ducked line ends the load at Max
        QCOMPARE(l.f.mixer.levels[Aux], 65535u);             // the auxiliary line is not touched
    }

    // Each bad value falls back to its own default and does not disturb the others.
    void unreadableStoredValuesGiveDefaults()
    {
        Loaded l;
        l.f.setting(settings::LinDevice, "12");
        l.f.setting(settings::MaxVol, "150");
        l.f.setting(settings::MinVol, "low");
        // Tells a default from clamping: clamped to the range, -5 would give 0, but 100 is
        // expected.
        l.f.setting(settings::CDVolume, "-5");
        l.load();
        QCOMPARE(l.state().DuckLineDevice, 9);
        QCOMPARE(l.state().MaxVolSetting, qint16(100));
        QCOMPARE(l.state().MinVolSetting, qint16(0));
        QCOMPARE(l.mixer().lblCDVolume->text(), QString("100"));
    }

    void slidersApplyAtOnce()
    {
        Loaded l;
        l.load();
        frmMixer &m = l.mixer();
        m.sliMaxVol->setValue(40); // level 60
        QCOMPARE(m.lblMaxVol->text(), QString("60"));
        QCOMPARE(l.state().MaxVolSetting, qint16(60));
        QCOMPARE(l.f.mixer.levels[Aux], quint32(PercentToControlValue(60)));
        // The line follows the slider moved last, even with Min above Max. This move is also
        // needed by the next step: the thumb already stands at 100 after the load, and setting an
        // unchanged value emits no signal.
        m.sliMinVol->setValue(0); // Min at 100: the ducked line itself goes to full scale
        QCOMPARE(l.f.mixer.levels[Aux], 65535u);
        m.sliMinVol->setValue(100); // dragged to the bottom: 0 at once
        QCOMPARE(l.f.mixer.levels[Aux], 0u);
        QCOMPARE(l.state().MinVolSetting, qint16(0));
        // Position 75 is level 25: 16383.75, rounded to 16384.
        m.sliMaster->setValue(75);
        QCOMPARE(l.f.mixer.levels[mixerline::Speakers], 16384u);
        QTest::keyClick(m.sliMessageVolume, Qt::Key_Down); // a key moves the thumb down: the level falls
        QCOMPARE(m.lblMessageVolume->text(), QString("99"));
    }

    void choosingALine()
    {
        Loaded l;
        l.load();
        frmMixer &m = l.mixer();
        m.Option1[5]->click();
        QCOMPARE(l.state().DuckLineDevice, 5);
        QCOMPARE(l.state().DuckLineComponentType, 4101);
        QCOMPARE(l.state().DuckLineVolumeControl.dwControlID, quint32(mixerline::CompactDisc));
        // Forgets the writes made so far, so the counts below cover the slider move alone.
        l.f.mixer.sets.clear();
        m.sliMaxVol->setValue(10);
        QCOMPARE(l.f.mixer.setsOn(mixerline::CompactDisc).size(), 1);
        QVERIFY(l.f.mixer.setsOn(Aux).isEmpty());

        m.Option1[4]->click(); // a line the mixer lacks: the CD line stays the ducked line
        // The chosen number changes although the control does not, so DuckLineDevice alone does
        // not tell which line is being moved.
        QCOMPARE(l.state().DuckLineDevice, 4);
        QCOMPARE(l.state().DuckLineVolumeControl.dwControlID, quint32(mixerline::CompactDisc));
        QVERIFY(l.f.boxes.shown.isEmpty());
    }

    void saveWritesAllSevenKeysAndHides()
    {
        Loaded l;
        l.load();
        frmMixer &m = l.mixer();
        l.w->mnuSetup->trigger();
        QVERIFY(m.isVisible());
        m.Option1[3]->click();
        m.sliMinVol->setValue(75);
        m.cmdSaveSettings->click();
        QVERIFY(m.isHidden());
        // Sliders that were not touched are written too, at the levels they loaded with.
        QCOMPARE(l.f.stored(settings::LinDevice), QString("3"));
        QCOMPARE(l.f.stored(settings::MaxVol), QString("100"));
        QCOMPARE(l.f.stored(settings::MinVol), QString("25"));
        QCOMPARE(l.f.stored(settings::MessageVolume), QString("100"));
        QCOMPARE(l.f.stored(settings::CDVolume), QString("100"));
        QCOMPARE(l.f.stored(settings::Setup), QString("True"));
        QCOMPARE(l.f.stored(settings::MasterVolume), QString("100"));
    }

    void exitHidesWithoutStoring()
    {
        Loaded l;
        l.load();
        frmMixer &m = l.mixer();
        l.w->mnuSetup->trigger();
        m.sliMinVol->setValue(75);
        m.cmdExit->click();
        QVERIFY(m.isHidden());
        // The fixture's answer for a key that is not in the store.
        QCOMPARE(l.f.stored(settings::MinVol), QString("<absent>"));
        QCOMPARE(l.state().MinVolSetting, qint16(25)); // still in force for this run
    }

    void theCloseBoxUnloadsAndMixerLoadsAgain()
    {
        Loaded l;
        l.f.setting(settings::MaxVol, "90");
        l.load();
        l.w->mnuSetup->trigger();
        l.mixer().sliMaxVol->setValue(50);
        QCOMPARE(l.state().MaxVolSetting, qint16(50));
        l.mixer().close();
        // The window goes only once events are processed, so this polls instead of checking once.
        QTRY_VERIFY(!l.w->mixerWindow());
        l.w->mnuSetup->trigger();
        QVERIFY(l.w->mixerWindow() && l.mixer().isVisible());
        // Unlike Exit, closing drops the unsaved 50: the new window reads the stored 90 and
        // applies it again.
        QCOMPARE(l.mixer().lblMaxVol->text(), QString("90"));
        QCOMPARE(l.state().MaxVolSetting, qint16(90));
        QCOMPARE(l.f.mixer.levels[Aux], quint32(PercentToControlValue(90)));
    }

    // Only the load centres the window on the main window; "Mixer" shows it where the operator left it.
    void onlyTheLoadCentresTheWindow()
    {
        Loaded l;
        l.load();
        frmMain &w = *l.w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto centredOnMain = [&] {
            const QPoint off = l.mixer().frameGeometry().center() - w.frameGeometry().center();
            return qAbs(off.x()) <= 4 && qAbs(off.y()) <= 4; // give or take the window frames
        };
        w.mnuSetup->trigger();
        QVERIFY(centredOnMain());

        const QPoint moved = l.mixer().pos() + QPoint(40, 30);
        l.mixer().move(moved);
        l.mixer().cmdExit->click();
        // Recentring would now put the window 25, 15 from its first place instead of 40, 30, well
        // beyond the tolerance, so it could not pass for staying put.
        w.move(w.pos() + QPoint(25, 15));
        w.mnuSetup->trigger();
        QCOMPARE(l.mixer().pos(), moved);
        l.mixer().cmdSaveSettings->click();
        w.mnuSetup->trigger();
        QCOMPARE(l.mixer().pos(), moved);

        // Closed with its close box, it is loaded again by the next "Mixer", and centred again.
        l.mixer().close();
        QTRY_VERIFY(!w.mixerWindow());
        w.mnuSetup->trigger();
        QVERIFY(centredOnMain());
    }

    void noUsableMixer()
    {
        Loaded l;
        l.f.mixer.openFails = true;
        // A stored level that must not show up: without a mixer the labels stay at 0 and 100.
        l.f.setting(settings::MinVol, "20");
        l.load();
        frmMixer &m = l.mixer();
        // The mixer window's load and the fade of the Timed command at start-up fail alike; the one box
        // stays on screen for both, and the start-up does not wait for it.
        QVERIFY(l.f.boxes.shown.isEmpty());
        QCOMPARE(l.f.boxes.notices.size(), 1);
        QCOMPARE(l.f.boxes.notices[0].box.text, QString("Couldn't open the mixer."));
        QCOMPARE(m.lblMinVol->text(), QString("0"));
        QCOMPARE(m.lblMaxVol->text(), QString("100"));
        QCOMPARE(m.sliMinVol->value(), 100);
        QCOMPARE(l.state().MinVolSetting, qint16(0));
        // The label says 100, yet the state keeps 0, as no level was taken over from the window.
        QCOMPARE(l.state().MaxVolSetting, qint16(0));
        QVERIFY(l.f.mixer.sets.isEmpty());
    }

    void layout()
    {
        Loaded l;
        l.load();
        frmMixer &m = l.mixer();
        // A twip is 1/1440 inch, so at 96 dpi 15 twips make a pixel and the window is 419 by 241.
        const double dpi = m.logicalDpiX();
        QCOMPARE(outerSize(&m), QSize(twipsToPixels(6285, dpi), twipsToPixels(3615, dpi)));
        QCOMPARE(m.findChild<QGroupBox *>("fraPort")->title(), QString("Auxillary"));
        QCOMPARE(m.findChild<QGroupBox *>("Frame3")->title(), QString("Master"));
        QCOMPARE(m.findChild<QGroupBox *>("Frame1")->title(), QString("CD"));
        QCOMPARE(m.findChild<QGroupBox *>("Frame2")->title(), QString("Messages"));
        QCOMPARE(m.cmdSaveSettings->text(), QString("&Save Settings"));
        QCOMPARE(m.cmdExit->text(), QString("E&xit"));
        // Option 9 sits eight steps of 240 below the first row: 2160 twips, or 144 pixels at 96
        // dpi.
        QCOMPARE(m.Option1[9]->geometry(), twipsRect(840, 240 + 240 * 8, 255, 255, dpi));
        QCOMPARE(m.sliMaster->geometry(), twipsRect(240, 600, 630, 1335, dpi));
        QCOMPARE(m.lblMinVol->geometry(), twipsRect(1440, 1920, 495, 375, dpi));
    }
};

VX_TEST_MAIN(TestMixerWindow)
#include "test_mixer_window.moc"
