/*
 * Turns items the program started into CSV lines, one file per day, and reads such lines back. A
 * write picks the day file from the entry's start, builds the record out of quoted fields, appends
 * it and, after the first success on a new date, deletes day files past their keeping time.
 * Reading runs the other way: a line is split into fields, then times, kind and result are
 * checked, and a mismatch yields nullopt. Between writes the log remembers only whether the last
 * one failed and on which date it last pruned.
 */
#include "playback/AsRunLog.h"

#include "platform/Log.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QtGlobal>

namespace vx {

namespace asRun {

QString defaultFolder()
{
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // The base directory specification says to ignore a relative path.
    if (state.isEmpty() || QDir::isRelativePath(state))
        state = QDir::homePath() + "/.local/state";
    return state + "/Vantorix/as-run";
}

QString dayFile(const QString &folder, QDate day)
{
    return folder + '/' + day.toString(Qt::ISODate) + ".csv";
}

std::optional<QDate> parseDay(const QString &text)
{
    // The pattern fixes width and digits, the validity check the calendar: 2026-02-30 fits the
    // pattern but is refused.
    static const QRegularExpression form("^[0-9]{4}-[0-9]{2}-[0-9]{2}$");
    const QDate day = QDate::fromString(text, "yyyy-MM-dd");
    if (!form.match(text).hasMatch() || !day.isValid())
        return std::nullopt;
    return day;
}

std::optional<QDate> dayOfFile(const QString &fileName)
{
    if (!fileName.endsWith(".csv"))
        return std::nullopt;
    return parseDay(fileName.chopped(4));
}

QString timeText(const QDateTime &time)
{
    const int offset = time.offsetFromUtc();
    // The sign is written separately, so hours and minutes must both come from the absolute value:
    // -12600 s gives 210 minutes, hence "-03:30".
    const int minutes = qAbs(offset) / 60;
    return time.toString("yyyy-MM-dd'T'HH:mm:ss.zzz") + (offset < 0 ? '-' : '+')
           + QString::asprintf("%02d:%02d", minutes / 60, minutes % 60);
}

std::optional<QDateTime> parseTime(const QString &text)
{
    const QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!time.isValid())
        return std::nullopt;
    return time;
}

QByteArray csvRecord(const QStringList &fields)
{
    QStringList quoted;
    // CR LF is replaced before the lone characters, so the pair becomes one space instead of two.
    // Line breaks are therefore not restored when the record is parsed.
    for (QString field : fields) {
        // A record is always one line, so a reader can take the file line by line.
        field.replace("\r\n", " ").replace('\r', ' ').replace('\n', ' ');
        if (field.contains(',') || field.contains('"'))
            field = '"' + field.replace("\"", "\"\"") + '"';
        quoted << field;
    }
    return quoted.join(',').toUtf8() + "\r\n";
}

std::optional<QStringList> parseCsvRecord(const QString &line)
{
    QStringList fields;
    QString field;
    bool quoted = false;
    // Inside quotes a doubled quote stands for one and the index skips its twin; a single one
    // closes the quoting. So "a ""b""",c gives the fields a "b" and c.
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (quoted) {
            if (c != '"')
                field += c;
            else if (i + 1 < line.size() && line[i + 1] == '"')
                field += line[++i];
            else
                quoted = false;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields << field;
            field.clear();
        } else {
            field += c;
        }
    }
    if (quoted)
        return std::nullopt;
    // No comma follows the last field, so it is added here; an empty line thus yields one empty
    // field.
    fields << field;
    return fields;
}

QByteArray entryRecord(const AsRunEntry &entry)
{
    // The order must match the header row and the indexes parseEntry() uses.
    return csvRecord({timeText(entry.start), timeText(entry.end), entry.kind, entry.item, entry.result, entry.detail});
}

std::optional<AsRunEntry> parseEntry(const QString &line)
{
    const std::optional<QStringList> fields = parseCsvRecord(line);
    if (!fields || fields->size() != 6)
        return std::nullopt;
    // The header row also has six fields; it is refused because "start" is no time.
    const std::optional<QDateTime> start = parseTime(fields->at(0));
    const std::optional<QDateTime> end = parseTime(fields->at(1));
    const QString &kind = fields->at(2);
    const QString &result = fields->at(4);
    if (!start || !end || (kind != "message" && kind != "cd-track")
        || (result != "played" && result != "stopped" && result != "failed" && result != "skipped"))
        return std::nullopt;
    return AsRunEntry{*start, *end, kind, fields->at(3), result, fields->at(5)};
}

} // namespace asRun

AsRunLog::AsRunLog(QString programFolder, QString folder)
    : m_programFolder(std::move(programFolder))
    , m_folder(std::move(folder))
{
    // The program's folder comes as the system gives it, without the separator the playlist's paths have.
    if (!m_programFolder.isEmpty() && !m_programFolder.endsWith('/'))
        m_programFolder += '/';
}

QString AsRunLog::messageItem(const QString &fileName) const
{
    // The trailing slash added by the constructor matters here: without it "/a/msgs" would also
    // match "/a/msgs2/x.wav", and items would keep a leading slash.
    if (!m_programFolder.isEmpty() && fileName.startsWith(m_programFolder))
        return fileName.mid(m_programFolder.size());
    return fileName;
}

void AsRunLog::write(const AsRunEntry &entry)
{
    const QString path = asRun::dayFile(m_folder, entry.start.date());
    QString error;
    bool written = false;
    if (!QDir().mkpath(m_folder))
        error = QStringLiteral("the folder cannot be made");
    else
        written = append(path, asRun::entryRecord(entry), error);
    // Only the first failure in a row warns; a successful write resets the flag, so a later
    // failure is reported again.
    if (!written && !m_failing)
        qCWarning(lcFiles, "The as-run log cannot be written to %s: %s; items go unlogged until it can be",
                  qPrintable(QDir::toNativeSeparators(path)), qPrintable(error));
    m_failing = !written;
    if (written && m_prunedOn != QDate::currentDate())
        removeOldDays(QDate::currentDate());
}

bool AsRunLog::append(const QString &path, const QByteArray &record, QString &error)
{
    QFile file(path);
    // Unbuffered, so the line goes out in the one write below: a killed program leaves whole lines.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        error = file.errorString();
        return false;
    }
    // The size serves twice: zero means the header row goes in front, and after a short write the
    // file is cut back to it.
    const qint64 before = file.size();
    const QByteArray bytes = before == 0 ? QByteArray(asRun::Header) + "\r\n" + record : record;
    if (file.write(bytes) != bytes.size()) {
        // Taken before the resize, which can clear or replace the file's error.
        error = file.errorString();
        // Part of a line would spoil the next one too.
        file.resize(before);
        return false;
    }
    return true;
}

void AsRunLog::removeOldDays(QDate today)
{
    // Set before deleting, so a file that cannot be removed is not tried again at every write that
    // day.
    m_prunedOn = today;
    const QDir folder(m_folder);
    for (const QString &name : folder.entryList({"*.csv"}, QDir::Files)) {
        const std::optional<QDate> day = asRun::dayOfFile(name);
        // A file exactly 400 days old stays and one of 401 goes; names that are no day of the log
        // are left alone.
        if (day && day->daysTo(today) > asRun::KeepDays)
            QFile::remove(folder.filePath(name));
    }
}

} // namespace vx
