/*
 * Maps windows, controls and menu items to help context numbers through one constant table keyed
 * by object names. The F1 lookup turns the widget that got the key into such names and tries the
 * table at each step outward until a number is found. Zero means "no number" throughout, so no row
 * may use it.
 */
#include "help/ContextIds.h"

#include <QAction>
#include <QMenu>
#include <QWidget>

namespace vx {

namespace {

// These strings must equal the objectNames set in the windows: renaming a control there without
// changing its row here makes F1 fall back to its container.
constexpr HelpContextId Ids[] = {
    {"frmMain", "", 10},
    {"frmMain", "fraOptions", 210},
    {"frmMain", "scrPlay", 220},
    {"frmMain", "cmdAddToPlaylist", 230},
    {"frmMain", "filAvailable", 240},
    {"frmMain", "lstPlaylist", 250},
    {"frmMain", "mnuNewPlaylist", 260},
    {"frmMain", "mnuOpenPlaylist", 270},
    {"frmMain", "mnuDeletePlaylist", 280},
    {"frmMain", "mnuSavePlaylist", 290},
    {"frmMain", "mnuAddMessages", 300},
    {"frmMain", "mnuDeleteMessages", 310},
    {"frmMain", "mnuTimed", 320},
    {"frmMain", "mnuAlternate", 330},
    {"frmSplash", "", 340},
    {"frmAbout", "", 350},
    {"frmMixer", "", 360},
    {"frmDeleteFiles", "", 730},
    {"frmDeleteFiles", "cmdOK", 810},
    {"frmAddFiles", "", 820},
    {"frmAddFiles", "cmdOK", 910},
    {"frmOpen", "", 920},
    {"frmOpen", "cmdOpen", 1010},
    {"frmSaveFiles", "", 1020},
    {"frmSaveFiles", "cmdSave", 1110},
    {"frmDeletePlayList", "", 1120},
    {"frmDeletePlayList", "cmdDelete", 1210},
};

// The window a menu belongs to: the menu bar's or the control's window, through any parent menus.
QWidget *menuOwner(QMenu *menu)
{
    // A submenu's parent is another menu, so the loop climbs until it leaves the menus. A menu
    // without a parent gives null.
    QWidget *parent = menu->parentWidget();
    while (qobject_cast<QMenu *>(parent))
        parent = parent->parentWidget();
    return parent ? parent->window() : nullptr;
}

} // namespace

std::span<const HelpContextId> helpContextIds()
{
    return Ids;
}

int helpContextNumber(const QString &window, const QString &object)
{
    // Names are compared whole and case-sensitively. An omitted object is an empty string, which
    // matches only the window's own row.
    for (const HelpContextId &id : Ids) {
        if (window == QLatin1String(id.window) && object == QLatin1String(id.object))
            return id.number;
    }
    return 0;
}

int helpContextFor(QWidget *target)
{
    if (auto *menu = qobject_cast<QMenu *>(target)) {
        QWidget *owner = menuOwner(menu);
        if (owner && menu->activeAction()) {
            if (const int number = helpContextNumber(owner->objectName(), menu->activeAction()->objectName()))
                return number;
        }
        // No item highlighted, or one without a topic: the window the menu belongs to.
        target = owner;
    }
    // A control without a row passes the question to its parent: cmdExit has none, so inside
    // frmMain the search ends at 10. The walk does not stop at a window, so an unlisted dialog
    // takes the number of its parent window. A null target, as from a menu without an owner, skips
    // the loop.
    for (QWidget *w = target; w; w = w->parentWidget()) {
        int number = 0;
        if (w->isWindow())
            number = helpContextNumber(w->objectName());
        else if (!w->objectName().isEmpty()) // an unnamed widget must not stand for its window
            number = helpContextNumber(w->window()->objectName(), w->objectName());
        if (number)
            return number;
    }
    return 0;
}

} // namespace vx
