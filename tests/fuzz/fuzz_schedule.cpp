// The schedule file: any bytes read as a schedule give every fault with a line of the file, only complete
// announcements, and rules that answer in bounded time.
#include "FuzzSupport.h"

#include "schedule/ScheduleFile.h"
#include "schedule/ScheduleRules.h"

#include <QCoreApplication>

using namespace vx;
using vx::fuzz::check;

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzz::bytesOf(data, size);
    const Schedule schedule = parseSchedule(bytes);

    const int lines = int(bytes.count('\n')) + 1;
    for (const ScheduleProblem &problem : schedule.problems) {
        check(problem.line >= 1 && problem.line <= lines, "a fault names a line of the file");
        check(!problem.text.isEmpty(), "a fault says what is wrong");
    }
    for (const Announcement &announcement : schedule.announcements) {
        check(!announcement.file.isEmpty() && !announcement.file.contains('/'), "an announcement has a file name");
        check(!announcement.times.isEmpty(), "an announcement has a time");
        check(announcement.line >= 1 && announcement.line <= lines, "an announcement names its line");
    }

    // The rules over a daylight-saving change, for the first few announcements (each looks a year ahead).
    static const QTimeZone zone("Europe/Berlin");
    const QDateTime at(QDate(2026, 3, 28), QTime(23, 0), zone);
    if (const std::optional<QDateTime> opens = nextOpening(schedule.hours, at, zone))
        check(*opens > at && isOpen(schedule.hours, *opens, zone), "the next opening is open");
    for (int index = 0; index < std::min<int>(3, int(schedule.announcements.size())); ++index)
        if (const std::optional<Occurrence> next = nextOccurrence(schedule, index, at, zone))
            check(next->at > at, "the next time is after now");
    for (const Occurrence &due : dueBetween(schedule, at, at.addDays(2), zone))
        check(due.at > at && due.at <= at.addDays(2), "what falls due lies in the span");
    return 0;
}
