/*
 * Sums the as-run logs of a span of days into one row for each item and kind, and writes such rows
 * as CSV. summariseAsRun chooses the files by the day in their names and gives each to addDay,
 * which adds to one map shared by all the days, so an item played on three days still makes one
 * row. A bad line or an unreadable day becomes a problem text and the summing goes on. At the end
 * compareNames replaces the map's plain string order.
 */
#include "playback/AsRunReport.h"

#include "playback/AsRunLog.h"

#include <QDir>
#include <QFile>
#include <QMap>

#include <algorithm>

namespace vx {

namespace {

// Names without regard to case, runs of digits by their value, so "Track 2" comes before "Track 10".
int compareNames(const QString &a, const QString &b)
{
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            const qsizetype startA = i, startB = j;
            while (i < a.size() && a[i].isDigit())
                ++i;
            while (j < b.size() && b[j].isDigit())
                ++j;
            // Equal values compare equal whatever their leading zeros.
            QStringView digitsA = QStringView(a).mid(startA, i - startA);
            QStringView digitsB = QStringView(b).mid(startB, j - startB);
            // One digit is kept, so "000" becomes "0" and not an empty run.
            while (digitsA.size() > 1 && digitsA.front() == u'0')
                digitsA = digitsA.mid(1);
            while (digitsB.size() > 1 && digitsB.front() == u'0')
                digitsB = digitsB.mid(1);
            // Without leading zeros the longer run is the larger number, so "10" beats "9" by two
            // digits to one. Nothing is converted, so a long run cannot overflow.
            if (digitsA.size() != digitsB.size())
                return digitsA.size() < digitsB.size() ? -1 : 1;
            if (const int order = digitsA.compare(digitsB))
                return order;
            continue;
        }
        const QChar ca = a[i].toCaseFolded(), cb = b[j].toCaseFolded();
        if (ca != cb)
            return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size() || j < b.size())
        return i < a.size() ? 1 : -1;
    // Names such as "track 02" and "Track 2" tie up to here. The exact comparison still orders
    // them, so 0 means identical strings and the rows of one item stay together when sorted.
    return a.compare(b);
}

// Adds the lines of one day's log; false when it cannot be read.
bool addDay(const QString &path, QMap<QPair<QString, QString>, AsRunSummary> &sums, QStringList &problems)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        problems << QStringLiteral("%1 cannot be read: %2").arg(QDir::toNativeSeparators(path), file.errorString());
        return false;
    }
    // A log that ends with a newline gives an empty last element. A bad but finished last line
    // therefore counts as skipped below, and only one without its newline is excused.
    const QList<QByteArray> lines = file.readAll().split('\n');
    int skipped = 0;
    for (qsizetype n = 0; n < lines.size(); ++n) {
        QByteArray line = lines[n];
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty() || (n == 0 && line == asRun::Header))
            continue;
        const std::optional<AsRunEntry> entry = asRun::parseEntry(QString::fromUtf8(line));
        if (!entry) {
            // The program may be writing the last line right now.
            if (n + 1 < lines.size())
                ++skipped;
            continue;
        }
        AsRunSummary &sum = sums[{entry->item, entry->kind}];
        sum.item = entry->item;
        sum.kind = entry->kind;
        // Any other result adds its time, also that of an item cut short. An end before the start,
        // as after a clock set back, adds 0 instead of taking time away.
        if (entry->result == "failed")
            ++sum.failures;
        else if (entry->result == "skipped")
            ++sum.skips;
        else
            sum.playedMs += std::max<qint64>(0, entry->start.msecsTo(entry->end));
        if (entry->result == "played")
            ++sum.plays;
        if (!sum.first.isValid() || entry->start < sum.first)
            sum.first = entry->start;
        if (!sum.last.isValid() || sum.last < entry->start)
            sum.last = entry->start;
    }
    if (skipped > 0)
        problems << QStringLiteral("%1: %2 line(s) that are not as-run lines were skipped")
                        .arg(QDir::toNativeSeparators(path))
                        .arg(skipped);
    return true;
}

} // namespace

AsRunReport summariseAsRun(const QString &folder, QDate from, QDate to)
{
    AsRunReport report;
    QMap<QPair<QString, QString>, AsRunSummary> sums;
    const QDir dir(folder);
    for (const QString &name : dir.entryList({"*.csv"}, QDir::Files, QDir::Name)) {
        // A name that gives no day is passed over without a problem. With `from` after `to`
        // nothing matches, and the report is empty but complete.
        const std::optional<QDate> day = asRun::dayOfFile(name);
        if (day && *day >= from && *day <= to && !addDay(dir.filePath(name), sums, report.problems))
            report.complete = false;
    }
    report.rows = sums.values();
    std::sort(report.rows.begin(), report.rows.end(), [](const AsRunSummary &a, const AsRunSummary &b) {
        if (const int order = compareNames(a.item, b.item))
            return order < 0;
        return a.kind < b.kind;
    });
    return report;
}

QByteArray asRunReportCsv(const QList<AsRunSummary> &rows)
{
    QByteArray csv =
        asRun::csvRecord({"item", "kind", "plays", "failures", "seconds_played", "first", "last", "skips"});
    // The values must keep the order of the heading. A playedMs of 1500 is written as 1.500.
    for (const AsRunSummary &row : rows)
        csv += asRun::csvRecord({row.item, row.kind, QString::number(row.plays), QString::number(row.failures),
                                 QString::number(double(row.playedMs) / 1000.0, 'f', 3), asRun::timeText(row.first),
                                 asRun::timeText(row.last), QString::number(row.skips)});
    return csv;
}

} // namespace vx
