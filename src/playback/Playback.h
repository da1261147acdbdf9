#pragma once

#include "playback/PlaybackControls.h"

#include <QColor>
#include <QObject>
#include <QString>

#include <limits>
#include <optional>

namespace vx {

class CurrentPlaylist;
class Ducking;
class MessageBoxes;
struct MixerState;

// The pause and track counters are 16-bit and stop at their top rather than wrap round.
inline constexpr int CounterMax = std::numeric_limits<qint16>::max();

inline const QColor NavyText(0, 0, 128);
inline const QColor DarkRedText(128, 0, 0);

// The playback state of the main window, in declared order.
struct PlaybackState {
    int TimedCount = 0; // seconds of the current pause
    int MinSecFlag = 0; // 1 = seconds, 60 = minutes
    bool UpdateFlag = false;
    qint32 LastCDCutPlayed = 0;
    bool CDJustPlayedFlag = false;
    int NumberOfCutsPlayed = 0;
    bool StartFlag = false;
    bool Finish = false;
    bool PlayNextFlag = false;
    bool FirstActivateFlag = false;
};

// Start, Stop and Finish, the message and pause timers, the Now-Playing display, Timed mode with its
// interval controls, AutoPlay, and the mode that alternates messages with CD tracks. It connects the
// controls and devices it works with to its handlers itself; every handler runs on the UI thread.
class Playback : public QObject {
    Q_OBJECT
public:
    Playback(const PlaybackControls &controls, CurrentPlaylist &playlist, MessageBoxes &boxes, Ducking &ducking,
             const MixerState &levels);

    // Read only: the handlers below are the one way to change it.
    const PlaybackState &state() const { return m_state; }
    // Playback runs: from Start until it has stopped.
    bool running() const { return m_state.StartFlag; }
    // The operator asked to end after the item now playing (a request Finish may take back).
    bool finishRequested() const { return m_state.Finish; }
    // Start may be pressed: not while playback runs, nor once it was refused for want of a sound card
    // (until a Stop enables it again, as the button's own rule has it).
    bool canStart() const { return m_canStart; }

    // The main window's load begins: its first activation is still to come.
    void beginLoad();
    // No playback device: Start is not offered.
    void refuseStart();

    void cmdStartClick();
    void cmdStopClick();
    void cmdFinishClick();
    void tmrFinishTimer();
    void tmrMessagesTimer();
    void tmrIntervalTimer();
    void mmcontrol1Done();
    void mnuTimedClick();
    void optSecondsClick();
    void optMinutesClick();
    void scrPlayChange();
    void formActivate();
    void tmrAutoPlayTimer();

    // Alternating with CD tracks.
    bool CheckForCD();
    void mnuAlternateClick();
    void CDRoutine(qint32 StartCut);
    void MMControl2Done();

    // Plays a message and ducks the line under it; the fade lets events run, Stop and Start among them.
    void PlayMessage(const QString &path);
    void ShowNowPlaying();
    void AdvancePlaylist();

    bool isPlaying() const;

    // The program is ending (Exit, the close box, the end of the session): what plays stops, no handler
    // that waits for a fade goes on after it, and no timer or Done starts anything again. Once only.
    void end();

signals:
    // running(), finishRequested() or canStart() changed.
    void stateChanged();

private:
    // Fades let events run between their steps, so any handler (Stop, a Done, a tick, Exit) may run while
    // another waits for its fade to end. The one rule for a handler that goes on after a fade: it takes a
    // ticket before the fade and goes on only while the ticket is current. Stop, the end of the program
    // and the CD run going on (a message's Done) each make every earlier ticket stale.
    struct Ticket {
        quint64 generation = 0;
    };
    Ticket ticket() const { return {m_generation}; }
    bool current(Ticket ticket) const { return ticket.generation == m_generation; }
    void supersede() { ++m_generation; }

    void connectControls();
    // How the Options frame shows a mode: its caption, the pause's units (Timed only), the scroll bar.
    struct ModeLayout {
        const char *caption;
        bool timed;
        int barWidthTwips, minimum, maximum, pageStep;
    };
    void showMode(const ModeLayout &mode);
    void stopDevices();
    void setStartEnabled(bool enabled);
    void setPlaylistMenusEnabled(bool enabled);
    void messageTick();
    void cdStart();
    void cdContinuation();
    void playNextMessageBetweenTracks();
    // The two halves of PlayMessage: the play (true when it started), then the fade down under it.
    bool startMessage(const QString &path);
    void duckUnderMessage();

    const PlaybackControls &m_c; // the main window's own
    CurrentPlaylist &m_playlist;
    MessageBoxes &m_boxes;
    Ducking &m_ducking;
    const MixerState &m_levels;
    PlaybackState m_state;
    quint64 m_generation = 0;
    // The message tick that waits for the fade under its message: a tick meanwhile would start that message
    // a second time, so it is not taken while this ticket is current.
    std::optional<Ticket> m_tickWaiting;
    bool m_ended = false;
    bool m_canStart = true;
};

void setLabelColor(class QLabel *label, const QColor &color);

} // namespace vx
