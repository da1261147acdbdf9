// Playback's announcements: messages at clock times, played between or in place of the run's own items
// by their Late rule, each with its own end.
#include "playback/Playback.h"

#include "mixer/Ducking.h"
#include "mixer/MixerLines.h"
#include "platform/Log.h"
#include "playback/AsRunLog.h"
#include "playlist/CurrentPlaylist.h"

#include <QFileInfo>

#include <utility>

namespace vx {

namespace {

QString scheduledTerm(const QTime &wallTime)
{
    return "scheduled " + wallTime.toString("HH:mm:ss");
}

} // namespace

void Playback::setShopDay(const Schedule *schedule, QTimeZone zone)
{
    m_shopDay = schedule;
    m_zone = std::move(zone);
}

bool Playback::openAt(const QDateTime &at) const
{
    return !m_shopDay || isOpen(m_shopDay->hours, at, m_zone);
}

bool Playback::holdWhileClosed(std::function<void()> resume)
{
    const QDateTime now = m_now();
    if (openAt(now))
        return false;
    const std::optional<QDateTime> opens = nextOpening(m_shopDay->hours, now, m_zone);
    setNowPlayingHeading(QString());
    setNowPlayingTone(NowPlaying::Tone::DarkRed);
    setNowPlayingText(opens ? "Closed until " + opens->toTimeZone(m_zone).toString("HH:mm") : QString("Closed"));
    m_resumeAtOpening = std::move(resume);
    if (m_resumeAtOpening)
        m_reopening.start();
    return true;
}

int Playback::firstPlayableFrom(int row)
{
    const int count = m_playlist.count();
    const bool termsApply = m_shopDay && !m_shopDay->messages.isEmpty();
    if (row < 0 && !termsApply)
        return row;
    const QDateTime now = m_now();
    const QStringList entries = m_playlist.entries();
    for (int step = 0; step < count; ++step) {
        const int candidate = (qMax(0, row) + step) % count;
        if (termsApply) {
            const auto terms = m_shopDay->messages.constFind(entries[candidate]);
            if (terms != m_shopDay->messages.constEnd() && !mayPlay(*terms, now, m_zone))
                continue;
        }
        if (settledOnDisk(entries[candidate]))
            return candidate;
    }
    return -1;
}

bool Playback::settledOnDisk(const QString &entry)
{
    // A hidden name is a copy's temporary (Syncthing's, rsync's) or no message at all. A file that is not
    // there is no copy in progress: its play fails, and says why, as always.
    const bool hidden = entry.startsWith('.');
    const QString path = m_playlist.programFolder() + entry;
    const std::optional<FileIdentity> identity = identityOf(path);
    if (!hidden && (!identity || !isStillBeingWritten(path, *identity, QDateTime::currentMSecsSinceEpoch()))) {
        m_passedOver.remove(entry);
        return true;
    }
    if (m_passedOver.contains(entry))
        return false;
    m_passedOver.insert(entry);
    qCWarning(lcPlayback).noquote() << (hidden ? QString("%1 is a hidden or temporary file: it is not played")
                                               : QString("%1 is still being written: it is passed over this time"))
                                           .arg(entry);
    if (m_asRun) {
        const QDateTime now = m_now();
        m_asRun->write(
            {now, now, "message", entry, "skipped", hidden ? "a hidden or temporary file" : "still being written"});
    }
    return false;
}

void Playback::loopMessageStarted()
{
    // A list that comes from disk from now on goes on after this message.
    m_playlist.setCurrentPlayed(true);
    // Announcements that wait for a message's end wait for this one; a "wait N" cuts it once N has run out.
    armAnnouncementTimers();
}

void Playback::checkRewrittenWhilePlaying()
{
    const std::optional<PlayedFile> played = std::exchange(m_playedFile, std::nullopt);
    if (!played || !played->number)
        return;
    // Replaced (renamed over, deleted) it played to its end from the file it opened; rewritten in place
    // the samples it had yet to read changed under it.
    if (fileNumberOf(played->path) == played->number && identityOf(played->path) != played->identity)
        qCWarning(lcPlayback).noquote() << QString("%1 was rewritten while it played: it may have been cut short")
                                               .arg(m_asRun ? m_asRun->messageItem(played->path) : played->path);
}

BoxAnswer Playback::waitForBox(const QString &text, BoxButtons buttons, const QString &title)
{
    ++m_boxesWaiting;
    const BoxAnswer answer = m_boxes.show(m_boxOwner, text, buttons, BoxIcon::None, title);
    --m_boxesWaiting;
    return answer;
}

bool Playback::trackPlaying() const
{
    return MMControl2->Mode() == mci::ModePlay;
}

double Playback::secondsLate(const PendingAnnouncement &announcement) const
{
    return double(announcement.at.msecsTo(m_now())) / 1000.0;
}

void Playback::announcementDue(const Announcement &announcement, const Occurrence &occurrence)
{
    const PendingAnnouncement due{announcement.file, occurrence.wallTime, occurrence.at, announcement.late};
    if (!m_state.StartFlag || m_ended) {
        giveUp(due, "playback was stopped");
        return;
    }
    if (m_boxesWaiting > 0) {
        giveUp(due, "a box waited for the operator");
        return;
    }
    // One due at the very moment of closing still plays.
    if (m_shopDay && !announcementMayPlay(m_shopDay->hours, occurrence.at, m_zone)) {
        giveUp(due, "the shop was closed");
        return;
    }
    m_pending.append(due);
    serveAnnouncements();
}

void Playback::giveUp(const PendingAnnouncement &announcement, const QString &why)
{
    qCInfo(lcPlayback).noquote() << QString("The announcement %1 of %2 was not played: %3")
                                        .arg(announcement.file, announcement.wallTime.toString("HH:mm:ss"), why);
    if (!m_asRun)
        return;
    const QDateTime now = m_now();
    m_asRun->write(
        {now, now, "message", announcement.file, "skipped", scheduledTerm(announcement.wallTime) + "; " + why});
}

void Playback::dropAnnouncements(const QString &why)
{
    m_lateCut.stop();
    m_settleRetry.stop();
    m_unsettledAnnouncements.clear();
    m_messageCut = false;
    m_reopening.stop();
    m_resumeAtOpening = nullptr;
    for (const PendingAnnouncement &announcement : std::exchange(m_pending, {}))
        giveUp(announcement, why);
    m_announcing.reset();
    m_afterAnnouncement = AfterAnnouncement::Nothing;
}

void Playback::serveAnnouncements()
{
    // Announcements never cut each other: the next waits for the one that plays.
    while (!m_announcing && m_state.StartFlag && !m_ended) {
        const std::optional<qsizetype> next = nextAnnouncement();
        if (!next)
            break;
        const PendingAnnouncement announcement = m_pending.takeAt(*next);
        cutForAnnouncement();
        playAnnouncement(announcement);
    }
    armAnnouncementTimers();
}

bool Playback::itemPlays() const
{
    // A message cut by an announcement still counts: those that waited for its end wait for its replay.
    return isPlaying() || trackPlaying() || m_messageCut;
}

std::optional<qsizetype> Playback::nextAnnouncement()
{
    const bool itemPlays = this->itemPlays();
    const QDateTime now = m_now();
    for (qsizetype i = 0; i < m_pending.size();) {
        const PendingAnnouncement &announcement = m_pending.at(i);
        const double late = secondsLate(announcement);
        const LateRule rule = announcement.late;
        // While an item plays only a "now", or a "wait N" whose N has run out, goes, ahead of those that
        // still wait; they keep their rule against what plays next.
        const bool cuts =
            rule.kind == LateRule::Kind::Now || (rule.kind == LateRule::Kind::Wait && late >= rule.seconds);
        if (itemPlays && !cuts) {
            ++i;
            continue;
        }
        // One that waited past closing time is given up, as nothing starts while the shop is closed; one due
        // at the very moment of closing still plays at once.
        if (!openAt(now) && announcement.at.msecsTo(now) >= 1000) {
            giveUp(m_pending.takeAt(i), "the shop was closed");
            continue;
        }
        if (!itemPlays && rule.kind == LateRule::Kind::Skip && late > rule.seconds) {
            giveUp(m_pending.takeAt(i), QString("%1 s late").arg(late, 0, 'f', 1));
            continue;
        }
        // Looked at before anything is cut: a missing file cuts nothing, a file still being copied waits
        // until it is whole.
        if (announcement.file.startsWith('.')) {
            giveUp(m_pending.takeAt(i), "a hidden or temporary file");
            continue;
        }
        const QString path = m_playlist.programFolder() + announcement.file;
        if (!QFileInfo(path).isFile()) {
            announcementFailed(m_pending.takeAt(i), "the file is not there");
            continue;
        }
        if (!announcementFileSettled(announcement)) {
            ++i;
            continue;
        }
        return i;
    }
    return std::nullopt;
}

bool Playback::announcementFileSettled(const PendingAnnouncement &announcement)
{
    const QString path = m_playlist.programFolder() + announcement.file;
    const std::optional<FileIdentity> identity = identityOf(path);
    if (!identity || !isStillBeingWritten(path, *identity, QDateTime::currentMSecsSinceEpoch())) {
        m_unsettledAnnouncements.remove(announcement.file);
        return true;
    }
    if (!m_unsettledAnnouncements.contains(announcement.file)) {
        m_unsettledAnnouncements.insert(announcement.file);
        qCWarning(lcPlayback).noquote()
            << QString("The announcement %1 of %2 is still being written: it plays once it is whole")
                   .arg(announcement.file, announcement.wallTime.toString("HH:mm:ss"));
    }
    return false;
}

void Playback::announcementFailed(const PendingAnnouncement &announcement, const QString &why)
{
    qCWarning(lcPlayback).noquote() << QString("The announcement %1 of %2 could not be played: %3")
                                           .arg(announcement.file, announcement.wallTime.toString("HH:mm:ss"), why);
    if (!m_asRun)
        return;
    const QDateTime now = m_now();
    m_asRun->write(
        {now, now, "message", announcement.file, "failed", scheduledTerm(announcement.wallTime) + "; " + why});
}

void Playback::armAnnouncementTimers()
{
    m_lateCut.stop();
    m_settleRetry.stop();
    if (m_announcing || !m_state.StartFlag || m_ended)
        return;
    const bool itemPlays = this->itemPlays();
    std::optional<qint64> soonestCut;
    bool unsettled = false;
    for (const PendingAnnouncement &announcement : std::as_const(m_pending)) {
        // After the item that plays; a "wait N" cuts it once N seconds have passed.
        if (itemPlays && announcement.late.kind == LateRule::Kind::Wait) {
            const qint64 in = qMax<qint64>(0, m_now().msecsTo(announcement.at.addSecs(announcement.late.seconds)));
            soonestCut = qMin(soonestCut.value_or(in), in);
        }
        unsettled = unsettled || m_unsettledAnnouncements.contains(announcement.file);
    }
    if (soonestCut)
        m_lateCut.start(int(*soonestCut));
    if (unsettled)
        m_settleRetry.start();
}

void Playback::cutForAnnouncement()
{
    if (isPlaying()) {
        // A message of the loop: it plays again afterwards, as the selection has not moved. The play of the
        // announcement on the same device cuts it (its row says "stopped"). The handler that started the
        // message may still wait for its fade down: it must not go on over what is decided here.
        supersede();
        m_messageCut = true;
        m_playlist.setCurrentPlayed(false);
        if (m_mode == PlaybackMode::Timed) {
            m_state.UpdateFlag = false;
            m_state.PlayNextFlag = true;
        } else {
            m_afterAnnouncement = AfterAnnouncement::ReplayMessage;
        }
    } else if (trackPlaying()) {
        // A CD track cut counts as played: the run goes on after it as after its end.
        m_afterAnnouncement = AfterAnnouncement::TrackEnded;
        m_trackCut = true;
        MMControl2->run(MMControl::Command::Stop);
    }
}

void Playback::playAnnouncement(const PendingAnnouncement &announcement)
{
    m_lateCut.stop();
    m_announcing = announcement;
    mmcontrol1->setAsRunDetail(scheduledTerm(announcement.wallTime)
                               + QString("; late %1 s").arg(qMax(0.0, secondsLate(announcement)), 0, 'f', 1));
    if (!startMessage(m_playlist.programFolder() + announcement.file)) {
        // Its failure is logged and in the as-run log; the run goes on as if it had ended at once.
        m_announcing.reset();
        continueAfterAnnouncement(std::exchange(m_afterAnnouncement, AfterAnnouncement::Nothing));
        return;
    }
    setNowPlayingTone(NowPlaying::Tone::Navy);
    setNowPlayingHeading("Now Playing: ");
    setNowPlayingText(announcement.file);
    // The pause's count stands while it plays: the line goes down without touching it.
    m_ducking.LowerVolume(m_levels.MinVolSetting);
}

void Playback::announcementEnded()
{
    m_announcing.reset();
    const AfterAnnouncement after = std::exchange(m_afterAnnouncement, AfterAnnouncement::Nothing);
    if (!m_state.StartFlag || m_ended)
        return;
    // The line as the mode keeps it after a message: Timed back up to Max, CD mode at Min. What follows at
    // once (an announcement that waited, the message it cut) plays under the same duck: the music rises
    // only when nothing does.
    if (m_mode == PlaybackMode::Timed) {
        if (!m_state.Finish) {
            serveAnnouncements(); // those that may not wait
            if (m_announcing)
                return;
            // A message due (the one it cut, or the pause ran out) starts now rather than at the next tick.
            if (m_state.PlayNextFlag) {
                tmrMessagesTimer();
                if (m_announcing || isPlaying())
                    return;
                // Not played again now (closed, none may play): those that waited for it wait no longer.
                serveAnnouncements();
                if (m_announcing)
                    return;
            }
        }
        const Ticket raised = ticket();
        m_ducking.RaiseVolume(m_levels.MaxVolSetting);
        if (!current(raised))
            return;
    }
    continueAfterAnnouncement(after);
}

bool Playback::announceFirst(AfterAnnouncement then)
{
    if (m_pending.isEmpty())
        return false;
    const quint64 before = m_continuations;
    m_afterAnnouncement = then;
    serveAnnouncements();
    if (m_announcing || m_continuations != before)
        return true;
    m_afterAnnouncement = AfterAnnouncement::Nothing;
    return false;
}

void Playback::continueAfterAnnouncement(AfterAnnouncement after)
{
    ++m_continuations;
    if (!m_state.StartFlag || m_ended)
        return;
    // A Finish asked for meanwhile takes effect now.
    if (m_state.Finish) {
        cmdStopClick();
        return;
    }
    if (announceFirst(after))
        return;
    switch (after) {
    case AfterAnnouncement::Nothing:
        // Timed mode: the message timer goes on where it was; a run held closed still says until when.
        if (m_mode == PlaybackMode::Timed && !holdWhileClosed(nullptr))
            ShowNowPlaying();
        break;
    case AfterAnnouncement::TrackEnded:
        trackEnded();
        break;
    case AfterAnnouncement::MessageEnded:
        cdContinuation();
        break;
    case AfterAnnouncement::ReplayMessage:
        playNextMessageBetweenTracks();
        break;
    }
}

} // namespace vx
