#pragma once

#include "platform/mpris/MprisService.h"

#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>
#include <QElapsedTimer>
#include <QStringList>
#include <QVariantMap>

namespace vx {

// The properties that org.mpris.MediaPlayer2.Player announces, as the bus carries them.
QVariantMap mprisPlayerProperties(const MprisState &state);

// Commands reach the player from the event loop, once the caller has its answer.
void runQueued(MprisService *service, void (MprisPlayer::*command)());

// org.mpris.MediaPlayer2: who the player is, Raise and Quit.
class MprisRootAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ canQuit)
    Q_PROPERTY(bool CanRaise READ canRaise)
    Q_PROPERTY(bool HasTrackList READ hasTrackList)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ supportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ supportedMimeTypes)
public:
    explicit MprisRootAdaptor(MprisService *service) : QDBusAbstractAdaptor(service), m_service(service) {}

    bool canQuit() const { return true; }
    bool canRaise() const { return true; }
    bool hasTrackList() const { return false; }
    QString identity() const { return "Vantorix"; }
    QString desktopEntry() const { return "vantorix"; }
    // It plays its own playlist and opens nothing it is handed.
    QStringList supportedUriSchemes() const { return {}; }
    QStringList supportedMimeTypes() const { return {}; }

public slots:
    void Raise() { runQueued(m_service, &MprisPlayer::raise); }
    void Quit() { runQueued(m_service, &MprisPlayer::quit); }

private:
    MprisService *m_service;
};

// org.mpris.MediaPlayer2.Player: Play, Stop, PlayPause and Pause, what plays, and what can be done.
class MprisPlayerAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(double Rate READ rate WRITE setRate)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(double Volume READ volume WRITE setVolume)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(double MinimumRate READ rate)
    Q_PROPERTY(double MaximumRate READ rate)
    Q_PROPERTY(bool CanGoNext READ no)
    Q_PROPERTY(bool CanGoPrevious READ no)
    Q_PROPERTY(bool CanPlay READ canPlay)
    Q_PROPERTY(bool CanPause READ canPause)
    Q_PROPERTY(bool CanSeek READ no)
    Q_PROPERTY(bool CanControl READ yes)
public:
    explicit MprisPlayerAdaptor(MprisService *service) : QDBusAbstractAdaptor(service), m_service(service) {}

    QString playbackStatus() const { return announced("PlaybackStatus").toString(); }
    QVariantMap metadata() const { return announced("Metadata").toMap(); }
    bool canPlay() const { return m_service->state().canPlay; }
    bool canPause() const { return m_service->state().canPause; }
    double rate() const { return 1.0; }
    // Only the program's mixer sets how loud it plays: a volume written here changes nothing.
    double volume() const { return 1.0; }
    void setRate(double) {}
    void setVolume(double) {}
    qlonglong position() const;
    bool no() const { return false; }
    bool yes() const { return true; }

    // Restarts the position's clock when another item begins.
    void itemStarted() { m_itemClock.start(); }

public slots:
    void Play() { runQueued(m_service, &MprisPlayer::play); }
    void Stop() { runQueued(m_service, &MprisPlayer::stop); }
    void PlayPause() { runQueued(m_service, &MprisPlayer::playPause); }
    void Pause() { runQueued(m_service, &MprisPlayer::pause); }
    void Next() {}
    void Previous() {}
    void Seek(qlonglong) {}
    void SetPosition(const QDBusObjectPath &, qlonglong) {}
    void OpenUri(const QString &) {}

signals:
    void Seeked(qlonglong position);

private:
    QVariant announced(const char *name) const { return mprisPlayerProperties(m_service->state()).value(name); }

    MprisService *m_service;
    QElapsedTimer m_itemClock;
};

} // namespace vx
