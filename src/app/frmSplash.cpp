/*
 * Lays out the start-up window completely in its constructor, with positions and sizes given in
 * twips and converted to pixels at the window's logical DPI. A box frame fills the window, and the
 * labels and logo are children of that frame. Once they have their text, fonts and places, the
 * captions are fitted and the window is centred on the primary screen.
 */
#include "app/frmSplash.h"

#include "app/frmMain.h"
#include "platform/Twips.h"
#include "platform/ui/Captions.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

namespace vx {

frmSplash::frmSplash(QWidget *parent) : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setObjectName("frmSplash");
    const double dpi = logicalDpiX();
    auto at = [dpi](double left, double top, double width, double height) {
        return twipsRect(left, top, width, height, dpi);
    };
    // A twip is 1/1440 inch, so at 96 DPI 15 twips make one pixel and this size comes to 497 by
    // 263 pixels.
    setFixedSize(twipsToPixels(7455, dpi), twipsToPixels(3945, dpi));

    auto *fraMainFrame = new QFrame(this);
    fraMainFrame->setObjectName("fraMainFrame");
    fraMainFrame->setFrameShape(QFrame::Box);
    fraMainFrame->setGeometry(at(60, 30, 7260, 3855));

    // The labels are children of the frame, so the places given below count from the frame's
    // corner, not the window's.
    auto label = [&](const char *name, const QString &text, double points, bool bold, Qt::Alignment alignment) {
        auto *l = new QLabel(text, fraMainFrame);
        l->setObjectName(name);
        l->setFont(windowsFont(points, bold));     // Arial
        l->setAlignment(alignment | Qt::AlignTop); // text from the top of its box, as the layout expects
        return l;
    };

    lblProductName = label("lblProductName", "Vantorix", 32.25, true, Qt::AlignLeft);
    lblProductName->move(twipsToPixels(1800, dpi), twipsToPixels(360, dpi));
    // Unlike the other labels this one has no fixed box: its size follows its text and font, so it
    // must come after both.
    lblProductName->adjustSize();

    lblVersion =
        label("lblVersion", QString("Version %1.%2.%3").arg(VersionMajor).arg(VersionMinor).arg(VersionRevision), 12,
              true, Qt::AlignRight);
    lblVersion->setGeometry(at(2640, 1200, 4335, 375));

    lblPlatform = label("lblPlatform", "Windows '95, '98", 15.75, true, Qt::AlignRight);
    lblPlatform->setGeometry(at(1920, 1680, 5055, 435));

    auto *picLogo = new QLabel(fraMainFrame);
    picLogo->setObjectName("picLogo");
    picLogo->setPixmap(QPixmap(":/icons/logo.xpm"));
    picLogo->setScaledContents(true);
    picLogo->setGeometry(at(5520, 480, 495, 465));

    auto *lblWarning = label("lblWarning", "Plays messages, ducks music.", 8.25, false, Qt::AlignLeft);
    lblWarning->setGeometry(at(4710, 3120, 2415, 255));
    auto *lblCompany = label("lblCompany", "Starting, please wait...", 8.25, false, Qt::AlignLeft);
    lblCompany->setGeometry(at(4710, 3330, 2415, 255));

    fitCaptions(this);
    // Without a screen the window keeps its default place. With 1920 by 1040 available, a 497 by
    // 263 window moves to 959 - 248 = 711 and 519 - 131 = 388.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

} // namespace vx
