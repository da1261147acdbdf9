/*
 * Turns snapshots of the player's state into the property map the bus carries, and announces only
 * the entries that differ from the previous snapshot. Property reads draw on the same stored
 * snapshot, while commands travel the other way, through the event loop to the player. State is
 * kept before publish() as well, but signals go out only once the bus is stored.
 */
#include "platform/mpris/MprisService.h"

#include "platform/mpris/MprisAdaptors.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QMetaObject>

namespace vx {

QVariantMap mprisPlayerProperties(const MprisState &state)
{
    QVariantMap metadata;
    if (state.track) {
        metadata["mpris:trackid"] = QVariant::fromValue(QDBusObjectPath(state.track->id));
        metadata["xesam:title"] = state.track->title;
        if (!state.track->url.isEmpty())
            metadata["xesam:url"] = state.track->url;
        // Tests for presence, not for zero: an unknown length leaves the key out, a known length
        // of 0 is still sent.
        if (state.track->lengthUs)
            metadata["mpris:length"] = qlonglong(*state.track->lengthUs);
    }
    return {
        {"PlaybackStatus", state.playing ? "Playing" : "Stopped"},
        {"Metadata", metadata},
        {"CanPlay", state.canPlay},
        {"CanPause", state.canPause},
    };
}

void runQueued(MprisService *service, void (MprisPlayer::*command)())
{
    // With `service` as the context object, a command still queued when the service is destroyed
    // is dropped instead of reaching a dead player reference.
    QMetaObject::invokeMethod(
        service, [service, command] { (service->player().*command)(); }, Qt::QueuedConnection);
}

qlonglong MprisPlayerAdaptor::position() const
{
    // Milliseconds become the microseconds MPRIS counts in: 2500 ms gives 2500000.
    return m_service->state().track && m_itemClock.isValid() ? m_itemClock.elapsed() * 1000 : 0;
}

MprisService::MprisService(MprisPlayer &player, QObject *parent) : QObject(parent), m_player(player)
{
    // Owned by this object as its children, which is also how ExportAdaptors and the findChild()
    // in setState() reach them.
    new MprisRootAdaptor(this);
    new MprisPlayerAdaptor(this);
}

MprisService::~MprisService()
{
    if (!m_bus)
        return;
    m_bus->unregisterService(serviceName);
    m_bus->unregisterObject(objectPath);
}

QString MprisService::publish(QDBusConnection bus)
{
    if (!bus.isConnected())
        return "no session bus: " + bus.lastError().message();
    // The object first, so that whoever sees the name appear finds the player behind it.
    if (!bus.registerObject(objectPath, this, QDBusConnection::ExportAdaptors))
        return QString("cannot offer %1 on the session bus").arg(objectPath);
    if (!bus.registerService(serviceName)) {
        // Copied before the next bus call can replace the last error.
        const QString error = bus.lastError().message();
        bus.unregisterObject(objectPath);
        return QString("the name %1 is taken%2").arg(serviceName, error.isEmpty() ? QString() : ": " + error);
    }
    m_bus = bus;
    return {};
}

void MprisService::setState(const MprisState &state)
{
    if (state == m_state)
        return;
    const QVariantMap before = mprisPlayerProperties(m_state);
    // Compared before m_state is overwritten, and by id alone: a corrected title keeps the clock
    // running, a new play of the same item restarts it.
    const bool newItem = state.track && (!m_state.track || state.track->id != m_state.track->id);
    m_state = state;
    if (newItem)
        findChild<MprisPlayerAdaptor *>()->itemStarted();
    if (!m_bus)
        return;
    QVariantMap changed = mprisPlayerProperties(m_state);
    // Going from stopped to playing with the same track leaves only PlaybackStatus here.
    for (auto it = changed.begin(); it != changed.end();)
        it = it.value() == before.value(it.key()) ? changed.erase(it) : std::next(it);
    if (changed.isEmpty())
        return;
    QDBusMessage signal =
        QDBusMessage::createSignal(objectPath, "org.freedesktop.DBus.Properties", "PropertiesChanged");
    // The last argument lists properties invalidated without a value; it is empty because each
    // change carries its value.
    signal << QString("org.mpris.MediaPlayer2.Player") << changed << QStringList();
    m_bus->send(signal);
}

} // namespace vx
