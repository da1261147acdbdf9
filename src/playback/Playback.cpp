#include "playback/Playback.h"

#include "platform/Twips.h"
#include "platform/ui/MessageBoxes.h"
#include "platform/ui/Timer.h"
#include "playback/MMControl.h"
#include "playlist/CurrentPlaylist.h"

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>

namespace vx {

void setLabelColor(QLabel *label, const QColor &color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

Playback::Playback(const PlaybackControls &controls, CurrentPlaylist &playlist, MessageBoxes &boxes, Ducking &ducking,
                   const MixerState &levels)
    : m_c(controls)
    , m_playlist(playlist)
    , m_boxes(boxes)
    , m_ducking(ducking)
    , m_levels(levels)
{
    connectControls();
}

void Playback::connectControls()
{
    connect(m_c.cmdStart, &QPushButton::clicked, this, &Playback::cmdStartClick);
    connect(m_c.cmdStop, &QPushButton::clicked, this, &Playback::cmdStopClick);
    connect(m_c.cmdFinish, &QPushButton::clicked, this, &Playback::cmdFinishClick);
    connect(m_c.scrPlay, &QScrollBar::valueChanged, this, &Playback::scrPlayChange);
    connect(m_c.optSeconds, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            optSecondsClick();
    });
    connect(m_c.optMinutes, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            optMinutesClick();
    });
    // The mode items carry their marks as the handlers set them, not as a click toggles them.
    connect(m_c.mnuTimed, &QAction::triggered, this, [this](bool checked) {
        m_c.mnuTimed->setChecked(!checked);
        mnuTimedClick();
    });
    connect(m_c.mnuAlternate, &QAction::triggered, this, [this](bool checked) {
        m_c.mnuAlternate->setChecked(!checked);
        mnuAlternateClick();
    });
    m_c.tmrMessages->onTimer = [this] { tmrMessagesTimer(); };
    m_c.tmrInterval->onTimer = [this] { tmrIntervalTimer(); };
    m_c.tmrFinish->onTimer = [this] { tmrFinishTimer(); };
    m_c.tmrAutoPlay->onTimer = [this] { tmrAutoPlayTimer(); };
    connect(m_c.mmcontrol1, &MMControl::Done, this, &Playback::mmcontrol1Done);
    connect(m_c.MMControl2, &MMControl::Done, this, &Playback::MMControl2Done);
}

bool Playback::isPlaying() const
{
    return m_c.mmcontrol1->Mode() == mci::ModePlay;
}

void Playback::setPlaylistMenusEnabled(bool enabled)
{
    m_c.mnuMessages->menuAction()->setEnabled(enabled);
    m_c.mnuNewPlaylist->setEnabled(enabled);
    m_c.mnuSavePlaylist->setEnabled(enabled);
    m_c.mnuOpenPlaylist->setEnabled(enabled);
    m_c.mnuDeletePlaylist->setEnabled(enabled);
}

void Playback::cmdStartClick()
{
    // AutoPlay can fire after the operator started by hand; a running playback is left as it is.
    if (m_state.StartFlag)
        return;
    if (!m_playlist.hasCurrentEntry()) {
        m_boxes.show(m_c.cmdStart->window(), "No message selected!", BoxButtons::Ok, BoxIcon::None,
                     "Select or Add Message");
        return;
    }
    m_state.StartFlag = true;
    m_c.cmdFinish->setEnabled(true);
    setStartEnabled(false);
    setPlaylistMenusEnabled(false);
    m_c.cmdStop->setEnabled(true);
    if (m_c.mnuTimed->isChecked()) {
        m_c.tmrMessages->setEnabled(true);
        m_state.PlayNextFlag = true;
    }
    if (m_c.mnuAlternate->isChecked())
        cdStart();
    if (m_c.cmdStop->isEnabled())
        m_c.cmdStop->setFocus();
    emit stateChanged();
}

void Playback::cmdStopClick()
{
    supersede();
    setStartEnabled(true);
    // Cleared before the devices stop, so that a Done caused by the stop starts nothing.
    m_state.CDJustPlayedFlag = false;
    m_state.StartFlag = false;
    m_state.PlayNextFlag = false;
    m_state.Finish = false;
    m_c.tmrFinish->setEnabled(false);
    m_c.cmdFinish->setText("Finish");
    stopDevices();
    m_c.tmrMessages->setEnabled(false);
    m_c.tmrInterval->setEnabled(false);
    m_c.fraNowPlaying->setTitle(QString());
    setLabelColor(m_c.lblNowPlaying, DarkRedText);
    m_c.lblNowPlaying->setText("Playback Stopped");
    // Start takes the focus from the buttons disabled here; else it would fall on Exit, where one stray
    // Space ends the program.
    if (const QWidget *focus = m_c.cmdStart->window()->focusWidget(); focus == m_c.cmdFinish || focus == m_c.cmdStop)
        m_c.cmdStart->setFocus();
    m_c.cmdFinish->setEnabled(false);
    setPlaylistMenusEnabled(true);
    m_c.cmdStop->setEnabled(false);
    emit stateChanged();
}

void Playback::end()
{
    if (m_ended)
        return;
    m_ended = true;
    supersede();
    m_state.StartFlag = false;
    m_state.PlayNextFlag = false;
    m_state.CDJustPlayedFlag = false;
    m_state.Finish = false;
    for (Timer *timer : {m_c.tmrMessages, m_c.tmrInterval, m_c.tmrFinish, m_c.tmrAutoPlay})
        timer->setEnabled(false);
    stopDevices();
    emit stateChanged();
}

void Playback::stopDevices()
{
    for (MMControl *device : {m_c.MMControl2, m_c.mmcontrol1}) {
        device->run(MMControl::Command::Stop);
        device->run(MMControl::Command::Close);
    }
}

void Playback::cmdFinishClick()
{
    if (!m_state.Finish) {
        m_state.Finish = true;
        m_c.cmdFinish->setText(QString());
        m_c.tmrFinish->setEnabled(true);
    } else {
        m_state.Finish = false;
        m_c.tmrFinish->setEnabled(false);
        m_c.cmdFinish->setText("Finish");
    }
    emit stateChanged();
}

void Playback::setStartEnabled(bool enabled)
{
    m_canStart = enabled;
    m_c.cmdStart->setEnabled(enabled);
}

void Playback::beginLoad()
{
    m_state.FirstActivateFlag = true;
}

void Playback::refuseStart()
{
    setStartEnabled(false);
    emit stateChanged();
}

void Playback::tmrFinishTimer()
{
    m_c.cmdFinish->setText(m_c.cmdFinish->text() != "Ending" ? "Ending" : QString());
}

void Playback::showMode(const ModeLayout &mode)
{
    m_c.fraOptions->setTitle(mode.caption);
    for (QWidget *unit : {static_cast<QWidget *>(m_c.optSeconds), static_cast<QWidget *>(m_c.optMinutes),
                          static_cast<QWidget *>(m_c.lblSeconds), static_cast<QWidget *>(m_c.lblMinutes)})
        unit->setVisible(mode.timed);
    m_c.mnuTimed->setChecked(mode.timed);
    m_c.mnuAlternate->setChecked(!mode.timed);
    QScrollBar &bar = *m_c.scrPlay;
    bar.resize(twipsToPixels(mode.barWidthTwips, bar.logicalDpiX()), bar.height());
    bar.setMaximum(mode.maximum);
    bar.setMinimum(mode.minimum);
    bar.setPageStep(mode.pageStep);
}

} // namespace vx
