// vx_bench: runs every benchmark beside its reference and prints one table (Markdown) on stdout.
// Usage: vx_bench [--repeats N] [--only NAME,...] [--no-header] WORK_FOLDER
// Expects a display (DISPLAY, a virtual one) and a private sound server with a null sink "out"
// (PULSE_SERVER), as bench/run.sh provides. Names: startup, play, ducking, playlist, cost, announcement,
// loudness.

#include "Bench.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>

#include <cstdio>
#include <map>

using namespace vx::bench;

namespace {

QString number(double value, const QString &unit)
{
    // NaN stands for a measurement that gave nothing, and the cell then shows a dash without a
    // unit.
    if (std::isnan(value))
        return "-";
    // Large figures drop their decimal: 123.4 prints as 123, while 12.34 prints as 12.3.
    const int decimals = std::abs(value) >= 100 ? 0 : 1;
    return QString::number(value, 'f', decimals) + " " + unit;
}

QString verdictText(const Row &row)
{
    // Tested before the verdict, because every ordered comparison with NaN is false: a benchmark
    // that compares a missing figure with its target arrives here as Fail, though nothing was
    // measured.
    if (std::isnan(row.ours))
        return row.verdict == Verdict::Report ? "no figure" : "**no figure**";
    switch (row.verdict) {
    case Verdict::Pass:
        return "pass";
    case Verdict::Fail:
        return "**FAIL**";
    case Verdict::Report:
        return "report";
    }
    return {};
}

void printTable(const QList<Row> &rows, bool header)
{
    if (header) {
        std::printf("| Figure | Vantorix | Reference | Ratio | Target | Result |\n");
        std::printf("|---|---:|---|---:|---|---|\n");
    }
    for (const Row &row : rows) {
        // A missing figure makes this NaN and a zero reference makes it infinite or NaN; the
        // isfinite test below turns each of these into a dash.
        const double ratio = row.ours / row.reference;
        QString result = verdictText(row);
        if (!row.note.isEmpty())
            result += " (" + row.note + ")";
        // The strings behind qPrintable are temporaries that live until this whole statement ends,
        // so the calls must stay inside the printf and not be stored as pointers first.
        std::printf("| %s | %s | %s: %s | %s | %s | %s |\n", qPrintable(row.figure),
                    qPrintable(number(row.ours, row.unit)), qPrintable(row.referenceName),
                    qPrintable(number(row.reference, row.unit)),
                    std::isfinite(ratio) ? qPrintable(QString::number(ratio, 'f', 2) + "x") : "-",
                    qPrintable(row.target), qPrintable(result));
    }
    std::fflush(stdout);
}

// The bench's own user: settings and runtime folders of its own, and an ALSA control device for the
// sound server's sink (the pulse plugin), which the ALSA fade uses.
void isolate(const QString &work)
{
    const QString home = work + "/home";
    QDir().mkpath(home + "/.config");
    QDir().mkpath(home + "/runtime");
    // A runtime folder must be open to its owner alone, and Qt complains about wider rights;
    // mkpath leaves them to the umask.
    QFile::setPermissions(home + "/runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile asoundrc(home + "/.asoundrc");
    if (asoundrc.open(QIODevice::WriteOnly))
        asoundrc.write("ctl.vxbench { type pulse sink \"out\" }\n");
    // Set in this process, so that its own libraries and the programs it starts both see them.
    // This has to come before QApplication, which may read them while it is constructed.
    qputenv("HOME", home.toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home + "/.config").toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", (home + "/runtime").toLocal8Bit());
}

} // namespace

int main(int argc, char **argv)
{
    // Collected by hand because no application object exists yet: the scratch folder must be known
    // for isolate, and isolate must run before QApplication.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QCommandLineParser parser;
    parser.addOption({"repeats", "Runs of each measurement; the table shows medians.", "N", "7"});
    parser.addOption(
        {"only", "Only these benchmarks (startup, play, ducking, playlist, cost, announcement, loudness).", "NAMES"});
    parser.addOption({"no-header", "Only the table's rows, to go on with a table printed before (another server's)."});
    parser.addPositionalArgument("work", "A scratch folder for this run.");
    parser.parse(arguments);
    if (parser.positionalArguments().size() != 1) {
        std::fprintf(stderr, "%s", qPrintable(parser.helpText()));
        return 2;
    }

    Context context;
    // Text that is no number converts to 0, so it runs once, as do zero and negative values.
    context.repeats = qMax(1, parser.value("repeats").toInt());
    // Made absolute because HOME and the other folders derived from it must hold wherever a child
    // process is started.
    context.work = QDir(parser.positionalArguments().first()).absolutePath();
    isolate(context.work);

    QApplication app(argc, argv);
    // Needs the application object, so it cannot move up to the other fields.
    context.binFolder = QCoreApplication::applicationDirPath();
    context.program = QStringLiteral(VX_BENCH_PROGRAM);

    // A list and not a map, because its order is the order of running and of the table's rows:
    // "--only cost,startup" still runs startup first.
    const std::vector<std::pair<QString, QList<Row> (*)(const Context &)>> benches = {
        {"startup", &startupBench},   {"play", &playBench},         {"ducking", &duckingBench},
        {"playlist", &playlistBench}, {"cost", &playbackCostBench}, {"announcement", &announcementBench},
        {"loudness", &loudnessBench},
    };
    // Without SkipEmptyParts an absent option would split into one empty name, which matches no
    // benchmark, and nothing would run. An empty list means all of them.
    const QStringList only = parser.value("only").split(',', Qt::SkipEmptyParts);
    QList<Row> rows;
    for (const auto &[name, bench] : benches) {
        if (!only.isEmpty() && !only.contains(name))
            continue;
        // Progress goes to stderr, which leaves stdout to the table alone.
        std::fprintf(stderr, "== %s\n", qPrintable(name));
        const Clock::time_point start = Clock::now();
        const QList<Row> found = bench(context);
        std::fprintf(stderr, "   %.0f s\n", msBetween(start, Clock::now()) / 1000);
        if (found.isEmpty())
            std::fprintf(stderr, "   no figures: see above\n");
        rows << found;
    }
    printTable(rows, !parser.isSet("no-header"));
    // A missing figure fails the run just as a missed target does, except in rows that merely
    // report.
    const bool failed = std::any_of(rows.begin(), rows.end(), [](const Row &row) {
        return row.verdict == Verdict::Fail || (std::isnan(row.ours) && row.verdict != Verdict::Report);
    });
    return failed ? 1 : 0;
}
