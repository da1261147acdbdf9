/*
 * Holds the schedule file as a list of lines and edits single lines of it, so the text of a line
 * that no edit touches comes out of bytes() as it went in. Lines are counted from 1 by callers and
 * from 0 in here. An edit by line number first checks that a header or a key=value line stands
 * there, and does nothing otherwise; it cannot tell that the number has come to mean another such
 * line.
 */
#include "schedule/ScheduleText.h"

#include <QSaveFile>

namespace vx {

namespace {

bool isBlankOrComment(const QString &line)
{
    const QString text = line.trimmed();
    return text.isEmpty() || text.startsWith(';') || text.startsWith('#');
}

} // namespace

ScheduleText::ScheduleText(const QByteArray &bytes)
{
    QString text = QString::fromUtf8(bytes);
    if (text.contains("\r\n"))
        m_lineEnd = "\r\n";
    text.replace("\r\n", "\n");
    // The last line end would make split() give one more, empty line; bytes() puts it back.
    if (text.endsWith('\n'))
        text.chop(1);
    if (!text.isEmpty())
        m_lines = text.split('\n');
}

bool ScheduleText::isHeader(const QString &line)
{
    return line.trimmed().startsWith('[');
}

int ScheduleText::sectionLine(const QString &name) const
{
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const QString line = m_lines[i].trimmed();
        if (isHeader(line) && line.endsWith(']')
            && line.mid(1, line.size() - 2).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return int(i) + 1;
    }
    return 0;
}

int ScheduleText::addSection(const QString &name)
{
    if (!m_lines.isEmpty() && !m_lines.last().trimmed().isEmpty())
        m_lines << QString();
    m_lines << "[" + name + "]";
    return int(m_lines.size());
}

int ScheduleText::sectionEnd(int headerIndex) const
{
    int end = headerIndex + 1;
    while (end < m_lines.size() && !isHeader(m_lines[end]))
        ++end;
    return end;
}

void ScheduleText::renameSection(int headerLine, const QString &name)
{
    const int header = headerLine - 1;
    if (header >= 0 && header < m_lines.size() && isHeader(m_lines[header]))
        m_lines[header] = "[" + name + "]";
}

void ScheduleText::removeSection(int headerLine)
{
    const int header = headerLine - 1;
    if (header < 0 || header >= m_lines.size() || !isHeader(m_lines[header]))
        return;
    int end = sectionEnd(header);
    // The blank lines and comments just above the next section belong to it.
    while (end - 1 > header && end < m_lines.size() && isBlankOrComment(m_lines[end - 1]))
        --end;
    m_lines.remove(header, end - header);
    // The blank line that parted it from the section above is not left doubled, nor at the file's end.
    auto blank = [this](qsizetype i) { return m_lines[i].trimmed().isEmpty(); };
    // With the lines "A", blank, [B], its key, blank, [C], removing [B] leaves two blanks at 1 and
    // 2, `at` being 2: the one at 1 goes, and the loop stops at "A". Where nothing follows, every
    // blank line left at the end goes.
    for (qsizetype at = header; at > 0 && blank(at - 1) && (at == m_lines.size() || blank(at));)
        m_lines.removeAt(--at);
}

void ScheduleText::setValue(int headerLine, const QString &key, const QString &value)
{
    const int header = headerLine - 1;
    if (header < 0 || header >= m_lines.size() || !isHeader(m_lines[header]))
        return;
    // Told by its line, so only the first section of that name has its keys matched as file names.
    const bool fileNames = sectionLine("Messages") == headerLine;
    const Qt::CaseSensitivity keyCase = fileNames ? Qt::CaseSensitive : Qt::CaseInsensitive;
    const int end = sectionEnd(header);
    // The header itself to begin with, so a section without keys gets its first one right below.
    // Comments and blank lines do not move it, and a new key lands above the blank lines that part
    // the next section.
    int lastKey = header;
    for (int i = header + 1; i < end; ++i) {
        if (isBlankOrComment(m_lines[i]))
            continue;
        lastKey = i;
        const qsizetype equals = m_lines[i].indexOf('=');
        if (equals <= 0 || m_lines[i].left(equals).trimmed().compare(key, keyCase) != 0)
            continue;
        setValueAt(i + 1, value); // the key keeps its spelling
        return;
    }
    if (!value.isEmpty())
        m_lines.insert(lastKey + 1, key + "=" + value);
}

qsizetype ScheduleText::equalsAt(int index) const
{
    if (index < 0 || index >= m_lines.size() || isHeader(m_lines[index]) || isBlankOrComment(m_lines[index]))
        return 0;
    return m_lines[index].indexOf('=');
}

void ScheduleText::setValueAt(int line, const QString &value)
{
    const int index = line - 1;
    const qsizetype equals = equalsAt(index);
    if (equals <= 0)
        return;
    if (value.isEmpty())
        m_lines.removeAt(index);
    else
        m_lines[index] = m_lines[index].left(equals).trimmed() + "=" + value;
}

void ScheduleText::splitKeyAt(int line, const QString &key, const QString &newKey, const QString &value)
{
    const int index = line - 1;
    const qsizetype equals = equalsAt(index);
    if (equals <= 0)
        return;
    // "Mon-Fri=09:00-18:00" split with the key "Tue-Fri", the new key "Mon" and the value "closed"
    // becomes "Tue-Fri=09:00-18:00" followed by "Mon=closed".
    m_lines[index] = key + "=" + m_lines[index].mid(equals + 1).trimmed();
    if (!value.isEmpty())
        m_lines.insert(index + 1, newKey + "=" + value);
}

void ScheduleText::setValue(const QString &section, const QString &key, const QString &value)
{
    int header = sectionLine(section);
    if (header == 0) {
        if (value.isEmpty())
            return;
        header = addSection(section);
    }
    setValue(header, key, value);
}

QByteArray ScheduleText::bytes() const
{
    if (m_lines.isEmpty())
        return {};
    return (m_lines.join(m_lineEnd) + m_lineEnd).toUtf8();
}

std::optional<QString> ScheduleText::save(const QString &path) const
{
    QSaveFile file(path);
    const QByteArray content = bytes();
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit())
        return file.errorString();
    return std::nullopt;
}

} // namespace vx
