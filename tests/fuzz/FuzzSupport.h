#pragma once

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

namespace vx::fuzz {

// A failed property is a crash to libFuzzer: it keeps the input and stops.
inline void check(bool condition, const char *what)
{
    if (condition)
        return;
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

// The libraries come from Debian, without coverage instrumentation, so the fuzzer cannot see which way
// their parsers went. A target marks what a library made of the input instead (a format, a count, an
// outcome); libFuzzer reads this section as extra coverage and keeps inputs that mark something new.
inline uint8_t libraryOutcomes[4096] __attribute__((used, section("__libfuzzer_extra_counters")));

inline void mark(std::initializer_list<qint64> outcome)
{
    quint64 hash = 1469598103934665603ull;
    for (const qint64 part : outcome)
        hash = (hash ^ quint64(part)) * 1099511628211ull;
    ++libraryOutcomes[hash % sizeof libraryOutcomes];
}

// A number's order of magnitude, so that marks do not tell every value apart.
inline int magnitude(qint64 value)
{
    int bits = 0;
    for (quint64 rest = value < 0 ? quint64(-(value + 1)) : quint64(value); rest; rest >>= 1)
        ++bits;
    return value < 0 ? -bits - 1 : bits;
}

// A library's message without its numbers: one mark per kind of message.
inline qint64 kindOf(const QString &message)
{
    QString kind = message;
    kind.removeIf([](QChar c) { return c.isDigit(); });
    return qint64(qHash(kind));
}

// The input without a copy, so reading past its end is caught by AddressSanitizer.
inline QByteArray bytesOf(const uint8_t *data, size_t size)
{
    return QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
}

// A folder of this process's own for the files an input becomes, in $TMPDIR (scripts/fuzz.sh points it
// at memory: the program's saves sync to disk). Removed at exit.
inline const QString &scratchFolder()
{
    static QTemporaryDir folder;
    static const QString path = folder.path();
    check(folder.isValid(), "scratch folder");
    return path;
}

inline void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    check(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size(),
          "writing the input file");
}

} // namespace vx::fuzz
