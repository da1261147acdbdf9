/*
 * Checks how a playlist passes between a list of entries, the bytes of its file and the window
 * that shows it. The first tests run tables of bytes and entries through the encoder and decoder.
 * The later ones put files into a temporary folder, load them with startupLoad, edit the list or
 * leave it, call exitSave and read the bytes back. PlaylistWindow joins a list widget and a group
 * box to the playlist and sets the program folder, which has to happen before a load or save.
 * Tests that touch the disk each make their own folder, so no state passes between them.
 */
#include "support/Files.h"
#include "support/TestMain.h"

#include "playlist/CurrentPlaylist.h"
#include "playlist/PlaylistBox.h"
#include "playlist/PlaylistFile.h"

#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QListWidget>
#include <QTemporaryDir>

#include <unistd.h>

using namespace vx;
using namespace vx::test;

namespace {

// A file that exists and is a regular file, but whose content cannot be read, even by root.
void makeUnreadable(const QString &path)
{
    // Permission bits do not stop root, so root gets a link to /proc/self/mem instead: it passes
    // as a regular file, yet reading from its start fails because nothing is mapped at address 0.
    if (geteuid() == 0) {
        QVERIFY(QFile::link("/proc/self/mem", path));
    } else {
        writeBytes(path, "Welcome.wav\r\n");
        QVERIFY(QFile::setPermissions(path, {}));
    }
}

// Call this last in a test: for an ordinary user it gives the read permission back, so the file is
// no longer unreadable afterwards.
bool isUntouchedUnreadable(const QString &path)
{
    // The link has no content to compare, but a save that put a new file at this path would have
    // replaced it.
    if (geteuid() == 0)
        return QFileInfo(path).isSymLink();
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    return readBytes(path) == "Welcome.wav\r\n";
}

struct PlaylistWindow {
    QGroupBox frame{"Playlist"};
    // Built after frame, which is its parent and deletes it, so the order of the members matters.
    // playlist comes last and is destroyed first, while the widgets it was shown in still exist.
    QListWidget *list = new QListWidget(&frame);
    CurrentPlaylist playlist;

    explicit PlaylistWindow(const QString &folder)
    {
        showPlaylistInBox(playlist, list, &frame);
        playlist.setProgramFolder(folder + "/");
    }
};

} // namespace

// Qt Test runs each private slot as a test; one whose name ends in _data fills a table first, and
// its partner then runs once per row. QFETCH must name a column with the type that addColumn gave
// it.
class TestPlaylistFile : public QObject {
    Q_OBJECT
private slots:
    void encodesOneLinePerEntry_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("two") << QStringList{"Welcome.wav", "Specials.wav"}
                             << QByteArray("Welcome.wav\r\nSpecials.wav\r\n");
        // No entries give no bytes, while one empty entry gives a bare line end; the decoder has
        // to keep the two apart.
        QTest::newRow("empty") << QStringList{} << QByteArray();
        QTest::newRow("comma, quote, blanks") << QStringList{"  a, \"b\".wav "} << QByteArray("  a, \"b\".wav \r\n");
        QTest::newRow("same three times")
            << QStringList{"x.wav", "x.wav", "x.wav"} << QByteArray("x.wav\r\nx.wav\r\nx.wav\r\n");
        QTest::newRow("empty entry") << QStringList{"a", "", "b"} << QByteArray("a\r\n\r\nb\r\n");
        const QString bom(QChar(0xFEFF));
        // Marks that begin an entry belong to its name and must survive decoding, even two in a
        // row. The literals are split after \xBF because a hex escape would take the following a
        // or b as further digits.
        QTest::newRow("byte-order marks") << QStringList{bom + "a.wav", bom + bom + "b.wav"}
                                          << QByteArray("\xEF\xBB\xBF"
                                                        "a.wav\r\n\xEF\xBB\xBF\xEF\xBB\xBF"
                                                        "b.wav\r\n");
    }
    void encodesOneLinePerEntry()
    {
        QFETCH(QStringList, entries);
        QFETCH(QByteArray, bytes);
        QCOMPARE(encodePlaylist(entries), bytes);
        QCOMPARE(decodePlaylist(bytes), entries);
    }

    // "Welcome.wav" is 11 bytes and "Specials.wav" 12; with CR LF after each, 13 + 14 = 27.
    void theExampleIs27Bytes() { QCOMPARE(encodePlaylist({"Welcome.wav", "Specials.wav"}).size(), 27); }

    void readsEveryLineEnding_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("entries");
        QTest::newRow("last line without end") << QByteArray("a\r\nb") << QStringList{"a", "b"};
        QTest::newRow("lone LF") << QByteArray("a\nb\n") << QStringList{"a", "b"};
        QTest::newRow("lone CR") << QByteArray("a\rb\r") << QStringList{"a", "b"};
        // CR LF has to count as one end: taken as two, it would put an empty entry between a and
        // b.
        QTest::newRow("mixed") << QByteArray("a\r\nb\nc\rd") << QStringList{"a", "b", "c", "d"};
        QTest::newRow("only a line end") << QByteArray("\r\n") << QStringList{""};
        QTest::newRow("zero bytes") << QByteArray() << QStringList{};
    }
    void readsEveryLineEnding()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, entries);
        QCOMPARE(decodePlaylist(bytes), entries);
    }

    // Files written on the old desktop: a line that is not UTF-8 is Windows-1252, each line on its own.
    void readsLinesOfTheOldDesktop_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("entries");
        QTest::newRow("accented names") << QByteArray("Caf\xe9.wav\r\nGr\xfc\xdf"
                                                      "e.wav\r\n")
                                        << QStringList{"Café.wav", "Grüße.wav"};
        QTest::newRow("letters of 0x80 to 0x9F")
            << QByteArray("\x80 \x93Hi\x94 \x8a.wav") << QStringList{"€ “Hi” Š.wav"};
        // Reading the whole file as Windows-1252 because of its second line would turn the first
        // name into "CafÃ©.wav".
        QTest::newRow("a UTF-8 line and a Windows-1252 line")
            << QByteArray("Caf\xc3\xa9.wav\r\nCaf\xe9.wav\r\n") << QStringList{"Café.wav", "Café.wav"};
    }
    void readsLinesOfTheOldDesktop()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, entries);
        QCOMPARE(decodePlaylist(bytes), entries);
    }

    void nonAsciiNamesRoundTrip()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("Café.ply");
        const QStringList entries{"Grüße.wav", "Señor.wav"};
        QVERIFY(writePlaylistFile(path, entries));
        QCOMPARE(readPlaylistFile(path).value(), entries);
        QVERIFY(!readBytes(path).startsWith("\xEF\xBB\xBF"));
    }

    void plainFileNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("plain");
        QTest::newRow("normal") << "Shop.ply" << true;
        QTest::newRow("blanks and dots") << "My shop. v2.ply" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("parent") << "../Shop.ply" << false;
        QTest::newRow("dotdot") << ".." << false;
        QTest::newRow("absolute") << "/etc/passwd" << false;
        QTest::newRow("sub folder") << "sub/Shop.ply" << false;
        QTest::newRow("backslash") << "..\\Shop.ply" << false;
        // Two dots mean the parent folder only when they are the whole name; a search for them
        // anywhere would reject this row and the next two.
        QTest::newRow("two dots before the extension") << "Shop..ply" << true;
        QTest::newRow("two dots inside") << "A..B.ply" << true;
        QTest::newRow("three dots") << "..." << true;
        QTest::newRow("dot") << "." << false;
        // The length of 7 is given because the text would otherwise end at the NUL, and the test
        // would see the harmless name "A".
        QTest::newRow("NUL") << QString::fromLatin1("A\0B.ply", 7) << false;
    }
    void plainFileNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, plain);
        QCOMPARE(isPlainFileName(name), plain);
    }

    void failedWriteKeepsTheOldFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("Default.ply");
        writeBytes(path, "Old.wav\r\n");
        // A file-size limit makes every write beyond it fail, for root too: a full disk in miniature.
        bool written = true;
        {
            // The old 9 bytes are on disk before the limit applies; the new list needs 20 times 25
            // bytes, 500 in all, far past 16. The block ends the limit's life before the checks
            // below.
            const FileSizeLimit limit(16);
            QVERIFY(limit.active());
            written = writePlaylistFile(path, QStringList(20, "A long message name.wav"));
        }
        QVERIFY(!written);
        QCOMPARE(readBytes(path), QByteArray("Old.wav\r\n"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"Default.ply"});
    }

    void startupLoadFillsListCaptionAndSelection()
    {
        QTemporaryDir dir;
        writeBytes(dir.filePath("Default.ply"), "Welcome.wav\r\nSpecials.wav\r\n");
        PlaylistWindow w(dir.path());
        w.playlist.startupLoad("Default.ply");
        QCOMPARE(w.playlist.PlaylistFileName(), QString("Default.ply"));
        QCOMPARE(w.playlist.entries(), (QStringList{"Welcome.wav", "Specials.wav"}));
        QCOMPARE(w.frame.title(), QString("Playlist: Default"));
        QCOMPARE(w.list->currentRow(), 0);
    }

    void startupLoadOfAnEmptyFile()
    {
        QTemporaryDir dir;
        writeBytes(dir.filePath("Empty.ply"), {});
        PlaylistWindow w(dir.path());
        w.playlist.startupLoad("Empty.ply");
        // An empty file still counts as loaded: its name and caption are taken, unlike in
        // startupLoadFindsNothing, where the name stays empty and the caption plain.
        QCOMPARE(w.playlist.PlaylistFileName(), QString("Empty.ply"));
        QCOMPARE(w.list->count(), 0);
        QCOMPARE(w.list->currentRow(), -1);
        QCOMPARE(w.frame.title(), QString("Playlist: Empty"));
    }

    void startupLoadFindsNothing_data()
    {
        QTest::addColumn<QString>("storedName");
        QTest::newRow("missing") << "Default.ply";
        QTest::newRow("hidden") << ".Hidden.ply";
        QTest::newRow("a folder") << "Folder.ply";
        QTest::newRow("outside the program folder") << "../Outside.ply";
    }
    void startupLoadFindsNothing()
    {
        QFETCH(QString, storedName);
        QTemporaryDir dir;
        // Apart from the missing file, what the rows name is really there, so an empty result
        // shows a refusal and not mere absence. mkpath makes program and, inside it, a folder
        // named like a playlist.
        QDir(dir.path()).mkpath("program/Folder.ply");
        writeBytes(dir.filePath("program/.Hidden.ply"), "a.wav\r\n");
        writeBytes(dir.filePath("Outside.ply"), "a.wav\r\n");
        PlaylistWindow w(dir.filePath("program"));
        w.playlist.startupLoad(storedName);
        QCOMPARE(w.playlist.PlaylistFileName(), QString());
        QCOMPARE(w.list->count(), 0);
        QCOMPARE(w.frame.title(), QString("Playlist"));
    }

    void exitSaveWritesTheListBack_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("Shop.ply") << "Shop.ply";
        QTest::newRow("two dots in the name") << "A..B.ply";
    }
    void exitSaveWritesTheListBack()
    {
        QFETCH(QString, name);
        QTemporaryDir dir;
        writeBytes(dir.filePath(name), "a.wav\r\n");
        PlaylistWindow w(dir.path());
        w.playlist.startupLoad(name);
        QCOMPARE(w.playlist.entries(), QStringList{"a.wav"});
        w.playlist.append("b, \"c\".wav");
        QCOMPARE(w.playlist.exitSave(), std::optional<QString>(name));
        QCOMPARE(readBytes(dir.filePath(name)), QByteArray("a.wav\r\nb, \"c\".wav\r\n"));
    }

    // The exit save never drops the operator's edits, written in the system's encoding; a file of the old
    // desktop that the operator did not change is left byte for byte as it was.
    void exitSaveOfAFileFromTheOldDesktop_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("edited");
        QTest::addColumn<QByteArray>("after");
        const QByteArray windows("Caf\xe9.wav\r\nGr\xfc\xdf"
                                 "e.wav\r\n");
        QTest::newRow("Windows-1252, unchanged") << windows << false << windows;
        // One appended entry rewrites the whole file: E9 becomes C3 A9, and FC DF becomes C3 BC C3
        // 9F, so the old lines change their bytes too.
        QTest::newRow("Windows-1252, edited") << windows << true
                                              << QByteArray("Caf\xc3\xa9.wav\r\nGr\xc3\xbc\xc3\x9f"
                                                            "e.wav\r\nNew.wav\r\n");
        // A list the operator did not change is not written back (the file may be newer than the list);
        // one changed is written in the playlist format, as ever.
        QTest::newRow("lone LFs, unchanged") << QByteArray("a.wav\nb.wav") << false << QByteArray("a.wav\nb.wav");
        QTest::newRow("lone LFs, edited")
            << QByteArray("a.wav\nb.wav") << true << QByteArray("a.wav\r\nb.wav\r\nNew.wav\r\n");
    }
    void exitSaveOfAFileFromTheOldDesktop()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, edited);
        QTemporaryDir dir;
        writeBytes(dir.filePath("Old.ply"), file);
        PlaylistWindow w(dir.path());
        w.playlist.startupLoad("Old.ply");
        if (edited)
            w.playlist.append("New.wav");
        // The name comes back whether or not the file was rewritten, so the result alone does not
        // tell that a write took place.
        QCOMPARE(w.playlist.exitSave(), std::optional<QString>("Old.ply"));
        QTEST(readBytes(dir.filePath("Old.ply")), "after");
    }

    void exitSaveOfAnUnnamedListUsesUntitled()
    {
        QTemporaryDir dir;
        writeBytes(dir.filePath("Untitled.ply"), "old.wav\r\n");
        PlaylistWindow w(dir.path());
        w.playlist.append("new.wav");
        QCOMPARE(w.playlist.exitSave(), std::optional<QString>("Untitled.ply"));
        QCOMPARE(readBytes(dir.filePath("Untitled.ply")), QByteArray("new.wav\r\n"));
    }

    void exitSaveOfAnEmptyListWritesNothing()
    {
        QTemporaryDir dir;
        writeBytes(dir.filePath("Shop.ply"), "a.wav\r\n");
        PlaylistWindow w(dir.path());
        w.playlist.startupLoad("Shop.ply");
        w.playlist.setEntries({});
        // Emptying the list is an edit too, yet nothing is written and the old entries stay on
        // disk.
        QCOMPARE(w.playlist.exitSave(), std::nullopt);
        QCOMPARE(readBytes(dir.filePath("Shop.ply")), QByteArray("a.wav\r\n"));
    }

    void exitSaveRefusesANameOutsideTheFolder()
    {
        QTemporaryDir dir;
        QDir(dir.path()).mkpath("program");
        PlaylistWindow w(dir.filePath("program"));
        w.playlist.setPlaylistFileName("../Escaped.ply");
        w.playlist.append("a.wav");
        // An empty optional also rules out a fallback to Untitled.ply, which would have come back
        // as a name.
        QCOMPARE(w.playlist.exitSave(), std::nullopt);
        QVERIFY(!QFile::exists(dir.filePath("Escaped.ply")));
    }

    void anUnreadablePlaylistIsNeverOverwritten()
    {
        QTemporaryDir dir;
        makeUnreadable(dir.filePath("Untitled.ply"));
        PlaylistWindow w(dir.path());
        w.playlist.startupLoad("Untitled.ply");
        QCOMPARE(w.list->count(), 0);
        QCOMPARE(w.playlist.PlaylistFileName(), QString());
        QCOMPARE(w.frame.title(), QString("Playlist"));
        // The operator builds a new list; the exit save would name it Untitled.ply, the unreadable file.
        w.playlist.append("a.wav");
        // The list has no name, just as in exitSaveOfAnUnnamedListUsesUntitled, where Untitled.ply
        // is overwritten; here the unreadable content has to make the difference.
        QCOMPARE(w.playlist.exitSave(), std::nullopt);
        QVERIFY(isUntouchedUnreadable(dir.filePath("Untitled.ply")));
    }
};

VX_TEST_MAIN(TestPlaylistFile)
#include "test_playlist_file.moc"
