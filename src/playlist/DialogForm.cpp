#include "playlist/DialogForm.h"

#include "platform/Twips.h"
#include "platform/ui/Captions.h"
#include "platform/ui/FileList.h"
#include "platform/ui/WindowFrame.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

namespace vx {

namespace {

QFont captionFont()
{
    return windowsFont(9.75, true);
}

} // namespace

DialogForm::DialogForm(QWidget *owner, const char *name, const QString &caption, int widthTwips, int heightTwips)
    : QWidget(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                         | Qt::WindowCloseButtonHint)
{
    setObjectName(name);
    setWindowTitle(caption);
    setAttribute(Qt::WA_DeleteOnClose);
    setFont(windowsFont(8.25)); // the system font, for the lists and boxes
    const QSize outer(twipsToPixels(widthTwips, logicalDpiX()), twipsToPixels(heightTwips, logicalDpiX()));
    setFixedOuterSize(this, outer);
    const QScreen *screen = owner && owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->geometry();
        move(area.x() + (area.width() - outer.width()) / 2, area.y() + (area.height() - outer.height()) / 2);
    }
}

void DialogForm::showModeless()
{
    if (isVisible()) {
        raise();
        activateWindow();
    } else {
        show();
    }
}

void DialogForm::showEvent(QShowEvent *event)
{
    // The controls are all there by now, whichever dialog this is.
    fitCaptions(this);
    QWidget::showEvent(event);
}

QRect DialogForm::twips(int left, int top, int width, int height) const
{
    return twipsRect(left, top, width, height, logicalDpiX());
}

QPushButton *DialogForm::addButton(const char *name, const QString &caption, QRect geometry)
{
    auto *button = new QPushButton(caption, this);
    button->setObjectName(name);
    button->setFont(captionFont());
    button->setGeometry(geometry);
    button->setAutoDefault(true); // Enter presses the button that has the focus, as Space does
    return button;
}

QLabel *DialogForm::addLabel(const char *name, const QString &caption, QRect geometry)
{
    auto *label = new QLabel(caption, this);
    label->setObjectName(name);
    label->setFont(captionFont());
    // Its text from the top of its box: a label may reach under the list placed just below its text.
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setGeometry(geometry);
    return label;
}

FileList *DialogForm::addFileList(const char *name, QRect geometry, bool multiSelect)
{
    auto *list = new FileList(this);
    list->setObjectName(name);
    list->setGeometry(geometry);
    // Each click selects or deselects one file.
    list->setSelectionMode(multiSelect ? QAbstractItemView::MultiSelection : QAbstractItemView::SingleSelection);
    return list;
}

void DialogForm::unload()
{
    hide();
    close();
}

QString selectedName(const FileList *list)
{
    return list->selectedFileNames().value(0);
}

} // namespace vx
