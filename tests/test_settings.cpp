#include "support/Files.h"
#include "support/TestMain.h"

#include "platform/settings/SettingsForms.h"
#include "platform/settings/SettingsStore.h"

#include <QFile>

using namespace vx;
using namespace vx::test;

namespace {

} // namespace

class TestSettings : public QObject {
    Q_OBJECT
private slots:
    void livesInTheUsersConfigFolder()
    {
        SettingsStore store;
        QCOMPARE(store.filePath(AppName), qEnvironmentVariable("XDG_CONFIG_HOME") + "/Vantorix/Vantorix.conf");
        QVERIFY(store.WriteSetting(AppName, SettingsSection, "MainLeft", "1000"));
        QVERIFY(readBytes(store.filePath(AppName)).contains("[Settings]\nMainLeft=1000"));
    }

    void keysMatchWithoutRegardToCase()
    {
        QTemporaryDir dir;
        SettingsStore store(dir.path());
        writeBytes(store.filePath(AppName), "[Settings]\nplaylistname=Shop.ply\nOther=1\n");
        QCOMPARE(store.ReadSetting(AppName, SettingsSection, "PlaylistName", "Default.ply"), QString("Shop.ply"));
        QCOMPARE(store.ReadSetting(AppName, SettingsSection, "Missing", "5"), QString("5"));

        QVERIFY(store.WriteSetting(AppName, SettingsSection, "PlayListName", "Hall.ply"));
        const QByteArray file = readBytes(store.filePath(AppName));
        QVERIFY(file.contains("PlayListName=Hall.ply"));
        QVERIFY(!file.contains("playlistname"));
        QVERIFY(file.contains("Other=1"));
        QCOMPARE(store.ReadSetting(AppName, SettingsSection, "PLAYLISTNAME", ""), QString("Hall.ply"));
    }

    // A section edited by hand in another letter case is read as the program's own; a write then replaces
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
        writeBytes(store.filePath(AppName), section + "\nPlaylistName=Shop.ply\nMinVol=20\n");
        QCOMPARE(store.ReadSetting(AppName, SettingsSection, "PlaylistName", "Default.ply"), QString("Shop.ply"));

        QVERIFY(store.WriteSetting(AppName, SettingsSection, "PlayListName", "Hall.ply"));
        QCOMPARE(store.ReadSetting(AppName, SettingsSection, "PlaylistName", "Default.ply"), QString("Hall.ply"));
        QCOMPARE(readBytes(store.filePath(AppName)).count("=Hall.ply"), 1);
        QVERIFY(!readBytes(store.filePath(AppName)).contains("Shop.ply"));
        QCOMPARE(store.ReadSetting(AppName, SettingsSection, "MinVol", "0"), QString("20"));
    }

    void freeTextsRoundTrip()
    {
        QTemporaryDir dir;
        SettingsStore store(dir.path());
        for (const QString &value : {QString("a, b"), QString(" spaced "), QString("\"quoted\""), QString("Grüße")}) {
            QVERIFY(store.WriteSetting(AppName, SettingsSection, "LabelTimeCaption", value));
            QCOMPARE(store.ReadSetting(AppName, SettingsSection, "LabelTimeCaption", ""), value);
        }
    }

    void aRefusedWriteKeepsTheOldFile()
    {
        QTemporaryDir dir;
        SettingsStore store(dir.path());
        QVERIFY(store.WriteSetting(AppName, SettingsSection, "MainLeft", "1000"));
        const QByteArray before = readBytes(store.filePath(AppName));
        // A file-size limit makes writes beyond it fail, for root too: a full disk in miniature.
        bool written = true;
        {
            const FileSizeLimit limit(before.size() + 4);
            QVERIFY(limit.active());
            written = store.WriteSetting(AppName, SettingsSection, "LabelTimeCaption", QString(200, 'x'));
        }
        QVERIFY(!written);
        QCOMPARE(readBytes(store.filePath(AppName)), before);
        QCOMPARE(QDir(dir.filePath("Vantorix")).entryList(QDir::Files), QStringList{"Vantorix.conf"});
    }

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

    void numbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value");
        QTest::newRow("plain") << "12" << 12;
        QTest::newRow("blanks") << " 7 " << 7;
        QTest::newRow("above the range") << "100" << 5;
        QTest::newRow("below the range") << "-1" << 5;
        QTest::newRow("not a number") << "ten" << 5;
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
        QTest::newRow("negative, off screen") << "-30000" << -30000.0;
        QTest::newRow("fraction") << "1005.5" << 1005.5;
        QTest::newRow("not a number") << "left" << 6500.0;
        QTest::newRow("beyond reason") << "1e30" << 6500.0;
    }
    void twips()
    {
        QFETCH(QString, text);
        QFETCH(double, value);
        QCOMPARE(twipsFromSetting(text, 6500), value);
    }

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
