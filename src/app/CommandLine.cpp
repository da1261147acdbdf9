/*
 * Answers a command line in the terminal and gives the status to exit with, or nullopt when there
 * are no arguments and the caller should carry on. The first word selects the report or the help;
 * other words are refused with status 2. A report takes out its folder, then checks its dates, and
 * reads the log only once both hold. Results go to stdout and complaints to stderr, so the CSV can
 * be redirected on its own.
 */
#include "app/CommandLine.h"

#include "playback/AsRunLog.h"
#include "playback/AsRunReport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>

namespace vx {

namespace {

constexpr int UsageError = 2;

// Writes UTF-8 whatever the locale. The text is passed as data and not as a format, so a percent
// sign in a file name or argument does no harm.
void print(std::FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
}

// Returns the status so that a caller can complain and leave in one statement. It differs from the
// 1 of an incomplete report.
int refuse(const QString &why)
{
    print(stderr, QStringLiteral("vantorix: %1\nTry 'vantorix --help'.\n").arg(why));
    return UsageError;
}

int help()
{
    // The text goes through arg, so a further %1 anywhere in it would also be replaced by the
    // folder.
    print(stdout, QStringLiteral("Usage: vantorix [--headless | --report [--folder DIR] [FROM [TO]] | --help]\n"
                                 "\n"
                                 "Without arguments, Vantorix starts and opens its window.\n"
                                 "\n"
                                 "  --headless            play the stored playlist in the stored mode without a\n"
                                 "                        window (no display needed), from 5 s after the start;\n"
                                 "                        SIGTERM or SIGINT ends it as Exit does. Ends at once\n"
                                 "                        with status 78 when there is no playlist to play\n"
                                 "  --report [FROM [TO]]  print what the as-run log recorded from day FROM to day TO\n"
                                 "                        (YYYY-MM-DD, each today when left out) as CSV, one line\n"
                                 "                        per item and kind:\n"
                                 "                        item,kind,plays,failures,seconds_played,first,last,skips\n"
                                 "                        plays ran to their end, failures could not be played;\n"
                                 "                        seconds_played also counts items cut short; skips\n"
                                 "                        counts items given up without a start\n"
                                 "  --folder DIR          with --report: read the day files in DIR instead (one\n"
                                 "                        shop's as-run folder gathered at head office)\n"
                                 "  --help                print this help\n"
                                 "\n"
                                 "The as-run log, a CSV file per day of every message and CD track played, is in\n"
                                 "%1\n")
                      .arg(QDir::toNativeSeparators(asRun::defaultFolder())));
    return 0;
}

// The words after --report: --folder DIR (or --folder=DIR) anywhere, taken out first, and the dates.
int report(QStringList dates)
{
    QString folder = asRun::defaultFolder();
    for (qsizetype i = 0; i < dates.size(); ++i) {
        if (dates[i] != "--folder" && !dates[i].startsWith("--folder="))
            continue;
        // Guards the takeAt below, which needs a word after the option.
        if (dates[i] == "--folder" && i + 1 == dates.size())
            return refuse(QStringLiteral("--folder needs the folder to read"));
        // The value is taken out before the option, while i still points at the option. From "FROM
        // --folder DIR TO", i is 1: takeAt(2) yields DIR, removeAt(1) drops the option, and FROM
        // and TO remain.
        folder = dates[i] == "--folder" ? dates.takeAt(i + 1) : dates[i].mid(int(qstrlen("--folder=")));
        dates.removeAt(i);
        // Also refuses "--folder=" with nothing after it, since an empty path is no folder.
        if (!QFileInfo(folder).isDir())
            return refuse(QStringLiteral("'%1' is not a folder").arg(folder));
        // Only the first --folder is taken. A second one stays among the dates and is refused
        // there.
        break;
    }
    if (dates.size() > 2)
        return refuse(
            QStringLiteral("--report takes at most two dates, FROM and TO; '%1' is one too many").arg(dates.at(2)));
    // Both days start as today and are overwritten by position, so FROM alone reports from that
    // day up to today. The size check above keeps the index within these two.
    QList<QDate> days{QDate::currentDate(), QDate::currentDate()};
    for (qsizetype i = 0; i < dates.size(); ++i) {
        const std::optional<QDate> day = asRun::parseDay(dates[i]);
        if (!day)
            return refuse(QStringLiteral("'%1' is not a date of the form YYYY-MM-DD").arg(dates[i]));
        days[i] = *day;
    }
    // Equal days pass and give a report of one day. A lone FROM in the future is refused here, as
    // TO is still today.
    if (days[0] > days[1])
        return refuse(QStringLiteral("the first day, %1, is after the last, %2")
                          .arg(days[0].toString(Qt::ISODate), days[1].toString(Qt::ISODate)));

    const AsRunReport summary = summariseAsRun(folder, days[0], days[1]);
    const QByteArray csv = asRunReportCsv(summary.rows);
    std::fwrite(csv.constData(), 1, size_t(csv.size()), stdout);
    // The rows are printed even when there are problems; status 1 then tells a script that the
    // summary is not complete.
    for (const QString &problem : summary.problems)
        print(stderr, QStringLiteral("vantorix: %1\n").arg(problem));
    return summary.complete ? 0 : 1;
}

} // namespace

std::optional<int> answerCommandLine(int &argc, char **argv)
{
    if (argc <= 1)
        return std::nullopt;
    // Lives only for this call, as a process may hold one application object at a time and the
    // caller may need its own afterwards. The early return above avoids creating it at all.
    const QCoreApplication app(argc, argv);
    const QStringList words = QCoreApplication::arguments().mid(1);
    if (words.first() == "--report")
        return report(words.mid(1));
    // Help stands alone: a word after it is refused by name.
    if (words.first() == "--help")
        return words.size() == 1 ? help() : refuse(QStringLiteral("unknown argument '%1'").arg(words.at(1)));
    return refuse(QStringLiteral("unknown argument '%1'").arg(words.first()));
}

} // namespace vx
