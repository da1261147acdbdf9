/*
 * Turns pairs of key and text into INI text and reads the order of the keys back out of such a
 * text. iniText groups the pairs by section, then passes names through escapedKey and texts
 * through escapedValue. iniKeysInOrder goes the other way for names alone, with unescapedKey
 * undoing the escapes, so its keys can be compared with those QSettings returns. SettingsStore
 * sorts what it loads by that order and, when saving, has QSettings read the written text back, so
 * the escapes here must match QSettings' own. Nothing is kept between calls.
 */
#include "platform/settings/IniText.h"

namespace vx {

namespace {

bool isHexDigit(char16_t c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Pads with zeros to at least `digits`, as the reader takes a fixed count: 0xA with 2 digits gives
// "0A", 0x20AC with 4 gives "20AC".
QByteArray hex(uint value, int digits)
{
    return QByteArray::number(value, 16).toUpper().rightJustified(digits, '0');
}

// QSettings' form of a key or section name: a slash becomes a backslash, anything but letters, digits,
// '_', '-' and '.' a %XX or %UXXXX escape.
QByteArray escapedKey(const QString &key)
{
    QByteArray out;
    for (const QChar c : key) {
        const char16_t ch = c.unicode();
        // A slash left in the name at this point is part of the name, as iniText has cut off the
        // section and its slash. A real backslash becomes %5C, so it cannot be read back as a
        // slash. Letters count as plain only below 0x80, where one byte holds them: a blank gives
        // %20, U+00E9 gives %E9.
        if (ch == '/')
            out += '\\';
        else if ((ch < 0x80 && c.isLetterOrNumber()) || ch == '_' || ch == '-' || ch == '.')
            out += char(ch);
        else if (ch <= 0xFF)
            out += '%' + hex(ch, 2);
        else
            out += "%U" + hex(ch, 4);
    }
    return out;
}

// QSettings' form of a string value: C escapes for control characters, quotes, backslashes; the whole
// value in double quotes when it holds a separator or starts or ends with a blank; an extra '@' in front
// of one starting with '@', which would otherwise read as a serialized type.
QByteArray escapedValue(const QString &value)
{
    const QString text = value.startsWith('@') ? '@' + value : value;
    QByteArray out;
    bool needsQuotes = false;
    bool escapeNextIfDigit = false; // after \x or \0: a following hex digit would join the escape
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const char16_t ch = c.unicode();
        if (ch == ';' || ch == ',' || ch == '=')
            needsQuotes = true;
        // The flag stays set here, because the escape just written would also swallow a hex digit.
        // Character 1 followed by "bag" becomes \x1\x62\x61g: 'b' and 'a' are escaped in turn, and
        // 'g' ends the run.
        if (escapeNextIfDigit && isHexDigit(ch)) {
            out += "\\x" + QByteArray::number(ch, 16);
            continue;
        }
        escapeNextIfDigit = false;
        switch (ch) {
        case 0:
            out += "\\0";
            escapeNextIfDigit = true;
            break;
        case '\a':
            out += "\\a";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\v':
            out += "\\v";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        default:
            if (ch <= 0x1F) {
                out += "\\x" + QByteArray::number(ch, 16);
                escapeNextIfDigit = true;
            } else if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
                // Both halves are converted together, since neither has a UTF-8 form alone; the
                // index then skips the second.
                out += text.mid(i, 2).toUtf8();
                ++i;
            } else if (c.isSurrogate()) {
                // Half a pair (a hand-written "\xdefa" reads as one) has no UTF-8 form: kept as it was read.
                out += "\\x" + QByteArray::number(ch, 16);
                escapeNextIfDigit = true;
            } else {
                out += QString(c).toUtf8();
            }
        }
    }
    // Tested on the escaped bytes, where a tab or line break at either end is already a backslash
    // escape, so a plain blank is the one left to look for. Without the quotes a reader would trim
    // it.
    if (needsQuotes || out.startsWith(' ') || out.endsWith(' '))
        out = '"' + out + '"';
    return out;
}

// Undoes escapedKey. A '%' without enough valid hex digits after it is kept as an ordinary
// character, so a key written by hand still gives a name.
QString unescapedKey(const QString &text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == '\\') {
            out += '/';
            continue;
        }
        const int digits = i + 1 < text.size() && text[i + 1] == 'U' ? 4 : 2;
        const qsizetype first = i + 1 + (digits == 4 ? 1 : 0);
        bool ok = false;
        // For "a%20b" the '%' is at 1 and `first` is 2; "20" reads as 32, a blank, and the index
        // moves to 3, so the loop goes on at 'b'. With %U the digits start one place later and
        // there are four.
        const ushort code = c == '%' && first + digits <= text.size() ? text.mid(first, digits).toUShort(&ok, 16) : 0;
        if (ok) {
            out += QChar(code);
            i = first + digits - 1;
        } else {
            out += c;
        }
    }
    return out;
}

// Cuts at the first slash, so "A/B/C" is in section "A" and keeps "B/C" as its name there.
QString sectionOf(const QString &key)
{
    const qsizetype slash = key.indexOf('/');
    return slash < 0 ? QString() : key.left(slash);
}

} // namespace

// Goes through the whole list once per section, so scattered keys come together: A/x, B/y, A/z
// gives x and z under A, then y under B. A key listed twice is written twice, and an empty list
// gives an empty text.
QByteArray iniText(const QList<std::pair<QString, QString>> &values)
{
    QStringList sections;
    for (const auto &value : values)
        if (!sections.contains(sectionOf(value.first)))
            sections.append(sectionOf(value.first));

    QByteArray out;
    for (const QString &section : sections) {
        if (!out.isEmpty())
            out += '\n';
        // [General] stands for keys without a section, so a section really called General needs
        // the name %General to stay apart from them.
        if (section.isEmpty())
            out += "[General]\n";
        else if (section.compare("general", Qt::CaseInsensitive) == 0)
            out += "[%General]\n";
        else
            out += '[' + escapedKey(section) + "]\n";
        for (const auto &[key, value] : values)
            if (sectionOf(key) == section)
                out += escapedKey(section.isEmpty() ? key : key.mid(section.size() + 1)) + '=' + escapedValue(value)
                       + '\n';
    }
    return out;
}

// A key that occurs twice is listed twice; SettingsStore looks keys up with indexOf, so the first
// place counts.
QStringList iniKeysInOrder(const QByteArray &text)
{
    QStringList keys;
    QString section;
    for (const QByteArray &rawLine : text.split('\n')) {
        // Trimming also removes the carriage return of a file with Windows line ends.
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.startsWith('[') && line.contains(']')) {
            const QString name = line.mid(1, line.indexOf(']') - 1).trimmed();
            // Both special names are tested before unescaping: "%General" holds no valid escape,
            // so unescapedKey would leave the percent sign in the section name.
            if (name.compare("general", Qt::CaseInsensitive) == 0)
                section.clear();
            else if (name.compare("%general", Qt::CaseInsensitive) == 0)
                section = name.mid(1);
            else
                section = unescapedKey(name);
        } else if (const qsizetype equals = line.indexOf('='); equals > 0 && !line.startsWith(';')) {
            // Trimmed first and unescaped after, so a blank written as %20 at the end of a name
            // survives.
            const QString key = unescapedKey(line.left(equals).trimmed());
            keys.append(section.isEmpty() ? key : section + '/' + key);
        }
    }
    return keys;
}

} // namespace vx
