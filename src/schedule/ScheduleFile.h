#pragma once

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QTime>

#include <array>
#include <optional>
#include <utility>

namespace vx {

// The schedule file of the program folder: opening hours, when each message of the loop may play, and
// announcements at clock times. Read with a parser of its own so that every fault names its line.
inline const QString ScheduleFileName = "Schedule.ini";

// Minutes since midnight, [start, end). An end at or before the start runs past midnight into the next day;
// an end of 1440 is midnight itself.
struct MinuteRange {
    int start = 0;
    int end = 0;
    bool operator==(const MinuteRange &) const = default;
};

// Days of the week as bits: Monday is bit 0 (Qt's day 1), Sunday bit 6.
using DaySet = quint8;
inline constexpr DaySet EveryDay = 0x7F;
inline bool hasDay(DaySet days, int qtDayOfWeek)
{
    return days & (1u << (qtDayOfWeek - 1));
}

struct OpeningHours {
    // Per day, Monday first: nothing = open all day; an empty list = closed.
    std::array<std::optional<QList<MinuteRange>>, 7> days;
    QSet<QDate> closedDates;
    bool operator==(const OpeningHours &) const = default;
};

// When a message of the loop may play: all the terms given must hold.
struct MessageTerms {
    QDate from, until; // null: unbounded on that side
    DaySet days = EveryDay;
    QList<MinuteRange> times; // empty: any time
    bool operator==(const MessageTerms &) const = default;
};

// What an announcement does when its time comes while a message or CD track plays.
struct LateRule {
    enum class Kind { Now, Wait, Skip };
    Kind kind = Kind::Wait;
    int seconds = 60;
    bool operator==(const LateRule &) const = default;
};

struct Announcement {
    QString name; // its section's name
    QString file;
    QList<QTime> times; // whole seconds, in file order, each once
    DaySet days = EveryDay;
    QDate from, until; // inclusive; null: unbounded
    LateRule late;
    int line = 0; // of its section's header
    bool operator==(const Announcement &) const = default;
};

struct ScheduleProblem {
    int line = 0;
    QString text;
    bool operator==(const ScheduleProblem &) const = default;
};

struct Schedule {
    OpeningHours hours;
    QMap<QString, MessageTerms> messages; // by file name, exactly as written
    QList<Announcement> announcements;    // in file order
    // Per day, Monday first: the line of the [Hours] key that gives its hours (a key may name several days);
    // 0: none.
    std::array<int, 7> hoursLines{};
    // [Sound] Loudness: every message evened out to this many LUFS; nothing: played as recorded.
    std::optional<double> loudnessTarget;
    QList<ScheduleProblem> problems; // lines that could not be read, each skipped
};

// Reads the file's bytes (UTF-8, LF or CR LF). Never fails as a whole: a line that cannot be read is a
// problem and is left out, and the rest applies.
Schedule parseSchedule(const QByteArray &bytes);

// The parts of a schedule file's values, also for the window that writes them.
std::optional<MinuteRange> parseMinuteRange(const QString &text);
std::optional<QList<MinuteRange>> parseRangeList(const QString &text); // "09:00-13:00, 14:00-18:00"
std::optional<DaySet> parseDays(const QString &text);
std::optional<QTime> parseClockTime(const QString &text);
std::optional<LateRule> parseLateRule(const QString &text);
// The loudness targets offered, in LUFS.
inline constexpr std::pair<int, int> LoudnessTargetRange{-30, -10};
std::optional<double> parseLoudnessTarget(const QString &text); // "-18", "-18.5 LUFS"
std::optional<QDate> parseDate(const QString &text);            // YYYY-MM-DD
// A [Messages] value; `why` says what is wrong when it cannot be read.
std::optional<MessageTerms> parseMessageTerms(const QString &text, QString &why);
QString dayName(int qtDayOfWeek); // "Mon" .. "Sun"

// The values in the file's own forms, which read back the same.
QString formatClockTimes(const QList<QTime> &times);            // "17:45, 21:45:30"
QString formatMinuteRanges(const QList<MinuteRange> &ranges);   // "09:00-13:00, 20:00-02:00"
QString formatDays(DaySet days);                                // "Mon-Fri,Sun"
QString formatLateRule(const LateRule &late);                   // "now", "wait 60", "skip 30"
QString formatDateRange(const QDate &from, const QDate &until); // "2026-12-01..", empty when unbounded

} // namespace vx
