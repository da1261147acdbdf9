#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace vx {

// Edits of the schedule file that leave every other line as it was: comments, order, the spelling of names
// and the file's line ends. Sections are found by name without regard to case ([Hours], [Messages]) or, for
// announcements, whose names may repeat, by the line of their header as a parse of bytes() gives it; an edit
// that adds or removes lines moves the lines after it, so take them from a parse after each edit.
class ScheduleText {
public:
    explicit ScheduleText(const QByteArray &bytes = {});

    // The line (from 1) of the first section of that name; 0 when there is none.
    int sectionLine(const QString &name) const;
    // Adds an empty section at the end; returns its header's line.
    int addSection(const QString &name);
    // Gives the section whose header is on `headerLine` a new name.
    void renameSection(int headerLine, const QString &name);
    // Removes the section whose header is on `headerLine`, with its lines up to the next section.
    void removeSection(int headerLine);

    // Sets `key` of the section on `headerLine` to `value`: the line that holds the key is rewritten in
    // place, a key not there is added after the section's last key; an empty value removes the key's line.
    // Keys match without regard to case, but for those of [Messages], which are file names, exactly.
    void setValue(int headerLine, const QString &key, const QString &value);
    // The same in the first section of that name, which is added when there is none.
    void setValue(const QString &section, const QString &key, const QString &value);
    // The key=value line `line` (from 1), as a parse of bytes() names it, takes `value`, the key keeping its
    // spelling; an empty value removes the line.
    void setValueAt(int line, const QString &value);
    // The key of the key=value line `line` becomes `key`, its value kept, and `newKey=value` follows it on a
    // line of its own (none when `value` is empty): how a key of several days ([Hours] Mon-Fri) parts with one.
    void splitKeyAt(int line, const QString &key, const QString &newKey, const QString &value);

    QByteArray bytes() const;
    // Writes the file whole or not at all (QSaveFile); the reason when it could not.
    std::optional<QString> save(const QString &path) const;

private:
    // The index of the line after the section's last line.
    int sectionEnd(int headerIndex) const;
    static bool isHeader(const QString &line);
    // Where the '=' of a key=value line at that index is; 0 or less when it is none.
    qsizetype equalsAt(int index) const;

    QStringList m_lines; // without their line ends
    QString m_lineEnd = "\n";
};

} // namespace vx
