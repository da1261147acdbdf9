/*
 * Brings up the program with its window: Main takes the single-instance lock, covers the loading
 * of the main window with a splash, checks for a sound card and runs the event loop.
 */
#include "app/Main.h"

#include "app/frmMain.h"
#include "app/frmSplash.h"
#include "platform/SingleInstance.h"
#include "platform/ui/MessageBoxes.h"

#include <QApplication>
#include <QPushButton>

namespace vx {

void checkForSoundCard(frmMain &window, const Services &services, QWidget *boxOwner)
{
    // A missing count function counts as no device.
    const int devices = services.waveOutDeviceCount ? services.waveOutDeviceCount() : 0;
    if (devices >= 1)
        return;
    window.cmdStart->setEnabled(false);
    window.mnuSetup->setEnabled(false);
    services.boxes->show(boxOwner,
                         "No sound card was detected.  Vantorix will not be able to play messages, CDs, or "
                         "control background music.",
                         BoxButtons::Ok, BoxIcon::None, "Missing Sound Card");
}

bool isOnlyCopy()
{
    // Static, so repeated calls ask the same object and it lives until the program exits, not just
    // until this function returns.
    static SingleInstance instance;
    return instance.acquire();
}

int Main(Services services)
{
    // main() asks before it makes the services; asked again here for any other caller.
    if (!isOnlyCopy())
        return 0;

    auto splash = std::make_unique<frmSplash>();
    splash->show();
    splash->repaint();
    QApplication::processEvents();

    frmMain window(services);
    window.load();

    // Must come before the splash is destroyed, as the splash owns the box.
    checkForSoundCard(window, services, splash.get());

    splash.reset();
    window.show();
    return QApplication::exec();
}

} // namespace vx
