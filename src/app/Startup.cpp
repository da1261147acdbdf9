#include "app/Startup.h"

#include "app/MediaControls.h"
#include "app/SessionEnd.h"
#include "app/frmMain.h"
#include "app/frmSplash.h"
#include "mixer/Ducking.h"
#include "platform/Log.h"
#include "platform/SingleInstance.h"
#include "platform/ui/MessageBoxes.h"
#include "playback/Playback.h"

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QSessionManager>

namespace vx {

void checkForSoundCard(frmMain &window, const Services &services, QWidget *boxOwner)
{
    const int devices = services.waveOutDeviceCount ? services.waveOutDeviceCount() : 0;
    if (devices >= 1)
        return;
    window.playback().refuseStart();
    window.mnuSetup->setEnabled(false);
    services.boxes->show(boxOwner,
                         "No sound card was detected.  Vantorix will not be able to play messages, CDs, or "
                         "control background music.",
                         BoxButtons::Ok, BoxIcon::None, "Missing Sound Card");
}

namespace {

// A modal box or dialog answers as its Esc key would.
void closeModalBoxes()
{
    for (int boxes = 0; boxes < 32; ++boxes) {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal)
            break;
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
        else
            modal->hide();
    }
}

} // namespace

bool isOnlyCopy()
{
    static SingleInstance instance;
    return instance.acquire();
}

int Main(Services services)
{
    // main() asks before it makes the services; asked again here for any other caller.
    if (!isOnlyCopy())
        return 0;

    // From here on the end of the session closes the program down as Exit does, whatever it is doing. The
    // Exit command itself waits until the event loop has returned: run at once, it could find a handler
    // half-way below it (in a modal box's loop, or between two steps of a fade that would then go on
    // stepping) and have that handler resume after the settings were written and the devices closed.
    // So the request only unwinds: fades stop, modal boxes close as if cancelled, the loops end.
    SessionEnd sessionEnd;
    sessionEnd.closeBoxes = closeModalBoxes;
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, &sessionEnd,
                     [&sessionEnd](QSessionManager &) { sessionEnd.request(); });

    auto splash = std::make_unique<frmSplash>();
    splash->show();
    splash->repaint();
    QApplication::processEvents();

    frmMain window(services);
    sessionEnd.onRequest = [&window] { window.ducking().stopFading(); };
    window.load();

    // The media keys, the desktop's media widget and playerctl reach the player over the session bus; a
    // machine without one (a kiosk, ssh) plays as well without them. Quit closes down as the end of the
    // session does, safe whatever handler or box it finds running.
    MediaControls controls(
        window.playback(), [&window] { window.bringToFront(); }, [&sessionEnd] { sessionEnd.request(); });
    const std::unique_ptr<MprisService> mpris = publishMediaControls(controls);

    if (!sessionEnd.requested())
        checkForSoundCard(window, services, splash.get());

    splash.reset();
    int status = 0;
    if (!sessionEnd.requested()) {
        window.show();
        status = QApplication::exec();
    }
    if (sessionEnd.requested()) {
        window.exitAtSessionEnd();
        status = 0;
    }
    return status;
}

} // namespace vx
