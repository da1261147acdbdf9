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

// The main window's controls that show playback, and playback's own timers and devices. The window owns
// the controls; the timers and devices are playback's, named here so the window's parts are found in one
// place.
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
