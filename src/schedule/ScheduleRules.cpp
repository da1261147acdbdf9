#include "schedule/ScheduleRules.h"

#include <QSet>

#include <algorithm>
#include <functional>
#include <limits>

namespace vx {

namespace {

constexpr int DaysAhead = 400;

// A day's ranges as the hours give them: nothing = open all day, an empty list = closed.
std::optional<QList<MinuteRange>> rangesOf(const OpeningHours &hours, QDate day)
{
    if (hours.closedDates.contains(day))
        return QList<MinuteRange>{};
    return hours.days[day.dayOfWeek() - 1];
}

bool runsPastMidnight(const MinuteRange &range)
{
    return range.end <= range.start;
}

// Within the range on the day it starts, `second` seconds after that day's midnight.
bool withinStartDay(const MinuteRange &range, int second)
{
    return second >= range.start * 60 && (runsPastMidnight(range) || second < range.end * 60);
}

// Within the part of a range of the day before that runs past midnight.
bool withinNextDay(const MinuteRange &range, int second)
{
    return runsPastMidnight(range) && second < range.end * 60;
}

// The ranges of one day: nothing = the whole day, an empty list = none.
using RangesOfDay = std::function<std::optional<QList<MinuteRange>>(QDate)>;

// Within a range of its own day, or within the part past midnight of a range of the day before: a range
// belongs to the day it starts, so that day's terms decide, and a day without ranges ends only its own.
bool withinRanges(const RangesOfDay &rangesOn, const QDateTime &at, const QTimeZone &zone)
{
    const QDateTime local = at.toTimeZone(zone);
    const QDate day = local.date();
    const int second = local.time().msecsSinceStartOfDay() / 1000;
    const std::optional<QList<MinuteRange>> today = rangesOn(day);
    if (!today)
        return true;
    for (const MinuteRange &range : *today)
        if (withinStartDay(range, second))
            return true;
    if (const std::optional<QList<MinuteRange>> before = rangesOn(day.addDays(-1)))
        for (const MinuteRange &range : *before)
            if (withinNextDay(range, second))
                return true;
    return false;
}

bool announcementOn(const Announcement &announcement, QDate date)
{
    return hasDay(announcement.days, date.dayOfWeek()) && (!announcement.from.isValid() || date >= announcement.from)
           && (!announcement.until.isValid() || date <= announcement.until);
}

// The first time of one announcement after `after` that `takes`, within the next year.
std::optional<Occurrence> firstOccurrence(const Schedule &schedule, int index, const QDateTime &after,
                                          const QTimeZone &zone, const std::function<bool(const QDateTime &)> &takes)
{
    const Announcement &announcement = schedule.announcements[index];
    const QDate first = after.toTimeZone(zone).date().addDays(-1);
    for (int offset = 0; offset <= DaysAhead; ++offset) {
        std::optional<Occurrence> next;
        const QDate day = first.addDays(offset);
        if (!announcementOn(announcement, day))
            continue;
        for (const QTime &time : announcement.times) {
            const QDateTime at = resolveWallTime(day, time, zone);
            if (at > after && (!next || at < next->at) && takes(at))
                next = Occurrence{index, time, at};
        }
        if (next)
            return next;
    }
    return std::nullopt;
}

} // namespace

bool isOpen(const OpeningHours &hours, const QDateTime &at, const QTimeZone &zone)
{
    return withinRanges([&hours](QDate day) { return rangesOf(hours, day); }, at, zone);
}

bool announcementMayPlay(const OpeningHours &hours, const QDateTime &at, const QTimeZone &zone)
{
    return isOpen(hours, at, zone) || isOpen(hours, at.addMSecs(-1), zone);
}

std::optional<QDateTime> nextOpening(const OpeningHours &hours, const QDateTime &at, const QTimeZone &zone)
{
    const QDate first = at.toTimeZone(zone).date();
    for (int offset = 0; offset <= DaysAhead; ++offset) {
        const QDate day = first.addDays(offset);
        QList<QDateTime> starts;
        if (const std::optional<QList<MinuteRange>> ranges = rangesOf(hours, day)) {
            for (const MinuteRange &range : *ranges)
                starts << resolveWallTime(day, QTime(0, 0).addSecs(range.start * 60), zone);
        } else {
            starts << resolveWallTime(day, QTime(0, 0), zone);
        }
        std::sort(starts.begin(), starts.end());
        for (const QDateTime &start : starts)
            if (start > at && isOpen(hours, start, zone))
                return start;
    }
    return std::nullopt;
}

bool mayPlay(const MessageTerms &terms, const QDateTime &at, const QTimeZone &zone)
{
    return withinRanges(
        [&terms](QDate day) -> std::optional<QList<MinuteRange>> {
            if ((terms.from.isValid() && day < terms.from) || (terms.until.isValid() && day > terms.until)
                || !hasDay(terms.days, day.dayOfWeek()))
                return QList<MinuteRange>{};
            if (terms.times.isEmpty())
                return std::nullopt;
            return terms.times;
        },
        at, zone);
}

QDateTime resolveWallTime(QDate date, QTime time, const QTimeZone &zone)
{
    const qint64 wall = QDateTime(date, time, Qt::UTC).toSecsSinceEpoch();
    const QDateTime from = QDateTime::fromSecsSinceEpoch(wall - 2 * 86400, Qt::UTC);
    const QDateTime to = QDateTime::fromSecsSinceEpoch(wall + 2 * 86400, Qt::UTC);
    const QTimeZone::OffsetDataList changes =
        zone.hasTransitions() ? zone.transitions(from, to) : QTimeZone::OffsetDataList{};
    QSet<int> offsets{zone.offsetFromUtc(from), zone.offsetFromUtc(to)};
    for (const QTimeZone::OffsetData &change : changes)
        offsets << change.offsetFromUtc << zone.offsetFromUtc(change.atUtc.addSecs(-1));

    // Every instant whose wall time this is; the first of them when the clock went back.
    qint64 first = std::numeric_limits<qint64>::max();
    for (const int offset : offsets) {
        const qint64 candidate = wall - offset;
        if (zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(candidate, Qt::UTC)) == offset)
            first = std::min(first, candidate);
    }
    if (first != std::numeric_limits<qint64>::max())
        return QDateTime::fromSecsSinceEpoch(first, Qt::UTC);

    // None: the clock skipped it, at the change whose gap holds it.
    for (const QTimeZone::OffsetData &change : changes) {
        const qint64 at = change.atUtc.toSecsSinceEpoch();
        const int before = zone.offsetFromUtc(change.atUtc.addSecs(-1));
        if (wall >= at + before && wall < at + change.offsetFromUtc)
            return change.atUtc.toUTC();
    }
    return QDateTime(date, time, zone).toUTC();
}

QList<Occurrence> dueBetween(const Schedule &schedule, const QDateTime &after, const QDateTime &upTo,
                             const QTimeZone &zone)
{
    QList<Occurrence> due;
    if (upTo <= after)
        return due;
    const QDate firstDay = after.toTimeZone(zone).date().addDays(-1);
    const QDate lastDay = upTo.toTimeZone(zone).date().addDays(1);
    for (int index = 0; index < schedule.announcements.size(); ++index) {
        const Announcement &announcement = schedule.announcements[index];
        std::optional<Occurrence> latest;
        // From the last day back: the first day with a time in the span holds the latest.
        for (QDate day = lastDay; day >= firstDay && !latest && day >= lastDay.addDays(-DaysAhead);
             day = day.addDays(-1)) {
            if (!announcementOn(announcement, day))
                continue;
            for (const QTime &time : announcement.times) {
                const QDateTime at = resolveWallTime(day, time, zone);
                if (at > after && at <= upTo && (!latest || at > latest->at))
                    latest = Occurrence{index, time, at};
            }
        }
        if (latest)
            due << *latest;
    }
    return due;
}

std::optional<Occurrence> nextOccurrence(const Schedule &schedule, int index, const QDateTime &after,
                                         const QTimeZone &zone)
{
    return firstOccurrence(schedule, index, after, zone, [](const QDateTime &) { return true; });
}

std::optional<Occurrence> nextPlayedOccurrence(const Schedule &schedule, int index, const QDateTime &after,
                                               const QTimeZone &zone)
{
    return firstOccurrence(schedule, index, after, zone, [&schedule, &zone](const QDateTime &at) {
        return announcementMayPlay(schedule.hours, at, zone);
    });
}

std::optional<Occurrence> nextOccurrence(const Schedule &schedule, const QDateTime &after, const QTimeZone &zone)
{
    std::optional<Occurrence> next;
    for (int index = 0; index < schedule.announcements.size(); ++index) {
        const std::optional<Occurrence> candidate = nextOccurrence(schedule, index, after, zone);
        if (candidate && (!next || candidate->at < next->at))
            next = candidate;
    }
    return next;
}

} // namespace vx
