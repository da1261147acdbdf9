/*
 * Shared tools for the benchmarks: reducing repeated timings to one figure, waiting while Qt
 * events keep running, answering message boxes, preparing an isolated folder for the real program,
 * and writing test tones. A run without a figure travels as NaN and is dropped only when the
 * median is taken. A program copy builds its folders first; settings and playlists then go into
 * them, and the environment points a process there.
 */
#include "Bench.h"

#include "platform/settings/SettingsStore.h"
#include "playlist/PlaylistFile.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <sndfile.h>

#include <algorithm>
#include <numbers>
#include <vector>

namespace vx::bench {

double median(QList<double> values)
{
    // NaN compares false with everything, which would break the ordering std::sort relies on.
    values.removeIf([](double v) { return std::isnan(v); });
    if (values.isEmpty())
        return NAN;
    std::sort(values.begin(), values.end());
    const qsizetype middle = values.size() / 2;
    // With 1, 2, 4, 10 the middle index is 2, giving (2 + 4) / 2 = 3.
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

bool waitFor(const std::function<bool()> &done, int timeoutMs, int pollMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // The condition is asked before the deadline, so one that comes true during the last wait
    // still counts.
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QDeadlineTimer next(pollMs);
        // The body runs at least once, so events are handled between two checks even when pollMs
        // is 0.
        do {
            QCoreApplication::processEvents();
            QThread::usleep(200);
        } while (!next.hasExpired() && !deadline.hasExpired());
    }
    return true;
}

BoxAnswer SilentBoxes::show(QObject *, const QString &text, BoxButtons buttons, BoxIcon, const QString &)
{
    shown << text;
    switch (buttons) {
    case BoxButtons::Ok:
        return BoxAnswer::Ok;
    case BoxButtons::YesNo:
        return BoxAnswer::No;
    default:
        return BoxAnswer::Cancel;
    }
}

ProgramCopy::ProgramCopy(const Context &context, const QString &name)
    : m_root(context.work + "/" + name)
    , m_folder(m_root + "/program/")
{
    QDir().mkpath(m_folder);
    QDir().mkpath(m_root + "/home/.config");
    QDir().mkpath(m_root + "/runtime");
    QFile::setPermissions(m_root + "/runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // QFile::copy does not overwrite, so a copy left under the same name must go first.
    QFile::remove(executable());
    QFile::copy(context.program, executable());
    // The program without a window lives beside it; `vantorix --headless` runs it.
    const QString headless = QFileInfo(context.program).dir().filePath("vantorix-headless");
    QFile::remove(m_folder + "vantorix-headless");
    QFile::copy(headless, m_folder + "vantorix-headless");
}

void ProgramCopy::setting(const QString &key, const QString &value)
{
    SettingsStore(m_root + "/home/.config").save({{{key, {}}, value}});
}

void ProgramCopy::writePlaylist(const QString &name, const QStringList &entries)
{
    writePlaylistFile(m_folder + name, entries);
}

QProcessEnvironment ProgramCopy::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", m_root + "/home");
    env.insert("XDG_CONFIG_HOME", m_root + "/home/.config");
    env.insert("XDG_RUNTIME_DIR", m_root + "/runtime");
    env.remove("QT_QPA_PLATFORM"); // the real program on the real (virtual) display
    return env;
}

QString writeLongTone(const QString &path, int rate, int seconds, double frequency, double amplitude)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    // No handle exists after a failed open; a null one asks libsndfile for that error.
    if (!file)
        return QString::fromUtf8(sf_strerror(nullptr));
    // One second holds whole periods of the tone, so the seconds join without a click.
    std::vector<short> second(size_t(rate) * 2);
    for (int i = 0; i < rate; ++i) {
        // Both channels get the same sample; amplitude 0.02 peaks at 655 of 32767.
        const short sample = short(amplitude * 32767 * std::sin(2 * std::numbers::pi * frequency * i / rate));
        second[size_t(i) * 2] = second[size_t(i) * 2 + 1] = sample;
    }
    for (int s = 0; s < seconds; ++s) {
        // Counted in frames, not samples: at 44100 Hz each call takes 88200 shorts.
        if (sf_writef_short(file, second.data(), rate) != rate) {
            // The message is read while the handle is still open, since closing frees it.
            const QString error = QString::fromUtf8(sf_strerror(file));
            sf_close(file);
            return error;
        }
    }
    sf_close(file);
    return {};
}

} // namespace vx::bench
