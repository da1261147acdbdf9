#include "support/DesktopSession.h"
#include "support/Files.h"
#include "support/SoundServer.h"
#include "support/TestMain.h"
#include "support/WavFixtures.h"

#include <QDateTime>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>
#include <csignal>
#include <functional>
#include <sys/prctl.h>

using namespace vx::test;

namespace {

constexpr int Rate = MonitorRecorder::rate;
constexpr qsizetype Window = Rate / 50; // the tones are looked for in windows of 20 ms

// The messages head office sends, each a tone of its own.
struct Message {
    const char *file;
    double hz;
    double seconds;
};
constexpr Message First{"First.wav", 1109.0, 1.5};
constexpr Message Offer{"Offer.wav", 1397.0, 1.5};
constexpr Message News{"News.wav", 1760.0, 2.0};
// Offer.wav recorded again, longer, and written slowly at head office over the old one.
constexpr Message NewOffer{"Offer.wav", 740.0, 6.0};

// AutoPlay on, 2 seconds between messages, the playlist Default.ply.
const QByteArray StoredSettings = "[Settings]\n"
                                  "AutoPlay=True\n"
                                  "LabelTimeCaption=2\n"
                                  "OptMinutes=False\n"
                                  "OptSeconds=True\n"
                                  "ScrollPlayValue=2\n"
                                  "PlayListName=Default.ply\n";

// A day of the shop's as-run log older than the 400 days the program keeps.
const QString OldDay = "2020-01-01.csv";

// Where a tone sounded in the recording: each stretch [start, end) in frames, from the first loud window to
// the end of the last loud one before half a second without it (a player starved of processor time may drop
// out for less within a message).
struct ToneTrack {
    explicit ToneTrack(double frequency) : hz(frequency) {}

    double hz;
    qsizetype cursor = 0;
    qsizetype openStart = -1;
    qsizetype lastLoudEnd = -1;
    QList<std::pair<qsizetype, qsizetype>> stretches;

    void update(MonitorRecorder &recorder)
    {
        for (; cursor + Window <= recorder.frames(); cursor += Window) {
            if (recorder.toneLevel(hz, cursor, Window) > 0.1) {
                if (openStart < 0)
                    openStart = cursor;
                lastLoudEnd = cursor + Window;
            } else if (openStart >= 0 && cursor + Window - lastLoudEnd >= Rate / 2) {
                stretches.append({openStart, lastLoudEnd});
                openStart = -1;
            }
        }
    }
    // The seconds of each stretch heard that began at frame `from` or later.
    QList<double> secondsHeardSince(qsizetype from) const
    {
        QList<double> heard;
        for (const auto &[start, end] : stretches)
            if (start >= from)
                heard << double(end - start) / Rate;
        return heard;
    }
};

// One row of the as-run log: the fields before the detail, and the seconds from start to end.
struct AsRunRow {
    QString item, result, detail;
    double seconds = 0;
};

QList<AsRunRow> asRunRows(const QString &folder)
{
    QList<AsRunRow> rows;
    for (const QFileInfo &day : QDir(folder).entryInfoList({"*.csv"}, QDir::Files, QDir::Name)) {
        const QList<QByteArray> lines = readBytes(day.filePath()).split('\n');
        for (const QByteArray &line : lines.mid(1)) {
            // start,end,kind,item,result,detail: only the detail may hold a quoted comma.
            const QStringList fields = QString::fromUtf8(line.trimmed()).split(',');
            if (fields.size() < 6)
                continue;
            const QDateTime start = QDateTime::fromString(fields[0], Qt::ISODateWithMs);
            const QDateTime end = QDateTime::fromString(fields[1], Qt::ISODateWithMs);
            rows.append({fields[3], fields[4], fields.mid(5).join(','), start.msecsTo(end) / 1000.0});
        }
    }
    return rows;
}

QString describe(const QList<AsRunRow> &rows)
{
    QStringList lines;
    for (const AsRunRow &row : rows)
        lines << QString("%1 %2 %3 s %4").arg(row.item, row.result).arg(row.seconds, 0, 'f', 2).arg(row.detail);
    return lines.join('\n');
}

QString joined(const QList<double> &values)
{
    QStringList texts;
    for (double value : values)
        texts << QString::number(value, 'f', 2);
    return texts.join(", ");
}

} // namespace

// A chain of shops in small: head office and one shop as two Syncthing instances on this machine
// (scripts/syncthing-pair.sh), and the real program at the shop, under a virtual display with AutoPlay on,
// on a sound server of the test's own whose output is recorded. Head office sends new messages and a new
// playlist while the shop plays; the shop's as-run log comes back. The tests run in order, on one pair and
// one copy of the program.
class TestChain : public QObject {
    Q_OBJECT
private:
    PrivateSoundServer m_sound;
    VirtualDisplay m_display;
    QTemporaryDir m_root;
    QString m_pairDir;
    bool m_pairStarted = false;
    QMap<QString, QString> m_pair; // pair.env
    QString m_shopFolder, m_shopAsRun, m_headOffice, m_headOfficeAsRun;
    QProcess m_program;
    MonitorRecorder m_recorder;
    ToneTrack m_first{First.hz}, m_offer{Offer.hz}, m_news{News.hz}, m_newOffer{NewOffer.hz};

    void listen()
    {
        for (ToneTrack *track : {&m_first, &m_offer, &m_news, &m_newOffer})
            track->update(m_recorder);
    }

    // Waits in real time, listening meanwhile, until `done` holds; whether it did within `ms`.
    bool listenUntil(const std::function<bool()> &done, int ms)
    {
        return QTest::qWaitFor(
            [&] {
                listen();
                return done();
            },
            ms);
    }

    // Runs the pair script; empty when it succeeded, else what it said.
    QString pairScript(const QStringList &arguments)
    {
        QProcess script;
        script.setProcessChannelMode(QProcess::MergedChannels);
        script.start("bash", QStringList{PAIR_SCRIPT} + arguments);
        // The script bounds its own waits (60 s to start, 10 s per instance to stop).
        if (!script.waitForFinished(120000)) {
            script.kill();
            script.waitForFinished(5000);
            return "the script did not finish: " + QString::fromLocal8Bit(script.readAll());
        }
        if (script.exitStatus() != QProcess::NormalExit || script.exitCode() != 0)
            return QString("the script failed (%1): %2")
                .arg(script.exitCode())
                .arg(QString::fromLocal8Bit(script.readAll()));
        return {};
    }

    void stopEverything()
    {
        if (m_program.state() != QProcess::NotRunning) {
            m_program.kill();
            m_program.waitForFinished(10000);
        }
        m_recorder.stop();
        if (m_pairStarted) {
            m_pairStarted = false;
            const QString stopped = pairScript({"stop", m_pairDir});
            if (!stopped.isEmpty())
                qWarning("%s", qPrintable(stopped));
        }
    }

    // Saves a file at head office as an editor does: written beside it, then renamed over it.
    static QString saveAtHeadOffice(const QString &path, const QByteArray &bytes)
    {
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
            return path + ": " + file.errorString();
        return {};
    }

    // A tone written by libsndfile outside the folders, as a recording that is ready; its bytes.
    QByteArray recorded(const Message &message)
    {
        Tone tone;
        tone.frequency = message.hz;
        tone.seconds = message.seconds;
        const QString path = m_root.filePath(QString("recorded-%1-%2").arg(message.hz).arg(message.file));
        const QString error = writeTone(path, tone);
        if (!error.isEmpty())
            qWarning("%s", qPrintable(error));
        return readBytes(path);
    }

    // Whether the shop's program folder holds the file as head office has it.
    bool arrived(const QString &file) const { return readBytes(m_shopFolder + file) == readBytes(m_headOffice + file); }

    QString programSaid() { return QString::fromLocal8Bit(m_program.readAllStandardError().right(3000)); }

public:
    ~TestChain() override { stopEverything(); }

private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable("syncthing").isEmpty())
            QSKIP("syncthing is not installed (scripts/setup.sh installs it)");
        QVERIFY2(PrivateSoundServer::supported(), "no sound server command: run the test under "
                                                  "scripts/with-sound-server.sh");
        const QString soundError = m_sound.start();
        QVERIFY2(soundError.isEmpty(), qPrintable(soundError));
        qputenv("PULSE_SERVER", m_sound.address().toLocal8Bit()); // for the program and the recorder
        const QString displayError = m_display.start();
        QVERIFY2(displayError.isEmpty(), qPrintable(displayError));

        // The shop: the program alone in its folder; its settings and as-run log in folders of its own.
        const QString shop = m_root.filePath("shop");
        m_shopFolder = shop + "/program/";
        m_shopAsRun = shop + "/state/Vantorix/as-run/";
        QVERIFY(QDir().mkpath(m_shopFolder) && QDir().mkpath(m_shopAsRun));
        QVERIFY(QFile::copy(VANTORIX_EXE, m_shopFolder + "vantorix"));
        QVERIFY(writeBytes(shop + "/config/Vantorix/Vantorix.conf", StoredSettings));
        QVERIFY(writeBytes(m_shopAsRun + OldDay, "start,end,kind,item,result,detail\r\n"
                                                 "2020-01-01T09:00:00.000+01:00,2020-01-01T09:00:01.500+01:00,"
                                                 "message,First.wav,played,\r\n"));

        // A start that fails stops what it started itself.
        m_pairDir = m_root.filePath("pair");
        const QString started = pairScript({"start", m_pairDir, m_shopFolder, m_shopAsRun});
        m_pairStarted = started.isEmpty();
        QVERIFY2(started.isEmpty(), qPrintable(started));
        // Should this process die without its clean-up, the instances go with it all the same.
        QVERIFY(QProcess::startDetached(
            "setsid",
            {"bash", "-c",
             QString("while kill -0 %1 2>/dev/null; do sleep 1; done; [ ! -f '%2/pair.env' ] || bash '%3' stop '%2'")
                 .arg(QCoreApplication::applicationPid())
                 .arg(m_pairDir, PAIR_SCRIPT)}));
        for (const QByteArray &line : readBytes(m_pairDir + "/pair.env").split('\n'))
            if (const qsizetype equals = line.indexOf('='); equals > 0)
                m_pair.insert(QString::fromUtf8(line.left(equals)), QString::fromUtf8(line.mid(equals + 1)));
        m_headOffice = m_pair.value("HEAD_OFFICE_PROGRAM") + "/";
        m_headOfficeAsRun = m_pair.value("HEAD_OFFICE_ASRUN") + "/";
        QVERIFY2(QFileInfo(m_headOffice).isDir() && QFileInfo(m_headOfficeAsRun).isDir(),
                 qPrintable("pair.env names no folders: " + QString::fromUtf8(readBytes(m_pairDir + "/pair.env"))));

        // Head office sends the first messages and the playlist; the shop's program files stay its own.
        QCOMPARE(saveAtHeadOffice(m_headOffice + First.file, recorded(First)), QString());
        QCOMPARE(saveAtHeadOffice(m_headOffice + Offer.file, recorded(Offer)), QString());
        QCOMPARE(saveAtHeadOffice(m_headOffice + "Default.ply", "First.wav\r\nOffer.wav\r\n"), QString());
        QVERIFY2(QTest::qWaitFor([&] { return arrived(First.file) && arrived(Offer.file) && arrived("Default.ply"); },
                                 30000),
                 "head office's first files did not arrive at the shop within 30 s");
        QVERIFY2(QTest::qWaitFor([&] { return QFile::exists(m_headOfficeAsRun + OldDay); }, 30000),
                 "the shop's old day did not arrive at head office within 30 s");
        QVERIFY(!QFile::exists(m_headOffice + "vantorix"));

        QCOMPARE(m_recorder.start(), QString());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", m_display.display());
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("XDG_CONFIG_HOME", shop + "/config");
        env.insert("XDG_STATE_HOME", shop + "/state");
        const QString leaks = env.value("LSAN_OPTIONS");
        if (!leaks.contains("suppressions="))
            env.insert("LSAN_OPTIONS", leaks + (leaks.isEmpty() ? "" : ":") + "suppressions=" + LSAN_SUPPRESSIONS);
        m_program.setProcessEnvironment(env);
        m_program.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        m_program.start(m_shopFolder + "vantorix");
        QVERIFY(m_program.waitForStarted(10000));
        // AutoPlay starts 5 s after the window shows: generous for a loaded machine.
        QVERIFY2(
            listenUntil([&] { return !m_first.stretches.isEmpty() || m_program.state() != QProcess::Running; }, 30000)
                && m_program.state() == QProcess::Running,
            qPrintable("the first message was never heard; the program said: " + programSaid()));
    }

    void cleanupTestCase() { stopEverything(); }

    // Head office adds a message and then the playlist that names it: the shop plays it within a minute,
    // whole, without a stop.
    void aNewMessageAndPlaylistFromHeadOfficeArePlayedAtTheShop()
    {
        QCOMPARE(saveAtHeadOffice(m_headOffice + News.file, recorded(News)), QString());
        // The playlist goes once the message is there, as head office sees the shop up to date.
        QVERIFY2(listenUntil([&] { return arrived(News.file); }, 60000),
                 "the new message did not arrive at the shop within 60 s");
        QCOMPARE(saveAtHeadOffice(m_headOffice + "Default.ply", "First.wav\r\nNews.wav\r\nOffer.wav\r\n"), QString());
        const qsizetype saved = m_recorder.frames();
        QVERIFY2(listenUntil([&] { return !m_news.secondsHeardSince(saved).isEmpty(); }, 60000),
                 qPrintable("the new message was not heard at the shop within 60 s of the playlist; the program "
                            "said: "
                            + programSaid()));
        const QList<double> heard = m_news.secondsHeardSince(0);
        for (double seconds : heard)
            QVERIFY2(qAbs(seconds - News.seconds) < 0.25, qPrintable("News.wav heard for " + joined(heard) + " s"));
        QCOMPARE(m_program.state(), QProcess::Running);
    }

    // A longer recording of a message in the playlist is written at head office over the old one, slowly,
    // as over a slow link: the shop goes on with the old one until the new one is whole, and plays either
    // whole, never a part.
    void aMessageWrittenSlowlyAtHeadOfficeIsNeverHeardCut()
    {
        const QByteArray bytes = recorded(NewOffer);
        QVERIFY(bytes.size() > 1000000);
        const qsizetype writingFrom = m_recorder.frames();
        QFile file(m_headOffice + NewOffer.file);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered));
        // 32 KiB every 100 ms: over three seconds.
        for (qsizetype at = 0; at < bytes.size(); at += 32768) {
            QCOMPARE(file.write(bytes.mid(at, 32768)), std::min<qint64>(32768, bytes.size() - at));
            listenUntil([] { return false; }, 100);
        }
        file.close();
        QVERIFY2(
            listenUntil([&] { return !m_newOffer.secondsHeardSince(writingFrom).isEmpty(); }, 60000),
            qPrintable("the new Offer.wav was not heard at the shop within 60 s; the program said: " + programSaid()));
        // Once more around the playlist: the new one again, not the old.
        const qsizetype newFrom = m_newOffer.stretches.first().first;
        QVERIFY2(listenUntil(
                     [&] {
                         return m_newOffer.secondsHeardSince(newFrom).size() >= 2
                                || !m_offer.secondsHeardSince(newFrom).isEmpty();
                     },
                     40000),
                 "Offer.wav was not heard again within 40 s");
        QVERIFY2(m_offer.secondsHeardSince(newFrom).isEmpty(), "the first Offer.wav was heard after the new one");
        const QList<double> newHeard = m_newOffer.secondsHeardSince(0);
        for (double seconds : newHeard)
            QVERIFY2(qAbs(seconds - NewOffer.seconds) < 0.25,
                     qPrintable("the new Offer.wav heard for " + joined(newHeard) + " s"));
        const QList<double> oldHeard = m_offer.secondsHeardSince(0);
        QVERIFY2(!oldHeard.isEmpty(), "the first Offer.wav was never heard");
        for (double seconds : oldHeard)
            QVERIFY2(qAbs(seconds - Offer.seconds) < 0.25,
                     qPrintable("the first Offer.wav heard for " + joined(oldHeard) + " s"));
    }

    // The shop's as-run rows arrive at head office within a minute; each message the shop played ran its
    // whole length and none failed; the day the shop removed as too old stays at head office.
    void theShopsAsRunLogArrivesAtHeadOffice()
    {
        // The program appends to its day files: what the shop has now, head office has soon after.
        QMap<QString, QByteArray> shopDays;
        for (const QString &day : QDir(m_shopAsRun).entryList({"*.csv"}, QDir::Files))
            shopDays.insert(day, readBytes(m_shopAsRun + day));
        QVERIFY2(!shopDays.isEmpty(), "the shop has no as-run log");
        QVERIFY2(listenUntil(
                     [&] {
                         for (auto day = shopDays.cbegin(); day != shopDays.cend(); ++day)
                             if (!readBytes(m_headOfficeAsRun + day.key()).startsWith(day.value()))
                                 return false;
                         return true;
                     },
                     60000),
                 "the shop's as-run rows did not arrive at head office within 60 s");

        // The day the shop removed as too old, kept at head office.
        QVERIFY(!QFile::exists(m_shopAsRun + OldDay));
        QVERIFY(QFile::exists(m_headOfficeAsRun + OldDay));

        const QList<AsRunRow> rows = asRunRows(m_headOfficeAsRun);
        int newsPlayed = 0, newOfferPlayed = 0;
        for (const AsRunRow &row : rows) {
            QVERIFY2(row.result != "failed", qPrintable(describe(rows)));
            if (row.result != "played")
                continue;
            // Each as long as one of the versions of its file.
            QList<double> lengths;
            for (const Message &message : {First, Offer, News, NewOffer})
                if (row.item == message.file)
                    lengths << message.seconds;
            QVERIFY2(std::any_of(lengths.cbegin(), lengths.cend(),
                                 [&](double seconds) { return qAbs(row.seconds - seconds) < 0.4; }),
                     qPrintable(describe(rows)));
            newsPlayed += row.item == News.file;
            newOfferPlayed += row.item == NewOffer.file && qAbs(row.seconds - NewOffer.seconds) < 0.4;
        }
        QVERIFY2(newsPlayed > 0 && newOfferPlayed > 0, qPrintable(describe(rows)));
    }
};

VX_TEST_MAIN(TestChain)
#include "test_chain.moc"
