#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace vx {

// What the as-run log says of one item of one kind over a span of days.
struct AsRunSummary {
    QString item;
    QString kind;
    int plays = 0;         // ended by themselves
    int failures = 0;      // could not be opened or played
    int skips = 0;         // given up without a start
    qint64 playedMs = 0;   // heard, of the plays and of the items cut short
    QDateTime first, last; // the earliest and the latest start, whatever the result
};

struct AsRunReport {
    QList<AsRunSummary> rows; // by item as a person reads names (Track 2 before Track 10), then kind
    QStringList problems;     // lines that are not the log's, days that could not be read
    bool complete = true;     // false when a day's log could not be read
};

// Sums the lines of the logs in `folder` of the days from `from` to `to`, both included. Days without a
// log played nothing.
AsRunReport summariseAsRun(const QString &folder, QDate from, QDate to);

// The report as CSV: item,kind,plays,failures,seconds_played,first,last,skips.
QByteArray asRunReportCsv(const QList<AsRunSummary> &rows);

} // namespace vx
