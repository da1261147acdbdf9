#pragma once

class QAction;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;
class QRadioButton;
class QScrollBar;

namespace vx {

class MMControl;
class Timer;

// The periods of the four timers, in milliseconds.
namespace timerperiod {
inline constexpr int Messages = 1000;
inline constexpr int Interval = 1000;
inline constexpr int Finish = 500;
inline constexpr int AutoPlay = 5000;
} // namespace timerperiod

// The main window's controls and devices that playback works with. The window owns them and holds
// these pointers as a part of itself; playback refers to that part rather than keeping copies.
struct PlaybackControls {
    QPushButton *cmdStart = nullptr;
    QPushButton *cmdStop = nullptr;
    QPushButton *cmdFinish = nullptr;
    QGroupBox *fraNowPlaying = nullptr;
    QLabel *lblNowPlaying = nullptr;
    QGroupBox *fraOptions = nullptr;
    QScrollBar *scrPlay = nullptr;
    QLabel *lblTime = nullptr;
    QRadioButton *optSeconds = nullptr;
    QRadioButton *optMinutes = nullptr;
    QLabel *lblSeconds = nullptr;
    QLabel *lblMinutes = nullptr;
    QMenu *mnuMessages = nullptr;
    QAction *mnuNewPlaylist = nullptr;
    QAction *mnuOpenPlaylist = nullptr;
    QAction *mnuSavePlaylist = nullptr;
    QAction *mnuDeletePlaylist = nullptr;
    QAction *mnuTimed = nullptr;
    QAction *mnuAlternate = nullptr;
    QAction *mnuAutoPlay = nullptr;
    Timer *tmrMessages = nullptr;
    Timer *tmrInterval = nullptr;
    Timer *tmrFinish = nullptr;
    Timer *tmrAutoPlay = nullptr;
    MMControl *mmcontrol1 = nullptr;
    MMControl *MMControl2 = nullptr;
};

} // namespace vx
