#include "support/Files.h"
#include "support/TestMain.h"

#include <QImage>
#include <QProcess>
#include <QStandardPaths>

using namespace vx::test;

namespace {

// Runs a command to its end; its exit code and everything it printed.
std::pair<int, QString> run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return {-1, program + " did not finish: " + QString::fromLocal8Bit(process.readAll())};
    return {process.exitCode(), QString::fromLocal8Bit(process.readAll())};
}

// A desktop entry's key, as a launcher reads it: the value of the line "key=value" of its one group.
QString entryValue(const QByteArray &entry, const QByteArray &key)
{
    for (const QByteArray &line : entry.split('\n'))
        if (line.startsWith(key + "="))
            return QString::fromUtf8(line.mid(key.size() + 1));
    return "<absent>";
}

} // namespace

// `cmake --install` into a prefix: the program folder as before, and the desktop entry and icons in its
// share/, as the application menu and autostart find them.
class TestInstall : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_root;
    // Spaces and characters that the entry's Exec must quote, as a user's folder may have them.
    QString m_prefix = m_root.filePath("Shop Programs/Van$tor \"ix\"");

private slots:
    void initTestCase()
    {
        const auto [status, output] = run(CMAKE_COMMAND, {"--install", BUILD_DIR, "--prefix", m_prefix});
        QVERIFY2(status == 0, qPrintable(output));
    }

    void theProgramFolderIsWhole()
    {
        for (const char *file :
             {"vantorix", "vantorix-headless", "Default.ply", "Welcome.wav", "Specials.wav", "Closing.wav"})
            QVERIFY2(QFile::exists(m_prefix + "/" + file), file);
        const auto [status, output] = run(m_prefix + "/vantorix", {"--help"});
        QVERIFY2(status == 0, qPrintable(output));
    }

    void theDesktopEntryIsValidAndStartsTheInstalledProgram()
    {
        if (QStandardPaths::findExecutable("desktop-file-validate").isEmpty())
            QSKIP("desktop-file-validate is not installed (scripts/setup.sh installs it)");
        const QString path = m_prefix + "/share/applications/vantorix.desktop";
        const auto [status, output] = run("desktop-file-validate", {path});
        QVERIFY2(status == 0 && output.isEmpty(), qPrintable(output));

        const QByteArray entry = readBytes(path);
        QCOMPARE(entryValue(entry, "Name"), QString("Vantorix"));
        QVERIFY(entryValue(entry, "Comment") != "<absent>");
        QCOMPARE(entryValue(entry, "Categories"), QString("AudioVideo;Audio;Player;"));
        QCOMPARE(entryValue(entry, "Icon"), QString("vantorix"));
        // Exec is one quoted argument: the value's own escapes undone, then the quoting.
        QString exec = entryValue(entry, "Exec");
        exec.replace("\\\\", "\\");
        QVERIFY2(exec.startsWith('"') && exec.endsWith('"'), qPrintable(exec));
        exec = exec.mid(1, exec.size() - 2);
        for (const char *escaped : {"\\\"", "\\`", "\\$", "\\\\"})
            exec.replace(escaped, QString(escaped).mid(1));
        exec.replace("%%", "%");
        QCOMPARE(exec, m_prefix + "/vantorix");
        QCOMPARE(entryValue(entry, "TryExec"), m_prefix + "/vantorix");
    }

    void theIconIsThereInEverySize()
    {
        const QString icons = m_prefix + "/share/icons/hicolor/";
        for (int size : {16, 32, 48, 64, 128, 256}) {
            const QString file = icons + QString("%1x%1/apps/vantorix.png").arg(size);
            const QImage image(file);
            QVERIFY2(!image.isNull(), qPrintable(file));
            QCOMPARE(image.size(), QSize(size, size));
        }
        QVERIFY(readBytes(icons + "scalable/apps/vantorix.svg").contains("<svg"));
    }

    // The user unit for a PC without a screen: it starts the installed program without a window, again
    // after a failure, but not after "nothing to play". systemd unquotes ExecStart and halves its $ and %.
    void theServiceUnitStartsTheInstalledProgramHeadless()
    {
        const QByteArray unit = readBytes(m_prefix + "/share/systemd/user/vantorix.service");
        QCOMPARE(entryValue(unit, "Restart"), QString("on-failure"));
        QCOMPARE(entryValue(unit, "RestartPreventExitStatus"), QString("78"));
        QString exec = entryValue(unit, "ExecStart");
        QVERIFY2(exec.startsWith('"') && exec.endsWith("\" --headless"), qPrintable(exec));
        exec = exec.mid(1, exec.size() - QString("\" --headless").size() - 1);
        exec.replace("\\\"", "\"").replace("$$", "$").replace("%%", "%").replace("\\\\", "\\");
        QCOMPARE(exec, m_prefix + "/vantorix");
    }
};

VX_TEST_MAIN(TestInstall)
#include "test_install.moc"
