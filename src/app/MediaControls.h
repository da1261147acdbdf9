#pragma once

#include "platform/mpris/MprisService.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>

namespace vx {

class Playback;

// Playback as the desktop's media controls see it. Each command is what the matching button does, and
// only when that button could be pressed: Play is Start, Stop is Stop, PlayPause is whichever of the
// two is enabled, Pause is Finish (asked once: a second Pause leaves the request standing, where a second
// click on Finish would take it back). Quit goes to `quit`, which must close the program down as Exit
// does, whatever box is open; Raise goes to `raise` (nothing without a window).
class MediaControls : public QObject, public MprisPlayer {
    Q_OBJECT
public:
    MediaControls(Playback &playback, std::function<void()> raise, std::function<void()> quit,
                  QObject *parent = nullptr);

    // Playing from Start until playback has stopped; the item that plays now, a message before a CD track.
    MprisState state() const;

    void play() override;
    void stop() override;
    void playPause() override;
    void pause() override;
    void raise() override;
    void quit() override;

signals:
    // The state may have changed: once after the handler that changed it, from the event loop, so a
    // handler's passing states (Stop enables Start before it clears the playback) are never shown.
    void stateChanged();

private:
    Playback &m_playback;
    std::function<void()> m_raise;
    std::function<void()> m_quit;
    QTimer m_changed;
};

// Offers the controls to the desktop on the session bus and keeps what it shows in step with playback. A
// machine without a bus (a kiosk, ssh) plays as well without them: one log line says so.
std::unique_ptr<MprisService> publishMediaControls(MediaControls &controls);

} // namespace vx
