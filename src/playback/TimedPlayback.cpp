#include "playback/Playback.h"

#include "mixer/Ducking.h"
#include "mixer/MixerLines.h"
#include "platform/ui/MessageBoxes.h"
#include "platform/ui/Timer.h"
#include "playback/MMControl.h"
#include "playlist/CurrentPlaylist.h"

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>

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
    if (!isPlaying() && m_state.PlayNextFlag) {
        m_c.tmrInterval->setEnabled(false);
        m_state.TimedCount = 0;
        // A playlist emptied through a dialog opened before Start leaves nothing to play.
        if (m_state.Finish || m_playlist.count() == 0) {
            cmdStopClick();
            m_state.Finish = false;
            return;
        }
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
        m_c.tmrInterval->setEnabled(true);
        if (m_state.UpdateFlag)
            AdvancePlaylist();
        if (m_c.scrPlay->value() > 0)
            ShowNowPlaying();
    }
}

void Playback::tmrIntervalTimer()
{
    if (!m_state.StartFlag) {
        m_c.tmrInterval->setEnabled(false);
        return;
    }
    m_state.TimedCount = qMin(m_state.TimedCount + 1, CounterMax);
    const float elapsed = float(m_state.TimedCount) / float(m_state.MinSecFlag ? m_state.MinSecFlag : 1);
    if (elapsed >= float(m_c.scrPlay->value()))
        m_state.PlayNextFlag = true;
}

void Playback::PlayMessage(const QString &path)
{
    startMessage(path);
    duckUnderMessage();
}

bool Playback::startMessage(const QString &path)
{
    MMControl &device = *m_c.mmcontrol1;
    device.run(MMControl::Command::Close);
    device.setDeviceType(DeviceType::WaveAudio);
    device.setFileName(path);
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
    if (m_c.mnuTimed->isChecked())
        m_ducking.RaiseVolume(m_levels.MaxVolSetting);
    if (m_state.Finish) {
        cmdStopClick();
        m_state.Finish = false;
    } else if (m_state.CDJustPlayedFlag) {
        cdContinuation();
    }
}

void Playback::ShowNowPlaying()
{
    setLabelColor(m_c.lblNowPlaying, NavyText);
    const QString heading = isPlaying() ? "Now Playing: " : "Next to Play: ";
    const QString entry = m_playlist.selectedEntry();
    // Written only when different, so that the display does not flicker on every tick.
    if (m_c.fraNowPlaying->title() != heading)
        m_c.fraNowPlaying->setTitle(heading);
    if (m_c.lblNowPlaying->text() != entry)
        m_c.lblNowPlaying->setText(entry);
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
    showMode({"Time Between Messages", true, 1935, 0, 99, 10});
}

void Playback::optSecondsClick()
{
    m_state.MinSecFlag = 1;
}

void Playback::optMinutesClick()
{
    m_state.MinSecFlag = 60;
}

void Playback::scrPlayChange()
{
    m_c.lblTime->setText(QString::number(m_c.scrPlay->value()));
}

void Playback::formActivate()
{
    if (!m_playlist.PlaylistFileName().isEmpty() && m_c.mnuAutoPlay->isChecked() && m_state.FirstActivateFlag)
        m_c.tmrAutoPlay->setEnabled(true);
    m_state.FirstActivateFlag = false;
}

void Playback::tmrAutoPlayTimer()
{
    m_c.tmrAutoPlay->setEnabled(false);
    // Start is what the Start button does: not while playback runs, nor without a sound card.
    if (canStart())
        cmdStartClick();
}

} // namespace vx
