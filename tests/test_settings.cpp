/*
 * Checks how settings get into an INI file and back, when people may edit that file by hand while
 * the program runs. The store tests write raw bytes, read them through a SettingsStore, save and
 * then compare the bytes again; a second store on the same folder proves that a value is in the
 * file and not just in the first store's memory. The text that iniText makes is held against what
 * QSettings itself writes for the same key. The last tests need no file: they turn single texts
 * into booleans, numbers and twips, where an unusable text gives way to a default.
 */
#include "support/Files.h"
#include "support/TestMain.h"

#include "platform/settings/IniText.h"
#include "platform/settings/SettingsForms.h"
#include "platform/settings/SettingsStore.h"

#include <QFile>
#include <QSettings>

using namespace vx;
using namespace vx::test;

class TestSettings : public QObject {
    Q_OBJECT
private slots:
    // A store built without a folder finds its place through XDG_CONFIG_HOME, so that variable
    // must be set before this runs. The other store tests pass a temporary folder instead.
    void livesInTheUsersConfigFolder()
    {
        SettingsStore store;
        QCOMPARE(store.filePath(), qEnvironmentVariable("XDG_CONFIG_HOME") + "/Vantorix/Vantorix.conf");
        QVERIFY(store.save({{settings::MainLeft, "1000"}}));
        QVERIFY(readBytes(store.filePath()).contains("[Settings]\nMainLeft=1000"));
    }

    void keysMatchWithoutRegardToCase()
    {
        QTemporaryDir dir;
        SettingsStore store(dir.path());
        writeBytes(store.filePath(), "[Settings]\nplaylistname=Shop.ply\nOther=1\n");
        QCOMPARE(store.text(settings::PlaylistName), QString("Shop.ply"));
        // A setting is a key with its default text, and the default is what a missing key gives.
        QCOMPARE(store.text({"Missing", "5"}), QString("5"));

        QVERIFY(store.save({{settings::PlaylistName, "Hall.ply"}}));
        const QByteArray file = readBytes(store.filePath());
        // The save puts the program's spelling in place of the one typed by hand. Two spellings
        // side by side would leave it open which value counts.
        QVERIFY(file.contains("PlayListName=Hall.ply"));
        QVERIFY(!file.contains("playlistname"));
        QVERIFY(file.contains("Other=1"));
        QCOMPARE(store.text({"PLAYLISTNAME", ""}), QString("Hall.ply"));
        // A new store has to find the value in the file, again under yet another spelling.
        QCOMPARE(SettingsStore(dir.path()).text({"PlaylistName", ""}), QString("Hall.ply"));
    }

    // A section edited by hand in another letter case is read as the program's own; a save then replaces
    // the value of the other spelling, and keeps the section's other keys readable.
    void sectionsMatchWithoutRegardToCase_data()
    {
        QTest::addColumn<QByteArray>("section");
        QTest::newRow("lower case") << QByteArray("[settings]");
        QTest::newRow("upper case") << QByteArray("[SETTINGS]");
        QTest::newRow("as written") << QByteArray("[Settings]");
    }
    void sectionsMatchWithoutRegardToCase()
    {
        QFETCH(QByteArray, section);
        QTemporaryDir dir;
        SettingsStore store(dir.path());
        writeBytes(store.filePath(), section + "\nPlaylistName=Shop.ply\nMinVol=20\n");
        QCOMPARE(store.text(settings::PlaylistName), QString("Shop.ply"));

        QVERIFY(store.save({{settings::PlaylistName, "Hall.ply"}}));
        const SettingsStore again(dir.path());
        QCOMPARE(again.text(settings::PlaylistName), QString("Hall.ply"));
        // The new value must stand in one place, and the old one in none, even where the section
        // was spelled in another case.
        QCOMPARE(readBytes(store.filePath()).count("=Hall.ply"), 1);
        QVERIFY(!readBytes(store.filePath()).contains("Shop.ply"));
        // MinVol was not part of the save and stood under the section as typed by hand; it must
        // not be lost with the old spelling.
        QCOMPARE(again.number(settings::MinVol), 20);
    }

    // Keys stay where the file has them, new ones follow in the order saved, and keys added by hand while
    // the program ran survive its next save.
    void keysKeepTheirOrder()
    {
        QTemporaryDir dir;
        SettingsStore store(dir.path());
        writeBytes(store.filePath(), "[Settings]\nZoom=1\nMinVol=20\n");
        // The store reads the file before the hand edit below, so a save made from what it read
        // here would drop CDDevice.
        QCOMPARE(store.number(settings::MinVol), 20);
        QVERIFY(writeBytes(store.filePath(), "[Settings]\nZoom=1\nMinVol=20\nCDDevice=/dev/sr1\n"));
        // MinVol is in the file already and changes where it stands. MaxVol and LinDevice are new
        // and follow CDDevice in the order given here, not in alphabetical order.
        QVERIFY(store.save({{settings::MaxVol, "90"}, {settings::MinVol, "10"}, {settings::LinDevice, "4"}}));
        QCOMPARE(readBytes(store.filePath()),
                 QByteArray("[Settings]\nZoom=1\nMinVol=10\nCDDevice=/dev/sr1\nMaxVol=90\nLinDevice=4\n"));
        QCOMPARE(store.text(settings::CDDevice), QString("/dev/sr1"));
    }

    // An edit by hand while the program runs is what the next read finds (the mixer window reads its
    // levels each time it opens), whether the editor writes in place or saves a new file over it.
    void aHandEditIsReadAtOnce()
    {
        QTemporaryDir dir;
        SettingsStore store(dir.path());
        writeBytes(store.filePath(), "[Settings]\nMinVol=20\n");
        QCOMPARE(store.number(settings::MinVol), 20);
        // In place, within the file time's resolution (a few milliseconds): told apart by its size.
        QVERIFY(writeBytes(store.filePath(), "[Settings]\nMinVol=5\n"));
        // "5" for "20" makes the file one byte shorter. Keep the lengths different when changing
        // these values, as the file time alone may not show the edit.
        QCOMPARE(store.number(settings::MinVol), 5);
        QVERIFY(writeBytes(store.filePath() + ".tmp", "[Settings]\nMinVol=40\nMaxVol=90\n"));
        // QFile::rename doesn't replace an existing file, so the old one is moved aside first.
        QVERIFY(QFile::rename(store.filePath(), store.filePath() + ".old"));
        QVERIFY(QFile::rename(store.filePath() + ".tmp", store.filePath()));
        QCOMPARE(store.number(settings::MinVol), 40);
        QCOMPARE(store.number(settings::MaxVol), 90);
        QVERIFY(QFile::remove(store.filePath()));
        // With the file gone the default comes back, not the last value read.
        QCOMPARE(store.text(settings::MinVol), settings::MinVol.defaultText);
    }

    // The file is written as QSettings writes it, so that it and every earlier version read it the same.
    void writtenAsQSettingsWritesIt_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("plain") << "Settings/MainLeft"
                               << "1000";
        QTest::newRow("empty") << "Settings/Empty"
                               << "";
        QTest::newRow("comma") << "Settings/A"
                               << "a, b";
        QTest::newRow("blanks around") << "Settings/A"
                                       << " spaced ";
        QTest::newRow("quotes, backslash") << "Settings/A"
                                           << "\"quoted\" C:\\x";
        QTest::newRow("semicolon, equals") << "Settings/A"
                                           << "a;b=c";
        // The literal is split because a \x escape takes in all hex digits that follow: "\x01" and
        // "1" written together would be one character, and so would "\x1f" and "a".
        QTest::newRow("control characters") << "Settings/A"
                                            << QString("t\tn\nr\r\x01"
                                                       "1\x1f"
                                                       "a");
        QTest::newRow("NUL then digit") << "Settings/A" << QString::fromUtf16(u"x\u00001");
        // QSettings marks encoded variants with a leading @, so a plain text that begins with one
        // has to be escaped to come back as text.
        QTest::newRow("at sign") << "Settings/A"
                                 << "@Variant(junk)";
        QTest::newRow("non-ASCII") << "Settings/A"
                                   << "Grüße ☃";
        QTest::newRow("beyond the BMP") << "Settings/A"
                                        << "note 🎵";
        QTest::newRow("key with blanks and umlauts") << "Settings/odd Kéy☃"
                                                     << "1";
        QTest::newRow("key with a slash") << "Settings/a/b"
                                          << "1";
        // A key without a section belongs to the one QSettings calls [General].
        QTest::newRow("general section") << "Top"
                                         << "1";
        QTest::newRow("section with blanks") << "my section/x"
                                             << "1";
    }
    void writtenAsQSettingsWritesIt()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QTemporaryDir dir;
        {
            // QSettings writes its file at the latest when it is destroyed, so the block has to
            // end before the file is read.
            QSettings ini(dir.filePath("qt.conf"), QSettings::IniFormat);
            ini.setValue(key, value);
        }
        // Compared as text and not as bytes, so that a failure prints readable lines.
        QCOMPARE(QString::fromUtf8(iniText({{key, value}})), QString::fromUtf8(readBytes(dir.filePath("qt.conf"))));
        QCOMPARE(iniKeysInOrder(readBytes(dir.filePath("qt.conf"))),
                 QSettings(dir.filePath("qt.conf"), QSettings::IniFormat).allKeys());
    }

    void freeTextsRoundTrip()
    {
        QTemporaryDir dir;
        SettingsStore store(dir.path());
        // The last value holds half of a surrogate pair, which has no valid UTF-8 form, so it
        // comes back whole only if the file stores it escaped. Each value is read from the same
        // store and from a new one.
        for (const QString &value : {QString("a, b"), QString(" spaced "), QString("\"quoted\""), QString("Grüße"),
                                     QString::fromUtf16(u"half \xDEFA pair")}) {
            QVERIFY(store.save({{settings::LabelTimeCaption, value}}));
            QCOMPARE(store.text(settings::LabelTimeCaption), value);
            QCOMPARE(SettingsStore(dir.path()).text(settings::LabelTimeCaption), value);
        }
    }

    void aRefusedWriteKeepsTheOldFile()
    {
        QTemporaryDir dir;
        SettingsStore store(dir.path());
        QVERIFY(store.save({{settings::MainLeft, "1000"}}));
        const QByteArray before = readBytes(store.filePath());
        // A file-size limit makes writes beyond it fail, for root too: a full disk in miniature.
        bool written = true;
        {
            // Four bytes more than the old file has, and far less than the 200 characters to be
            // saved, so the write fails partway. The limit ends with the block, before the checks.
            const FileSizeLimit limit(before.size() + 4);
            // Without a working limit the save would succeed and the test would say nothing about
            // refused writes.
            QVERIFY(limit.active());
            written = store.save({{settings::LabelTimeCaption, QString(200, 'x')}});
        }
        QVERIFY(!written);
        QCOMPARE(readBytes(store.filePath()), before);
        // No half-written temporary file may stay beside the real one.
        QCOMPARE(QDir(dir.filePath("Vantorix")).entryList(QDir::Files), QStringList{"Vantorix.conf"});
        // The store must not keep the refused value in memory either: it answers with the default,
        // as the file has no such key.
        QCOMPARE(store.text(settings::LabelTimeCaption), QString("5"));
    }

    // Any number but 0 counts as true, and letter case doesn't matter. A word that is neither, or
    // an empty text, gives the default; "maybe" is tried with both defaults to show that.
    void booleans_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("defaultValue");
        QTest::addColumn<bool>("value");
        QTest::newRow("True") << "True" << false << true;
        QTest::newRow("false any case") << "fALSE" << true << false;
        QTest::newRow("-1") << "-1" << false << true;
        QTest::newRow("0") << "0" << true << false;
        QTest::newRow("7") << "7" << false << true;
        QTest::newRow("word") << "maybe" << true << true;
        QTest::newRow("word, default false") << "maybe" << false << false;
        QTest::newRow("empty") << "" << true << true;
    }
    void booleans()
    {
        QFETCH(QString, text);
        QFETCH(bool, defaultValue);
        QFETCH(bool, value);
        QCOMPARE(boolFromSetting(text, defaultValue), value);
    }

    // The default is 5 and the range 0 to 99. A number outside it gives the default and not the
    // nearest limit, so 100 becomes 5 and not 99.
    void numbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value");
        QTest::newRow("plain") << "12" << 12;
        QTest::newRow("blanks") << " 7 " << 7;
        QTest::newRow("above the range") << "100" << 5;
        QTest::newRow("below the range") << "-1" << 5;
        QTest::newRow("not a number") << "ten" << 5;
        // Not rounded or cut to 2: a fraction is no whole number, so the default is taken.
        QTest::newRow("fraction") << "2.5" << 5;
    }
    void numbers()
    {
        QFETCH(QString, text);
        QFETCH(int, value);
        QCOMPARE(intFromSetting(text, 5, 0, 99), value);
    }

    void twips_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");
        QTest::newRow("whole") << "1000" << 1000.0;
        // A position left of the screen is a real one and is kept.
        QTest::newRow("negative, off screen") << "-30000" << -30000.0;
        QTest::newRow("fraction") << "1005.5" << 1005.5;
        QTest::newRow("not a number") << "left" << 6500.0;
        // This reads as a number, yet it is far too large for a position, so the default 6500 is
        // used as for a text that is no number.
        QTest::newRow("beyond reason") << "1e30" << 6500.0;
    }
    void twips()
    {
        QFETCH(QString, text);
        QFETCH(double, value);
        QCOMPARE(twipsFromSetting(text, 6500), value);
    }

    // The forms a save writes: booleans as capitalised words, and whole twips without a decimal
    // point, so 1005.0 becomes "1005".
    void writtenForms()
    {
        QCOMPARE(settingFromBool(true), QString("True"));
        QCOMPARE(settingFromBool(false), QString("False"));
        QCOMPARE(settingFromTwips(1000), QString("1000"));
        QCOMPARE(settingFromTwips(1005.0), QString("1005"));
        QCOMPARE(settingFromTwips(-15), QString("-15"));
    }
};

VX_TEST_MAIN(TestSettings)
#include "test_settings.moc"
