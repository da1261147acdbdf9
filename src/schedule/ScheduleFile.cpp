/*
 * Reads the text of a schedule into a Schedule and writes its values back as text. parseSchedule
 * cuts the bytes into numbered lines and hands them to a Parser, which remembers the section it is
 * in and passes each key to that section's handler. The handlers call the value parsers, which
 * know nothing of lines: they return nothing on bad text, and the handler turns that into a
 * problem under the current line number. An announcement is gathered key by key and stored when
 * its section ends, so finish() must follow the last line. The format functions at the end write
 * forms that the value parsers accept.
 */
#include "schedule/ScheduleFile.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace vx {

namespace {

// The position is Qt's day number less one, which parseDay and dayName both count on. The names
// are in lower case because parseDay lowers its text before the search.
const QStringList DayNames = {"mon", "tue", "wed", "thu", "fri", "sat", "sun"};

// "HH:MM" as minutes since midnight, 00:00 to 24:00 when `allowMidnightEnd`, else to 23:59.
std::optional<int> parseMinutes(const QString &text, bool allowMidnightEnd)
{
    // The hour may have one digit, the minutes need two: "9:05" gives 545, "9:5" gives nothing.
    static const QRegularExpression form("^(\\d{1,2}):(\\d{2})$");
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const int hours = match.captured(1).toInt();
    const int minutes = match.captured(2).toInt();
    // Hour 24 passes only as "24:00" and only for the end of a range, where it gives 1440; "24:01"
    // is refused for both ends.
    if (minutes > 59 || hours > 24 || (hours == 24 && (minutes != 0 || !allowMidnightEnd)))
        return std::nullopt;
    return hours * 60 + minutes;
}

std::optional<int> parseDay(const QString &text)
{
    const qsizetype index = DayNames.indexOf(text.trimmed().toLower());
    if (index < 0)
        return std::nullopt;
    return int(index) + 1;
}

// A name that begins with a dot is hidden: a copy program's temporary (Syncthing's, rsync's) or no message
// at all. It is never played.
bool isHiddenName(const QString &name)
{
    return name.startsWith('.');
}

QString hiddenNameProblem(const QString &name)
{
    return QString("\"%1\" is the name of a hidden or temporary file, which is never played").arg(name);
}

// A side left out of the text stays a null QDate, which means unbounded.
struct DateBounds {
    QDate from, until;
};

// "YYYY-MM-DD..YYYY-MM-DD", either side may be empty.
std::optional<DateBounds> parseDateRange(const QString &text)
{
    const qsizetype dots = text.indexOf("..");
    if (dots < 0)
        return std::nullopt;
    DateBounds bounds;
    const QString from = text.left(dots), until = text.mid(dots + 2);
    if (!from.isEmpty()) {
        const std::optional<QDate> date = parseDate(from);
        if (!date)
            return std::nullopt;
        bounds.from = *date;
    }
    if (!until.isEmpty()) {
        const std::optional<QDate> date = parseDate(until);
        if (!date)
            return std::nullopt;
        bounds.until = *date;
    }
    // Compared only when both sides are given. Equal dates pass and mean that single day.
    if (bounds.from.isValid() && bounds.until.isValid() && bounds.from > bounds.until)
        return std::nullopt;
    return bounds;
}

} // namespace

std::optional<QDate> parseDate(const QString &text)
{
    const QDate date = QDate::fromString(text, "yyyy-MM-dd");
    // The length is checked as well, so that the text must have the full ten characters. A day the
    // calendar lacks, such as 2026-02-30, is an invalid QDate.
    if (!date.isValid() || text.size() != 10)
        return std::nullopt;
    return date;
}

// Each blank-separated term is told by its characters: ".." makes it dates, else ":" makes it
// times, else it is days. The order of the terms is free, but each sort may come once. Since
// blanks part the terms, a list within one is written without them: "Mon-Fri
// 09:00-13:00,14:00-18:00". Empty text gives the default terms, which hold at any time. `why` is
// written only on failure.
std::optional<MessageTerms> parseMessageTerms(const QString &text, QString &why)
{
    MessageTerms terms;
    bool datesSeen = false, daysSeen = false, timesSeen = false;
    for (const QString &term : text.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts)) {
        if (term.contains("..")) {
            const std::optional<DateBounds> bounds = parseDateRange(term);
            if (!bounds || datesSeen) {
                why = QString("\"%1\" is not a date range YYYY-MM-DD..YYYY-MM-DD, or a second one").arg(term);
                return std::nullopt;
            }
            terms.from = bounds->from;
            terms.until = bounds->until;
            datesSeen = true;
        } else if (term.contains(':')) {
            const std::optional<QList<MinuteRange>> ranges = parseRangeList(term);
            if (!ranges || timesSeen) {
                why = QString("\"%1\" is not a list of times HH:MM-HH:MM, or a second one").arg(term);
                return std::nullopt;
            }
            terms.times = *ranges;
            timesSeen = true;
        } else {
            const std::optional<DaySet> days = parseDays(term);
            if (!days || daysSeen) {
                why = QString("\"%1\" is not a date range, a list of days or a list of times").arg(term);
                return std::nullopt;
            }
            terms.days = *days;
            daysSeen = true;
        }
    }
    return terms;
}

namespace {

// Reads line by line, keeping the section's kind, the line number and the announcement in progress
// between calls. Hours, messages and sound go straight into `schedule`; an announcement waits in
// m_announcement until endSection has checked it. `schedule` is complete only after finish().
class Parser {
public:
    Schedule schedule;

    void line(int number, QString text)
    {
        m_number = number;
        text = text.trimmed();
        // A remark takes a whole line: a ";" or "#" further along belongs to the value.
        if (text.isEmpty() || text.startsWith(';') || text.startsWith('#'))
            return;
        if (text.startsWith('[')) {
            section(text);
            return;
        }
        const qsizetype equals = text.indexOf('=');
        // Refuses a line without "=" and one with nothing before it. The first "=" divides the
        // line, so a value may hold more of them.
        if (equals <= 0) {
            problem("a line that is neither \"[section]\" nor \"key=value\"");
            return;
        }
        const QString key = text.left(equals).trimmed();
        const QString value = text.mid(equals + 1).trimmed();
        switch (m_kind) {
        case Kind::None:
            problem(QString("\"%1\" comes before any section").arg(key));
            break;
        case Kind::Hours:
            hoursKey(key, value);
            break;
        case Kind::Messages:
            messageKey(key, value);
            break;
        case Kind::Sound:
            soundKey(key, value);
            break;
        case Kind::Announcement:
            announcementKey(key, value);
            break;
        case Kind::Broken:
            break; // its header was reported
        }
    }

    // No header follows the last section, so without this call an announcement at the end of the
    // text would be lost.
    void finish() { endSection(); }

private:
    enum class Kind { None, Hours, Messages, Sound, Announcement, Broken };

    void problem(const QString &text) { schedule.problems.append({m_number, text}); }

    // The section before is closed first, while m_announcement still holds its keys. A malformed
    // header sets Kind::Broken, which passes over the keys below it in silence up to the next
    // header, rather than giving them to the section before or reporting each.
    void section(const QString &text)
    {
        endSection();
        if (!text.endsWith(']') || text.size() < 3) {
            problem("a section header is \"[name]\"");
            m_kind = Kind::Broken;
            return;
        }
        const QString name = text.mid(1, text.size() - 2).trimmed();
        const QString lower = name.toLower();
        if (lower == "hours") {
            m_kind = Kind::Hours;
        } else if (lower == "messages") {
            m_kind = Kind::Messages;
        } else if (lower == "sound") {
            m_kind = Kind::Sound;
        } else {
            // Any other name opens an announcement, so a misspelt "[Hour]" becomes one too, and
            // its keys are reported as unknown.
            m_kind = Kind::Announcement;
            m_announcement = Announcement{};
            m_announcement.name = name;
            m_announcement.line = m_number;
        }
    }

    void endSection()
    {
        if (m_kind != Kind::Announcement)
            return;
        // Cleared at once, so that a second call cannot store the same announcement again.
        m_kind = Kind::None;
        const int line = m_number;
        m_number = m_announcement.line;
        // The checks exclude each other, so an announcement gets at most one problem here. The
        // dates are compared only now because From= and Until= may come in either order.
        if (m_announcement.file.isEmpty())
            problem(QString("the announcement [%1] has no File=").arg(m_announcement.name));
        else if (m_announcement.times.isEmpty())
            problem(QString("the announcement [%1] has no Time=").arg(m_announcement.name));
        else if (m_announcement.from.isValid() && m_announcement.until.isValid()
                 && m_announcement.from > m_announcement.until)
            problem(QString("the announcement [%1] ends before it begins").arg(m_announcement.name));
        else
            schedule.announcements << m_announcement;
        m_number = line;
    }

    void hoursKey(const QString &key, const QString &value)
    {
        if (key.compare("closed", Qt::CaseInsensitive) == 0) {
            for (const QString &part : value.split(',', Qt::SkipEmptyParts)) {
                const std::optional<QDate> date = parseDate(part.trimmed());
                if (!date) {
                    problem(QString("\"%1\" is not a date YYYY-MM-DD").arg(part.trimmed()));
                    return;
                }
                schedule.hours.closedDates.insert(*date);
            }
            return;
        }
        // The days as Days= names them; each once in the section, so that the window can tell which line
        // gives a day its hours.
        DaySet days = 0;
        // Each part is read by itself so that an overlap shows: in "Mon-Fri,Wed" the second part
        // shares Wednesday's bit with the first, and the line is refused.
        for (const QString &part : key.split(',')) {
            const std::optional<DaySet> named = parseDays(part);
            if (!named)
                return problem(QString("\"%1\" is not a day (Mon to Sun), a list of days such as Mon-Fri,Sun, "
                                       "or Closed")
                                   .arg(key));
            if (days & *named)
                return problem(QString("\"%1\" names %2 twice").arg(key, formatDays(days & *named)));
            days |= *named;
        }
        int firstLine = 0;
        DaySet again = 0;
        for (int day = 1; day <= 7; ++day) {
            const int line = schedule.hoursLines[day - 1];
            if (hasDay(days, day) && line != 0) {
                again |= DaySet(1u << (day - 1));
                firstLine = firstLine == 0 ? line : std::min(firstLine, line);
            }
        }
        if (again)
            return problem(QString("\"%1\" names %2 again; the hours of line %3 stand")
                               .arg(key, formatDays(again))
                               .arg(firstLine));
        // Starts as a present but empty list, which is what "closed" must store: an absent list
        // would mean open all day. An empty value is not "closed"; parseRangeList refuses it.
        std::optional<QList<MinuteRange>> ranges = QList<MinuteRange>{};
        if (value.compare("closed", Qt::CaseInsensitive) != 0)
            ranges = parseRangeList(value);
        if (!ranges)
            return problem(QString("\"%1\" is neither \"closed\" nor a list of times HH:MM-HH:MM").arg(value));
        // Reached only after every check, so a refused line changes no day. The line number stored
        // here is what later keys are checked against.
        for (int day = 1; day <= 7; ++day) {
            if (hasDay(days, day)) {
                schedule.hours.days[day - 1] = *ranges;
                schedule.hoursLines[day - 1] = m_number;
            }
        }
    }

    // The last readable line wins: "off" clears a target set earlier, while an unreadable value
    // leaves it standing.
    void soundKey(const QString &key, const QString &value)
    {
        if (key.compare("loudness", Qt::CaseInsensitive) != 0)
            return problem(QString("[Sound] has no key \"%1\"").arg(key));
        if (value.compare("off", Qt::CaseInsensitive) == 0) {
            schedule.loudnessTarget.reset();
            return;
        }
        const std::optional<double> target = parseLoudnessTarget(value);
        if (!target)
            return problem(QString("\"%1\" is neither \"off\" nor a loudness from %2 to %3 LUFS")
                               .arg(value)
                               .arg(LoudnessTargetRange.first)
                               .arg(LoudnessTargetRange.second));
        schedule.loudnessTarget = target;
    }

    void messageKey(const QString &key, const QString &value)
    {
        if (isHiddenName(key))
            return problem(hiddenNameProblem(key));
        QString why;
        const std::optional<MessageTerms> terms = parseMessageTerms(value, why);
        if (!terms) {
            problem(why);
            return;
        }
        // A later line for the same name replaces the earlier one; if its terms cannot be read,
        // the earlier ones stay.
        schedule.messages.insert(key, *terms);
    }

    // A refused value leaves its field as it was. If that was the only File= or Time=, endSection
    // reports the lack as well, at the header's line.
    void announcementKey(const QString &key, const QString &value)
    {
        const QString lower = key.toLower();
        Announcement &a = m_announcement;
        if (lower == "file") {
            if (value.isEmpty() || value.contains('/') || value == "." || value == "..")
                return problem(QString("\"%1\" is not a file name of the program folder").arg(value));
            if (isHiddenName(value))
                return problem(hiddenNameProblem(value));
            a.file = value;
        } else if (lower == "time") {
            // Gathered apart from the announcement, so one bad part leaves its earlier times
            // untouched. Duplicates are compared as times, not text: "17:45, 17:45:00" gives one.
            // A second Time= replaces the first.
            QList<QTime> times;
            for (const QString &part : value.split(',')) {
                const std::optional<QTime> time = parseClockTime(part.trimmed());
                if (!time)
                    return problem(QString("\"%1\" is not a time HH:MM or HH:MM:SS").arg(part.trimmed()));
                if (!times.contains(*time))
                    times << *time;
            }
            a.times = times;
        } else if (lower == "days") {
            const std::optional<DaySet> days = parseDays(value);
            if (!days)
                return problem(QString("\"%1\" is not a list of days such as Mon-Fri,Sun").arg(value));
            a.days = *days;
        } else if (lower == "from" || lower == "until") {
            const std::optional<QDate> date = parseDate(value);
            if (!date)
                return problem(QString("\"%1\" is not a date YYYY-MM-DD").arg(value));
            (lower == "from" ? a.from : a.until) = *date;
        } else if (lower == "late") {
            const std::optional<LateRule> late = parseLateRule(value);
            if (!late)
                return problem(QString("\"%1\" is not \"now\", \"wait N\" or \"skip N\"").arg(value));
            a.late = *late;
        } else {
            problem(QString("an announcement has no key \"%1\"").arg(key));
        }
    }

    int m_number = 0;
    Kind m_kind = Kind::None;
    // Meaningful only while m_kind is Announcement.
    Announcement m_announcement;
};

} // namespace

std::optional<MinuteRange> parseMinuteRange(const QString &text)
{
    const qsizetype dash = text.indexOf('-');
    if (dash < 0)
        return std::nullopt;
    const std::optional<int> start = parseMinutes(text.left(dash).trimmed(), false);
    const std::optional<int> end = parseMinutes(text.mid(dash + 1).trimmed(), true);
    // An end before the start is allowed: "20:00-02:00" gives {1200, 120}. Equal ends are refused,
    // as they would otherwise read as a range running a full day past midnight.
    if (!start || !end || *start == *end)
        return std::nullopt;
    return MinuteRange{*start, *end};
}

// One bad part refuses the whole list. A list returned is never empty, because empty text still
// splits into one part, which is refused; callers can therefore give the empty list a meaning of
// its own.
std::optional<QList<MinuteRange>> parseRangeList(const QString &text)
{
    QList<MinuteRange> ranges;
    for (const QString &part : text.split(',')) {
        const std::optional<MinuteRange> range = parseMinuteRange(part.trimmed());
        if (!range)
            return std::nullopt;
        ranges << *range;
    }
    return ranges;
}

std::optional<DaySet> parseDays(const QString &text)
{
    DaySet days = 0;
    for (const QString &part : text.split(',')) {
        const QStringList ends = part.split('-');
        if (ends.size() > 2)
            return std::nullopt;
        // A single name is both first and last, so the loop below takes one step. Both must be
        // known days for that loop to end: Sat-Mon goes 6, 7, 1 and sets bits 5, 6 and 0.
        const std::optional<int> first = parseDay(ends.first());
        const std::optional<int> last = parseDay(ends.last());
        if (!first || !last)
            return std::nullopt;
        // A range may run over the week's end: Sat-Mon.
        for (int day = *first;; day = day % 7 + 1) {
            days |= DaySet(1u << (day - 1));
            if (day == *last)
                break;
        }
    }
    return days;
}

std::optional<QTime> parseClockTime(const QString &text)
{
    static const QRegularExpression form("^(\\d{1,2}):(\\d{2})(?::(\\d{2}))?$");
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    // Without seconds the third capture is empty and toInt gives 0. QTime refuses hour 24, so
    // unlike the end of a range, "24:00" is no clock time.
    const QTime time(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    if (!time.isValid())
        return std::nullopt;
    return time;
}

std::optional<LateRule> parseLateRule(const QString &text)
{
    const QStringList words = text.simplified().toLower().split(' ');
    if (words == QStringList{"now"})
        return LateRule{LateRule::Kind::Now, 0};
    if (words.size() != 2 || (words[0] != "wait" && words[0] != "skip"))
        return std::nullopt;
    bool ok = false;
    const int seconds = words[1].toInt(&ok);
    // From 0 up to and including a whole day, 86400 seconds.
    if (!ok || seconds < 0 || seconds > 24 * 3600)
        return std::nullopt;
    return LateRule{words[0] == "wait" ? LateRule::Kind::Wait : LateRule::Kind::Skip, seconds};
}

QString dayName(int qtDayOfWeek)
{
    // value() gives an empty string for a number outside 1 to 7, where indexing would be out of
    // range.
    const QString lower = DayNames.value(qtDayOfWeek - 1);
    return lower.left(1).toUpper() + lower.mid(1);
}

std::optional<double> parseLoudnessTarget(const QString &text)
{
    QString number = text.trimmed();
    // The unit is optional and may touch the number: "-18.5 LUFS" and "-18.5lufs" both give -18.5.
    // The four characters cut are the unit's.
    if (number.endsWith("LUFS", Qt::CaseInsensitive))
        number = number.chopped(4).trimmed();
    bool ok = false;
    const double target = number.toDouble(&ok);
    if (!ok || target < LoudnessTargetRange.first || target > LoudnessTargetRange.second)
        return std::nullopt;
    return target;
}

QString formatClockTimes(const QList<QTime> &times)
{
    QStringList parts;
    for (const QTime &time : times)
        parts << time.toString(time.second() == 0 ? "HH:mm" : "HH:mm:ss");
    return parts.join(", ");
}

QString formatMinuteRanges(const QList<MinuteRange> &ranges)
{
    // Works on plain numbers because QTime has no 24:00: an end of 1440 must come out as "24:00".
    auto clock = [](int minutes) {
        return QString("%1:%2").arg(minutes / 60, 2, 10, QChar('0')).arg(minutes % 60, 2, 10, QChar('0'));
    };
    QStringList parts;
    for (const MinuteRange &range : ranges)
        parts << clock(range.start) + "-" + clock(range.end);
    return parts.join(", ");
}

// Three or more days in a row become a range, two are listed: bits 0x5F give "Mon-Fri,Sun", Monday
// and Tuesday "Mon,Tue". Runs are not joined over the week's end, so Sat-Mon comes back as
// "Mon,Sat,Sun", the same set. No days give empty text, which parseDays refuses.
QString formatDays(DaySet days)
{
    QStringList parts;
    for (int day = 1; day <= 7;) {
        if (!hasDay(days, day)) {
            ++day;
            continue;
        }
        int last = day;
        while (last < 7 && hasDay(days, last + 1))
            ++last;
        if (last - day >= 2)
            parts << dayName(day) + "-" + dayName(last);
        else
            for (int each = day; each <= last; ++each)
                parts << dayName(each);
        day = last + 1;
    }
    return parts.join(',');
}

QString formatLateRule(const LateRule &late)
{
    switch (late.kind) {
    case LateRule::Kind::Now:
        return "now";
    case LateRule::Kind::Wait:
        return QString("wait %1").arg(late.seconds);
    case LateRule::Kind::Skip:
        return QString("skip %1").arg(late.seconds);
    }
    return {};
}

QString formatDateRange(const QDate &from, const QDate &until)
{
    if (!from.isValid() && !until.isValid())
        return {};
    // A null date prints as empty text, which leaves its side of ".." open.
    return from.toString("yyyy-MM-dd") + ".." + until.toString("yyyy-MM-dd");
}

Schedule parseSchedule(const QByteArray &bytes)
{
    Parser parser;
    QString text = QString::fromUtf8(bytes);
    // A byte order mark left in front would keep the first line from beginning with "[", and its
    // header would not be recognised.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    // Empty lines are kept, so that the index plus one is the line number an editor shows.
    const QStringList lines = text.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.endsWith('\r'))
            line.chop(1);
        parser.line(int(i) + 1, line);
    }
    parser.finish();
    return parser.schedule;
}

} // namespace vx
