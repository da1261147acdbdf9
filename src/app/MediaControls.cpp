#include "app/MediaControls.h"

#include "app/frmMain.h"
#include "playback/MMControl.h"
#include "playback/Playback.h"

#include <QEvent>
#include <QFileInfo>
#include <QPushButton>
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
    const PlaybackControls &c = m_window.playbackControls();
    // StartFlag changes only together with Start's enabled state, and Stop clears it before it disables
    // Stop and Finish: the buttons tell every change of the playback state.
    for (QPushButton *button : {c.cmdStart, c.cmdStop, c.cmdFinish})
        button->installEventFilter(this);
    for (MMControl *control : {c.mmcontrol1, c.MMControl2})
        connect(control, &MMControl::playingChanged, &m_changed, qOverload<>(&QTimer::start));
}

bool MediaControls::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::EnabledChange)
        m_changed.start();
    return QObject::eventFilter(watched, event);
}

MprisState MediaControls::state() const
{
    const PlaybackControls &c = m_window.playbackControls();
    MprisState state;
    state.playing = m_window.playback().state().StartFlag;
    state.canPlay = c.cmdStart->isEnabled();
    state.canPause = c.cmdFinish->isEnabled();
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
    // click() does nothing while the button is disabled.
    m_window.cmdStart->click();
}

void MediaControls::stop()
{
    m_window.cmdStop->click();
}

void MediaControls::playPause()
{
    if (m_window.playback().state().StartFlag)
        stop();
    else
        play();
}

void MediaControls::pause()
{
    if (!m_window.playback().state().Finish)
        m_window.cmdFinish->click();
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
