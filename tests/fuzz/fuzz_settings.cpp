// The settings: the text forms of stored values, and the store reading (and rewriting) an INI file made
// of any bytes. Values stay within their ranges, forms written read back the same, and a write keeps
// every other value.
#include "FuzzSupport.h"

#include "platform/settings/SettingsForms.h"
#include "platform/settings/SettingsStore.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QList>

#include <fcntl.h>
#include <sys/stat.h>

#include <cmath>

using namespace vx;
using vx::fuzz::check;

namespace {

// The keys the program reads, in the spellings it writes them.
const QStringList keys = {settings::MainLeft.name,    settings::MainTop.name,         settings::MainWidth.name,
                          settings::MainHeight.name,  settings::ScrollPlayValue.name, settings::OptSeconds.name,
                          settings::MenuTimed.name,   settings::AutoPlay.name,        settings::LinDevice.name,
                          settings::MinVol.name,      settings::MixerDevice.name,     settings::CDDevice.name,
                          settings::PlaylistName.name};

void checkForms(const QString &text)
{
    const bool flag = boolFromSetting(text, false);
    check(boolFromSetting(settingFromBool(flag), !flag) == flag, "a stored bool reads back");

    struct Range {
        int defaultValue, minimum, maximum;
    };
    for (const Range &range : {Range{5, 0, 99}, Range{9, 1, 9}, Range{-1, 0, 100}}) {
        const int value = intFromSetting(text, range.defaultValue, range.minimum, range.maximum);
        const bool inRange = value >= range.minimum && value <= range.maximum;
        check(inRange || value == range.defaultValue, "a number stays within its range");
        if (value != range.defaultValue)
            check(intFromSetting(QString::number(value), -7, range.minimum, range.maximum) == value,
                  "a stored number reads back");
    }

    constexpr double unreadable = -12345.5;
    const double twips = twipsFromSetting(text, unreadable);
    check(std::isfinite(twips) && std::fabs(twips) <= 1.0e7, "a coordinate is finite and on some screen");
    if (twips != unreadable)
        check(twipsFromSetting(settingFromTwips(twips), unreadable) == twips, "a stored coordinate reads back");
}

QStringList readAll(const SettingsStore &store)
{
    QStringList values;
    for (const QString &key : keys)
        values << store.text({key, "<none>"});
    return values;
}

} // namespace

// The program reads its settings with its QApplication running, and a hand-edited value may be a
// serialized Qt type (an "@Variant" of an icon or a picture) that needs one to be read back at all.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzz::bytesOf(data, size);
    checkForms(QString::fromUtf8(bytes));
    checkForms(QString::fromLatin1(bytes));

    const QString folder = fuzz::scratchFolder();
    const SettingsStore readOnly(folder);
    SettingsStore store(folder);
    const QString path = store.filePath();
    QDir().mkpath(QFileInfo(path).path());
    fuzz::writeFile(path, bytes);
    // QSettings keeps files it has read and reads one again only when its size or time changed: every
    // input gets a time of its own.
    static qint64 stamp = 1000000000;
    const timespec times[2] = {{++stamp, 0}, {stamp, 0}};
    check(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0, "setting the file time");

    const QStringList before = readAll(readOnly);
    for (qsizetype i = 0; i < before.size(); ++i) {
        fuzz::mark({1, i, fuzz::magnitude(before[i].size()), before[i].isEmpty() ? 0 : before[i][0].category()});
        checkForms(before[i]);
    }

    // A hand-edited file, whatever it holds, is rewritten by the program's next save: the saved value
    // reads back and every other value stays as it was.
    check(store.save({{settings::PlaylistName, "Fuzz.ply"}}), "a save succeeds");
    QStringList expected = before;
    expected.last() = "Fuzz.ply";
    check(readAll(SettingsStore(folder)) == expected, "a write keeps every other value");
    check(readAll(store) == expected, "the values read are those saved");
    return 0;
}
