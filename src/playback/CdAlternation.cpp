#include "playback/Playback.h"

#include "mixer/Ducking.h"
#include "mixer/MixerLines.h"
#include "platform/MessageBoxes.h"
#include "playback/MMControl.h"
#include "playlist/CurrentPlaylist.h"

#include <cmath>
#include <utility>

namespace vx {

bool Playback::CheckForCD()
{
    MMControl &cd = *MMControl2;
    cd.setDeviceType(DeviceType::CDAudio);
    cd.run(MMControl::Command::Open);
    cd.run(MMControl::Command::Play);
    const bool playable = cd.Error() == mci::NoError;
    cd.run(MMControl::Command::Stop);
    cd.run(MMControl::Command::Close);
    return playable;
}

void Playback::mnuAlternateClick()
{
    m_ducking.LowerVolume(m_levels.MinVolSetting);
    while (!CheckForCD()) {
        const BoxAnswer answer = waitForBox("No loaded CD was detected.  Vantorix will not be able to play CD tracks!",
                                            BoxButtons::RetryCancel, "No CD Found");
        if (answer != BoxAnswer::Retry)
            return;
    }
    cmdStopClick();
    showMode(PlaybackMode::Alternate);
}

void Playback::cdStart()
{
    if (holdWhileClosed([this] { cdStart(); }))
        return;
    setNowPlayingText(QString());
    MMControl &cd = *MMControl2;
    cd.setDeviceType(DeviceType::CDAudio);
    cd.run(MMControl::Command::Open);
    setNowPlayingHeading("Now Playing: ");
    CDRoutine(1);
}

void Playback::CDRoutine(qint32 StartCut)
{
    MMControl &cd = *MMControl2;
    qint32 cut = StartCut;
    // A retry tries the track asked for again: a disc that was out may have more tracks once it is back.
    for (;;) {
        const qint32 tracks = cd.Tracks();
        cut = StartCut > tracks ? 1 : StartCut;
        cd.setFrom(cut);
        if (cd.From() != tracks)
            cd.setTo(cut + 1);
        cd.run(MMControl::Command::Play);
        if (cd.Error() == mci::NoError) {
            m_trackCut = false; // a new play: the cut one's notice never comes
            break;
        }
        setNowPlayingHeading(QString());
        setNowPlayingText(QString());
        const BoxAnswer answer =
            waitForBox("CD Player is not ready. Check disc.", BoxButtons::RetryCancel, "Disc Error");
        if (answer != BoxAnswer::Retry) {
            cmdStopClick();
            return;
        }
        // A drive that was not ready may need opening again before the retry can find the disc.
        if (cd.Mode() == mci::ModeNotReady)
            cd.run(MMControl::Command::Open);
    }
    m_state.NumberOfCutsPlayed = qMin(m_state.NumberOfCutsPlayed + 1, CounterMax);
    setNowPlayingTone(NowPlaying::Tone::Navy);
    setNowPlayingText("CD Track " + QString::number(cut));
    m_state.CDJustPlayedFlag = true;
    m_state.LastCDCutPlayed = cut;
}

void Playback::MMControl2Done()
{
    // The notice of a track cut for an announcement: the run went on, or goes on after the announcement.
    if (std::exchange(m_trackCut, false))
        return;
    // A track that ends while an announcement plays: the run goes on after the announcement.
    if (m_announcing) {
        if (m_state.StartFlag)
            m_afterAnnouncement = AfterAnnouncement::TrackEnded;
        return;
    }
    if (m_state.Finish) {
        cmdStopClick();
        m_state.Finish = false;
        return;
    }
    if (!m_state.StartFlag)
        return;
    if (announceFirst(AfterAnnouncement::TrackEnded))
        return;
    trackEnded();
}

void Playback::trackEnded()
{
    if (holdWhileClosed([this] { trackEnded(); }))
        return;
    const int perSeries = qMax(1, m_interval);
    const float quotient = float(m_state.NumberOfCutsPlayed) / float(perSeries);
    if (quotient != std::trunc(quotient)) {
        if (m_state.LastCDCutPlayed == MMControl2->Tracks())
            m_state.LastCDCutPlayed = 0;
        CDRoutine(m_state.LastCDCutPlayed + 1);
    } else {
        playNextMessageBetweenTracks();
    }
}

void Playback::playNextMessageBetweenTracks()
{
    // The message an announcement cut is played again now, or not at all: nothing waits for it longer.
    m_messageCut = false;
    m_playlist.takeIncoming();
    // An entry outside its time is passed over; when none may play, the tracks go on.
    const int playable = firstPlayableFrom(m_playlist.currentRow());
    if (playable < 0) {
        m_state.NumberOfCutsPlayed = 0;
        if (m_state.LastCDCutPlayed == MMControl2->Tracks())
            m_state.LastCDCutPlayed = 0;
        CDRoutine(m_state.LastCDCutPlayed + 1);
        return;
    }
    m_playlist.setCurrentRow(playable);
    const Ticket run = ticket();
    const bool started = startMessage(m_playlist.programFolder() + m_playlist.selectedEntry());
    if (started)
        loopMessageStarted();
    // The message's display and count are in place before its fade lets events run: a short message may
    // end during the fade, and its Done goes on with the run from here.
    setNowPlayingText(m_playlist.selectedEntry());
    m_state.NumberOfCutsPlayed = 0;
    duckUnderMessage();
    // A Stop meanwhile stands (and a Start after it has begun a new run); a continuation meanwhile was
    // this run's one.
    if (!current(run))
        return;
    // A message that cannot be played never ends with a Done of its own: the run goes on with the next
    // track as if it had ended at once, so unattended playback never stalls.
    if (!started)
        cdContinuation();
}

void Playback::cdContinuation()
{
    if (holdWhileClosed([this] { cdContinuation(); }))
        return;
    supersede();
    AdvancePlaylist();
    CDRoutine(m_state.LastCDCutPlayed + 1);
}

} // namespace vx
