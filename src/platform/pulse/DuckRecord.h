#pragma once

#include <QByteArray>
#include <QString>

#include <pulse/introspect.h>
#include <pulse/volume.h>

#include <map>
#include <optional>
#include <vector>

namespace vx {

class PulseConnection;

// The own volumes of other applications' streams (their listener's choice) that the mixer has changed,
// kept in a small file in the user's runtime folder for as long as they stay changed. A copy of the
// program that dies (killed, crashed) cannot give those volumes back; its volume guard, or else the next
// start, finds them in the file and does (restoreLeftBehind).
//
// The file names its writer by process id and start time, so a copy that still runs keeps its record.
// Not thread-safe: the mixer touches it only under the mainloop lock.
class DuckRecord {
public:
    // A stream as the record knows it: enough to find it again on the same server, the program it
    // belongs to as the servers' volume memory tells programs apart, and its own volume.
    struct Stream {
        uint32_t index = PA_INVALID_INDEX;
        QByteArray processId;
        QByteArray applicationName;
        QByteArray mediaName;
        QByteArray binary; // application.process.binary; empty in records written before it was kept
        QByteArray role;   // media.role
        pa_cvolume volume{};

        static Stream of(const pa_sink_input_info &stream, const pa_cvolume &own);
        // Whether `stream` is this one: the same index, application and name, and as many channels.
        bool is(const pa_sink_input_info &stream) const;
        // Whether `stream` belongs to the same program: application name, binary and role.
        bool sameProgram(const pa_sink_input_info &stream) const;
    };

    // `path` empty: defaultPath().
    explicit DuckRecord(QString path = {});

    // vantorix-ducked.json in the user's runtime folder: per login, as the sound server's streams are.
    static QString defaultPath();
    QString path() const { return m_path; }

    // Adds `stream` with its own volume `own` and rewrites the file, before the caller changes its volume.
    // False when the file could not be written (the change goes ahead all the same).
    bool add(const pa_sink_input_info &stream, const pa_cvolume &own);
    // The same, with the stream's present volume as its own.
    bool add(const pa_sink_input_info &stream) { return add(stream, stream.volume); }
    // The same for a stream known from an earlier report; its volume is its own.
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

    // The volume that `stream`, playing now, is given back from `left`: a recorded stream its own. Another
    // stream of a recorded program that plays below that program's own volume gets it too: it started at
    // the level the server remembered for the program while we had it ducked, and setting it repairs
    // that memory. None for any other stream.
    static std::optional<pa_cvolume> volumeToGiveBack(const std::vector<Stream> &left,
                                                      const pa_sink_input_info &stream);

    // When process `pid` started, in clock ticks since boot; 0 when it does not run (or is a zombie). With
    // the process id alone, a new process that was given a dead copy's id would pass for that copy.
    static quint64 processStart(qint64 pid);

private:
    bool write();

    QString m_path;
    qint64 m_pid;
    quint64 m_started;
    std::map<uint32_t, Stream> m_streams;
    bool m_written = false; // the file holds what this record wrote, or took over from a dead copy
};

// With the mainloop lock held and `server` connected: gives back the volumes `record` holds when they are
// ours to give back (DuckRecord::leftBehind), to the streams playing now (DuckRecord::volumeToGiveBack),
// then clears the record. The mixer does this as it connects, the volume guard once the program died.
// False when the server did not answer; the record then stays for a later try.
bool restoreLeftBehind(PulseConnection &server, DuckRecord &record);

} // namespace vx
