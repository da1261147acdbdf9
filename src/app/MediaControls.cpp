/*
 * Translates between Playback and the desktop's media controls. Commands come in through play,
 * stop, pause and the like, which check playback's state and then call its button handlers.
 * Changes go out the other way: signals from playback and its two devices start one timer, whose
 * stateChanged makes the published service fetch a fresh state().
 */
#include "app/MediaControls.h"

#include "platform/Log.h"
#include "playback/MMControl.h"
#include "playback/Playback.h"

#include <QFileInfo>
#include <QUrl>

namespace vx {

MediaControls::MediaControls(Playback &playback, std::function<void()> raise, std::function<void()> quit,
                             QObject *parent)
    : QObject(parent)
    , m_playback(playback)
    , m_raise(std::move(raise))
    , m_quit(std::move(quit))
{
    // A single shot of 0 ms fires once control is back in the event loop. Starting it again while
    // it is pending only restarts it, so three signals from one handler give one stateChanged.
    m_changed.setSingleShot(true);
    m_changed.setInterval(0);
    connect(&m_changed, &QTimer::timeout, this, &MediaControls::stateChanged);
    connect(&m_playback, &Playback::stateChanged, &m_changed, qOverload<>(&QTimer::start));
    for (MMControl *control : {m_playback.mmcontrol1, m_playback.MMControl2})
        connect(control, &MMControl::playingChanged, &m_changed, qOverload<>(&QTimer::start));
}

MprisState MediaControls::state() const
{
    MprisState state;
    const Playback &playback = m_playback;
    state.playing = playback.running();
    state.canPlay = playback.canStart();
    state.canPause = playback.running(); // Finish is offered while playback runs
    if (const auto &message = playback.mmcontrol1->playing()) {
        state.track =
            MprisTrack{QString("/vantorix/message/%1").arg(message->number), QFileInfo(message->fileName).fileName(),
                       QUrl::fromLocalFile(message->fileName).toString(), std::nullopt};
        // Milliseconds become microseconds: 2500 gives 2500000. Without a length the track keeps
        // nullopt.
        if (message->lengthMs)
            state.track->lengthUs = *message->lengthMs * 1000;
    } else if (const auto &cd = playback.MMControl2->playing()) {
        state.track = MprisTrack{QString("/vantorix/cd/%1").arg(cd->number), QString("CD Track %1").arg(cd->track),
                                 QString(), std::nullopt};
        if (cd->lengthMs)
            state.track->lengthUs = *cd->lengthMs * 1000;
    }
    return state;
}

void MediaControls::play()
{
    if (m_playback.canStart())
        m_playback.cmdStartClick();
}

void MediaControls::stop()
{
    if (m_playback.running())
        m_playback.cmdStopClick();
}

void MediaControls::playPause()
{
    if (m_playback.running())
        stop();
    else
        play();
}

void MediaControls::pause()
{
    if (m_playback.running() && !m_playback.finishRequested())
        m_playback.cmdFinishClick();
}

void MediaControls::raise()
{
    if (m_raise)
        m_raise();
}

void MediaControls::quit()
{
    if (m_quit)
        m_quit();
}

std::unique_ptr<MprisService> publishMediaControls(MediaControls &controls)
{
    auto mpris = std::make_unique<MprisService>(controls);
    // Set before publishing, so the desktop's first look finds the real state instead of a default
    // one.
    mpris->setState(controls.state());
    if (const QString unavailable = mpris->publish(); !unavailable.isEmpty())
        qCInfo(lcDesktop).noquote() << "no media controls for the desktop:" << unavailable;
    MprisService *service = mpris.get();
    // The service is the connection's context, so the connection ends when the service is
    // destroyed. A failed publish is only logged; the caller gets a service either way.
    QObject::connect(&controls, &MediaControls::stateChanged, service,
                     [service, &controls] { service->setState(controls.state()); });
    return mpris;
}

} // namespace vx
