#pragma once

#include <QColor>

class QLabel;

namespace vx {

class Playback;
struct PlaybackControls;

inline const QColor NavyText(0, 0, 128);
inline const QColor DarkRedText(128, 0, 0);

void setLabelColor(QLabel *label, const QColor &color);

// Makes the main window's playback controls show playback from now on (the buttons' enabled states and
// captions, Now Playing, the mode's marks and the Options frame) and pass the operator's commands to it.
void showPlaybackInWindow(Playback &playback, const PlaybackControls &controls);

} // namespace vx
