// Start-up: from the process's start to its main window mapped on the X server, for the program with a
// 1,000-entry playlist and for a bare Qt window program.

#include "Bench.h"

#include "support/WavFixtures.h"

#include <QProcess>

#include <cstdio>

namespace vx::bench {

namespace {

// Milliseconds from the start of `program` to the map of its window titled `title...`; NaN on failure.
double timeToWindow(const Context &context, const QString &title, const QString &program,
                    const QProcessEnvironment &env)
{
    QProcess watch;
    watch.setProcessEnvironment(env);
    watch.start(context.binFolder + "/vx_bench_window_watch", {title, "20000", program});
    if (!watch.waitForFinished(30000)) {
        watch.kill();
        watch.waitForFinished();
    }
    bool ok = false;
    const double ms = QString::fromUtf8(watch.readAllStandardOutput()).trimmed().toDouble(&ok);
    if (!ok)
        std::fprintf(stderr, "start-up of %s: %s\n", qPrintable(program), watch.readAllStandardError().constData());
    return ok ? ms : NAN;
}

} // namespace

QList<Row> startupBench(const Context &context)
{
    ProgramCopy copy(context, "startup");
    QStringList names;
    for (int i = 1; i <= 10; ++i) {
        const QString name = QString("Message%1.wav").arg(i, 2, 10, QChar('0'));
        test::Tone tone;
        tone.seconds = 0.2;
        test::writeTone(copy.folder() + name, tone);
        names << name;
    }
    QStringList entries;
    for (int i = 0; i < 1000; ++i)
        entries << names[i % names.size()];
    copy.writePlaylist("Default.ply", entries);

    const QString bare = context.binFolder + "/vx_bench_bare_window";
    QProcessEnvironment bareEnv = copy.environment();

    // One start of each first, so that both find their libraries in the page cache.
    timeToWindow(context, "Vantorix V.", copy.executable(), copy.environment());
    timeToWindow(context, "Bare Qt window", bare, bareEnv);
    QList<double> ours, reference;
    // Starts are short and the most exposed to load elsewhere: four pairs per repeat.
    for (int i = 0; i < context.repeats * 4; ++i) {
        // Alternated, so that a burst of load elsewhere falls on both alike.
        ours << timeToWindow(context, "Vantorix V.", copy.executable(), copy.environment());
        reference << timeToWindow(context, "Bare Qt window", bare, bareEnv);
    }
    Row row;
    row.figure = "Start-up to main window shown, 1,000-entry playlist";
    row.unit = "ms";
    row.ours = median(ours);
    row.referenceName = "bare Qt window program";
    row.reference = median(reference);
    row.target = "at most 2x";
    row.verdict = row.ours <= 2 * row.reference ? Verdict::Pass : Verdict::Fail;
    return {row};
}

} // namespace vx::bench
