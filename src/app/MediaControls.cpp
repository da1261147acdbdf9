#include "app/MediaControls.h"

#include "app/frmMain.h"
#include "playback/MMControl.h"
#include "playback/Playback.h"

#include <QFileInfo>
#include <QUrl>

namespace vx {

MediaControls::MediaControls(frmMain &window, std::function<void()> quit, QObject *parent)
    : QObject(parent)
    , m_window(window)
    , m_quit(std::move(quit))
{
    m_changed.setSingleShot(true);
    m_changed.setInterval(0);
    connect(&m_changed, &QTimer::timeout, this, &MediaControls::stateChanged);
    connect(&m_window.playback(), &Playback::stateChanged, &m_changed, qOverload<>(&QTimer::start));
    const PlaybackControls &c = m_window.playbackControls();
    for (MMControl *control : {c.mmcontrol1, c.MMControl2})
        connect(control, &MMControl::playingChanged, &m_changed, qOverload<>(&QTimer::start));
}

MprisState MediaControls::state() const
{
    const PlaybackControls &c = m_window.playbackControls();
    MprisState state;
    const Playback &playback = m_window.playback();
    state.playing = playback.running();
    state.canPlay = playback.canStart();
    state.canPause = playback.running(); // Finish is offered while playback runs
    if (const auto &message = c.mmcontrol1->playing()) {
        state.track =
            MprisTrack{QString("/vantorix/message/%1").arg(message->number), QFileInfo(message->fileName).fileName(),
                       QUrl::fromLocalFile(message->fileName).toString(), std::nullopt};
        if (message->lengthMs)
            state.track->lengthUs = *message->lengthMs * 1000;
    } else if (const auto &cd = c.MMControl2->playing()) {
        state.track = MprisTrack{QString("/vantorix/cd/%1").arg(cd->number), QString("CD Track %1").arg(cd->track),
                                 QString(), std::nullopt};
        if (cd->lengthMs)
            state.track->lengthUs = *cd->lengthMs * 1000;
    }
    return state;
}

void MediaControls::play()
{
    if (m_window.playback().canStart())
        m_window.playback().cmdStartClick();
}

void MediaControls::stop()
{
    if (m_window.playback().running())
        m_window.playback().cmdStopClick();
}

void MediaControls::playPause()
{
    if (m_window.playback().running())
        stop();
    else
        play();
}

void MediaControls::pause()
{
    if (m_window.playback().running() && !m_window.playback().finishRequested())
        m_window.playback().cmdFinishClick();
}

void MediaControls::raise()
{
    if (m_window.isMinimized())
        m_window.showNormal();
    m_window.show();
    m_window.raise();
    m_window.activateWindow();
}

void MediaControls::quit()
{
    if (m_quit)
        m_quit();
}

} // namespace vx
