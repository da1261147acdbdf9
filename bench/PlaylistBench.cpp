// A playlist of 32,767 entries: opened into the main window's list and shown, and saved, beside reading
// the same file with one QFile::readAll.

#include "Bench.h"
#include "InProcess.h"

#include "playlist/CurrentPlaylist.h"
#include "playlist/PlaylistFile.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QListWidget>
#include <QScrollBar>

namespace vx::bench {

namespace {

// Notes each paint of a widget.
class PaintSpy : public QObject {
public:
    explicit PaintSpy(QWidget *widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

} // namespace

QList<Row> playlistBench(const Context &context)
{
    ProgramInProcess program(context.work + "/playlist");
    QStringList entries;
    for (int i = 0; i < 32767; ++i)
        entries << QString("Message number %1.wav").arg(i % 500, 3, 10, QChar('0'));
    const QString name = "Big.ply";
    writePlaylistFile(program.folder + name, entries);

    frmMain &w = program.start();
    CurrentPlaylist &playlist = w.playlist();
    PaintSpy painted(w.lstPlaylist->viewport());

    QList<double> loads, laidOut, saves, reads;
    for (int i = 0; i < context.repeats; ++i) {
        playlist.setEntries({});
        waitFor([] { return false; }, 50);

        // What Open Playlist does with the chosen file, until the list has been painted with it.
        Clock::time_point start = Clock::now();
        if (const std::optional<QStringList> read = readPlaylistFile(program.folder + name))
            playlist.openFile(name, *read);
        const int paintsBefore = painted.paints;
        waitFor([&] { return painted.paints > paintsBefore; }, 5000);
        loads << msBetween(start, Clock::now());
        // The rest of the list is laid out a batch at a time between events; the scroll range takes in
        // the whole list (a step per entry) once the last batch is done.
        const QScrollBar *bar = w.lstPlaylist->verticalScrollBar();
        while (bar->maximum() <= w.lstPlaylist->count() - 100 && msBetween(start, Clock::now()) < 5000)
            QCoreApplication::processEvents();
        laidOut << msBetween(start, Clock::now());

        playlist.setPlaylistFileName("Saved.ply");
        start = Clock::now();
        playlist.SavePlaylistFile();
        saves << msBetween(start, Clock::now());

        start = Clock::now();
        QFile file(program.folder + name);
        if (file.open(QIODevice::ReadOnly))
            file.readAll();
        reads << msBetween(start, Clock::now());
    }
    const bool complete = w.lstPlaylist->count() == entries.size();

    Row load;
    load.figure = "Playlist of 32,767 entries: open and show";
    load.unit = "ms";
    load.ours = median(loads);
    load.referenceName = "one QFile::readAll of the file";
    load.reference = median(reads);
    load.target = "under 100 ms";
    load.verdict = load.ours < 100 && complete ? Verdict::Pass : Verdict::Fail;
    load.note =
        complete
            ? QString("the whole list laid out, in batches between events, after %1 ms").arg(median(laidOut), 0, 'f', 0)
            : QString("the list holds %1 entries").arg(w.lstPlaylist->count());
    Row save = load;
    save.note.clear();
    save.figure = "Playlist of 32,767 entries: save";
    save.ours = median(saves);
    save.verdict =
        save.ours < 100 && readPlaylistFile(program.folder + "Saved.ply") == entries ? Verdict::Pass : Verdict::Fail;
    return {load, save};
}

} // namespace vx::bench
