// The playlist reader: any bytes read as a playlist give entries that survive a save and a new read, and
// the start-up load and exit save of the current playlist lose nothing of the file.
#include "FuzzSupport.h"

#include "playlist/CurrentPlaylist.h"
#include "playlist/PlaylistFile.h"

#include <QCoreApplication>
#include <QFile>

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
    const QStringList entries = decodePlaylist(bytes);

    const qsizetype lineEnds = bytes.count('\r') + bytes.count('\n');
    check(entries.size() <= lineEnds + 1, "no more entries than lines");
    for (const QString &entry : entries)
        check(!entry.contains('\r') && !entry.contains('\n'), "an entry holds no line end");
    check(decodePlaylist(encodePlaylist(entries)) == entries, "a saved playlist reads back the same");

    // The program's own route: loaded at start-up from the program folder, saved again at exit.
    const QString folder = fuzz::scratchFolder() + "/";
    const QString name = "Fuzz.ply";
    fuzz::writeFile(folder + name, bytes);
    CurrentPlaylist playlist;
    playlist.setProgramFolder(folder);
    playlist.startupLoad(name);
    check(playlist.PlaylistFileName() == name, "the playlist is loaded");
    check(playlist.entries() == entries, "the list holds what the file holds");
    check(playlist.selectedEntry() == entries.value(0), "the first entry is selected");

    // Saved or left alone, the file keeps what it had: the list's entries, or the very bytes it held.
    const std::optional<QString> saved = playlist.exitSave();
    QFile file(folder + name);
    check(file.open(QIODevice::ReadOnly), "the playlist is still there");
    const QByteArray after = file.readAll();
    check(saved ? decodePlaylist(after) == entries : after == bytes, "the exit save loses nothing");
    return 0;
}
