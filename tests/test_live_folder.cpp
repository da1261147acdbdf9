#include "support/Files.h"
#include "support/MainWindowFixture.h"
#include "support/TestMain.h"

#include "platform/FolderWatch.h"
#include "platform/ui/FileList.h"
#include "playlist/CurrentPlaylist.h"
#include "playlist/PlaylistEditing.h"
#include "playlist/PlaylistFollower.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <cstdio>

#include <sys/inotify.h>
#include <unistd.h>

using namespace vx;
using namespace vx::test;

namespace {

// What head office's copy does: the whole file under a temporary name, dated as the original, then
// renamed over the old one (Syncthing and rsync alike).
bool renameOver(const QString &path, const QByteArray &bytes)
{
    const QFileInfo target(path);
    const QString temporary = target.dir().filePath(".syncthing." + target.fileName() + ".tmp");
    return writeBytes(temporary, bytes) && std::rename(qPrintable(temporary), qPrintable(path)) == 0;
}

// What a copy by hand does: the old file truncated and written again, its time now.
bool writeInPlace(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The current playlist of the program folder, followed on disk, without a window.
struct FollowedPlaylist {
    QTemporaryDir dir;
    QString folder = dir.path() + "/";
    CurrentPlaylist playlist;
    bool running = false;
    std::unique_ptr<PlaylistFollower> follower;

    explicit FollowedPlaylist(const QByteArray &shop)
    {
        writeBytes(folder + "Shop.ply", shop);
        playlist.setProgramFolder(folder);
        playlist.startupLoad("Shop.ply");
        follower = std::make_unique<PlaylistFollower>(playlist, [this] { return running; });
    }
    QStringList kept() const { return QDir(folder).entryList({"Shop.ply.incoming-*"}, QDir::Files); }
};

} // namespace

class TestLiveFolder : public QObject {
    Q_OBJECT
private slots:
    // Files that come, go, are renamed, and any file rewritten in place (also once it was renamed over),
    // are each noticed within two seconds: from the kernel's events, and by comparing the entries as on a
    // network file system.
    void changesAreNoticed_data()
    {
        QTest::addColumn<bool>("polling");
        QTest::newRow("events") << false;
        QTest::newRow("compared, as on a network file system") << true;
    }
    void changesAreNoticed()
    {
        QFETCH(bool, polling);
        QTemporaryDir dir;
        writeBytes(dir.filePath("Shop.ply"), "A.wav\r\n");
        writeBytes(dir.filePath("Bravo.wav"), "RIFF");
        FolderWatch watch;
        if (polling)
            watch.forcePolling(300);
        watch.setFolder(dir.path());
        QCOMPARE(watch.polling(), polling);
        QSignalSpy changed(&watch, &FolderWatch::changed);

        const std::function<bool()> steps[] = {
            [&] { return writeBytes(dir.filePath("New.wav"), "RIFF"); },
            [&] { return QFile::rename(dir.filePath("New.wav"), dir.filePath("Renamed.wav")); },
            [&] { return QFile::remove(dir.filePath("Renamed.wav")); },
            [&] { return writeInPlace(dir.filePath("Shop.ply"), "B.wav\r\n"); },
            [&] { return renameOver(dir.filePath("Shop.ply"), "C.wav\r\n"); },
            [&] { return writeInPlace(dir.filePath("Shop.ply"), "D.wav\r\nE.wav\r\n"); },
            [&] { return writeInPlace(dir.filePath("Bravo.wav"), "RIFF and more"); },
        };
        int step = 0;
        for (const auto &change : steps) {
            ++step;
            QTest::qWait(polling ? 350 : 50); // the last notice is out, and mtimes differ
            changed.clear();
            QVERIFY(change());
            QTRY_VERIFY2_WITH_TIMEOUT(!changed.isEmpty(), qPrintable(QString("step %1 went unnoticed").arg(step)),
                                      2000);
        }
    }

    // "Messages Available" and the message dialogs list what the folder holds now, never a temporary name
    // of Syncthing or rsync nor a hidden file.
    void theListsShowWhatIsThereNow()
    {
        MainWindowFixture f;
        f.addFile("A.wav");
        frmMain &w = f.load();
        QCOMPARE(w.filAvailable->fileNames(), QStringList{"A.wav"});
        w.playlistEditing().mnuDeleteMessagesClick();
        auto *dialog = w.findChild<QWidget *>("frmDeleteFiles");
        QVERIFY(dialog);
        auto *dialogList = dialog->findChild<FileList *>("filList");
        QVERIFY(dialogList);

        QVERIFY(writeBytes(f.folder + "New.wav", "RIFF"));
        QVERIFY(writeBytes(f.folder + ".syncthing.Late.wav.tmp", "RIFF"));
        QVERIFY(writeBytes(f.folder + ".Late.wav.Xq81bZ", "RIFF")); // rsync's
        QVERIFY(writeBytes(f.folder + ".hidden.wav", "RIFF"));
        QVERIFY(QFile::rename(f.folder + "A.wav", f.folder + "Renamed.wav"));
        const QStringList now{"New.wav", "Renamed.wav"};
        QTRY_COMPARE_WITH_TIMEOUT(w.filAvailable->fileNames(), now, 2000);
        QTRY_COMPARE_WITH_TIMEOUT(dialogList->fileNames(), now, 2000);
        dialog->close();
    }

    // The current playlist's file replaced on disk: taken while stopped at once, while running only when
    // playback takes it at its next message, with the current entry on the same name at or after its
    // place; an operator's edit stands against it, and the file's version is kept beside it. A list the
    // operator did not change is not written back at exit.
    void aPlaylistReplacedOnDisk_data()
    {
        QTest::addColumn<bool>("inPlace");
        QTest::addColumn<bool>("running");
        QTest::addColumn<bool>("edited");
        for (const bool inPlace : {false, true})
            for (const bool running : {false, true})
                for (const bool edited : {false, true})
                    QTest::addRow("%s, %s, %s", inPlace ? "written in place" : "renamed over",
                                  running ? "running" : "stopped", edited ? "edited" : "as loaded")
                        << inPlace << running << edited;
    }
    void aPlaylistReplacedOnDisk()
    {
        QFETCH(bool, inPlace);
        QFETCH(bool, running);
        QFETCH(bool, edited);
        FollowedPlaylist shop("A.wav\r\nB.wav\r\nC.wav\r\n");
        shop.running = running;
        shop.playlist.setCurrentRow(2);
        if (edited)
            shop.playlist.append("Mine.wav");
        const QStringList before = shop.playlist.entries();
        const QByteArray incoming = "C.wav\r\nA.wav\r\nB.wav\r\nC.wav\r\n";
        const QStringList incomingList{"C.wav", "A.wav", "B.wav", "C.wav"};
        if (edited)
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression("The playlist Shop.ply changed on disk while the operator had "
                                                    "changed the list: the operator's list stands, the file's "
                                                    "version is kept as Shop.ply.incoming-\\d{8}-\\d{6}"));
        QVERIFY(inPlace ? writeInPlace(shop.folder + "Shop.ply", incoming)
                        : renameOver(shop.folder + "Shop.ply", incoming));

        if (edited) {
            QTRY_COMPARE_WITH_TIMEOUT(shop.kept().size(), qsizetype(1), 4000);
            QCOMPARE(readBytes(shop.folder + shop.kept().first()), incoming);
            QCOMPARE(shop.playlist.entries(), before);
            QTest::qWait(500); // no second notice of the same file
            QCOMPARE(shop.kept().size(), qsizetype(1));
            QCOMPARE(shop.playlist.exitSave(), std::optional<QString>("Shop.ply"));
            QCOMPARE(readBytes(shop.folder + "Shop.ply"), QByteArray("A.wav\r\nB.wav\r\nC.wav\r\nMine.wav\r\n"));
            return;
        }
        if (running) {
            QTRY_VERIFY_WITH_TIMEOUT(shop.playlist.hasIncoming(), 4000);
            QCOMPARE(shop.playlist.entries(), before);
            QVERIFY(shop.playlist.takeIncoming());
        }
        QTRY_COMPARE_WITH_TIMEOUT(shop.playlist.entries(), incomingList, 4000);
        QCOMPARE(shop.playlist.currentRow(), 3); // C.wav, at or after where it was
        QVERIFY(shop.kept().isEmpty());
        QVERIFY(!shop.playlist.changedByOperator());
        // Nothing is written back at exit: head office's file stays as it came.
        QCOMPARE(shop.playlist.exitSave(), std::optional<QString>("Shop.ply"));
        QCOMPARE(readBytes(shop.folder + "Shop.ply"), incoming);
    }

    // An edit while a list from disk waits for the next message: the operator's list stands, and the
    // file's version is kept beside it.
    void anEditWhileAListWaitsKeepsTheFileBeside()
    {
        FollowedPlaylist shop("A.wav\r\n");
        shop.running = true;
        QVERIFY(renameOver(shop.folder + "Shop.ply", "B.wav\r\nC.wav\r\n"));
        QTRY_VERIFY_WITH_TIMEOUT(shop.playlist.hasIncoming(), 4000);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("the operator's list stands"));
        shop.playlist.append("Mine.wav");
        QVERIFY(!shop.playlist.takeIncoming());
        QCOMPARE(shop.playlist.entries(), (QStringList{"A.wav", "Mine.wav"}));
        QCOMPARE(shop.kept().size(), qsizetype(1));
    }

    // The selection after a list from disk is taken: the same name at or after its place, else the first.
    void theSelectionFollowsTheName_data()
    {
        QTest::addColumn<QStringList>("incoming");
        QTest::addColumn<int>("row");
        QTest::newRow("same place") << QStringList{"X.wav", "Y.wav", "B.wav"} << 2;
        QTest::newRow("later") << QStringList{"B.wav", "X.wav", "Y.wav", "B.wav"} << 3;
        QTest::newRow("only before it") << QStringList{"B.wav", "X.wav"} << 0;
        QTest::newRow("gone") << QStringList{"X.wav", "Y.wav", "Z.wav"} << 0;
    }
    void theSelectionFollowsTheName()
    {
        QFETCH(QStringList, incoming);
        QFETCH(int, row);
        CurrentPlaylist playlist;
        playlist.openFile("Shop.ply", {"A.wav", "X.wav", "B.wav"});
        playlist.setCurrentRow(2);
        playlist.offerIncoming(incoming, {});
        QVERIFY(playlist.takeIncoming());
        QCOMPARE(playlist.entries(), incoming);
        QCOMPARE(playlist.currentRow(), row);
    }

    // Files that cannot serve are not taken: an emptied file would end the run, an unreadable one is no
    // list; either is said once, and the list plays on.
    void aPlaylistThatCannotServeIsNotTaken()
    {
        FollowedPlaylist shop("A.wav\r\n");
        QTest::ignoreMessage(QtWarningMsg, "The playlist Shop.ply was emptied on disk: the list plays on as it was");
        QVERIFY(renameOver(shop.folder + "Shop.ply", ""));
        QTest::qWait(1000);
        QCOMPARE(shop.playlist.entries(), QStringList{"A.wav"});
        QVERIFY(!shop.playlist.hasIncoming());
    }

    // A program left alone reads nothing in its folder: no list, watch or measurement opens the folder or
    // a file in it while nothing changes there.
    void anIdleFolderIsNotRead()
    {
        MainWindowFixture f;
        f.addFile("A.wav");
        f.addFile("Default.ply", "A.wav\r\n");
        f.addFile("Schedule.ini", "[Sound]\r\nLoudness=-18\r\n");
        frmMain &w = f.load();
        w.playlistEditing().mnuOpenPlaylistClick();
        QTest::qWait(3000); // the start's own reads, and the measurement of A.wav
        const int inotify = inotify_init1(IN_NONBLOCK);
        QVERIFY(inotify >= 0);
        QVERIFY(inotify_add_watch(inotify, QFile::encodeName(f.folder).constData(), IN_OPEN | IN_ACCESS) >= 0);
        QTest::qWait(60000);
        char events[4096];
        const ssize_t read = ::read(inotify, events, sizeof events);
        ::close(inotify);
        QVERIFY2(read <= 0,
                 qPrintable(QString("the folder or a file in it was read while idle: %1 bytes of events, "
                                    "first %2")
                                .arg(read)
                                .arg(read > 0 ? QString::fromLocal8Bit(reinterpret_cast<inotify_event *>(events)->name)
                                              : QString())));
    }
};

VX_TEST_MAIN(TestLiveFolder)
#include "test_live_folder.moc"
