#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace vx {

// One item the program started, as a line of the as-run log.
struct AsRunEntry {
    QDateTime start; // when the play command was given
    QDateTime end;   // when its last sample was heard, it was cut short, or it failed
    QString kind;    // "message" or "cd-track"
    QString item;    // the message's file name as in the playlist, or "Track N"
    QString
        result; // "played", "stopped", "failed" or "skipped" (never started: start and end are when it was given up)
    QString detail; // why it failed or was skipped, in words; empty otherwise
};

// The as-run log's format: one CSV file (RFC 4180, UTF-8, CR LF) per local day, named YYYY-MM-DD.csv.
namespace asRun {
inline constexpr char Header[] = "start,end,kind,item,result,detail";
inline constexpr int KeepDays = 400;

// $XDG_STATE_HOME/Vantorix/as-run, or ~/.local/state/Vantorix/as-run when that is unset or not absolute.
QString defaultFolder();
QString dayFile(const QString &folder, QDate day);
// The day a file name of the folder stands for: only YYYY-MM-DD.csv exactly, of a real date, so that a copy
// beside a day file ("2026-12-18 copy.csv", a conflict copy a copy program made) is no day of the log.
std::optional<QDate> dayOfFile(const QString &fileName);
// A day written YYYY-MM-DD exactly.
std::optional<QDate> parseDay(const QString &text);

// Local time with milliseconds and UTC offset: 2026-12-15T21:45:00.250+01:00.
QString timeText(const QDateTime &time);
std::optional<QDateTime> parseTime(const QString &text);

// One record; a field with a comma, quote or line break is quoted, its quotes doubled.
QByteArray csvRecord(const QStringList &fields);
// The fields of one record on one line (without its line break); nullopt when its quotes do not close.
std::optional<QStringList> parseCsvRecord(const QString &line);

QByteArray entryRecord(const AsRunEntry &entry);
std::optional<AsRunEntry> parseEntry(const QString &line);
} // namespace asRun

// Appends each item to the file of the day it started, written whole in one write when it ends.
// Nothing here ever stops playback: a log that cannot be written costs one warning, not one per item.
class AsRunLog {
public:
    // Message items are named relative to `programFolder`, as the playlist names them.
    explicit AsRunLog(QString programFolder, QString folder = asRun::defaultFolder());

    QString folder() const { return m_folder; }

    // The item of a play of `fileName` on a wave device, as the playlist names it.
    QString messageItem(const QString &fileName) const;

    void write(const AsRunEntry &entry);

private:
    bool append(const QString &path, const QByteArray &record, QString &error);
    void removeOldDays(QDate today);

    QString m_programFolder;
    QString m_folder;
    QDate m_prunedOn;
    bool m_failing = false;
};

} // namespace vx
