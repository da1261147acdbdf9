/*
 * Builds the About box once, in its constructor, from fixed twip measures, and keeps it centred on
 * its owner. The constructor sets the dialog's font and size before it adds the controls, and
 * centres last, because centreOnOwner() works from the box's current size. showEvent() then
 * centres it again at each showing.
 */
#include "help/frmAbout.h"

#include "platform/Twips.h"
#include "platform/Version.h"
#include "platform/ui/Captions.h"
#include "platform/ui/WindowFrame.h"

#include <QLabel>
#include <QPushButton>

namespace vx {

namespace {

// Works on a copy because palette() is read-only; the widget's other colour roles stay as they
// were.
void setColour(QWidget *widget, QPalette::ColorRole role, const QColor &colour)
{
    QPalette palette = widget->palette();
    palette.setColor(role, colour);
    widget->setPalette(palette);
}

} // namespace

frmAbout::frmAbout(QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName("frmAbout");
    setWindowTitle("About Vantorix");
    setWindowModality(Qt::WindowModal);
    setFont(windowsFont(8.25)); // the system font, for the controls given none of their own
    const double dpi = logicalDpiX();
    // A twip is 1/1440 inch, so at 96 dpi 15 twips make a pixel: the icon's 240, 240, 480, 480
    // becomes 16, 16, 32, 32.
    auto at = [dpi](double left, double top, double width, double height) {
        return twipsRect(left, top, width, height, dpi);
    };
    setFixedOuterSize(this, QSize(twipsToPixels(5655, dpi), twipsToPixels(3630, dpi)));

    picIcon = new QLabel(this);
    picIcon->setObjectName("picIcon");
    picIcon->setAutoFillBackground(true);
    setColour(picIcon, QPalette::Window, QColor(0xC0, 0xC0, 0xC0));
    picIcon->setGeometry(at(240, 240, 480, 480));
    // If the picture does not load, the label stays as an empty grey square of the size set above.
    const QPixmap icon(":/icons/vantorix.xpm");
    if (!icon.isNull()) {
        picIcon->setPixmap(icon);
        picIcon->resize(icon.size()); // sized to the picture
    }

    lblTitle = new QLabel("Vantorix", this);
    lblTitle->setObjectName("lblTitle");
    lblTitle->setFont(windowsFont(13.5, true));
    setColour(lblTitle, QPalette::WindowText, Qt::black);
    // Only the corner counts here; adjustSize() takes the size from the text, so it has to come
    // after the font is set.
    lblTitle->move(at(1050, 240, 0, 0).topLeft());
    lblTitle->adjustSize();

    lblVersion = new QLabel(QString("Version %1.%2.%3").arg(VersionMajor).arg(VersionMinor).arg(VersionRevision), this);
    lblVersion->setObjectName("lblVersion");
    lblVersion->setGeometry(at(1050, 780, 3885, 225));

    lblDescription = new QLabel("Plays your recorded announcements one after another from a playlist, with a "
                                "pause or audio CD tracks between them, and turns the background music down "
                                "while each message plays.",
                                this);
    lblDescription->setObjectName("lblDescription");
    lblDescription->setFont(windowsFont(9.75, false));
    setColour(lblDescription, QPalette::WindowText, QColor(0, 0, 128));
    lblDescription->setWordWrap(true);
    lblDescription->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblDescription->setGeometry(at(1050, 1125, 3885, 1410));

    cmdOK = new QPushButton("OK", this);
    cmdOK->setObjectName("cmdOK");
    cmdOK->setGeometry(at(4245, 2625, 1260, 345));
    cmdOK->setDefault(true); // Enter presses it; Esc closes the box as it does
    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);

    fitCaptions(this);
    centreOnOwner();
}

void frmAbout::showEvent(QShowEvent *event)
{
    // Shown, its inside may have been fitted to the frame the window manager gave it.
    centreOnOwner();
    QDialog::showEvent(event);
}

// Subtracts the box's own middle from the owner's. An owner of 800 x 600 at (100, 100) has its
// centre at (499, 399); a client area of 300 x 200 has its own at (149, 99), so it goes to (350,
// 300), with 250 pixels left on either side. Without an owner the box is not moved.
void frmAbout::centreOnOwner()
{
    // Places the client area, so the frame's width cannot pull it off centre.
    if (const QWidget *owner = parentWidget())
        setGeometry(QRect(owner->geometry().center() - rect().center(), size()));
}

} // namespace vx
