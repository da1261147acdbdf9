// The schedule file and its rules in time, against a fixed time zone (Europe/Berlin, with both of its
// daylight-saving changes) and instants given outright: no clock of the machine is read.
#include "schedule/AnnouncementClock.h"
#include "schedule/ScheduleFile.h"
#include "schedule/ScheduleRules.h"
#include "schedule/ScheduleSource.h"
#include "schedule/ScheduleText.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

using namespace vx;

namespace {

// Berlin is one hour ahead of UTC in winter and two in summer, so 10:00 is 09:00 UTC in December
// and 08:00 UTC in July. The zone is handed to the rule functions, which keeps the results the
// same on a machine set to another one.
const QTimeZone Berlin("Europe/Berlin");

// A wall time in Berlin, "2026-12-14 09:00:00" (a Monday), as an instant.
QDateTime berlin(const QString &text)
{
    // Characters 0 to 9 are the date, character 10 is the blank, and the time starts at 11. Text
    // of another form parses to an invalid date or time, and so to an invalid instant.
    return QDateTime(QDate::fromString(text.left(10), "yyyy-MM-dd"), QTime::fromString(text.mid(11), "HH:mm:ss"),
                     Berlin);
}

// Takes the same text form as berlin(). Expected instants around a clock change are written this
// way, so that they do not depend on how QDateTime resolves an ambiguous wall time.
QDateTime utc(const QString &text)
{
    return QDateTime(QDate::fromString(text.left(10), "yyyy-MM-dd"), QTime::fromString(text.mid(11), "HH:mm:ss"),
                     Qt::UTC);
}

// Berlin's wall time, or with a final "Z" UTC (for the hour that comes twice, which a wall time cannot name).
QDateTime instant(const QString &text)
{
    // "2026-10-25 00:30:00Z" is the first 02:30 of that night in Berlin; the second is "2026-10-25
    // 01:30:00Z".
    return text.endsWith('Z') ? utc(text.chopped(1)) : berlin(text);
}

const QByteArray ShopFile = "; the shop's day\r\n"
                            "[Hours]\r\n"
                            "Mon=09:00-18:00\r\n"
                            "fri = 09:00-12:00, 11:00-13:00, 20:00-02:00\r\n"
                            "SAT=closed\r\n"
                            "Closed=2026-12-24,2026-12-31\r\n"
                            "\r\n"
                            "[messages]\r\n"
                            "Lunch.wav=Mon-Fri 11:00-14:00\r\n"
                            "Xmas.wav=2026-12-01..2026-12-24\r\n"
                            "# announcements\r\n"
                            "[Closing]\r\n"
                            "File=Closing.wav\r\n"
                            "Time=17:45, 17:45:00, 21:45:30\r\n"
                            "Days=Mon-Fri\r\n"
                            "Late=skip 30\r\n"
                            "[Sound]\r\n"
                            "Loudness=-18\r\n"
                            "[Opening]\r\n"
                            "file=Welcome.wav\r\n"
                            "time=09:00\r\n"
                            "From=2026-12-01\r\n"
                            "Until=2026-12-31\r\n";

} // namespace

// The tests of the rules are pure: text goes through parseSchedule, and the result is asked about
// a given instant. The clock is tested with a function that returns the time the test wants. Only
// the tests that step a running clock or follow a file on disk spend real time, so their waits and
// timeouts have to fit the intervals under test.
class TestSchedule : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this slot first and skips the other tests if it fails, so a machine without
    // zone data gives one clear message and not a long row of wrong times.
    void initTestCase() { QVERIFY2(Berlin.isValid(), "no time zone data: install tzdata (scripts/setup.sh does)"); }

    void aWholeFileReads()
    {
        const Schedule s = parseSchedule(ShopFile);
        QCOMPARE(s.problems, QList<ScheduleProblem>{});
        // Index 0 is Monday, and a range holds minutes since midnight: 9 × 60 = 540 and 18 × 60 =
        // 1080.
        QCOMPARE(s.hours.days[0], (std::optional<QList<MinuteRange>>(QList<MinuteRange>{{540, 1080}})));
        // A day has three states. Without a key, as Tuesday here, it is an empty optional and
        // counts as open all day; "closed" is an optional that holds an empty list; otherwise the
        // list holds the ranges. Mixing up the first two would turn open days into closed ones.
        QCOMPARE(s.hours.days[1], std::optional<QList<MinuteRange>>());
        QCOMPARE(s.hours.days[4]->size(), 3);
        // 20:00 is minute 1200 and 02:00 minute 120. An end below its start marks a range that
        // runs past midnight; it is stored as one range under the day it starts on, not split in
        // two.
        QCOMPARE(s.hours.days[4]->at(2), (MinuteRange{1200, 120}));
        QCOMPARE(s.hours.days[5], std::optional<QList<MinuteRange>>(QList<MinuteRange>{}));
        QCOMPARE(s.hours.closedDates, (QSet<QDate>{QDate(2026, 12, 24), QDate(2026, 12, 31)}));
        QCOMPARE(s.messages.keys(), (QStringList{"Lunch.wav", "Xmas.wav"}));
        // One bit per day, the lowest for Monday: Monday to Friday are the five low bits, 0x1F.
        QCOMPARE(s.messages["Lunch.wav"].days, DaySet(0x1F));
        QCOMPARE(s.messages["Xmas.wav"].until, QDate(2026, 12, 24));
        QCOMPARE(s.announcements.size(), 2);
        const Announcement &closing = s.announcements[0];
        QCOMPARE(closing.name, QString("Closing"));
        QCOMPARE(closing.line, 12);
        QCOMPARE(closing.times, (QList<QTime>{QTime(17, 45), QTime(21, 45, 30)})); // 17:45 and 17:45:00 are one
        QCOMPARE(closing.late, (LateRule{LateRule::Kind::Skip, 30}));
        const Announcement &opening = s.announcements[1];
        QCOMPARE(opening.file, QString("Welcome.wav"));
        // [Opening] has neither Late= nor Days=, so these two checks hold the defaults: wait 60,
        // and every day.
        QCOMPARE(opening.late, (LateRule{LateRule::Kind::Wait, 60}));
        QCOMPARE(opening.days, EveryDay);
        QCOMPARE(s.loudnessTarget, std::optional<double>(-18));
        QCOMPARE(parseSchedule("[Sound]\nLoudness=-18.5 LUFS\n").loudnessTarget, std::optional<double>(-18.5));
        // "off" gives an empty optional, not a target of 0, and is read in capitals too.
        QCOMPARE(parseSchedule("[sound]\nloudness=OFF\n").loudnessTarget, std::optional<double>());
    }

    // A line that cannot be read is named with its line and left out; the rest of the file applies.
    void badLinesAreNamedAndSkipped_data()
    {
        // Each file holds exactly one fault. "line" counts from 1, "says" is a fragment of the
        // message, and "announcements" is how many are left, which tells a dropped line from a
        // dropped section.
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("says");
        QTest::addColumn<int>("announcements");
        QTest::newRow("before any section") << QByteArray("Mon=09:00-18:00\n") << 1 << "before any section" << 0;
        QTest::newRow("not key=value") << QByteArray("[Hours]\nMon 09:00-18:00\n") << 2 << "neither" << 0;
        // The Mon line below the broken header must not be reported as well: the test allows one
        // problem in all, and that is the header's.
        QTest::newRow("a header unclosed") << QByteArray("[Hours\nMon=09:00-18:00\n") << 1 << "section header" << 0;
        QTest::newRow("no such day") << QByteArray("[Hours]\nMonday=09:00-18:00\n") << 2 << "is not a day" << 0;
        QTest::newRow("25 o'clock") << QByteArray("[Hours]\nMon=09:00-25:00\n") << 2 << "neither" << 0;
        // Equal ends are refused, though an end before the start is not: 20:00-02:00 is a night,
        // while 09:00-09:00 could mean nothing or a whole day.
        QTest::newRow("an empty range") << QByteArray("[Hours]\nMon=09:00-09:00\n") << 2 << "neither" << 0;
        QTest::newRow("a holiday that is no date")
            << QByteArray("[Hours]\nClosed=2026-02-30\n") << 2 << "not a date" << 0;
        QTest::newRow("a term of no kind")
            << QByteArray("[Messages]\nA.wav=weekdays\n") << 2 << "not a date range" << 0;
        QTest::newRow("dates backwards") << QByteArray("[Messages]\nA.wav=2026-12-24..2026-12-01\n") << 2
                                         << "not a date range" << 0;
        QTest::newRow("a loudness out of range") << QByteArray("[Sound]\nLoudness=-5\n") << 2 << "neither \"off\"" << 0;
        QTest::newRow("a sound key unknown") << QByteArray("[Sound]\nVolume=80\n") << 2 << "has no key" << 0;
        QTest::newRow("no File") << QByteArray("\n[Noon]\nTime=12:00\n") << 2 << "has no File=" << 0;
        QTest::newRow("no Time") << QByteArray("[Noon]\nFile=Noon.wav\n") << 1 << "has no Time=" << 0;
        QTest::newRow("a path for a file")
            << QByteArray("[Noon]\nFile=../Noon.wav\nTime=12:00\nFile=Noon.wav\n") << 2 << "not a file name" << 1;
        QTest::newRow("a hidden file") << QByteArray("[Noon]\nFile=.Noon.wav\nTime=12:00\nFile=Noon.wav\n") << 2
                                       << "a hidden or temporary file" << 1;
        QTest::newRow("a copy's temporary")
            << QByteArray("[Noon]\nFile=.syncthing.Noon.wav.tmp\nTime=12:00\nFile=Noon.wav\n") << 2
            << "a hidden or temporary file" << 1;
        QTest::newRow("a hidden message")
            << QByteArray("[Messages]\n.Lunch.wav=Mon-Fri\n") << 2 << "a hidden or temporary file" << 0;
        QTest::newRow("a bad time, the rest kept")
            << QByteArray("[Noon]\nFile=Noon.wav\nTime=12:00\nTime=12:60\n") << 4 << "not a time" << 1;
        QTest::newRow("a bad late rule") << QByteArray("[Noon]\nFile=Noon.wav\nTime=12:00\nLate=wait\n") << 4
                                         << "\"wait N\"" << 1;
        QTest::newRow("an unknown key") << QByteArray("[Noon]\nFile=Noon.wav\nTime=12:00\nVolume=3\n") << 4
                                        << "no key \"Volume\"" << 1;
        // Both dates can be read, and only together are they wrong; the fault is therefore put at
        // the header, and the whole announcement is left out.
        QTest::newRow("ends before it begins")
            << QByteArray("[Noon]\nFile=Noon.wav\nTime=12:00\nFrom=2026-12-02\nUntil=2026-12-01\n") << 1
            << "ends before it begins" << 0;
    }
    void badLinesAreNamedAndSkipped()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, line);
        QFETCH(QString, says);
        const Schedule s = parseSchedule(file);
        QCOMPARE(s.problems.size(), 1);
        QCOMPARE(s.problems[0].line, line);
        QVERIFY2(s.problems[0].text.contains(says), qPrintable(s.problems[0].text));
        QTEST(int(s.announcements.size()), "announcements");
    }

    void openingHours_data()
    {
        QTest::addColumn<QString>("at");
        QTest::addColumn<bool>("open");
        QTest::newRow("Monday before opening") << "2026-12-14 08:59:59" << false;
        QTest::newRow("Monday at opening") << "2026-12-14 09:00:00" << true;
        // A range includes its start and excludes its end: 17:59:59 is open and 18:00:00 closed.
        QTest::newRow("Monday's last second") << "2026-12-14 17:59:59" << true;
        QTest::newRow("Monday at closing") << "2026-12-14 18:00:00" << false;
        QTest::newRow("a day without a key") << "2026-12-15 03:00:00" << true;
        // 12:30 is past the end of 09:00-12:00 but inside 11:00-13:00; one range that holds the
        // time is enough.
        QTest::newRow("Friday, ranges that overlap joined") << "2026-12-18 12:30:00" << true;
        QTest::newRow("Friday afternoon") << "2026-12-18 13:00:00" << false;
        QTest::newRow("Friday night") << "2026-12-18 23:30:00" << true;
        // The hour belongs to Friday's 20:00-02:00, so Saturday's "closed" does not cut it off.
        // Looking only at the day's own ranges would close the shop at midnight.
        QTest::newRow("Friday's night into Saturday, which is closed") << "2026-12-19 01:59:59" << true;
        QTest::newRow("Saturday, once Friday's range ended") << "2026-12-19 02:00:00" << false;
        // 2026-12-24 is a Thursday, open all day without a key, so only the Closed= date can make
        // this false.
        QTest::newRow("a holiday on a day without a key") << "2026-12-24 12:00:00" << false;
        QTest::newRow("the day after a holiday") << "2026-12-25 12:00:00" << true;
    }
    void openingHours()
    {
        QFETCH(QString, at);
        const Schedule s = parseSchedule(ShopFile);
        QTEST(isOpen(s.hours, berlin(at), Berlin), "open");
        QVERIFY(isOpen(OpeningHours{}, berlin(at), Berlin)); // no hours: always open
    }

    // [Hours] keys name days as Days= does: one, a list, a range; each day once in the section, the first
    // line that names it standing.
    void hoursKeysNameDaysAsDaysDoes_data()
    {
        QTest::addColumn<QByteArray>("hours");
        QTest::addColumn<QStringList>("days"); // Monday first, as the window shows them
        QTest::addColumn<int>("line");         // of the one problem; 0: none
        QTest::addColumn<QString>("says");
        const QString open = "08:00-20:00";
        QTest::newRow("a range") << QByteArray("Mon-Fri=08:00-20:00\n")
                                 << QStringList{open, open, open, open, open, "", ""} << 0 << "";
        QTest::newRow("a list") << QByteArray("Sat,Sun=closed\n") << QStringList{"", "", "", "", "", "closed", "closed"}
                                << 0 << "";
        QTest::newRow("ranges and days in a list") << QByteArray("Mon-Wed,Fri=08:00-20:00\nthu=closed\n")
                                                   << QStringList{open, open, open, "closed", open, "", ""} << 0 << "";
        QTest::newRow("over the week's end")
            << QByteArray("Sat-Mon=08:00-20:00\n") << QStringList{open, "", "", "", "", open, open} << 0 << "";
        QTest::newRow("a day of a range named again: the range stands")
            << QByteArray("Mon-Fri=08:00-20:00\nWed=10:00-12:00\n") << QStringList{open, open, open, open, open, "", ""}
            << 3 << "\"Wed\" names Wed again; the hours of line 2";
        // The later line is dropped whole, not just its Wednesday: Monday, Tuesday, Thursday and
        // Friday stay without hours.
        QTest::newRow("a range over a day named before: the day stands")
            << QByteArray("Wed=10:00-12:00\nMon-Fri=08:00-20:00\n")
            << QStringList{"", "", "10:00-12:00", "", "", "", ""} << 3 << "names Wed again; the hours of line 2";
        QTest::newRow("one day in two spellings")
            << QByteArray("Mon=08:00-20:00\nmon=closed\n") << QStringList{open, "", "", "", "", "", ""} << 3
            << "names Mon again";
        QTest::newRow("a day twice in one key")
            << QByteArray("Mon-Wed,Tue=08:00-20:00\n") << QStringList{"", "", "", "", "", "", ""} << 2
            << "\"Mon-Wed,Tue\" names Tue twice";
        // A line whose hours cannot be read does not claim its days, so Wednesday is still free
        // for the next line and there is one problem, not two.
        QTest::newRow("a line left out names no day")
            << QByteArray("Mon-Fri=8-20\nWed=10:00-12:00\n") << QStringList{"", "", "10:00-12:00", "", "", "", ""} << 2
            << "neither \"closed\"";
        QTest::newRow("no day") << QByteArray("Mon-Fry=08:00-20:00\n") << QStringList{"", "", "", "", "", "", ""} << 2
                                << "is not a day";
    }
    void hoursKeysNameDaysAsDaysDoes()
    {
        QFETCH(QByteArray, hours);
        QFETCH(QStringList, days);
        QFETCH(int, line);
        QFETCH(QString, says);
        // The Closed= line follows the rows' keys, so each row also shows that a fault above it
        // does not stop the reading of the section.
        const Schedule s = parseSchedule("[Hours]\n" + hours + "Closed=2026-12-24\n");
        QStringList shown;
        // Turns the three states of a day into text: no key becomes an empty string, an empty list
        // "closed", and ranges their written form. A null QString equals the "" of the table.
        for (const std::optional<QList<MinuteRange>> &day : s.hours.days)
            shown << (!day ? QString() : day->isEmpty() ? QString("closed") : formatMinuteRanges(*day));
        QCOMPARE(shown, days);
        QCOMPARE(s.hours.closedDates, QSet<QDate>{QDate(2026, 12, 24)});
        QCOMPARE(s.problems.size(), line ? 1 : 0);
        if (line) {
            QCOMPARE(s.problems[0].line, line);
            QVERIFY2(s.problems[0].text.contains(says), qPrintable(s.problems[0].text));
        }
    }

    void theNextOpening_data()
    {
        QTest::addColumn<QString>("at");
        QTest::addColumn<QString>("opens");
        // A day without a key is open from its first minute, so the answer is midnight and not
        // some usual opening time.
        QTest::newRow("Monday evening: Tuesday has no key") << "2026-12-14 18:30:00"
                                                            << "2026-12-15 00:00:00";
        QTest::newRow("Saturday: Sunday has no key") << "2026-12-19 12:00:00"
                                                     << "2026-12-20 00:00:00";
        QTest::newRow("a holiday: Friday's first range") << "2026-12-24 12:00:00"
                                                         << "2026-12-25 09:00:00";
        QTest::newRow("Friday afternoon: its night") << "2026-12-18 14:00:00"
                                                     << "2026-12-18 20:00:00";
    }
    void theNextOpening()
    {
        QFETCH(QString, at);
        QFETCH(QString, opens);
        const Schedule s = parseSchedule(ShopFile);
        QCOMPARE(nextOpening(s.hours, berlin(at), Berlin), std::optional<QDateTime>(berlin(opens)));
        OpeningHours never;
        // With all seven days closed there is no opening to find; the search has to end with an
        // empty optional and not run on from day to day.
        never.days.fill(QList<MinuteRange>{});
        QCOMPARE(nextOpening(never, berlin(at), Berlin), std::optional<QDateTime>());
    }

    void whenAMessageMayPlay_data()
    {
        QTest::addColumn<QString>("terms");
        QTest::addColumn<QString>("at");
        QTest::addColumn<bool>("may");
        // Terms of different kinds must all hold, while of several ranges in one term a single
        // match is enough. 2026-12-16 is a Wednesday within the dates, so in the first three rows
        // only the time of day decides.
        const QString lunch = "2026-12-01..2026-12-24 Mon-Fri 10:00-12:00,15:00-17:00";
        QTest::newRow("inside every term") << lunch << "2026-12-16 11:00:00" << true;
        QTest::newRow("a range's end") << lunch << "2026-12-16 12:00:00" << false;
        QTest::newRow("the second range") << lunch << "2026-12-16 16:59:59" << true;
        QTest::newRow("a Saturday") << lunch << "2026-12-19 11:00:00" << false;
        // 2026-12-28 is a Monday and 11:00 lies in the first range, so only the date term can
        // refuse it.
        QTest::newRow("after the last day") << lunch << "2026-12-28 11:00:00" << false;
        QTest::newRow("on the last day") << lunch << "2026-12-24 11:00:00" << true;
        QTest::newRow("open start") << "..2026-12-10"
                                    << "2020-01-01 11:00:00" << true;
        QTest::newRow("open end") << "2026-12-20.."
                                  << "2026-12-19 23:59:59" << false;
        QTest::newRow("a night past midnight") << "22:00-02:00"
                                               << "2026-12-16 01:00:00" << true;
        QTest::newRow("days over the week's end") << "Sat-Mon"
                                                  << "2026-12-20 12:00:00" << true;
        QTest::newRow("no terms") << ""
                                  << "2026-12-16 11:00:00" << true;
        // A night past midnight belongs to the day it starts, as in [Hours]; 2026-12-18 is a Friday.
        QTest::newRow("Friday's night, on Saturday") << "Fri 22:00-02:00"
                                                     << "2026-12-19 01:00:00" << true;
        QTest::newRow("Friday's night, on Friday") << "Fri 22:00-02:00"
                                                   << "2026-12-18 23:00:00" << true;
        // 01:00 on Friday is part of the night that began on Thursday. Testing the weekday of the
        // instant itself would wrongly allow it.
        QTest::newRow("not Thursday's night") << "Fri 22:00-02:00"
                                              << "2026-12-18 01:00:00" << false;
        QTest::newRow("Friday's night, over") << "Fri 22:00-02:00"
                                              << "2026-12-19 02:00:00" << false;
        // The dates follow the same rule as the weekdays: 01:00 on the 19th still belongs to the
        // 18th, the last day. In the next row the same instant is refused, because the 18th lies
        // before the first day.
        QTest::newRow("the night of the last day") << "..2026-12-18 22:00-02:00"
                                                   << "2026-12-19 01:00:00" << true;
        QTest::newRow("not the night before the first day") << "2026-12-19.. 22:00-02:00"
                                                            << "2026-12-19 01:00:00" << false;
    }
    void whenAMessageMayPlay()
    {
        QFETCH(QString, terms);
        QFETCH(QString, at);
        const Schedule s = parseSchedule("[Messages]\nA.wav=" + terms.toUtf8() + "\n");
        QCOMPARE(s.problems, QList<ScheduleProblem>{});
        QTEST(mayPlay(s.messages.value("A.wav"), berlin(at), Berlin), "may");
    }

    // The wall time of a day as an instant: where the clock skips it (last Sunday of March, 02:00 to 03:00)
    // the change itself; where it comes twice (last Sunday of October, 03:00 back to 02:00) the first.
    void wallTimesAcrossDaylightSaving_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("instant"); // UTC
        QTest::newRow("winter") << QDate(2026, 12, 16) << QTime(10, 0) << "2026-12-16 09:00:00";
        QTest::newRow("summer") << QDate(2026, 7, 1) << QTime(10, 0) << "2026-07-01 08:00:00";
        // The clock goes from 01:59:59 straight to 03:00:00 at 01:00 UTC. 02:30 does not exist
        // that night and gives the moment of the change, the same instant as 03:00 two rows below.
        QTest::newRow("skipped: at the change") << QDate(2026, 3, 29) << QTime(2, 30) << "2026-03-29 01:00:00";
        QTest::newRow("just before the gap") << QDate(2026, 3, 29) << QTime(1, 59, 59) << "2026-03-29 00:59:59";
        QTest::newRow("just after the gap") << QDate(2026, 3, 29) << QTime(3, 0) << "2026-03-29 01:00:00";
        // The first 02:30 is still summer time, two hours ahead, hence 00:30 UTC; the second would
        // be 01:30 UTC. By 03:00 winter time holds, which makes the next row 02:00 UTC.
        QTest::newRow("twice: the first") << QDate(2026, 10, 25) << QTime(2, 30) << "2026-10-25 00:30:00";
        QTest::newRow("after the repeated hour") << QDate(2026, 10, 25) << QTime(3, 0) << "2026-10-25 02:00:00";
    }
    void wallTimesAcrossDaylightSaving()
    {
        QFETCH(QDate, date);
        QFETCH(QTime, time);
        QFETCH(QString, instant);
        QCOMPARE(resolveWallTime(date, time, Berlin), utc(instant));
    }

    // What is due between two looks at the clock: of each announcement its latest time in the span only, so
    // a clock stepped forward, or a PC woken from sleep, plays each at most once; a span that runs back
    // (the clock stepped back) holds nothing.
    void whatFallsDue_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("upTo");
        QTest::addColumn<QStringList>("due"); // "index@wall time@UTC instant"
        // A has two times on each day; B has one, on Mondays only. 2026-12-16 is a Wednesday, so B
        // is due just in the span that takes in Monday the 14th.
        const QByteArray two = "[A]\nFile=A.wav\nTime=10:00,10:00:30\n[B]\nFile=B.wav\nTime=10:00\nDays=Mon\n";
        // The span excludes its start and includes its end: 10:00:00 is due here, and a span that
        // starts at 10:00:30 does not hold that time. Spans laid end to end therefore neither miss
        // a time nor give it twice.
        QTest::newRow("one second") << two << "2026-12-16 09:59:59"
                                    << "2026-12-16 10:00:00" << QStringList{"0@10:00:00@2026-12-16 09:00:00"};
        QTest::newRow("both times passed: the latest")
            << two << "2026-12-16 09:59:59"
            << "2026-12-16 10:01:00" << QStringList{"0@10:00:30@2026-12-16 09:00:30"};
        // Between noon on the 12th and noon on the 16th A has eight times, of which only the last
        // is given; B keeps its Monday, two days before the span ends.
        QTest::newRow("three days asleep, a Monday among them")
            << two << "2026-12-12 12:00:00"
            << "2026-12-16 12:00:00" << QStringList{"0@10:00:30@2026-12-16 09:00:30", "1@10:00:00@2026-12-14 09:00:00"};
        QTest::newRow("the clock stepped back") << two << "2026-12-16 10:01:00"
                                                << "2026-12-16 09:00:00" << QStringList{};
        QTest::newRow("not yet") << two << "2026-12-16 10:00:30"
                                 << "2026-12-16 11:00:00" << QStringList{};
        const QByteArray night = "[N]\nFile=N.wav\nTime=02:30\n";
        QTest::newRow("a time the clock skips, at the change")
            << night << "2026-03-29 01:59:59"
            << "2026-03-29 03:00:00" << QStringList{"0@02:30:00@2026-03-29 01:00:00"};
        QTest::newRow("a time that comes twice: once")
            << night << "2026-10-25 01:30:00"
            << "2026-10-25 04:00:00" << QStringList{"0@02:30:00@2026-10-25 00:30:00"};
        // The span starts at the first 02:30, which is excluded, and the second one at 01:30 UTC
        // lies inside it. Nothing is due, since a time stands for its first coming only.
        QTest::newRow("... and not at its second coming") << night << "2026-10-25 00:30:00Z"
                                                          << "2026-10-25 04:00:00" << QStringList{};
        const QByteArray dated = "[D]\nFile=D.wav\nTime=12:00\nFrom=2026-12-16\nUntil=2026-12-16\n";
        // From= and Until= both include their day. Noon on the 17th is in the span as well but
        // past Until=, so one time is due.
        QTest::newRow("on its one day") << dated << "2026-12-16 00:00:00"
                                        << "2026-12-17 23:00:00" << QStringList{"0@12:00:00@2026-12-16 11:00:00"};
        QTest::newRow("outside it") << dated << "2026-12-17 00:00:00"
                                    << "2026-12-20 23:00:00" << QStringList{};
    }
    void whatFallsDue()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, after);
        QFETCH(QString, upTo);
        const Schedule s = parseSchedule(file);
        QCOMPARE(s.problems, QList<ScheduleProblem>{});
        QStringList due;
        for (const Occurrence &o : dueBetween(s, instant(after), instant(upTo), Berlin))
            due << QString("%1@%2@%3")
                       .arg(o.announcement)
                       .arg(o.wallTime.toString("HH:mm:ss"), o.at.toUTC().toString("yyyy-MM-dd HH:mm:ss"));
        QTEST(due, "due");
    }

    void theNextTime()
    {
        const Schedule s = parseSchedule(ShopFile);
        // Friday evening: Closing at 21:45:30, Opening not before Saturday 09:00.
        std::optional<Occurrence> next = nextOccurrence(s, berlin("2026-12-18 18:00:00"), Berlin);
        // At 18:00 the 17:45 of Closing is over, which leaves 21:45:30 as its time for the
        // evening.
        QVERIFY(next);
        QCOMPARE(next->announcement, 0);
        QCOMPARE(next->at, berlin("2026-12-18 21:45:30"));
        // After it, Closing has no time before Monday (Mon-Fri); Opening comes Saturday at 09:00.
        next = nextOccurrence(s, berlin("2026-12-18 21:45:30"), Berlin);
        QVERIFY(next);
        // Asked at 21:45:30 itself, the search gives a later time, so feeding each result back in
        // moves on. Opening hours play no part here: Saturday is closed, and its 09:00 is found
        // all the same.
        QCOMPARE(next->announcement, 1);
        QCOMPARE(next->at, berlin("2026-12-19 09:00:00"));
        // Opening ends with the year.
        QCOMPARE(nextOccurrence(s, 1, berlin("2026-12-31 09:00:00"), Berlin), std::optional<Occurrence>());
    }

    // The next time an announcement is played, not given up: one due while the shop is closed is, one due at
    // the very moment of closing plays.
    void theNextTimePlayed_data()
    {
        QTest::addColumn<int>("announcement");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("played"); // "never": none within a year
        // isOpen() is already false at 18:00:00, yet a closing announcement has to be heard, so
        // the end of a range counts as inside for this question.
        QTest::newRow("at the moment of closing") << 0 << "2026-12-14 12:00:00"
                                                  << "2026-12-14 18:00:00";
        QTest::newRow("after closing: the next day's") << 0 << "2026-12-14 18:00:00"
                                                       << "2026-12-15 18:00:00";
        QTest::newRow("a holiday's given up") << 0 << "2026-12-23 18:00:00"
                                              << "2026-12-25 18:00:00";
        // On Friday 21:00 falls between the ranges that end at 18:00 and begin at 22:00, and
        // Saturday is closed. Sunday has no key and is open all day, so its 18:00 is the next one
        // played.
        QTest::newRow("a closed day's given up, a day without hours plays") << 0 << "2026-12-18 18:00:00"
                                                                            << "2026-12-20 18:00:00";
        // 01:00 from Tuesday to Friday falls while the shop is closed. On Saturday it lies in
        // Friday's 22:00-02:00 and plays, although Saturday itself is closed.
        QTest::newRow("a night of the day before") << 1 << "2026-12-14 12:00:00"
                                                   << "2026-12-19 01:00:00";
        QTest::newRow("only on closed days") << 2 << "2026-12-14 12:00:00"
                                             << "never";
    }
    void theNextTimePlayed()
    {
        QFETCH(int, announcement);
        QFETCH(QString, after);
        QFETCH(QString, played);
        // 2026-12-14 is a Monday.
        const Schedule s = parseSchedule("[Hours]\nMon=09:00-18:00\nTue=09:00-18:00\nWed=09:00-18:00\n"
                                         "Thu=09:00-18:00\nFri=09:00-18:00, 22:00-02:00\nSat=closed\n"
                                         "Closed=2026-12-24\n"
                                         "[Closing]\nFile=Closing.wav\nTime=18:00, 21:00\n"
                                         "[Night]\nFile=Night.wav\nTime=01:00\nDays=Tue-Sat\n"
                                         "[Saturday]\nFile=Saturday.wav\nTime=12:00\nDays=Sat\n");
        QCOMPARE(s.problems, QList<ScheduleProblem>{});
        const std::optional<Occurrence> next = nextPlayedOccurrence(s, announcement, berlin(after), Berlin);
        QCOMPARE(next ? next->at.toTimeZone(Berlin).toString("yyyy-MM-dd HH:mm:ss") : QString("never"), played);
        if (next)
            QCOMPARE(next->announcement, announcement);
    }

    // The clock as the program runs it, against a wall clock the test moves: what it says falls due, and
    // when it means to look again.
    void theClockSaysEachTimeOnce()
    {
        // The clock reads this variable by reference, so assigning to it moves the time. Nothing
        // is noticed until check() is called, which keeps the steps below exact.
        QDateTime wall = berlin("2026-12-16 09:58:00");
        AnnouncementClock clock([&wall] { return wall; }, Berlin);
        QStringList said;
        connect(&clock, &AnnouncementClock::due, this, [&said](const Announcement &, const Occurrence &o) {
            said << QString("%1@%2").arg(o.announcement).arg(o.wallTime.toString("HH:mm:ss"));
        });
        clock.setSchedule(parseSchedule("[A]\nFile=A.wav\nTime=09:59,10:00,10:30\n[B]\nFile=B.wav\nTime=10:00\n"));
        wall = berlin("2026-12-16 09:59:30");
        clock.check();
        QCOMPARE(said, QStringList{}); // not watching yet: nothing is owed for the time before start()

        clock.start();
        QCOMPARE(clock.nextWake(), berlin("2026-12-16 10:00:00")); // within the minute: the time itself
        // One millisecond late, as a timer may well fire: 10:00:00 has to count as passed, and the
        // next wake-up is reckoned from this moment.
        wall = QDateTime(QDate(2026, 12, 16), QTime(10, 0, 0, 1), Berlin);
        clock.check();
        QCOMPARE(said, (QStringList{"0@10:00:00", "1@10:00:00"})); // two at once: in file order
        QCOMPARE(clock.nextWake(), wall.addMSecs(60 * 1000));      // the next is half an hour off: a minute at most

        wall = berlin("2026-12-16 09:00:00"); // stepped back an hour: 10:00 does not come again
        clock.check();
        wall = berlin("2026-12-16 10:00:30");
        // The span since the last look, 09:00 to 10:00:30, holds 10:00 again. A clock that
        // remembered only that look would say both announcements a second time.
        clock.check();
        QCOMPARE(said.size(), 2);

        // Since 10:00:30 the day before, A has passed 10:30 and then all three times of the new
        // day; one look gives one entry for each announcement.
        wall = berlin("2026-12-17 11:00:00"); // asleep for a day: only A's latest time, B's latest
        clock.check();
        QCOMPARE(said.mid(2), (QStringList{"0@10:30:00", "1@10:00:00"}));

        clock.stop();
        wall = berlin("2026-12-18 11:00:00");
        clock.check();
        clock.start(); // what passed while stopped is not owed
        // Neither the check() while stopped nor the new start() says anything, though 10:00 and
        // 10:30 of the 18th have gone by: two entries from the first look and two after the sleep
        // make four.
        QCOMPARE(said.size(), 4);
        QVERIFY(!clock.nextWake().isNull());

        clock.setSchedule(parseSchedule("[Hours]\nMon=closed\n")); // nothing to announce: no wake-ups
        QVERIFY(clock.nextWake().isNull());
        clock.setSchedule(parseSchedule("[A]\nFile=A.wav\nTime=12:00\n"));
        QCOMPARE(clock.nextWake(), wall.addMSecs(60 * 1000));
    }

    // The clock and the schedule meeting: a wall clock stepped forward (or a PC woken) is noticed within
    // the step watch's interval, not at the next minute's wake-up; a schedule given again owes what both
    // versions announce for the time the change took; a schedule given while the clock says what fell due
    // changes nothing of what it says.
    void theClockMeetsStepsAndNewSchedules()
    {
        // The wall clock here is the base time plus the real time elapsed plus a step. It runs on
        // by itself, and changing stepMs makes it jump while the monotonic timers notice nothing.
        QElapsedTimer real;
        real.start();
        qint64 stepMs = 0;
        const QDateTime base = berlin("2026-12-16 10:00:00");
        AnnouncementClock stepped([&] { return base.addMSecs(real.elapsed() + stepMs); }, Berlin);
        stepped.setStepWatchInterval(100);
        QList<QDateTime> saidAt;
        connect(&stepped, &AnnouncementClock::due, this,
                [&](const Announcement &, const Occurrence &) { saidAt << base.addMSecs(real.elapsed() + stepMs); });
        stepped.setSchedule(parseSchedule("[A]\nFile=A.wav\nTime=10:05:01\n"));
        stepped.start(); // wakes in a minute of the monotonic clock
        QTest::qWait(200);
        // The wake-up set at the start is about a minute away, far beyond the 5 s allowed below.
        // Only the step watch, looking every 100 ms, can see the jump in time and set a new
        // wake-up for 10:05:01, some 0.8 s ahead.
        stepMs = 300 * 1000; // the wall clock jumps five minutes: 10:05:00.2
        QTRY_COMPARE_WITH_TIMEOUT(saidAt.size(), 1, 5000);
        QVERIFY2(berlin("2026-12-16 10:05:01").msecsTo(saidAt.first()) < 1000,
                 qPrintable(saidAt.first().toString(Qt::ISODateWithMs)));

        QDateTime wall = berlin("2026-12-16 10:00:00");
        AnnouncementClock clock([&wall] { return wall; }, Berlin);
        QStringList said;
        connect(&clock, &AnnouncementClock::due, this, [&](const Announcement &a, const Occurrence &o) {
            said << a.file + "@" + o.wallTime.toString("HH:mm:ss") + " " + formatLateRule(a.late);
            // Replaces the schedule from inside the signal, once. C must still be said afterwards,
            // so the clock cannot go on reading a list that this call has just changed.
            if (said.size() == 1 && a.file == "A.wav") // a file read while the first is said
                clock.setSchedule(parseSchedule("[X]\nFile=X.wav\nTime=09:00\n"));
        });
        clock.setSchedule(parseSchedule("[A]\nFile=A.wav\nTime=10:00:30\n[B]\nFile=B.wav\nTime=10:00:30\n"
                                        "[C]\nFile=C.wav\nTime=10:00:30\n"));
        clock.start();
        wall = berlin("2026-12-16 10:00:40"); // the file rewritten before the clock looked: A stays, B goes,
        // The clock last looked at 10:00:00, so 10:00:30 is still owed. A and C announce it in
        // both versions and are said with their new values, hence "now" for A; B is gone, and D
        // was not there at 10:00:35.
        clock.setSchedule(parseSchedule("[A]\nFile=A.wav\nTime=10:00:30\nLate=now\n[C]\nFile=C.wav\nTime=10:00:30,"
                                        "11:00\n[D]\nFile=D.wav\nTime=10:00:35\n")); // D is new
        QTRY_COMPARE_WITH_TIMEOUT(said, (QStringList{"A.wav@10:00:30 now", "C.wav@10:00:30 wait 60"}), 1000);
    }

    // The file is read at once and again once a change has stood for 2 s, also when a copy program renames
    // a new file over it; its faults are logged once each, with their lines.
    void theFileIsFollowed()
    {
        QTemporaryDir folder;
        auto write = [&folder](const QByteArray &bytes, bool byRename) {
            const QString path = folder.filePath(ScheduleFileName);
            QFile file(byRename ? folder.filePath(".syncthing.Schedule.ini.tmp") : path);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size());
            file.close();
            // The C rename() replaces an existing target in one step, as copy programs do, whereas
            // QFile::rename() refuses one. The path then names a different file from the one that
            // was watched.
            if (byRename)
                QVERIFY(::rename(qPrintable(file.fileName()), qPrintable(path)) == 0);
        };
        ScheduleSource source(folder.path());
        QCOMPARE(source.schedule().announcements.size(), 0); // absent: no schedule
        QSignalSpy changed(&source, &ScheduleSource::changed);

        write("[A]\nFile=A.wav\nTime=10:00\n", false);
        // The change has to stand for 2 s before it is read, so the 4 s leave a margin; a timeout
        // near 2 s would fail on a busy machine.
        QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 1, 4000);
        QCOMPARE(source.schedule().announcements.value(0).file, QString("A.wav"));

        // Must come before the write. The text has to match the whole message, and the test also
        // fails if the message is not logged at all.
        QTest::ignoreMessage(QtWarningMsg, "Schedule.ini, line 3: \"25:00\" is not a time HH:MM or HH:MM:SS; the "
                                           "line is left out");
        write("[B]\nFile=B.wav\nTime=25:00\nTime=11:00\n", true);
        QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 2, 4000);
        QCOMPARE(source.schedule().announcements.value(0).file, QString("B.wav"));
        write("[C]\nFile=C.wav\nTime=12:00\n", true); // and again: the watch was added back
        QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 3, 4000);
        QCOMPARE(source.schedule().announcements.value(0).file, QString("C.wav"));
        source.reload(); // the same content again: nothing new to say
        QCOMPARE(changed.count(), 3);
    }

    // A copy that writes the file in place slowly, in two halves a second apart, is read once it has
    // stood still for 2 s: whole, never half-way with the faults of a line cut short. What the Schedule
    // window's Save wrote whole is read at once.
    void aFileWrittenSlowlyIsReadWhole()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(ScheduleFileName);
        ScheduleSource source(folder.path());
        QList<std::pair<qsizetype, qsizetype>> read; // announcements and faults at each notice
        connect(&source, &ScheduleSource::changed, this, [&] {
            read.append({source.schedule().announcements.size(), source.schedule().problems.size()});
        });

        const QByteArray whole = "[A]\nFile=A.wav\nTime=10:00\n[B]\nFile=B.wav\nTime=11:00\n";
        // Cuts the last line after "Ti". Read at that point, the file would have a line without
        // "=" and a section without a time, so a reading made too early shows up as faults.
        const qsizetype half = whole.indexOf("Time=11:00") + 2;
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // flush() is needed because QFile buffers its writes: without it both halves would reach
        // the disk together and the test would prove nothing.
        QVERIFY(file.write(whole.left(half)) == half && file.flush());
        // One second is shorter than the 2 s the file must stand still, so the second half has to
        // start that wait afresh.
        QTest::qWait(1000);
        QVERIFY(file.write(whole.mid(half)) == whole.size() - half && file.flush());
        file.close();
        QTRY_VERIFY_WITH_TIMEOUT(!read.isEmpty(), 4000);
        // Leaves time for a surplus notice to arrive. The comparison below then wants exactly one,
        // with two announcements and no faults.
        QTest::qWait(500);
        QCOMPARE(read, (QList<std::pair<qsizetype, qsizetype>>{{2, 0}}));

        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write("[C]\nFile=C.wav\nTime=12:00\n") > 0);
        file.close();
        source.reload();
        // Checked without returning to the event loop: reload() has to read and signal before it
        // returns, with no wait for the file to settle.
        QCOMPARE(read.size(), 2);
        QCOMPARE(source.schedule().announcements.value(0).file, QString("C.wav"));
    }

    // What the window writes of a value is the file's own form, and reads back as the same value.
    void valuesWriteAsTheyRead()
    {
        // These texts are already in the form the writer chooses, so they come back unchanged: two
        // neighbouring days stay a list, and three or more become a range.
        const QStringList days = {"Mon", "Mon,Tue", "Mon-Wed", "Mon-Fri,Sun", "Mon,Wed-Fri", "Mon-Sun", "Sat,Sun"};
        for (const QString &text : days)
            QCOMPARE(formatDays(*parseDays(text)), text);
        // A set of days does not remember where its range began, so the days are written in week
        // order from Monday.
        QCOMPARE(formatDays(*parseDays("Sat-Mon")), QString("Mon,Sat,Sun"));
        for (const char *text : {"09:00-18:00", "00:00-24:00", "09:00-13:00, 20:00-02:00"}) {
            QList<MinuteRange> ranges;
            for (const QString &part : QString(text).split(", "))
                ranges << *parseMinuteRange(part);
            QCOMPARE(formatMinuteRanges(ranges), QString(text));
        }
        // Seconds are written only when they are not zero.
        QCOMPARE(formatClockTimes({QTime(9, 5), QTime(21, 45, 30)}), QString("09:05, 21:45:30"));
        for (const char *text : {"now", "wait 0", "wait 60", "skip 30"})
            QCOMPARE(formatLateRule(*parseLateRule(text)), QString(text));
        QString why;
        for (const char *text : {"2026-12-01..2026-12-24", "2026-12-01..", "..2026-12-24"}) {
            const MessageTerms terms = *parseMessageTerms(text, why);
            QCOMPARE(formatDateRange(terms.from, terms.until), QString(text));
        }
        QCOMPARE(formatDateRange({}, {}), QString());
    }

    // The window's edits rewrite only the lines they change; what they write reads back as meant.
    void editsKeepEveryOtherLine()
    {
        // The edits run on one text, each seeing the result of those before it. Sections and day
        // keys are found in any case, whereas message keys are file names and must match exactly.
        ScheduleText text(ShopFile);
        text.setValue("HOURS", "mon", "08:00-20:00");  // a key in place, its spelling kept
        text.setValue("Hours", "Sun", "closed");       // a key added after the section's last
        text.setValue("Messages", "lunch.wav", "Sat"); // file names are exact: a new key
        text.setValue("Messages", "Xmas.wav", "");     // removed
        text.setValue(parseSchedule(text.bytes()).announcements[0].line, "Late", "now");
        text.removeSection(parseSchedule(text.bytes()).announcements[1].line);
        // With two sections called Closing a name cannot tell them apart, so the new one is
        // addressed by its line. Its keys go in below that header, which keeps the number valid
        // for both calls.
        const int added = text.addSection("Closing"); // a second section of the same name
        text.setValue(added, "File", "Closing.wav");
        text.setValue(added, "Time", "21:50");
        text.setValue("Sound", "Loudness", "-20");

        // What no edit touched keeps its bytes: the blanks and overlapping ranges of the fri line,
        // the comments, the repeated 17:45 and the CR LF ends.
        const QByteArray expected = "; the shop's day\r\n"
                                    "[Hours]\r\n"
                                    "Mon=08:00-20:00\r\n"
                                    "fri = 09:00-12:00, 11:00-13:00, 20:00-02:00\r\n"
                                    "SAT=closed\r\n"
                                    "Closed=2026-12-24,2026-12-31\r\n"
                                    "Sun=closed\r\n"
                                    "\r\n"
                                    "[messages]\r\n"
                                    "Lunch.wav=Mon-Fri 11:00-14:00\r\n"
                                    "lunch.wav=Sat\r\n"
                                    "# announcements\r\n"
                                    "[Closing]\r\n"
                                    "File=Closing.wav\r\n"
                                    "Time=17:45, 17:45:00, 21:45:30\r\n"
                                    "Days=Mon-Fri\r\n"
                                    "Late=now\r\n"
                                    "[Sound]\r\n"
                                    "Loudness=-20\r\n"
                                    "\r\n"
                                    "[Closing]\r\n"
                                    "File=Closing.wav\r\n"
                                    "Time=21:50\r\n";
        // Line by line, so that a failure shows the line that differs.
        QCOMPARE(QString::fromUtf8(text.bytes()).split("\r\n"), QString::fromUtf8(expected).split("\r\n"));
        const Schedule after = parseSchedule(text.bytes());
        QCOMPARE(after.problems, QList<ScheduleProblem>{});
        QCOMPARE(after.hours.days[0], (std::optional<QList<MinuteRange>>(QList<MinuteRange>{{480, 1200}})));
        QCOMPARE(after.hours.days[6], std::optional<QList<MinuteRange>>(QList<MinuteRange>{}));
        QCOMPARE(after.messages.keys(), (QStringList{"Lunch.wav", "lunch.wav"}));
        QCOMPARE(after.announcements.size(), 2);
        QCOMPARE(after.announcements[0].late.kind, LateRule::Kind::Now);
        QCOMPARE(after.announcements[1].times, QList<QTime>{QTime(21, 50)});

        QTemporaryDir folder;
        const QString path = folder.filePath(ScheduleFileName);
        // save() returns an empty optional on success and an error otherwise, the reverse of a
        // bool. The folder that does not exist, below, checks the other case.
        QCOMPARE(text.save(path), std::optional<QString>());
        QFile saved(path);
        // Opened without the Text flag, so the CR LF ends are compared as they lie on disk.
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), expected);
        QVERIFY(text.save(folder.filePath("no such folder/" + ScheduleFileName)).has_value());
    }
};

// No widgets are needed, so a plain QCoreApplication is enough; its event loop still has to run
// for the timers and the file watching above.
QTEST_GUILESS_MAIN(TestSchedule)
#include "test_schedule.moc"
