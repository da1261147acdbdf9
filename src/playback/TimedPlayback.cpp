#include "playback/Playback.h"

#include "mixer/Ducking.h"
#include "mixer/MixerLines.h"
#include "platform/Timer.h"
#include "playback/MMControl.h"
#include "playlist/CurrentPlaylist.h"

#include <utility>

namespace vx {

void Playback::tmrMessagesTimer()
{
    if (!m_state.StartFlag || (m_tickWaiting && current(*m_tickWaiting)))
        return;
    const std::optional<Ticket> outer = std::exchange(m_tickWaiting, ticket());
    messageTick();
    m_tickWaiting = outer;
}

void Playback::messageTick()
{
    // Announcements that waited for a message's end play before anything else.
    if (!m_pending.isEmpty() && !m_announcing)
        serveAnnouncements();
    if (m_announcing)
        return;
    if (!isPlaying() && m_state.PlayNextFlag) {
        // The message an announcement cut is played again now, or not at all: nothing waits for it longer.
        m_messageCut = false;
        tmrInterval->setEnabled(false);
        m_state.TimedCount = 0;
        // A list that came from disk meanwhile (head office's) plays from here on.
        m_playlist.takeIncoming();
        // A playlist emptied through a dialog opened before Start leaves nothing to play.
        if (m_state.Finish || m_playlist.count() == 0) {
            cmdStopClick();
            m_state.Finish = false;
            return;
        }
        // Outside opening hours nothing starts: the run holds, and the next tick looks again.
        if (holdWhileClosed(nullptr))
            return;
        // An entry outside its time is passed over; when none may play, the run waits.
        const int playable = firstPlayableFrom(m_playlist.currentRow());
        if (playable < 0) {
            setNowPlayingHeading(QString());
            setNowPlayingTone(NowPlaying::Tone::DarkRed);
            setNowPlayingText("No message may play now");
            return;
        }
        m_playlist.setCurrentRow(playable);
        const Ticket started = ticket();
        PlayMessage(m_playlist.programFolder() + m_playlist.selectedEntry());
        // Stop ran while the message started: the stopped state stands, also when Start has run since. Its
        // first tick plays this message again, as the selection has not moved past it.
        if (!current(started))
            return;
        ShowNowPlaying();
        m_state.UpdateFlag = true;
        m_state.PlayNextFlag = false;
    }
    if (!isPlaying() && !m_state.PlayNextFlag) {
        if (m_state.Finish) {
            cmdStopClick();
            m_state.Finish = false;
            return;
        }
        tmrInterval->setEnabled(true);
        if (m_state.UpdateFlag)
            AdvancePlaylist();
        if (m_interval > 0)
            ShowNowPlaying();
    }
}

void Playback::tmrIntervalTimer()
{
    if (!m_state.StartFlag) {
        tmrInterval->setEnabled(false);
        return;
    }
    // An announcement's time is not the pause's.
    if (m_announcing)
        return;
    m_state.TimedCount = qMin(m_state.TimedCount + 1, CounterMax);
    const float elapsed = float(m_state.TimedCount) / float(m_state.MinSecFlag ? m_state.MinSecFlag : 1);
    if (elapsed >= float(m_interval))
        m_state.PlayNextFlag = true;
}

void Playback::PlayMessage(const QString &path)
{
    if (startMessage(path))
        loopMessageStarted();
    duckUnderMessage();
}

bool Playback::startMessage(const QString &path)
{
    MMControl &device = *mmcontrol1;
    device.run(MMControl::Command::Close);
    device.setDeviceType(DeviceType::WaveAudio);
    device.setFileName(path);
    m_playedFile = PlayedFile{path, identityOf(path), fileNumberOf(path)};
    device.run(MMControl::Command::Open);
    device.run(MMControl::Command::Play);
    return device.Error() == mci::NoError;
}

void Playback::duckUnderMessage()
{
    m_ducking.LowerVolume(m_levels.MinVolSetting);
    m_state.TimedCount = 0;
}

void Playback::mmcontrol1Done()
{
    if (m_announcing) {
        announcementEnded();
        return;
    }
    checkRewrittenWhilePlaying();
    if (m_mode == PlaybackMode::Timed) {
        // Announcements that waited for the message's end play now, under the same duck (Finish stops at
        // once, as before); the line goes back up only when none does.
        if (!m_state.Finish && !m_pending.isEmpty())
            serveAnnouncements();
        if (m_announcing)
            return;
        m_ducking.RaiseVolume(m_levels.MaxVolSetting);
    }
    if (m_state.Finish) {
        cmdStopClick();
        m_state.Finish = false;
    } else if (m_state.CDJustPlayedFlag) {
        if (announceFirst(AfterAnnouncement::MessageEnded))
            return;
        cdContinuation();
    }
}

void Playback::ShowNowPlaying()
{
    setNowPlayingTone(NowPlaying::Tone::Navy);
    // Each part is announced only when it changed, so that the display does not flicker on every tick.
    setNowPlayingHeading(isPlaying() ? "Now Playing: " : "Next to Play: ");
    setNowPlayingText(m_playlist.selectedEntry());
}

void Playback::AdvancePlaylist()
{
    m_state.UpdateFlag = false;
    m_playlist.selectNext();
}

void Playback::mnuTimedClick()
{
    m_ducking.RaiseVolume(m_levels.MaxVolSetting);
    cmdStopClick();
    showMode(PlaybackMode::Timed);
}

void Playback::optSecondsClick()
{
    m_state.MinSecFlag = 1;
}

void Playback::optMinutesClick()
{
    m_state.MinSecFlag = 60;
}

void Playback::formActivate()
{
    if (!m_playlist.PlaylistFileName().isEmpty() && m_autoPlay && m_state.FirstActivateFlag)
        armAutoPlay();
    m_state.FirstActivateFlag = false;
}

void Playback::tmrAutoPlayTimer()
{
    tmrAutoPlay->setEnabled(false);
    // Start is what the Start button does: not while playback runs, nor without a sound card.
    if (canStart())
        cmdStartClick();
}

} // namespace vx
