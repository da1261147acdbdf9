#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <optional>

namespace vx {

// The item the media controls show while it plays.
struct MprisTrack {
    QString id;    // a D-Bus object path naming this play of the item, unique for the run
    QString title; // the message's file name, or "CD Track N"
    QString url;   // file:// of a message; empty for a CD track
    std::optional<qint64> lengthUs;
    bool operator==(const MprisTrack &) const = default;
};

// What the desktop's media controls show of the player.
struct MprisState {
    bool playing = false;
    bool canPlay = false;
    bool canPause = false;
    std::optional<MprisTrack> track;
    bool operator==(const MprisState &) const = default;
};

// What the media controls (media keys, the desktop's media widget, playerctl) ask of the player. Each call
// comes on the UI thread from the event loop, after the caller has had its answer, so a command that opens
// a box never keeps the caller waiting.
class MprisPlayer {
public:
    virtual ~MprisPlayer() = default;
    virtual void play() = 0;
    virtual void stop() = 0;
    virtual void playPause() = 0;
    virtual void pause() = 0;
    virtual void raise() = 0;
    virtual void quit() = 0;
};

// The player on the session bus as MPRIS 2.2 describes it: the name org.mpris.MediaPlayer2.vantorix, the
// object /org/mpris/MediaPlayer2 with the interfaces org.mpris.MediaPlayer2 and
// org.mpris.MediaPlayer2.Player. Next, previous, seeking and a track list are not offered.
class MprisService : public QObject {
    Q_OBJECT
public:
    static constexpr const char *serviceName = "org.mpris.MediaPlayer2.vantorix";
    static constexpr const char *objectPath = "/org/mpris/MediaPlayer2";

    explicit MprisService(MprisPlayer &player, QObject *parent = nullptr);
    ~MprisService() override;

    // Puts the player on `bus`. Empty when it is there; else why not (no bus, the name taken), and the
    // program goes on without it.
    QString publish(QDBusConnection bus = QDBusConnection::sessionBus());

    // Takes the player's state; what changed is announced with PropertiesChanged.
    void setState(const MprisState &state);
    const MprisState &state() const { return m_state; }

    MprisPlayer &player() { return m_player; }

private:
    MprisPlayer &m_player;
    MprisState m_state;
    std::optional<QDBusConnection> m_bus; // set while published
};

} // namespace vx
