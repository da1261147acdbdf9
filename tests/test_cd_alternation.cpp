#include "support/MainWindowFixture.h"
#include "support/TestMain.h"

#include "mixer/Ducking.h"
#include "mixer/MixerLines.h"
#include "platform/Timer.h"
#include "playback/Playback.h"

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QLoggingCategory>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>

using namespace vx;
using namespace vx::test;

namespace {

// A main window started in CD mode with messages a, b, c and a disc in the drive.
struct CdRun {
    MainWindowFixture f;
    frmMain *w = nullptr;
    Playback *p = nullptr;

    explicit CdRun(int tracks = 4, int perSeries = 1, bool alternate = true)
    {
        for (const char *name : {"a.wav", "b.wav", "c.wav"})
            f.addFile(name);
        f.addFile("Default.ply", "a.wav\r\nb.wav\r\nc.wav\r\n");
        f.devices.cdTracks = tracks;
        f.setting(settings::MenuAlternate, alternate ? "True" : "False");
        f.setting(settings::MenuTimed, alternate ? "False" : "True");
        f.setting(settings::ScrollPlayValue, QString::number(perSeries));
        w = &f.load();
        p = &w->playback();
    }
    FakeMediaDevice *cd() { return f.devices.latest("CDAudio"); }
    const PlaybackState &state() const { return p->state(); }
    // The item now playing ends by itself.
    void endItem()
    {
        if (cd()->mode() == mci::ModePlay)
            cd()->finish();
        else if (f.wave() && f.wave()->mode() == mci::ModePlay)
            f.wave()->finish();
        QCoreApplication::sendPostedEvents();
    }
    QStringList run(int items)
    {
        f.devices.log.clear();
        for (int i = 1; i < items; ++i)
            endItem();
        return f.devices.log;
    }
};

// The lines logged under "vx.playback" while it lives, debug lines included.
struct PlaybackLog {
    QList<std::pair<QtMsgType, QString>> lines;
    QtMessageHandler previous;

    PlaybackLog()
    {
        current = this;
        QLoggingCategory::setFilterRules(QStringLiteral("vx.*.debug=true"));
        previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &text) {
            if (QByteArray(context.category) == "vx.playback")
                current->lines.append({type, text});
        });
    }
    ~PlaybackLog()
    {
        qInstallMessageHandler(previous);
        QLoggingCategory::setFilterRules(QString());
    }
    static inline PlaybackLog *current = nullptr;
};

} // namespace

class TestCdAlternation : public QObject {
    Q_OBJECT
private slots:
    void startUpInCdMode()
    {
        CdRun r(4, 0);
        QVERIFY(r.w->mnuAlternate->isChecked() && !r.w->mnuTimed->isChecked());
        QCOMPARE(r.w->fraOptions->title(), QString("CD Tracks Between Messages"));
        QVERIFY(r.w->optSeconds->isHidden() && r.w->lblMinutes->isHidden());
        QCOMPARE(r.w->scrPlay->minimum(), 1);
        QCOMPARE(r.w->scrPlay->maximum(), 10);
        QCOMPARE(r.w->scrPlay->pageStep(), 2);
        QCOMPARE(r.w->scrPlay->value(), 1); // a Timed value of 0 becomes 1
        QCOMPARE(r.w->lblTime->text(), QString("1"));
        QCOMPARE(r.cd()->mode(), mci::ModeNotReady);            // the disc test closed the drive again
        QCOMPARE(r.f.mixer.levels[mixerline::Auxiliary], 135u); // the line stays down in this mode
        QVERIFY(r.f.boxes.shown.isEmpty());
    }

    void startUpWithoutADiscFallsBackToTimed()
    {
        CdRun r(0);
        QVERIFY(r.w->mnuTimed->isChecked() && !r.w->mnuAlternate->isChecked());
        QVERIFY(r.f.boxes.shown.isEmpty());
        r.w->cmdExitClick();
        QCOMPARE(r.f.stored(settings::MenuAlternate), QString("False"));
    }

    // The disc test at start-up chooses the mode: a missing disc is worth a warning only when CD mode was
    // chosen; in Timed mode it leaves a debug line. Chosen from the menu later, CD mode warns.
    void theStartUpDiscTestWarnsOnlyInCdMode_data()
    {
        QTest::addColumn<bool>("alternate");
        QTest::newRow("Timed mode") << false;
        QTest::newRow("CD mode") << true;
    }
    void theStartUpDiscTestWarnsOnlyInCdMode()
    {
        QFETCH(bool, alternate);
        PlaybackLog log;
        CdRun r(0, 1, alternate);
        QVERIFY(r.w->mnuTimed->isChecked());
        QCOMPARE(log.lines.size(), 1);
        QCOMPARE(log.lines[0].first, alternate ? QtWarningMsg : QtDebugMsg);
        QVERIFY2(log.lines[0].second.startsWith("CD track 1 (CDAudio) could not be opened"),
                 qPrintable(log.lines[0].second));

        log.lines.clear();
        r.w->mnuAlternate->trigger(); // no disc: the box is answered Cancel
        QVERIFY(!log.lines.isEmpty());
        QCOMPARE(log.lines[0].first, QtWarningMsg);
    }

    void theSeries_data()
    {
        QTest::addColumn<int>("tracks");
        QTest::addColumn<int>("perSeries");
        QTest::addColumn<QStringList>("sequence");
        QTest::newRow("value 1") << 4 << 1 << QStringList{"track 1", "a.wav", "track 2", "b.wav",
                                                          "track 3", "c.wav", "track 4", "a.wav"};
        QTest::newRow("value 3, four tracks")
            << 4 << 3 << QStringList{"track 1", "track 2", "track 3", "a.wav",  "track 4",
                                     "track 1", "track 2", "b.wav",   "track 3"};
        QTest::newRow("one track") << 1 << 2
                                   << QStringList{"track 1", "track 1", "a.wav", "track 1", "track 1", "b.wav"};
    }
    void theSeries()
    {
        QFETCH(int, tracks);
        QFETCH(int, perSeries);
        QFETCH(QStringList, sequence);
        CdRun r(tracks, perSeries);
        r.f.devices.log.clear();
        r.p->cmdStartClick();
        for (int i = 1; i < sequence.size(); ++i)
            r.endItem();
        QCOMPARE(r.f.devices.log, sequence);
    }

    void trackRangesAndDisplay()
    {
        CdRun r(3, 3);
        r.p->cmdStartClick();
        QCOMPARE(r.cd()->lastFrom, std::optional<qint64>(1));
        QCOMPARE(r.cd()->lastTo, std::optional<qint64>(2));
        QCOMPARE(r.w->fraNowPlaying->title(), QString("Now Playing: "));
        QCOMPARE(r.w->lblNowPlaying->text(), QString("CD Track 1"));
        QCOMPARE(r.w->lblNowPlaying->palette().color(QPalette::WindowText), QColor(0, 0, 128));
        r.endItem();
        r.endItem();
        QCOMPARE(r.cd()->lastFrom, std::optional<qint64>(3)); // the last track plays to the end of the disc
        QCOMPARE(r.cd()->lastTo, std::nullopt);
        r.endItem();
        QCOMPARE(r.w->lblNowPlaying->text(), QString("a.wav"));
        QCOMPARE(r.state().NumberOfCutsPlayed, 0);
        r.endItem();
        QCOMPARE(r.w->lstPlaylist->currentRow(), 1);
        QCOMPARE(r.w->lblNowPlaying->text(), QString("CD Track 1"));
        QCOMPARE(r.f.mixer.levels[mixerline::Auxiliary], 135u); // no fade up after a message in this mode
    }

    void stopAndStartKeepTheCount()
    {
        CdRun r(4, 3);
        r.p->cmdStartClick();
        r.endItem(); // track 2 plays, two tracks started
        r.p->cmdStopClick();
        QCoreApplication::sendPostedEvents();
        r.f.devices.log.clear();
        r.p->cmdStartClick();
        r.endItem();
        QCOMPARE(r.f.devices.log, (QStringList{"track 1", "a.wav"}));
    }

    void changingTheValueDuringASeries()
    {
        CdRun r(9, 5);
        r.p->cmdStartClick();
        r.run(4); // tracks 1-4 started: count 4
        QCOMPARE(r.state().NumberOfCutsPlayed, 4);
        r.w->scrPlay->setValue(3); // the message comes at the next multiple of 3
        QCOMPARE(r.run(4), (QStringList{"track 5", "track 6", "a.wav"}));
    }

    void finishDuringATrackOrAMessage()
    {
        CdRun r(4, 1);
        r.p->cmdStartClick();
        r.p->cmdFinishClick();
        r.f.devices.log.clear();
        r.endItem();
        QVERIFY(!r.state().StartFlag);
        QVERIFY(r.f.devices.log.isEmpty()); // no message after the track
        QCOMPARE(r.w->lblNowPlaying->text(), QString("Playback Stopped"));

        r.p->cmdStartClick();
        r.endItem(); // the message plays
        r.p->cmdFinishClick();
        r.f.devices.log.clear();
        r.endItem();
        QVERIFY(!r.state().StartFlag);
        QVERIFY(r.f.devices.log.isEmpty()); // no track after the message
    }

    void discErrorRetryThenCancel()
    {
        CdRun r(4, 1);
        r.cd()->playError = mci::ErrDeviceNotReady;
        r.f.boxes.answers = {BoxAnswer::Retry, BoxAnswer::Cancel};
        r.p->cmdStartClick();
        QCOMPARE(r.f.boxes.shown.size(), 2);
        QCOMPARE(r.f.boxes.shown[0].text, QString("CD Player is not ready. Check disc."));
        QCOMPARE(r.f.boxes.shown[0].title, QString("Disc Error"));
        QVERIFY(r.f.boxes.shown[0].buttons == BoxButtons::RetryCancel);
        QVERIFY(!r.state().StartFlag);
        QCOMPARE(r.w->lblNowPlaying->text(), QString("Playback Stopped"));
        QCOMPARE(r.state().NumberOfCutsPlayed, 0);
        QVERIFY(!r.state().CDJustPlayedFlag);
    }

    void aRetryThatFindsTheDiscPlaysTheSameTrack()
    {
        CdRun r(4, 1);
        r.p->cmdStartClick();
        r.endItem();            // the message plays
        r.cd()->trackCount = 0; // and the disc is taken out meanwhile
        r.f.boxes.answers = {BoxAnswer::Retry};
        r.f.boxes.onShow = [&] { r.cd()->trackCount = 4; }; // the operator puts it back, then Retry
        r.f.devices.log.clear();
        r.endItem();
        QCOMPARE(r.f.boxes.shown.size(), 1);
        QCOMPARE(r.f.devices.log, QStringList{"track 2"});
        QVERIFY(r.state().StartFlag);
        QCOMPARE(r.w->lblNowPlaying->text(), QString("CD Track 2"));
        QCOMPARE(r.w->fraNowPlaying->title(), QString()); // stays empty until the next Start
    }

    void choosingTheModeWithoutADisc()
    {
        CdRun r(0, 5, false);
        r.f.boxes.answers = {BoxAnswer::Retry, BoxAnswer::Cancel};
        r.w->mnuAlternate->trigger();
        QCOMPARE(r.f.boxes.shown.size(), 2);
        QCOMPARE(r.f.boxes.shown[0].text,
                 QString("No loaded CD was detected.  Vantorix will not be able to play CD tracks!"));
        QCOMPARE(r.f.boxes.shown[0].title, QString("No CD Found"));
        QVERIFY(r.w->mnuTimed->isChecked() && !r.w->mnuAlternate->isChecked());
        QCOMPARE(r.w->fraOptions->title(), QString("Time Between Messages"));
        QCOMPARE(r.f.mixer.levels[mixerline::Auxiliary], 135u); // lowered all the same

        r.f.devices.cdTracks = 2;
        r.cd()->trackCount = 2; // a disc goes in; Retry finds it
        r.f.boxes.answers = {};
        r.w->mnuAlternate->trigger();
        QVERIFY(r.w->mnuAlternate->isChecked() && !r.w->mnuTimed->isChecked());
        r.w->mnuTimed->trigger();
        QCOMPARE(r.f.mixer.levels[mixerline::Auxiliary], 65535u);
    }

    void anUnplayableMessageGoesOnWithTheNextTrack()
    {
        CdRun r(4, 1);
        QFile::remove(r.f.folder + "a.wav");
        r.f.devices.log.clear();
        r.p->cmdStartClick();
        r.endItem(); // track 1 ends; a.wav cannot play
        QCOMPARE(r.f.devices.log, (QStringList{"track 1", "track 2"}));
        QCOMPARE(r.w->lstPlaylist->currentRow(), 1);
        QVERIFY(r.state().StartFlag);
    }

    // Between two steps of the fade under a message, its Done or the operator's Stop and Start may run.
    // Either way the run goes on once: no entry and no track is passed over.
    void whatRunsDuringTheFadeOfAMessage_data()
    {
        QTest::addColumn<QString>("during");
        QTest::addColumn<QStringList>("sequence");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("count");
        // The message's Done continues the run with the next entry and track.
        QTest::newRow("the message ends") << "end" << QStringList{"a.wav", "track 2", "b.wav", "track 3"} << 1 << 1;
        // The new run begins at track 1, and the message stopped plays again after it.
        QTest::newRow("stop, then start")
            << "stop, start" << QStringList{"a.wav", "track 1", "a.wav", "track 2"} << 0 << 1;
    }
    void whatRunsDuringTheFadeOfAMessage()
    {
        QFETCH(QString, during);
        QFETCH(QStringList, sequence);
        QFETCH(int, row);
        QFETCH(int, count);
        CdRun r(4, 1);
        r.p->cmdStartClick();
        bool armed = true;
        r.w->ducking().letEventsRun = [&] {
            if (armed && r.f.wave() && r.f.wave()->mode() == mci::ModePlay) {
                armed = false;
                if (during == "end") {
                    r.f.wave()->finish();
                } else {
                    r.w->cmdStop->click();
                    QCoreApplication::sendPostedEvents(); // the Done of the play cut short comes first
                    r.w->cmdStart->click();
                }
            }
            QCoreApplication::sendPostedEvents();
        };
        r.f.devices.log.clear();
        r.endItem(); // track 1 ends: the message starts and its line fades down
        QVERIFY(!armed);
        QCOMPARE(r.f.devices.log, sequence.mid(0, 2));
        QCOMPARE(r.w->lstPlaylist->currentRow(), row);
        QCOMPARE(r.state().NumberOfCutsPlayed, count);
        QCOMPARE(r.w->lblNowPlaying->text(), QString("CD Track ") + sequence[1].back());
        r.endItem();
        r.endItem();
        QCOMPARE(r.f.devices.log, sequence);
        QVERIFY(r.state().StartFlag);
    }

    void aDoneAfterStopStartsNothing()
    {
        CdRun r(4, 1);
        r.p->cmdStartClick();
        r.p->cmdStopClick();
        r.f.devices.log.clear();
        QCoreApplication::sendPostedEvents();
        r.p->MMControl2Done();
        QVERIFY(r.f.devices.log.isEmpty());
    }
};

VX_TEST_MAIN(TestCdAlternation)
#include "test_cd_alternation.moc"
