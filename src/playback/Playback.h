#pragma once

#include "platform/FileIdentity.h"
#include "platform/MessageBoxes.h"
#include "playback/MMControl.h"
#include "schedule/ScheduleRules.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <functional>
#include <limits>
#include <memory>
#include <optional>

namespace vx {

class AsRunLog;
class CurrentPlaylist;
class Ducking;
class MessageBoxes;
class Timer;
struct MixerState;

// The pause and track counters are 16-bit and stop at their top rather than wrap round.
inline constexpr int CounterMax = std::numeric_limits<qint16>::max();

// The periods of the four timers, in milliseconds.
namespace timerperiod {
inline constexpr int Messages = 1000;
inline constexpr int Interval = 1000;
inline constexpr int Finish = 500;
inline constexpr int AutoPlay = 5000;
} // namespace timerperiod

// What fills the time between two messages: a pause, or CD tracks.
enum class PlaybackMode { Timed, Alternate };

// The interval's range in each mode: seconds or minutes of pause (Timed), tracks between messages.
struct IntervalRange {
    int minimum, maximum;
};
IntervalRange intervalRange(PlaybackMode mode);

// Where a run is in its mode's cycle: Timed goes Message, Pause, MessageDue, Message...; CD mode goes
// Track (as many as the interval says), Message, Track...
enum class PlaybackPhase { Stopped, MessageDue, Message, Pause, Track };

// What the Now Playing frame shows: its caption, its text and the text's colour.
struct NowPlaying {
    enum class Tone { Navy, DarkRed };
    QString heading;
    QString text;
    Tone tone = Tone::Navy;
};

// The playback flags, in declared order.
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

// Start, Stop and Finish, the message and pause timers, what is playing, Timed mode with its interval,
// AutoPlay, and the mode that alternates messages with CD tracks. It owns its timers and its two devices
// (messages, CD tracks) and needs no window: the main window shows its state from its signals and passes
// the operator's commands to its handlers, and without a screen nothing shows it at all. Every handler
// runs on the UI thread.
class Playback : public QObject {
    Q_OBJECT
public:
    Playback(MMControl::DeviceFactory devices, std::shared_ptr<AsRunLog> asRun, CurrentPlaylist &playlist,
             MessageBoxes &boxes, Ducking &ducking, const MixerState &levels, QObject *parent = nullptr);
    ~Playback() override;

    // The window playback's boxes belong to; null: none (no screen).
    void setBoxOwner(QObject *owner) { m_boxOwner = owner; }

    // Read only: the handlers below are the one way to change it.
    const PlaybackState &state() const { return m_state; }
    // Playback runs: from Start until it has stopped.
    bool running() const { return m_state.StartFlag; }
    // The operator asked to end after the item now playing (a request Finish may take back).
    bool finishRequested() const { return m_state.Finish; }
    // Start may be pressed: not while playback runs, nor once it was refused for want of a sound card
    // (until a Stop enables it again, as the button's own rule has it).
    bool canStart() const { return m_canStart; }
    PlaybackMode mode() const { return m_mode; }
    // Seconds or minutes of pause, or tracks between messages: always within the mode's range.
    int interval() const { return m_interval; }
    const NowPlaying &nowPlaying() const { return m_nowPlaying; }
    // The Finish button's caption: "Finish", or blinking between "Ending" and nothing while a Finish waits.
    QString finishCaption() const { return m_finishCaption; }
    bool autoPlay() const { return m_autoPlay; }
    PlaybackPhase phase() const;

    Timer *const tmrMessages;
    Timer *const tmrInterval;
    Timer *const tmrFinish;
    Timer *const tmrAutoPlay;
    MMControl *const mmcontrol1; // messages
    MMControl *const MMControl2; // CD tracks

    // The main window's load begins: its first activation is still to come.
    void beginLoad();
    // The stored mode at start-up: CD tracks only with a playable disc; the disc test runs in every case,
    // and its failure is a warning only when CD mode was chosen (without a drive, Timed mode is no fault).
    void loadMode(bool alternateChosen);
    // No playback device: Start is not offered.
    void refuseStart();
    // Start in five seconds, as Start would.
    void armAutoPlay();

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
    // The interval was moved; kept within the mode's range.
    void setInterval(int value);
    void setAutoPlay(bool on) { m_autoPlay = on; }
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

    // The shop's day. The wall clock that its times are read on (the system's unless set).
    void setWallClock(std::function<QDateTime()> now) { m_now = std::move(now); }
    // The schedule whose opening hours and message terms are in force (not owned; null: none, the loop
    // alone), read in `zone`.
    void setShopDay(const Schedule *schedule, QTimeZone zone);
    // An announcement's time has come (the announcement clock says so). While playback runs it plays,
    // by its Late rule when a message or CD track plays; else it is given up, with a row in the as-run log.
    void announcementDue(const Announcement &announcement, const Occurrence &occurrence);
    // An announcement plays now.
    bool announcing() const { return m_announcing.has_value(); }
    // Looks whether a waiting announcement's turn has come (its "wait N" timer does this by itself).
    void serveAnnouncements();

signals:
    // running(), finishRequested() or canStart() changed.
    void stateChanged();
    // The mode changed (and with it the interval's range).
    void modeChanged();
    void intervalChanged(int value);
    void nowPlayingChanged();
    void finishCaptionChanged();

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

    void connectParts();
    void showMode(PlaybackMode mode);
    void stopDevices();
    void setStartEnabled(bool enabled);
    void setFinishCaption(const QString &caption);
    void setNowPlayingHeading(const QString &heading);
    void setNowPlayingText(const QString &text);
    void setNowPlayingTone(NowPlaying::Tone tone);
    void messageTick();
    void cdStart();
    void cdContinuation();
    void playNextMessageBetweenTracks();
    // The two halves of PlayMessage: the play (true when it started), then the fade down under it.
    bool startMessage(const QString &path);
    void duckUnderMessage();
    // A box that the run waits on: announcements that fall due meanwhile are given up.
    BoxAnswer waitForBox(const QString &text, BoxButtons buttons, const QString &title);

    // Announcements waiting for their turn, the one that plays, and what the run does once it has ended.
    struct PendingAnnouncement {
        QString file;
        QTime wallTime;
        QDateTime at; // the time it was due
        LateRule late;
    };
    enum class AfterAnnouncement { Nothing, TrackEnded, MessageEnded, ReplayMessage };
    void playAnnouncement(const PendingAnnouncement &announcement);
    void cutForAnnouncement();
    void announcementEnded();
    void continueAfterAnnouncement(AfterAnnouncement after);
    // Announcements that waited for the item's end play first; true when one plays, or when the run already
    // went on (one that could not start goes on with `then` itself), so the caller must not.
    bool announceFirst(AfterAnnouncement then);
    void trackEnded();
    // A message or track plays, or a message cut by an announcement waits to play again.
    bool itemPlays() const;
    // A message of the loop began to play.
    void loopMessageStarted();
    // The one to play now, by the rules of the Late terms, the opening hours and its file; those that may no
    // longer play are given up on the way. Nothing when none may play now.
    std::optional<qsizetype> nextAnnouncement();
    bool announcementFileSettled(const PendingAnnouncement &announcement);
    void announcementFailed(const PendingAnnouncement &announcement, const QString &why);
    // The "wait N" limit of those waiting for the item that plays, and the look again at files being written.
    void armAnnouncementTimers();
    void giveUp(const PendingAnnouncement &announcement, const QString &why);
    // Stop and the end: those waiting are given up, the one that plays ends with its device.
    void dropAnnouncements(const QString &why);
    double secondsLate(const PendingAnnouncement &announcement) const;
    bool trackPlaying() const;
    // Opening hours: open now (or at `at`); while closed the run holds, and says until when.
    bool openAt(const QDateTime &at) const;
    bool holdWhileClosed(std::function<void()> resume);
    // The first entry from `row` on (round the list) that may play now and whose file has settled on
    // disk; -1 when none may.
    int firstPlayableFrom(int row);
    // The entry's file is not being written (a copy in progress would play cut short) and its name is not
    // hidden (a copy's temporary); a message passed over for either is logged, with an as-run row, once
    // until it may play.
    bool settledOnDisk(const QString &entry);
    // A message rewritten in place while it played may have been cut short: said in the log.
    void checkRewrittenWhilePlaying();

    CurrentPlaylist &m_playlist;
    MessageBoxes &m_boxes;
    Ducking &m_ducking;
    const MixerState &m_levels;
    QObject *m_boxOwner = nullptr;
    PlaybackState m_state;
    PlaybackMode m_mode = PlaybackMode::Timed;
    int m_interval = 0;
    NowPlaying m_nowPlaying;
    QString m_finishCaption = "Finish";
    bool m_autoPlay = false;
    quint64 m_generation = 0;
    // The message tick that waits for the fade under its message: a tick meanwhile would start that message
    // a second time, so it is not taken while this ticket is current.
    std::optional<Ticket> m_tickWaiting;
    bool m_ended = false;
    bool m_canStart = true;

    std::function<QDateTime()> m_now = [] { return QDateTime::currentDateTime(); };
    std::shared_ptr<AsRunLog> m_asRun;
    QList<PendingAnnouncement> m_pending;
    std::optional<PendingAnnouncement> m_announcing;
    AfterAnnouncement m_afterAnnouncement = AfterAnnouncement::Nothing;
    quint64 m_continuations = 0;            // counts the run's goings-on after announcements
    bool m_trackCut = false;                // a track cut for an announcement, whose notice is still to come
    QTimer m_lateCut;                       // a "wait N" announcement's limit
    QTimer m_settleRetry;                   // looks again at announcements whose files are still being written
    QSet<QString> m_unsettledAnnouncements; // announcement files said to be still being written
    bool m_messageCut = false;              // a message of the loop was cut and waits to play again
    const Schedule *m_shopDay = nullptr;
    QTimeZone m_zone;
    QTimer m_reopening; // looks each second whether a run held while closed may go on
    std::function<void()> m_resumeAtOpening;
    int m_boxesWaiting = 0;
    QSet<QString> m_passedOver; // entries passed over while being written, until they settle
    // The message file as it was when its play began.
    struct PlayedFile {
        QString path;
        std::optional<FileIdentity> identity;
        std::optional<quint64> number;
    };
    std::optional<PlayedFile> m_playedFile;
};

} // namespace vx
