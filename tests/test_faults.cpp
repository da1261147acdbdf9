#include "support/CdImageFixtures.h"
#include "support/Dialogs.h"
#include "support/FakeMessageBoxes.h"
#include "support/Files.h"
#include "support/MainWindowFixture.h"
#include "support/SoundServer.h"
#include "support/TestMain.h"
#include "support/WavFixtures.h"

#include "app/MixerFactory.h"
#include "app/RealServices.h"
#include "app/frmMain.h"
#include "mixer/Ducking.h"
#include "mixer/MixerLines.h"
#include "platform/Timer.h"
#include "platform/pulse/PulseConnection.h"
#include "platform/settings/SettingsStore.h"
#include "platform/ui/DirList.h"
#include "platform/ui/FileList.h"
#include "playback/Playback.h"
#include "playlist/CurrentPlaylist.h"
#include "playlist/PlaylistFile.h"
#include "playlist/frmAddFiles.h"
#include "playlist/frmDeleteFiles.h"
#include "playlist/frmDeletePlayList.h"
#include "playlist/frmOpen.h"
#include "playlist/frmSaveFiles.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QScrollBar>

#include <pulse/volume.h>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

using namespace vx;
using namespace vx::test;

namespace {

const QString mixerBox = FakeMessageBoxes::line("Couldn't open the mixer.", BoxButtons::Ok, BoxIcon::None, "Vantorix");
const QString saveBox =
    FakeMessageBoxes::line("File could not be saved!", BoxButtons::Ok, BoxIcon::Critical, "File Save Error");

// A small tmpfs over a folder for the life of the object, where this process may mount one: a volume the
// test can fill up or make read-only, which even root cannot write past.
class SmallVolume {
public:
    SmallVolume(const QString &folder, const QByteArray &size) : m_folder(QFile::encodeName(folder))
    {
        m_mounted =
            ::mount("tmpfs", m_folder.constData(), "tmpfs", MS_NOSUID | MS_NODEV, ("size=" + size).constData()) == 0;
        if (!m_mounted)
            m_error = QString("cannot mount a tmpfs here (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
    }
    ~SmallVolume()
    {
        if (m_mounted)
            ::umount2(m_folder.constData(), MNT_DETACH);
    }
    SmallVolume(const SmallVolume &) = delete;
    SmallVolume &operator=(const SmallVolume &) = delete;

    bool mounted() const { return m_mounted; }
    QString error() const { return m_error; }

    bool makeReadOnly()
    {
        return ::mount(nullptr, m_folder.constData(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr)
               == 0;
    }

    // Fills the volume with a file of its own until only about `room` bytes are left.
    bool fill(qint64 room)
    {
        QFile filler(QFile::decodeName(m_folder) + "/filler");
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return false;
        const QByteArray block(4096, '\0');
        while (freeBytes() > room)
            if (filler.write(block) != block.size())
                return false;
        return freeBytes() <= room;
    }

    qint64 freeBytes() const
    {
        struct statvfs info {};
        return ::statvfs(m_folder.constData(), &info) == 0 ? qint64(info.f_bavail) * qint64(info.f_frsize) : -1;
    }

private:
    QByteArray m_folder;
    bool m_mounted = false;
    QString m_error;
};

QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Every file of a folder with its bytes, to tell that nothing changed.
QMap<QString, QByteArray> snapshot(const QString &folder)
{
    QMap<QString, QByteArray> files;
    for (const QString &name : filesIn(folder))
        files.insert(name, readBytes(folder + "/" + name));
    return files;
}

// Save Playlist under `name`, as the operator does it.
void savePlaylistAs(frmMain &w, const QString &name)
{
    w.mnuSavePlaylist->trigger();
    auto *save = w.findChild<frmSaveFiles *>();
    QVERIFY(save);
    save->txtSave->setText(name);
    save->cmdSave->click();
    save->cmdCancel->click();
    deliverDeletes();
}

// Add Messages: copies `name` from `folder` into the program folder.
void copyMessage(frmMain &w, const QString &folder, const QString &name)
{
    w.mnuAddMessages->trigger();
    auto *add = w.findChild<frmAddFiles *>();
    QVERIFY(add);
    add->dirList->setPath(folder);
    QVERIFY(pick(add->filList, name));
    add->cmdOK->click();
    deliverDeletes();
}

// The volume of another program's stream on `server` (65536 = 100 %), or -1 when none plays.
int othersVolume(const QString &server)
{
    const QString pid = QString::number(QCoreApplication::applicationPid());
    for (const auto &stream : soundServer::playbackStreams(server))
        if (stream.value("application.process.id") != pid)
            return stream.value("volume", "-1").toInt();
    return -1;
}

// Another program playing a long, quiet tone on a server, as a music player would.
struct Music {
    QTemporaryDir dir;
    QProcess player;

    QString start(const QString &server)
    {
        const QString path = dir.filePath("music.wav");
        Tone tone;
        tone.seconds = 60;
        tone.amplitude = 0.1;
        tone.rate = 8000;
        tone.channels = 1;
        if (const QString error = writeTone(path, tone); !error.isEmpty())
            return error;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PULSE_SERVER", server);
        player.setProcessEnvironment(env);
        player.start("paplay", {path});
        return player.waitForStarted(5000) ? QString() : player.errorString();
    }
    ~Music()
    {
        player.kill();
        player.waitForFinished(5000);
    }
};

// The whole program on a sound server of the test's own: its connection, mixer, wave and CD devices.
// The timers' handlers are called by the test; the real timers stay out of it.
struct RealProgram {
    PrivateSoundServer soundServer;
    std::optional<ServerAddress> address;
    QTemporaryDir root;
    QString folder = root.filePath("program") + "/";
    FakeMessageBoxes boxes;
    SettingsStore settings{root.filePath("config")};
    std::unique_ptr<PulseConnection> server;
    std::unique_ptr<Mixer> mixer;
    std::unique_ptr<frmMain> window;
    QList<int> messageEnds; // Done codes of mmcontrol1
    QList<int> trackEnds;   // and of MMControl2

    RealProgram() { QDir().mkpath(folder); }
    ~RealProgram()
    {
        window.reset();
        mixer.reset();
        server.reset();
    }

    // Starts the server; empty or why it did not start.
    QString startServer()
    {
        if (const QString error = soundServer.start(); !error.isEmpty())
            return error;
        // Before the connection is made: libpulse reads the address when it connects.
        address.emplace(soundServer.address());
        server = std::make_unique<PulseConnection>();
        return {};
    }
    void setting(const SettingKey &key, const QString &value) { settings.save({{key, value}}); }
    QString addMessage(const QString &name, double seconds)
    {
        Tone tone;
        tone.seconds = seconds;
        return writeTone(folder + name, tone);
    }
    void setPlaylist(const QStringList &entries) { writeBytes(folder + "Default.ply", encodePlaylist(entries)); }

    frmMain &load()
    {
        mixer = makeMixer("pulse", *server);
        window = std::make_unique<frmMain>(realServices(boxes, settings, *server, mixer.get(), folder));
        const PlaybackControls &c = window->playbackControls();
        c.tmrMessages->onTimer = nullptr;
        c.tmrInterval->onTimer = nullptr;
        QObject::connect(c.mmcontrol1, &MMControl::Done, c.mmcontrol1, [this](int code) { messageEnds << code; });
        QObject::connect(c.MMControl2, &MMControl::Done, c.MMControl2, [this](int code) { trackEnds << code; });
        window->load();
        return *window;
    }

    Playback &playback() { return window->playback(); }

    // One round of the timers in Timed mode: the message timer's tick, then the pause timer's while it runs.
    void tick()
    {
        playback().tmrMessagesTimer();
        if (window->playbackControls().tmrInterval->isEnabled())
            playback().tmrIntervalTimer();
    }

    // Ticks (letting events run) until `done`, at most `ms`.
    bool tickUntil(const std::function<bool()> &done, int ms)
    {
        QDeadlineTimer deadline(ms);
        while (!done()) {
            if (deadline.hasExpired())
                return false;
            tick();
            QTest::qWait(20);
        }
        return true;
    }

    int ourStreams() { return int(soundServer::playbackStreamsOfThisProcess(soundServer.address()).size()); }
};

#define REQUIRE_PRIVATE_SERVER()                                                                                       \
    if (!PrivateSoundServer::supported())                                                                              \
    QSKIP("VANTORIX_TEST_SOUND_SERVER is not set: run the tests under scripts/with-sound-server.sh")

} // namespace

class TestFaults : public QObject {
    Q_OBJECT
private slots:
    // The server dies while a message plays and comes back later: that play ends, the playlist goes on
    // without hanging while the server is away, the next message plays once it is back, and another
    // program's music started on the new server ends up at the Max level, not left ducked.
    void soundServerKilledDuringAMessage()
    {
        REQUIRE_PRIVATE_SERVER();
        RealProgram program;
        QCOMPARE(program.startServer(), QString());
        QCOMPARE(program.addMessage("Long.wav", 3), QString());
        QCOMPARE(program.addMessage("Short.wav", 1), QString());
        program.setPlaylist({"Long.wav", "Short.wav"});
        program.setting(settings::MinVol, "20");
        program.setting(settings::MaxVol, "100");
        program.setting(settings::ScrollPlayValue, "0");
        program.setting(settings::OptSeconds, "True");
        program.setting(settings::OptMinutes, "False");
        frmMain &w = program.load();
        Playback &p = program.playback();

        p.cmdStartClick();
        p.tmrMessagesTimer();
        QVERIFY(p.isPlaying());
        QTRY_COMPARE_WITH_TIMEOUT(program.ourStreams(), 1, 5000);
        program.soundServer.kill();
        QTRY_COMPARE_WITH_TIMEOUT(program.messageEnds, QList<int>{mci::NotifyFailure}, 5000);
        QVERIFY(!p.isPlaying());

        // The server stays away for a while: each due message fails at once and playback runs on.
        QElapsedTimer away;
        away.start();
        for (int i = 0; i < 6; ++i)
            program.tick();
        QVERIFY2(away.elapsed() < 5000, qPrintable(QString("six ticks took %1 ms").arg(away.elapsed())));
        QVERIFY(p.state().StartFlag);
        QCOMPARE(program.messageEnds.size(), 1);
        // The operator hears of the mixer it cannot reach, in one box that nothing waits for.
        QVERIFY(program.boxes.shown.isEmpty());
        QCOMPARE(program.boxes.notices.size(), 1);
        const FakeMessageBoxes::Box &box = program.boxes.notices[0].box;
        QCOMPARE(FakeMessageBoxes::line(box.text, box.buttons, box.icon, box.title), mixerBox);

        QCOMPARE(program.soundServer.start(), QString());
        Music music;
        QCOMPARE(music.start(program.soundServer.address()), QString());
        QTRY_COMPARE_WITH_TIMEOUT(othersVolume(program.soundServer.address()), int(PA_VOLUME_NORM), 5000);
        program.boxes.shown.clear();

        // The next message plays on the new server and ducks the new music under it.
        QVERIFY(program.tickUntil([&] { return p.isPlaying(); }, 10000));
        QTRY_COMPARE_WITH_TIMEOUT(program.ourStreams(), 1, 5000); // PipeWire lists a new stream a moment later
        // Down to Min, give or take the last step of the fade.
        const int ducked = othersVolume(program.soundServer.address());
        QVERIFY2(ducked <= PercentToControlValue(20) + Ducking::Step + 1,
                 qPrintable(QString("music at %1 under the message").arg(ducked)));
        QTRY_COMPARE_WITH_TIMEOUT(program.messageEnds.size(), 2, 8000);
        QCOMPARE(program.messageEnds.last(), mci::NotifySuccessful);
        QCOMPARE(othersVolume(program.soundServer.address()), int(PA_VOLUME_NORM));
        QVERIFY(program.boxes.shown.isEmpty());

        // And playback goes on as before.
        QVERIFY(program.tickUntil([&] { return p.isPlaying(); }, 5000));
        QTRY_COMPARE_WITH_TIMEOUT(program.messageEnds.size(), 3, 8000);
        QCOMPARE(program.messageEnds.last(), mci::NotifySuccessful);
        QCOMPARE(othersVolume(program.soundServer.address()), int(PA_VOLUME_NORM));
        w.cmdStop->click();
        QTRY_COMPARE_WITH_TIMEOUT(program.ourStreams(), 0, 5000);
    }

    // A program folder that cannot be written: every save and copy fails and says so, the exit save
    // keeps the stored playlist name, and no file of the folder changes.
    void readOnlyProgramFolder()
    {
        MainWindowFixture f;
        QTemporaryDir elsewhere;
        SmallVolume volume(f.folder, "1m");
        // Root writes past file modes: only a read-only mount stops it.
        if (!volume.mounted() && geteuid() == 0)
            QSKIP(qPrintable("a read-only folder for root needs a mount: " + volume.error()));
        f.addFile("A.wav");
        f.addFile("B.wav");
        f.addFile("Default.ply", "A.wav\r\nB.wav\r\n");
        f.addFile("Shop.ply", "B.wav\r\n");
        QVERIFY(writeBytes(elsewhere.filePath("New.wav"), "RIFF new"));
        f.setting(settings::PlaylistName, "Default.ply");
        const QMap<QString, QByteArray> before = snapshot(f.folder);
        const auto readOnly = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
        const auto folderReadOnly = readOnly | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
        if (volume.mounted()) {
            QVERIFY(volume.makeReadOnly());
        } else {
            for (const QString &name : before.keys())
                QVERIFY(QFile::setPermissions(f.folder + name, readOnly));
            QVERIFY(QFile::setPermissions(f.folder, folderReadOnly));
        }
        // The temporary folder is removed in the end, whatever the test found.
        const auto writable = qScopeGuard([&] {
            if (!volume.mounted())
                QFile::setPermissions(f.folder, folderReadOnly | QFile::WriteOwner);
        });

        frmMain &w = f.load();
        QCOMPARE(w.playlist().entries(), (QStringList{"A.wav", "B.wav"}));
        w.playlist().append("A.wav");

        savePlaylistAs(w, "Default.ply");
        savePlaylistAs(w, "Other");
        QCOMPARE(f.boxes.lines(), (QStringList{saveBox, saveBox}));
        f.boxes.shown.clear();

        copyMessage(w, elsewhere.path(), "New.wav");
        QCOMPARE(f.boxes.shown.size(), 1);
        QVERIFY2(f.boxes.shown[0].text.startsWith("File could not be copied!"), qPrintable(f.boxes.lines().join('\n')));
        f.boxes.shown.clear();

        w.mnuDeletePlaylist->trigger();
        auto *deletePlaylist = w.findChild<frmDeletePlayList *>();
        QVERIFY(pick(deletePlaylist->filDeletePlayList, "Shop.ply"));
        deletePlaylist->cmdDelete->click();
        QCOMPARE(f.boxes.shown.size(), 1);
        QVERIFY(f.boxes.shown[0].text.startsWith("File could not be deleted!"));
        f.boxes.shown.clear();

        w.mnuDeleteMessages->trigger();
        auto *deleteFiles = w.findChild<frmDeleteFiles *>();
        QVERIFY(pick(deleteFiles->filList, "B.wav"));
        f.boxes.answers.push_back(BoxAnswer::Yes);
        deleteFiles->cmdOK->click();
        QCOMPARE(f.boxes.shown.size(), 2);
        QVERIFY(f.boxes.shown[1].text.startsWith("File could not be deleted!"));

        w.cmdExitClick();
        QCOMPARE(f.stored(settings::PlaylistName), QString("Default.ply"));
        QCOMPARE(f.stored(settings::ScrollPlayValue), QString("5")); // the settings, kept elsewhere, were written
        QCOMPARE(snapshot(f.folder), before);
    }

    // The disk fills up while a playlist is saved and while a message is copied: each fails and says so,
    // and the files they would have replaced are as they were, with nothing half-written beside them.
    void fullDisk()
    {
        MainWindowFixture f;
        QTemporaryDir elsewhere;
        SmallVolume volume(f.folder, "256k");
        QByteArray oldMessage("RIFF old message");
        f.addFile("Old.wav", oldMessage);
        f.addFile("Default.ply", "Old.wav\r\n");
        f.setting(settings::PlaylistName, "Default.ply");
        QVERIFY(writeBytes(elsewhere.filePath("Old.wav"), "RIFF" + QByteArray(64 * 1024, 'x')));
        frmMain &w = f.load();
        // Some 40 kB of playlist: more than the room left.
        for (int i = 0; i < 2000; ++i)
            w.playlist().append("Old.wav");
        const QMap<QString, QByteArray> before = snapshot(f.folder);

        // A full disk: a tmpfs filled up where one can be mounted, else a file-size limit.
        std::optional<FileSizeLimit> limit;
        if (volume.mounted())
            QVERIFY(volume.fill(8192));
        auto limitWrites = [&] {
            if (!volume.mounted())
                limit.emplace(8192);
        };
        auto expected = [&] {
            QMap<QString, QByteArray> files = before;
            if (volume.mounted())
                files.insert("filler", readBytes(f.folder + "filler"));
            return files;
        };

        limitWrites();
        savePlaylistAs(w, "Default.ply");
        savePlaylistAs(w, "Other");
        limit.reset();
        QCOMPARE(f.boxes.lines(), (QStringList{saveBox, saveBox}));
        f.boxes.shown.clear();
        QCOMPARE(snapshot(f.folder), expected());

        limitWrites();
        copyMessage(w, elsewhere.path(), "Old.wav");
        limit.reset();
        QCOMPARE(f.boxes.shown.size(), 1);
        QVERIFY2(f.boxes.shown[0].text.startsWith("File could not be copied!"), qPrintable(f.boxes.lines().join('\n')));
        QCOMPARE(snapshot(f.folder), expected());

        limitWrites();
        QCOMPARE(w.playlist().exitSave(), std::nullopt);
        limit.reset();
        QCOMPARE(snapshot(f.folder), expected());
    }

    // The disc image goes away while a track plays, in the mode that alternates CD tracks with messages:
    // the track ends, nothing hangs, and the messages keep coming between whatever the disc still gives.
    void discImageRemovedDuringATrack_data()
    {
        QTest::addColumn<QString>("removal");
        QTest::newRow("deleted") << "deleted";
        QTest::newRow("cut short") << "cut short";
    }
    void discImageRemovedDuringATrack()
    {
        REQUIRE_PRIVATE_SERVER();
        QFETCH(QString, removal);
        RealProgram program;
        QCOMPARE(program.startServer(), QString());
        const QString cue = program.root.filePath("disc.cue");
        QCOMPARE(writeCdImage(cue, QList<CdImageTrack>(3)), QString());
        QCOMPARE(program.addMessage("Hello.wav", 0.3), QString());
        program.setPlaylist({"Hello.wav"});
        program.setting(settings::CDDevice, cue);
        program.setting(settings::MenuTimed, "False");
        program.setting(settings::MenuAlternate, "True");
        program.setting(settings::ScrollPlayValue, "1");
        frmMain &w = program.load();
        QVERIFY(w.mnuAlternate->isChecked());
        Playback &p = program.playback();

        p.cmdStartClick();
        QTRY_COMPARE_WITH_TIMEOUT(program.ourStreams(), 1, 5000);
        QTest::qWait(300);
        if (removal == "deleted") {
            QVERIFY(QFile::remove(cue));
            QVERIFY(QFile::remove(binPathFor(cue)));
        } else {
            QCOMPARE(cutCdImage(cue, 40), QString());
        }

        // Track 1 ends (played out or broken off), then the message plays, then the CD goes on.
        QTRY_VERIFY_WITH_TIMEOUT(!program.trackEnds.isEmpty(), 8000);
        QTRY_VERIFY_WITH_TIMEOUT(program.messageEnds.contains(mci::NotifySuccessful), 8000);
        QTRY_VERIFY_WITH_TIMEOUT(program.trackEnds.size() >= 2 || !p.state().StartFlag, 8000);
        if (p.state().StartFlag) {
            // Still running: what the disc cannot give ends at once, and messages still come between.
            const qsizetype messages = program.messageEnds.count(mci::NotifySuccessful);
            QTRY_VERIFY_WITH_TIMEOUT(program.messageEnds.count(mci::NotifySuccessful) > messages, 10000);
        } else {
            QCOMPARE(w.lblNowPlaying->text(), QString("Playback Stopped"));
        }
        w.cmdStop->click();
        QVERIFY(!p.state().StartFlag);
        QTRY_COMPARE_WITH_TIMEOUT(program.ourStreams(), 0, 5000);
    }

    // A message file is deleted or replaced while it plays: its play goes on or ends cleanly, and the
    // playlist goes on with the next message.
    void messageChangedWhilePlaying_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("deleted") << "deleted";
        QTest::newRow("replaced by another file") << "replaced";
        QTest::newRow("cut short in place") << "cut short";
        QTest::newRow("overwritten in place with garbage") << "garbage";
    }
    void messageChangedWhilePlaying()
    {
        REQUIRE_PRIVATE_SERVER();
        QFETCH(QString, change);
        RealProgram program;
        QCOMPARE(program.startServer(), QString());
        QCOMPARE(program.addMessage("Changing.wav", 2), QString());
        QCOMPARE(program.addMessage("Next.wav", 0.3), QString());
        program.setPlaylist({"Changing.wav", "Next.wav"});
        program.setting(settings::ScrollPlayValue, "0");
        program.setting(settings::OptSeconds, "True");
        program.setting(settings::OptMinutes, "False");
        frmMain &w = program.load();
        Playback &p = program.playback();
        const QString path = program.folder + "Changing.wav";

        p.cmdStartClick();
        p.tmrMessagesTimer();
        QVERIFY(p.isPlaying());
        QTRY_COMPARE_WITH_TIMEOUT(program.ourStreams(), 1, 5000);
        QTest::qWait(300);
        if (change == "deleted") {
            QVERIFY(QFile::remove(path));
        } else if (change == "replaced") {
            Tone other;
            other.seconds = 0.5;
            other.channels = 1;
            other.rate = 22050;
            QCOMPARE(writeTone(path + ".new", other), QString());
            QVERIFY(std::rename(QFile::encodeName(path + ".new"), QFile::encodeName(path)) == 0);
        } else {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            if (change == "cut short") {
                QVERIFY(file.resize(1000));
            } else {
                QByteArray noise(int(file.size()), Qt::Uninitialized);
                QRandomGenerator(7).fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / 4);
                QVERIFY(file.write(noise) == noise.size());
            }
        }

        QTRY_COMPARE_WITH_TIMEOUT(program.messageEnds.size(), 1, 6000);
        QVERIFY(!p.isPlaying());
        const int next = program.messageEnds.size() + 1;
        QVERIFY(program.tickUntil([&] { return program.messageEnds.size() >= next; }, 8000));
        QCOMPARE(program.messageEnds.last(), mci::NotifySuccessful);
        QCOMPARE(QFileInfo(w.playbackControls().mmcontrol1->FileName()).fileName(), QString("Next.wav"));

        // Round the playlist again: the changed message plays or is passed over, and Next plays again.
        const int nextAgain = program.messageEnds.size() + 1;
        QVERIFY(program.tickUntil(
            [&] {
                return program.messageEnds.size() >= nextAgain
                       && QFileInfo(w.playbackControls().mmcontrol1->FileName()).fileName() == "Next.wav";
            },
            10000));
        QVERIFY(p.state().StartFlag);
        w.cmdStop->click();
        QTRY_COMPARE_WITH_TIMEOUT(program.ourStreams(), 0, 5000);
    }

    // Settings and playlist files full of garbage: the program starts with its defaults and the entries
    // it finds, and the exit save leaves a playlist that was not changed as it was.
    void garbageFiles_data()
    {
        QTest::addColumn<QByteArray>("garbage");
        QByteArray random(64 * 1024, Qt::Uninitialized);
        QRandomGenerator(12).fillRange(reinterpret_cast<quint32 *>(random.data()), random.size() / 4);
        QTest::newRow("random bytes") << random;
        QTest::newRow("NUL bytes") << QByteArray("A.wav\r\n\0\0\0B.wav\r\n[Settings]\0=\0\r\n", 32);
        QTest::newRow("invalid UTF-8") << QByteArray("A\xff\xfe.wav\r\n\xc3(\r\n[Settings]\r\nMinVol=\xed\xa0\x80\r\n");
    }
    void garbageFiles()
    {
        QFETCH(QByteArray, garbage);
        MainWindowFixture f;
        f.addFile("A.wav");
        f.addFile("Default.ply", garbage);
        QVERIFY(writeBytes(f.settings.filePath(), garbage));
        frmMain &w = f.load();
        QCOMPARE(w.scrPlay->value(), 5);
        QVERIFY(w.mnuTimed->isChecked());
        QCOMPARE(w.playlist().entries(), decodePlaylist(garbage));

        w.cmdExitClick();
        QCOMPARE(readBytes(f.folder + "Default.ply"), garbage);
        // The settings file is the program's own: it now holds what the program wrote.
        QCOMPARE(f.stored(settings::ScrollPlayValue), QString("5"));
        QCOMPARE(f.stored(settings::OptSeconds), QString("True"));
    }

    // A playlist of stray bytes, opened by the operator and not changed, is left as it was by the exit save,
    // which records it as the last playlist since the file holds the list.
    void garbagePlaylistOpenedByTheOperator()
    {
        MainWindowFixture f;
        const QByteArray garbage("A.wav\r\n\xff\xfe\0B.wav\r\n", 16);
        f.addFile("Garbage.ply", garbage);
        frmMain &w = f.load();
        w.mnuOpenPlaylist->trigger();
        auto *open = w.findChild<frmOpen *>();
        QVERIFY(pick(open->filOpen, "Garbage.ply"));
        open->cmdOpen->click();
        QCOMPARE(w.playlist().PlaylistFileName(), QString("Garbage.ply"));
        QCOMPARE(w.playlist().entries().size(), 2);
        w.cmdExitClick();
        QCOMPARE(readBytes(f.folder + "Garbage.ply"), garbage);
        QCOMPARE(f.stored(settings::PlaylistName), QString("Garbage.ply"));

        // The operator's own save may replace it: then it holds what the list holds.
        MainWindowFixture again;
        again.addFile("Garbage.ply", garbage);
        again.setting(settings::PlaylistName, "Garbage.ply");
        frmMain &w2 = again.load();
        savePlaylistAs(w2, "Garbage.ply");
        QVERIFY(again.boxes.shown.isEmpty());
        QCOMPARE(readBytes(again.folder + "Garbage.ply"), encodePlaylist(w2.playlist().entries()));
    }

    // A huge line of plain text is one entry like any other: it loads and the exit save writes it back.
    void hugeLines()
    {
        MainWindowFixture f;
        const QByteArray huge = QByteArray(4 * 1024 * 1024, 'x') + ".wav";
        f.addFile("Default.ply", "A.wav\r\n" + huge + "\r\n");
        QVERIFY(writeBytes(f.settings.filePath(),
                           "[Settings]\r\n" + settings::LabelTimeCaption.name.toLatin1() + "=" + huge + "\r\n"));
        frmMain &w = f.load();
        QCOMPARE(w.playlist().entries(), (QStringList{"A.wav", QString::fromLatin1(huge)}));
        QCOMPARE(w.lblTime->text().size(), huge.size());
        w.cmdExitClick();
        QCOMPARE(readBytes(f.folder + "Default.ply"), "A.wav\r\n" + huge + "\r\n");
        QCOMPARE(f.stored(settings::PlaylistName), QString("Default.ply"));
    }
};

VX_TEST_MAIN(TestFaults)
#include "test_faults.moc"
