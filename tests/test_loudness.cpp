// Messages evened out in loudness: the meter against files of known loudness, the gain with its peak
// ceiling, and the leveler's measuring off the UI thread, its cache and its log.
#include "playback/Loudness.h"
#include "support/Files.h"
#include "support/TestMain.h"
#include "support/WavFixtures.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cmath>

using namespace vx;
using namespace vx::test;

namespace {

double amplitudeOf(double dbfs)
{
    return std::pow(10.0, dbfs / 20.0);
}

} // namespace

class TestLoudness : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;

private slots:
    void initTestCase() { isolateEnvironment(); }

    // The EBU's own check: a 1 kHz sine at -23 dBFS reads -23.0 LUFS, whatever its form; a mono file counts
    // on both sides of a stereo output.
    void theMeterReadsKnownLoudness_data()
    {
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("subformat");
        QTest::addColumn<double>("dbfs");
        QTest::addColumn<double>("lufs");
        QTest::newRow("EBU stereo 48 kHz float") << 48000 << 2 << int(SF_FORMAT_FLOAT) << -23.0 << -23.0;
        QTest::newRow("stereo 44.1 kHz 16-bit") << 44100 << 2 << int(SF_FORMAT_PCM_16) << -23.0 << -23.0;
        QTest::newRow("stereo 22.05 kHz 8-bit") << 22050 << 2 << int(SF_FORMAT_PCM_U8) << -23.0 << -23.0;
        QTest::newRow("mono 44.1 kHz 16-bit, dual mono") << 44100 << 1 << int(SF_FORMAT_PCM_16) << -23.0 << -23.0;
        QTest::newRow("mono 48 kHz float, louder") << 48000 << 1 << int(SF_FORMAT_FLOAT) << -10.0 << -10.0;
    }
    void theMeterReadsKnownLoudness()
    {
        QFETCH(int, rate);
        QFETCH(int, channels);
        QFETCH(int, subformat);
        QFETCH(double, dbfs);
        QFETCH(double, lufs);
        Tone tone;
        tone.frequency = 1000;
        tone.seconds = 5;
        tone.rate = rate;
        tone.channels = channels;
        tone.subformat = subformat;
        tone.amplitude = amplitudeOf(dbfs);
        const QString path = m_dir.filePath("tone.wav");
        QCOMPARE(writeTone(path, tone), QString());
        QString why;
        const std::optional<LoudnessReading> reading = measureLoudness(path, why);
        QVERIFY2(reading, qPrintable(why));
        QVERIFY2(qAbs(reading->integratedLufs - lufs) <= 0.1, qPrintable(QString::number(reading->integratedLufs)));
        // A sine's true peak is its peak.
        QVERIFY2(qAbs(reading->truePeakDbtp - dbfs) <= 0.3, qPrintable(QString::number(reading->truePeakDbtp)));
    }

    void whatCannotBeMeasuredSaysWhy()
    {
        Tone silence;
        silence.amplitude = 0;
        silence.seconds = 2;
        QCOMPARE(writeTone(m_dir.filePath("silence.wav"), silence), QString());
        Tone blip;
        blip.seconds = 0.3; // shorter than one gating block
        QCOMPARE(writeTone(m_dir.filePath("blip.wav"), blip), QString());
        QCOMPARE(writeText(m_dir.filePath("text.wav")), QString());
        const struct {
            const char *file;
            const char *why;
        } cases[] = {{"silence.wav", "silent, or shorter than 0.4 s"},
                     {"blip.wav", "silent, or shorter than 0.4 s"},
                     {"text.wav", "Format not recognised."},
                     {"missing.wav", "System error : No such file or directory."}};
        for (const auto &c : cases) {
            QString why;
            QVERIFY2(!measureLoudness(m_dir.filePath(c.file), why), c.file);
            QCOMPARE(why, QString(c.why));
        }
    }

    // The program's end does not wait for a measurement: one under way is broken off. (A measurement that
    // only a cancel ends would hold this test forever otherwise.)
    void goingAwayBreaksOffAMeasurement()
    {
        QTemporaryDir folder;
        Tone tone;
        QCOMPARE(writeTone(folder.filePath("Long.wav"), tone), QString());
        std::atomic<bool> started = false;
        {
            LoudnessLeveler leveler(folder.filePath("loudness.json"),
                                    [&](const QString &, QString &why, const std::atomic<bool> &cancel) {
                                        started = true;
                                        while (!cancel)
                                            QThread::msleep(1);
                                        why = "cancelled";
                                        return std::optional<LoudnessReading>();
                                    });
            leveler.setFolder(folder.path());
            leveler.setTarget(-18);
            QTRY_VERIFY_WITH_TIMEOUT(started.load(), 10000);
        }
        const std::atomic<bool> cancelled = true;
        QString why;
        QVERIFY(!measureLoudness(folder.filePath("Long.wav"), why, &cancelled));
        QCOMPARE(why, QString("cancelled"));
    }

    void theGainMeetsTheTargetUnderThePeakCeiling_data()
    {
        QTest::addColumn<double>("lufs");
        QTest::addColumn<double>("peak");
        QTest::addColumn<double>("gain");
        QTest::addColumn<bool>("limited");
        QTest::newRow("raised") << -23.0 << -10.0 << 5.0 << false;
        QTest::newRow("lowered") << -10.0 << -0.5 << -8.0 << false;
        QTest::newRow("raised up to the ceiling") << -38.0 << -3.0 << 2.0 << true;
        QTest::newRow("exactly at the ceiling") << -30.0 << -13.0 << 12.0 << false;
        QTest::newRow("a peak already above it") << -18.0 << 0.5 << -1.5 << true;
    }
    void theGainMeetsTheTargetUnderThePeakCeiling()
    {
        QFETCH(double, lufs);
        QFETCH(double, peak);
        QFETCH(double, gain);
        QFETCH(bool, limited);
        const LevelingGain got = levelingGain({lufs, peak}, -18.0);
        QCOMPARE(got.gainDb, gain);
        QCOMPARE(got.limited, limited);
    }

    // Off, nothing is measured. On, the folder's messages are measured off the UI thread, once: a second
    // run finds them in the cache, a changed file is measured again, and a message not measured yet plays
    // as recorded. Faults and limited gains are logged once each.
    void theLevelerMeasuresEachFileOnce()
    {
        QTemporaryDir folder;
        const QString cache = folder.filePath("cache/loudness.json");
        auto write = [&](const char *name, double dbfs, double seconds = 1.0) {
            Tone tone;
            tone.frequency = 1000;
            tone.seconds = seconds;
            tone.amplitude = amplitudeOf(dbfs);
            return writeTone(folder.filePath(name), tone);
        };
        QCOMPARE(write("Quiet.wav", -40), QString());
        QCOMPARE(write("Loud.wav", -3), QString());
        QCOMPARE(write("Short.wav", -20, 0.2), QString());
        std::atomic<int> measures = 0;
        const Qt::HANDLE uiThread = QThread::currentThreadId();
        std::atomic<bool> onUiThread = false;
        auto counting = [&](const QString &path, QString &why, const std::atomic<bool> &cancel) {
            ++measures;
            onUiThread = onUiThread || QThread::currentThreadId() == uiThread;
            return LoudnessLeveler::measureFile(path, why, cancel);
        };

        {
            LoudnessLeveler leveler(cache, counting);
            leveler.setFolder(folder.path());
            QCOMPARE(leveler.gainFor(folder.filePath("Quiet.wav")), std::optional<double>());
            QTest::qWait(50);
            QCOMPARE(measures.load(), 0);

            QTest::ignoreMessage(QtInfoMsg, "Short.wav cannot be evened out (silent, or shorter than 0.4 s): it "
                                            "plays as recorded");
            leveler.setTarget(-18); // the files just written are measured once they have settled
            QTRY_COMPARE_WITH_TIMEOUT(measures.load(), 3, 10000);
            QTRY_VERIFY(!leveler.busy());
            QVERIFY(!onUiThread);
            QCOMPARE(leveler.gainFor(folder.filePath("Short.wav")), std::optional<double>());
            // -40 LUFS wants +22 dB; its peak at -40 dBTP leaves room for 39.
            QVERIFY(qAbs(*leveler.gainFor(folder.filePath("Quiet.wav")) - 22.0) < 0.1);
            QTest::ignoreMessage(QtInfoMsg, "Loud.wav is played at +2.0 dB, not +3.0 dB: its peak stays at or "
                                            "below -1.0 dBTP");
            leveler.setTarget(-0.0); // an edge only the test asks for: the ceiling holds
            QVERIFY(qAbs(*leveler.gainFor(folder.filePath("Loud.wav")) - 2.0) < 0.1);
            (void)leveler.gainFor(folder.filePath("Loud.wav")); // logged once
        }
        QVERIFY(QFile::exists(cache)); // written at the latest when the leveler goes

        LoudnessLeveler again(cache, counting);
        again.setFolder(folder.path());
        again.setTarget(-18);
        QTest::qWait(100);
        QCOMPARE(measures.load(), 3);
        QVERIFY(qAbs(*again.gainFor(folder.filePath("Quiet.wav")) - 22.0) < 0.1);

        QTest::qWait(20); // a modification time of its own
        QCOMPARE(write("Quiet.wav", -30), QString());
        QTest::ignoreMessage(QtInfoMsg, "Quiet.wav changed since it was measured and is not measured again yet: it "
                                        "plays as recorded");
        QCOMPARE(again.gainFor(folder.filePath("Quiet.wav")), std::optional<double>()); // as recorded, this once
        QTRY_COMPARE(measures.load(), 4);
        QTRY_VERIFY(again.gainFor(folder.filePath("Quiet.wav")).has_value());
        QVERIFY(qAbs(*again.gainFor(folder.filePath("Quiet.wav")) - 12.0) < 0.1);

        // A message copied into the folder is measured without being asked for.
        QCOMPARE(write("New.wav", -18), QString());
        QTRY_COMPARE_WITH_TIMEOUT(measures.load(), 5, 5000);
    }

    // A measured message rewritten in place (`cat new.wav > Bravo.wav`: the same name and file) is measured
    // again once it has settled, without waiting to be played; played before that, it plays as recorded
    // and says so, never with the gain of what it was.
    void aMessageRewrittenInPlaceIsMeasuredAgain()
    {
        QTemporaryDir folder;
        QTemporaryDir elsewhere;
        const QString bravo = folder.filePath("Bravo.wav");
        auto version = [&](double dbfs) {
            Tone tone;
            tone.frequency = 1000;
            tone.seconds = 1.0;
            tone.amplitude = amplitudeOf(dbfs);
            const QString path = elsewhere.filePath(QString("%1.wav").arg(dbfs));
            const QString error = writeTone(path, tone);
            return error.isEmpty() ? readBytes(path) : QByteArray();
        };
        const QByteArray quiet = version(-36);
        const QByteArray loud = version(-18);
        QVERIFY(!quiet.isEmpty() && quiet.size() == loud.size());
        QVERIFY(writeBytes(bravo, quiet)); // dated back: settled
        const std::optional<quint64> file = fileNumberOf(bravo);
        auto rewriteInPlace = [&](const QByteArray &bytes) {
            QFile in(bravo);
            return in.open(QIODevice::WriteOnly | QIODevice::Truncate) && in.write(bytes) == bytes.size();
        };
        std::atomic<int> measures = 0;
        LoudnessLeveler leveler(elsewhere.filePath("loudness.json"), // out of the folder, as it is in use
                                [&](const QString &path, QString &why, const std::atomic<bool> &cancel) {
                                    ++measures;
                                    return LoudnessLeveler::measureFile(path, why, cancel);
                                });
        leveler.setFolder(folder.path());
        leveler.setTarget(-18);
        QTRY_VERIFY_WITH_TIMEOUT(measures == 1 && !leveler.busy(), 5000);
        QVERIFY(qAbs(*leveler.gainFor(bravo) - 18.0) < 0.1);

        QVERIFY(rewriteInPlace(loud));
        QCOMPARE(fileNumberOf(bravo), file);
        QTRY_VERIFY_WITH_TIMEOUT(measures == 2 && !leveler.busy(), 5000); // 2 s to settle, then measured
        QVERIFY(qAbs(*leveler.gainFor(bravo)) < 0.1);

        // Played at once after the next rewrite: as recorded, not 18 dB under the target.
        QTest::qWait(20); // a modification time of its own
        QVERIFY(rewriteInPlace(quiet));
        QTest::ignoreMessage(QtInfoMsg,
                             "Bravo.wav changed since it was measured and is not measured again yet: it plays as "
                             "recorded");
        QCOMPARE(leveler.gainFor(bravo), std::optional<double>());
        QTRY_VERIFY_WITH_TIMEOUT(measures == 3 && !leveler.busy(), 5000);
        QVERIFY(qAbs(*leveler.gainFor(bravo) - 18.0) < 0.1);
    }
};

VX_TEST_MAIN(TestLoudness)
#include "test_loudness.moc"
