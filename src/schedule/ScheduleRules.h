#pragma once

#include "schedule/ScheduleFile.h"

#include <QDateTime>
#include <QTimeZone>

#include <optional>

namespace vx {

// The schedule's rules in time. Instants are QDateTimes of any time spec; the wall clock they are judged by
// is `zone`'s (the PC's own in the program, a fixed one in tests).

// Open at that instant: within a range of its own day, or of the day before where that runs past midnight
// (a range belongs to the day it starts, and a day closed, or a holiday, closes only its own ranges).
bool isOpen(const OpeningHours &hours, const QDateTime &at, const QTimeZone &zone);
// The first instant after `at` at which it opens; nothing when it never opens again within a year.
std::optional<QDateTime> nextOpening(const OpeningHours &hours, const QDateTime &at, const QTimeZone &zone);

// A message of the loop may play at that instant. Its times, like opening hours, belong to the day they
// start: "Fri 22:00-02:00" holds on Saturday at 01:00, not on Friday at 01:00.
bool mayPlay(const MessageTerms &terms, const QDateTime &at, const QTimeZone &zone);

// An announcement due at that instant is played, not given up for the shop being closed: it is open then,
// or closes at that very moment.
bool announcementMayPlay(const OpeningHours &hours, const QDateTime &at, const QTimeZone &zone);

// The instant that the wall time `time` of `date` names in `zone`. Where the clock goes back and the time
// comes twice: the first. Where the clock skips it: the moment of the change.
QDateTime resolveWallTime(QDate date, QTime time, const QTimeZone &zone);

// One time of one announcement.
struct Occurrence {
    int announcement = -1; // its index in the schedule
    QTime wallTime;        // as the file gives it
    QDateTime at;          // the instant, UTC
    bool operator==(const Occurrence &) const = default;
};

// The times of every announcement in (after, upTo]: of each announcement only its latest there, so a clock
// stepped forward (or a PC woken from sleep) plays each at most once. In file order.
QList<Occurrence> dueBetween(const Schedule &schedule, const QDateTime &after, const QDateTime &upTo,
                             const QTimeZone &zone);
// The first time of any announcement after `after`, within the next year.
std::optional<Occurrence> nextOccurrence(const Schedule &schedule, const QDateTime &after, const QTimeZone &zone);
// The same for one announcement.
std::optional<Occurrence> nextOccurrence(const Schedule &schedule, int announcement, const QDateTime &after,
                                         const QTimeZone &zone);
// The first time of one announcement after `after` that is played, not given up for the shop being closed
// (announcementMayPlay), within the next year.
std::optional<Occurrence> nextPlayedOccurrence(const Schedule &schedule, int announcement, const QDateTime &after,
                                               const QTimeZone &zone);

} // namespace vx
