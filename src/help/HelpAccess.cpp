#include "help/HelpAccess.h"

#include "help/ContextIds.h"
#include "help/HelpWindow.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QScreen>

namespace vx {

QString helpFilePathFor(const QString &programFolder)
{
    const QString folder = programFolder.trimmed();
    return folder.endsWith('/') ? folder + "vantorix.HLP" : folder + "/vantorix.HLP";
}

HelpAccess::HelpAccess(QObject *parent) : QObject(parent) {}

HelpAccess::~HelpAccess()
{
    if (m_filterInstalled && qApp)
        qApp->removeEventFilter(this);
    delete m_window.data();
}

void HelpAccess::InitHelp(QWidget *owner, const QString &programFolder)
{
    m_owner = owner;
    m_path = helpFilePathFor(programFolder);
    // One filter for the whole program, so every window, the dialogs included, answers F1 by its names alone.
    if (!m_filterInstalled && qApp) {
        qApp->installEventFilter(this);
        m_filterInstalled = true;
    }
}

HelpWindow &HelpAccess::viewer()
{
    if (!m_window) {
        m_window = new HelpWindow(m_path);
        // The viewer keeps its own place: first opened on the owner's screen, centred.
        const QScreen *screen = m_owner ? m_owner->screen() : QGuiApplication::primaryScreen();
        if (screen)
            m_window->move(screen->availableGeometry().center() - m_window->rect().center());
    }
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    return *m_window;
}

void HelpAccess::showContents()
{
    viewer().showContents();
}

void HelpAccess::showSearch()
{
    viewer().showIndex(QString());
}

void HelpAccess::showContext(int number)
{
    viewer().showContext(number);
}

HelpWindow *HelpAccess::window() const
{
    return m_window;
}

void HelpAccess::QuitHelp()
{
    delete m_window.data();
}

bool HelpAccess::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() != Qt::Key_F1 || key->modifiers() != Qt::NoModifier)
        return false;
    // The key reaches the window system's window first, then the focused widget or the open menu.
    auto *target = qobject_cast<QWidget *>(watched);
    if (!target)
        return false;
    const int number = helpContextFor(target);
    if (number == 0)
        return false;
    // An open menu holds the keyboard and mouse: close it so the help window can be used.
    if (qobject_cast<QMenu *>(target)) {
        while (QWidget *popup = QApplication::activePopupWidget()) {
            popup->close();
            if (popup == QApplication::activePopupWidget())
                break;
        }
    }
    showContext(number);
    return true;
}

} // namespace vx
