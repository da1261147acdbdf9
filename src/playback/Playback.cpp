/*
 * Drives a run from Start to Stop: it sets the run's flags, switches the timers on and off, and
 * steers two devices, one for messages and one for CD tracks. Timers and the devices' Done signals
 * call back into handlers here, and those handlers share m_state, so flags must be right before a
 * device is touched. A handler that waits for a fade is called off by raising the generation
 * count, which Stop and the program's end do first. What an observer may show is announced by
 * signals, sent by the small setters only when a value really changes.
 */
#include "playback/Playback.h"

#include "platform/MessageBoxes.h"
#include "platform/Timer.h"
#include "playback/AsRunLog.h"
#include "playlist/CurrentPlaylist.h"

#include <utility>

namespace vx {

IntervalRange intervalRange(PlaybackMode mode)
{
    return mode == PlaybackMode::Timed ? IntervalRange{0, 99} : IntervalRange{1, 10};
}

Playback::Playback(MMControl::DeviceFactory devices, std::shared_ptr<AsRunLog> asRun, CurrentPlaylist &playlist,
                   MessageBoxes &boxes, Ducking &ducking, const MixerState &levels, QObject *parent)
    : QObject(parent)
    , tmrMessages(new Timer(timerperiod::Messages, this))
    , tmrInterval(new Timer(timerperiod::Interval, this))
    , tmrFinish(new Timer(timerperiod::Finish, this))
    , tmrAutoPlay(new Timer(timerperiod::AutoPlay, this))
    , mmcontrol1(new MMControl(devices, this))
    , MMControl2(new MMControl(devices, this))
    , m_playlist(playlist)
    , m_boxes(boxes)
    , m_ducking(ducking)
    , m_levels(levels)
{
    mmcontrol1->setObjectName("mmcontrol1");
    MMControl2->setObjectName("MMControl2");
    mmcontrol1->setAsRunLog(asRun);
    MMControl2->setAsRunLog(asRun);
    m_asRun = asRun;
    m_lateCut.setSingleShot(true);
    // Qt's default coarse timer may be off by 5 percent, which on a wait of 60 s is 3 s; this one
    // keeps to the millisecond as far as the system can.
    m_lateCut.setTimerType(Qt::PreciseTimer);
    connect(&m_lateCut, &QTimer::timeout, this, &Playback::serveAnnouncements);
    m_reopening.setInterval(1000);
    m_settleRetry.setSingleShot(true);
    m_settleRetry.setInterval(500);
    connect(&m_settleRetry, &QTimer::timeout, this, &Playback::serveAnnouncements);
    connect(&m_reopening, &QTimer::timeout, this, [this] {
        // Nothing plays while the run is held closed: a Finish ends it now, as in the pause.
        if (m_state.Finish && running()) {
            cmdStopClick();
            return;
        }
        // While still closed the timer keeps running, so the same question is asked again a second
        // later.
        if (!openAt(m_now()))
            return;
        m_reopening.stop();
        // The stored step is taken out before it is called, so one that it stores anew is not
        // wiped afterwards. If the run has stopped meanwhile, the step is dropped.
        if (const std::function<void()> resume = std::exchange(m_resumeAtOpening, nullptr); resume && running())
            resume();
    });
    connectParts();
}

Playback::~Playback() = default;

void Playback::connectParts()
{
    tmrMessages->onTimer = [this] { tmrMessagesTimer(); };
    tmrInterval->onTimer = [this] { tmrIntervalTimer(); };
    tmrFinish->onTimer = [this] { tmrFinishTimer(); };
    tmrAutoPlay->onTimer = [this] { tmrAutoPlayTimer(); };
    connect(mmcontrol1, &MMControl::Done, this, &Playback::mmcontrol1Done);
    connect(MMControl2, &MMControl::Done, this, &Playback::MMControl2Done);
}

bool Playback::isPlaying() const
{
    return mmcontrol1->Mode() == mci::ModePlay;
}

PlaybackPhase Playback::phase() const
{
    // The order of the tests matters: a stopped run wins over whatever a device still reports, and
    // a playing message wins over a playing track. What is left at the end is the gap before a
    // message.
    if (!m_state.StartFlag)
        return PlaybackPhase::Stopped;
    if (isPlaying())
        return PlaybackPhase::Message;
    if (MMControl2->Mode() == mci::ModePlay)
        return PlaybackPhase::Track;
    if (m_mode == PlaybackMode::Timed && !m_state.PlayNextFlag)
        return PlaybackPhase::Pause;
    return PlaybackPhase::MessageDue;
}

void Playback::cmdStartClick()
{
    // AutoPlay can fire after the operator started by hand; a running playback is left as it is.
    if (m_state.StartFlag)
        return;
    // Refused before any flag is set, so Start can be pressed again once there is an entry.
    if (!m_playlist.hasCurrentEntry()) {
        waitForBox("No message selected!", BoxButtons::Ok, "Select or Add Message");
        return;
    }
    m_state.StartFlag = true;
    m_canStart = false;
    emit stateChanged();
    if (m_mode == PlaybackMode::Timed) {
        // Nothing plays from here in Timed mode: the flag marks a message as due and the timer's
        // tick, a second later, picks it up.
        tmrMessages->setEnabled(true);
        m_state.PlayNextFlag = true;
    } else {
        cdStart();
    }
}

void Playback::cmdStopClick()
{
    // Comes first, so that a handler waiting for its fade finds its ticket stale and does not
    // carry on with a run that is over.
    supersede();
    m_canStart = true;
    dropAnnouncements("playback was stopped");
    // Cleared before the devices stop, so that a Done caused by the stop starts nothing.
    m_state.CDJustPlayedFlag = false;
    m_state.StartFlag = false;
    m_state.PlayNextFlag = false;
    m_state.Finish = false;
    tmrFinish->setEnabled(false);
    // Set after the blink timer is off; the caption may have been blank or "Ending" at that
    // moment.
    setFinishCaption("Finish");
    emit stateChanged();
    stopDevices();
    tmrMessages->setEnabled(false);
    tmrInterval->setEnabled(false);
    setNowPlayingHeading(QString());
    setNowPlayingTone(NowPlaying::Tone::DarkRed);
    setNowPlayingText("Playback Stopped");
    // A list that came from disk while the run went is taken now that nothing plays; the message stopped
    // is still the one Start plays.
    m_playlist.setCurrentPlayed(false);
    m_playlist.takeIncoming();
}

void Playback::end()
{
    if (m_ended)
        return;
    // Set before anything else, so a second call, even one made from within this one, returns at
    // once.
    m_ended = true;
    supersede();
    dropAnnouncements("the program ended");
    m_state.StartFlag = false;
    m_state.PlayNextFlag = false;
    m_state.CDJustPlayedFlag = false;
    m_state.Finish = false;
    for (Timer *timer : {tmrMessages, tmrInterval, tmrFinish, tmrAutoPlay})
        timer->setEnabled(false);
    stopDevices();
    emit stateChanged();
}

void Playback::stopDevices()
{
    for (MMControl *device : {MMControl2, mmcontrol1}) {
        // The Done of a play cut short here is queued, so it arrives after the caller has returned
        // and meets flags that are already cleared.
        device->run(MMControl::Command::Stop);
        device->run(MMControl::Command::Close);
    }
}

void Playback::cmdFinishClick()
{
    if (!m_state.Finish) {
        m_state.Finish = true;
        // Blank starts the blink: the first tick, 500 ms later, shows "Ending", the next blanks it
        // again.
        setFinishCaption(QString());
        tmrFinish->setEnabled(true);
    } else {
        m_state.Finish = false;
        tmrFinish->setEnabled(false);
        setFinishCaption("Finish");
    }
    emit stateChanged();
}

void Playback::setFinishCaption(const QString &caption)
{
    if (caption == m_finishCaption)
        return;
    m_finishCaption = caption;
    emit finishCaptionChanged();
}

void Playback::setNowPlayingHeading(const QString &heading)
{
    if (heading == m_nowPlaying.heading)
        return;
    m_nowPlaying.heading = heading;
    emit nowPlayingChanged();
}

void Playback::setNowPlayingText(const QString &text)
{
    if (text == m_nowPlaying.text)
        return;
    m_nowPlaying.text = text;
    emit nowPlayingChanged();
}

void Playback::setNowPlayingTone(NowPlaying::Tone tone)
{
    if (tone == m_nowPlaying.tone)
        return;
    m_nowPlaying.tone = tone;
    emit nowPlayingChanged();
}

void Playback::beginLoad()
{
    m_state.FirstActivateFlag = true;
}

void Playback::loadMode(bool alternateChosen)
{
    // Holds for the disc test alone; it is taken back right after, so later failures to open or
    // play a track are warnings again.
    MMControl2->setFailuresLoggedAsDebug(!alternateChosen);
    const bool discReady = CheckForCD();
    MMControl2->setFailuresLoggedAsDebug(false);
    if (alternateChosen && discReady)
        mnuAlternateClick();
    else
        mnuTimedClick();
}

void Playback::refuseStart()
{
    m_canStart = false;
    emit stateChanged();
}

void Playback::armAutoPlay()
{
    tmrAutoPlay->setEnabled(true);
}

void Playback::tmrFinishTimer()
{
    setFinishCaption(m_finishCaption != "Ending" ? "Ending" : QString());
}

void Playback::showMode(PlaybackMode mode)
{
    m_mode = mode;
    emit modeChanged();
    // Brings the old value into the new mode's range, after observers have heard of the mode. A
    // pause of 45 becomes 10 tracks, and 0 becomes 1; going back to Timed leaves the 10 as it is.
    setInterval(m_interval);
}

void Playback::setInterval(int value)
{
    const IntervalRange range = intervalRange(m_mode);
    // Clamped before the comparison: with 10 tracks set, a request for 25 comes out as 10 and
    // sends no signal.
    value = qBound(range.minimum, value, range.maximum);
    if (value == m_interval)
        return;
    m_interval = value;
    emit intervalChanged(value);
}

} // namespace vx
