#pragma once

#include <QString>

#include <span>

class QWidget;

namespace vx {

// One help context number: a window (object empty) or a control or menu item of that window, named by
// their objectNames. The help file has a topic for each number.
struct HelpContextId {
    const char *window;
    const char *object;
    int number;
};

// Every window, control and menu item that has a topic of its own. All others take their container's.
std::span<const HelpContextId> helpContextIds();

// The number of a window (object empty) or of a control or menu item in it; 0 when it has none.
int helpContextNumber(const QString &window, const QString &object = QString());

// The number F1 asks for when `target` receives the key: the highlighted item while `target` is an open
// menu, else `target` itself, else the nearest frame or window around it that has a number; 0 when none has.
int helpContextFor(QWidget *target);

} // namespace vx
