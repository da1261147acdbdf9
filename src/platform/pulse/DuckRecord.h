#pragma once

#include <QByteArray>
#include <QString>

#include <pulse/introspect.h>
#include <pulse/volume.h>

#include <map>
#include <optional>
#include <vector>

namespace vx {

// The volumes other applications' streams had before the mixer first changed them, kept in a small file
// in the user's runtime folder for as long as they stay changed. A copy of the program that dies (killed,
// crashed) cannot give those volumes back; the next start finds them in the file and does.
//
// The file names its writer by process id and start time, so a copy that still runs keeps its record.
// Not thread-safe: the mixer touches it only under the mainloop lock.
class DuckRecord {
public:
    // A stream as the record knows it: enough to find it again on the same server, and its volume
    // before our first change.
    struct Stream {
        uint32_t index = PA_INVALID_INDEX;
        QByteArray processId;
        QByteArray applicationName;
        QByteArray mediaName;
        pa_cvolume volume{};

        static Stream of(const pa_sink_input_info &stream);
        // Whether `stream` is this one: the same index, application and name, and as many channels.
        bool is(const pa_sink_input_info &stream) const;
    };

    // `path` empty: defaultPath().
    explicit DuckRecord(QString path = {});

    // vantorix-ducked.json in the user's runtime folder: per login, as the sound server's streams are.
    static QString defaultPath();
    QString path() const { return m_path; }

    // Adds `stream` with its present volume and rewrites the file, before the caller changes it. False
    // when the file could not be written (the change goes ahead all the same).
    bool add(const pa_sink_input_info &stream);
    // The same for a stream known from an earlier report; its volume is the one to give back.
    bool add(const Stream &stream);
    // A stream that ended: the file is rewritten without it, or removed once it lists none.
    void forget(uint32_t index);
    // The volumes are back (or their streams gone): forgets every stream and removes the file, unless
    // another running copy wrote it.
    void clear();

    // The streams in the file when it is ours to give back: written by a copy that no longer runs, or by
    // this record itself. Nothing when there is no file or another running copy owns it. A file that
    // cannot be read is removed. The caller gives the volumes back, then calls clear().
    std::optional<std::vector<Stream>> leftBehind();

private:
    bool write();

    QString m_path;
    qint64 m_pid;
    quint64 m_started;
    std::map<uint32_t, Stream> m_streams;
    bool m_written = false; // the file holds what this record wrote, or took over from a dead copy
};

} // namespace vx
