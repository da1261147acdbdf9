#pragma once

#include <QMargins>
#include <QSize>

class QWidget;

namespace vx {

// The windows' sizes are outer sizes, title bar and borders included, so their inside is that much
// smaller.

// The title bar and borders around `window`'s inside: the frame the window manager reports once the
// window is shown in one, else that of a classic fixed-border window.
QMargins windowDecoration(const QWidget *window);

// The size `window` takes on the screen, its decoration included.
QSize outerSize(const QWidget *window);

// Fixes `window`'s size (the operator cannot resize it) so that with its decoration it takes `outer`
// on the screen. The inside is fitted again whenever the window manager reports another frame.
void setFixedOuterSize(QWidget *window, QSize outer);

} // namespace vx
