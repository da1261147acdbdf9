/*
 * Runs playback from the stored settings on a bare event loop. runHeadless builds playlist, mixer
 * lines, ducking and playback in that order, since ducking works on the lines and playback is
 * given the other three. It then applies the stored levels and options, starts playback or refuses
 * to, and after the loop ends playback and saves the options. headlessPlaylistProblem does the
 * same playlist load on an object of its own, so the reason nothing can play is known without
 * building the rest.
 */
#include "app/Headless.h"

#include "app/LoggedBoxes.h"
#include "app/MediaControls.h"
#include "app/SessionEnd.h"
#include "app/ShopDay.h"
#include "mixer/Ducking.h"
#include "mixer/MixerLines.h"
#include "platform/Log.h"
#include "platform/settings/SettingsForms.h"
#include "platform/settings/SettingsStore.h"
#include "playback/Playback.h"
#include "playlist/CurrentPlaylist.h"
#include "playlist/PlaylistFollower.h"

#include <QCoreApplication>

namespace vx {

namespace {

// Adds the closing slash only where it is lacking: "/shop" becomes "/shop/" and "/shop/" stays as
// it is. An empty folder would become "/", the root.
QString inFolder(QString folder)
{
    if (!folder.endsWith('/'))
        folder += '/';
    return folder;
}

// The mixer window's load, without the window: the ducked line and the levels as stored, set on the mixer.
void loadMixerLevels(MixerLines &lines, const SettingsStore &stored)
{
    MixerState &s = lines.state();
    if (!lines.openLines(stored.number(settings::LinDevice)))
        return;
    // Both limits must be stored before the table below is built, as its two duck line entries
    // read them back from the state.
    s.MinVolSetting = static_cast<qint16>(stored.number(settings::MinVol));
    s.MaxVolSetting = static_cast<qint16>(stored.number(settings::MaxVol));
    const struct {
        const MixerControl &control;
        int percent;
    } levels[] = {{s.CDVolumeControl, stored.number(settings::CDVolume)},
                  {s.MessageVolumeControl, stored.number(settings::MessageVolume)},
                  {s.DuckLineVolumeControl, s.MinVolSetting},
                  {s.DuckLineVolumeControl, s.MaxVolSetting},
                  {s.MasterVolumeControl, stored.number(settings::MasterVolume)}};
    // The order of the table counts: the ducked line gets its minimum first and its maximum
    // second, so it ends at the maximum. With 20 and 80 stored it is set to 20, then 80, and stays
    // there.
    for (const auto &level : levels)
        lines.SetLineVolume(s.MixerHandle, level.control, PercentToControlValue(level.percent));
}

} // namespace

QString headlessPlaylistProblem(const SettingsStore &settings, const QString &programFolder)
{
    const QString name = settings.text(settings::PlaylistName);
    CurrentPlaylist playlist;
    playlist.setProgramFolder(inFolder(programFolder));
    playlist.startupLoad(name);
    // The number of entries is the only test, so a missing, an unreadable and an empty playlist
    // all end in the same message below.
    if (playlist.count() > 0)
        return QString();
    if (name.isEmpty())
        return "no playlist was stored; choose one in the window once";
    return QString("the stored playlist \"%1\" in %2 is missing, unreadable or empty").arg(name, programFolder);
}

int runHeadless(const Services &services, LoggedBoxes &boxes, SessionEnd &sessionEnd)
{
    const SettingsStore &stored = *services.settings;
    CurrentPlaylist playlist;
    playlist.setProgramFolder(inFolder(services.programFolder));
    playlist.startupLoad(stored.text(settings::PlaylistName));

    MixerLines lines(services.mixer, boxes, nullptr);
    Ducking ducking(lines);
    Playback playback(services.devices, services.asRun, playlist, boxes, ducking, lines.state());
    // A request stops the fade as well as the boxes, while closeBoxes leaves the fade alone.
    // onRequest refers to the local ducking, so it must not be called once this function has
    // returned.
    sessionEnd.onRequest = [&ducking, &boxes] {
        ducking.stopFading();
        boxes.cancelAll();
    };
    sessionEnd.closeBoxes = [&boxes] { boxes.cancelAll(); };
    loadMixerLevels(lines, stored);

    // The options as the window reads them: the interval, then the caption beside it as stored, which
    // follows the interval once that moves (a mode's range may move it).
    playback.setInterval(stored.number(settings::ScrollPlayValue));
    QString intervalCaption = stored.text(settings::LabelTimeCaption);
    // Connected after setInterval, so applying the stored interval leaves the stored caption
    // alone, but before loadMode, so a change made there reaches it.
    QObject::connect(&playback, &Playback::intervalChanged,
                     [&intervalCaption](int value) { intervalCaption = QString::number(value); });
    playback.loadMode(stored.flag(settings::MenuAlternate));
    // Minutes unless seconds alone are stored: the two options are one choice in the window.
    const bool minutes = stored.flag(settings::OptMinutes) || !stored.flag(settings::OptSeconds);
    // The same flag is written back at the end: settings with both marks or neither are treated as
    // minutes and saved with the minutes mark alone.
    if (minutes)
        playback.optMinutesClick();
    else
        playback.optSecondsClick();

    ShopDay shopDay(services.programFolder, playback);
    PlaylistFollower follower(playlist, [&playback] { return playback.running(); });
    MediaControls controls(playback, nullptr, [&sessionEnd] { sessionEnd.request(); });
    // Declared after the controls it reports on, so it is destroyed before them.
    const std::unique_ptr<MprisService> mpris = publishMediaControls(controls);

    // An end asked for before playback could start is an Exit, whatever the sound cards.
    int status = 0;
    if (sessionEnd.requested()) {
        qCInfo(lcPlayback) << "Ended before playback started";
    } else if (!services.waveOutDeviceCount || services.waveOutDeviceCount() < 1) {
        // A missing count function is treated like a count of 0. The event loop is never entered
        // on this path; the box below is logged and answered at once.
        playback.refuseStart();
        boxes.show(nullptr,
                   "No sound card was detected.  Vantorix will not be able to play messages, CDs, or control "
                   "background music.",
                   BoxButtons::Ok, BoxIcon::None, "Missing Sound Card");
        status = headlessstatus::NoSoundCard;
    } else {
        qCInfo(lcPlayback).noquote() << "Playing" << stored.text(settings::PlaylistName) << "without a window";
        playback.armAutoPlay();
        QCoreApplication::exec();
    }

    // All three paths above meet here, so the options are saved even when nothing played.
    // Interval, caption and mode are read only after playback has ended.
    ducking.stopFading();
    playback.end();
    QList<SettingValue> values{
        {settings::ScrollPlayValue, QString::number(playback.interval())},
        {settings::LabelTimeCaption, intervalCaption},
        {settings::OptSeconds, settingFromBool(!minutes)},
        {settings::OptMinutes, settingFromBool(minutes)},
        {settings::MenuTimed, settingFromBool(playback.mode() == PlaybackMode::Timed)},
        {settings::MenuAlternate, settingFromBool(playback.mode() == PlaybackMode::Alternate)},
    };
    // Without a name from exitSave the key is left out of the list given to save.
    if (const std::optional<QString> saved = playlist.exitSave())
        values.append({settings::PlaylistName, *saved});
    services.settings->save(values);
    return status;
}

} // namespace vx
