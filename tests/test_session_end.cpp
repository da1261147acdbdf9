#include "support/Files.h"
#include "support/MainWindowFixture.h"
#include "support/TestMain.h"

#include "app/Startup.h"
#include "app/frmMain.h"
#include "platform/ui/MessageBoxes.h"

#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include <csignal>

using namespace vx;
using namespace vx::test;

namespace {

// Runs `act` with the main window once the start-up has shown it.
void whenShown(QObject *scope, std::function<void(frmMain &)> act)
{
    auto *poll = new QTimer(scope);
    QObject::connect(poll, &QTimer::timeout, scope, [poll, act] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *window = qobject_cast<frmMain *>(widget); window && window->isVisible()) {
                poll->stop();
                act(*window);
            }
        }
    });
    poll->start(20);
}

// Ends the session: a signal, or (0) the session manager's "die", as Qt hands it on.
void endSession(int signal)
{
    if (signal != 0) {
        ::raise(signal);
        return;
    }
    QEvent quit(QEvent::Quit);
    QCoreApplication::sendEvent(QCoreApplication::instance(), &quit);
}

} // namespace

// The end of the session, as the real start-up runs the program (its own message boxes on screen, fake
// devices and mixer): whatever is on screen, the program closes down as Exit does and ends with 0.
class TestSessionEnd : public QObject {
    Q_OBJECT
private slots:
    void closesDownAsExitDoesWhateverIsOnScreen_data()
    {
        QTest::addColumn<QString>("onScreen");
        QTest::addColumn<int>("signal");
        QTest::newRow("a message's fade down, SIGTERM") << "fade" << SIGTERM;
        QTest::newRow("a message's fade down, the session's quit") << "fade" << 0;
        QTest::newRow("a message box, SIGINT") << "box" << SIGINT;
        QTest::newRow("the About box, SIGHUP") << "about" << SIGHUP;
        QTest::newRow("a playlist dialog, SIGTERM") << "dialog" << SIGTERM;
        QTest::newRow("the start-up's box, SIGTERM") << "no sound card" << SIGTERM;
    }
    void closesDownAsExitDoesWhateverIsOnScreen()
    {
        QFETCH(QString, onScreen);
        QFETCH(int, signal);
        MainWindowFixture f;
        f.addFile("a.wav");
        f.addFile("Default.ply", "a.wav\n"); // unchanged, so left as it is at Exit
        f.waveOutDevices = onScreen == "no sound card" ? 0 : 1;
        QtMessageBoxes screenBoxes;
        Services services = f.services();
        services.boxes = &screenBoxes;
        QObject scope; // the timers below go with the test

        bool ended = false;
        auto end = [&] {
            ended = true;
            endSession(signal);
        };
        int fadeSteps = 0, setsAfterTheEnd = 0;
        f.mixer.afterSet = [&] {
            if (ended)
                ++setsAfterTheEnd;
            else if (onScreen == "fade" && f.wave() && f.wave()->mode() == mci::ModePlay && ++fadeSteps == 5)
                end();
        };
        if (onScreen == "no sound card") {
            QTimer::singleShot(200, &scope, end);
        } else {
            whenShown(&scope, [&](frmMain &w) {
                if (onScreen == "fade") {
                    w.cmdStart->click(); // the message starts at the first tick, a second later
                } else if (onScreen == "dialog") {
                    w.mnuOpenPlaylist->trigger();
                    end();
                } else {
                    QTimer::singleShot(200, &scope, end);
                    if (onScreen == "box") {
                        w.lstPlaylist->setCurrentRow(-1);
                        w.cmdStart->click(); // "No message selected!"
                    } else {
                        w.mnuHelpAbout->trigger();
                    }
                }
            });
        }

        QCOMPARE(Main(services), 0);
        QVERIFY(ended);
        QCOMPARE(setsAfterTheEnd, 0); // no fade went on
        // Written as at Exit.
        QCOMPARE(f.stored(settings::MenuTimed), QString("True"));
        QCOMPARE(f.stored(settings::PlaylistName), QString("Default.ply"));
        QCOMPARE(readBytes(f.folder + "Default.ply"), QByteArray("a.wav\n"));
    }
};

VX_TEST_MAIN(TestSessionEnd)
#include "test_session_end.moc"
