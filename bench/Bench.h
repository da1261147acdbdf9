#pragma once

#include "platform/MessageBoxes.h"

#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cmath>
#include <functional>

namespace vx::bench {

using Clock = std::chrono::steady_clock;

inline double msBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// The median of `values`; NaN when there are none.
double median(QList<double> values);

// Lets events run until `done()` or `timeoutMs` passed; whether `done()` came true. `done()` is asked
// again every `pollMs` (at once when 0): costly checks should not load the machine they measure.
bool waitFor(const std::function<bool()> &done, int timeoutMs, int pollMs = 0);

enum class Verdict { Pass, Fail, Report };

// One line of the table: our figure beside the reference measured in the same run.
struct Row {
    QString figure;
    QString unit;
    double ours = NAN;
    QString referenceName;
    double reference = NAN;
    QString target;
    Verdict verdict = Verdict::Report;
    QString note; // why a figure is missing, or what else was seen
};

// What every benchmark needs to know about this run.
struct Context {
    int repeats = 7;
    QString work;      // a scratch folder of this run, removed afterwards
    QString binFolder; // where the bench's own programs are
    QString program;   // the program's executable
};

// Message boxes that nobody answers: a benchmark must never wait on a modal box. Each box is kept, so a
// run that showed one can say so.
class SilentBoxes : public MessageBoxes {
public:
    BoxAnswer show(QObject *, const QString &text, BoxButtons buttons, BoxIcon, const QString &) override;
    void showWithoutWaiting(QObject *, const QString &text, BoxIcon, const QString &, std::function<void()>) override
    {
        shown << text;
    }
    QStringList shown;
};

// A folder from which the real program runs as a user of its own: the executable copied in (its folder
// is its program folder), and HOME, settings and runtime folders beside it, so copies never share a lock
// or settings.
class ProgramCopy {
public:
    ProgramCopy(const Context &context, const QString &name);
    QString folder() const { return m_folder; } // ends in "/"
    QString executable() const { return m_folder + "vantorix"; }
    void setting(const QString &key, const QString &value);
    void writePlaylist(const QString &name, const QStringList &entries);
    QProcessEnvironment environment() const;

private:
    QString m_root;
    QString m_folder;
};

// Writes a 16-bit stereo WAV of a steady tone, `seconds` long, one second at a time (so an hour costs no
// more memory than a second). Empty, or what went wrong.
QString writeLongTone(const QString &path, int rate, int seconds, double frequency, double amplitude);

// The times of all the program's benchmarks.
QList<Row> startupBench(const Context &context);
QList<Row> playBench(const Context &context);
QList<Row> duckingBench(const Context &context);
QList<Row> playlistBench(const Context &context);
QList<Row> playbackCostBench(const Context &context);
QList<Row> announcementBench(const Context &context);
QList<Row> loudnessBench(const Context &context);

} // namespace vx::bench
