#pragma once

#include "platform/mixer/Mixer.h"
#include "platform/pulse/DuckRecord.h"

#include <QByteArray>
#include <QString>

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/volume.h>

#include <map>
#include <optional>
#include <vector>

namespace vx {

class PulseConnection;

// The sound server's mixer. Speakers are the default sink; line, microphone and digital the capture
// source whose active port is of that kind; the other lines are sets of playback streams: ours by
// their "vantorix.line" property ("wave", "cd"), other applications' by their media.role.
//
// A line of streams keeps the level last set on it and gives it to matching streams that start later.
// Other applications' streams get back the volume they had before we first changed them when the
// mixer is destroyed, so ending the program while ducked leaves nobody ducked. Those volumes are also
// kept in a DuckRecord file from before the first change on: when a copy dies while others are ducked,
// the next copy gives their volumes back as it connects.
// Control ids are the lines' component types. `server` must outlive the mixer.
class PulseMixer : public Mixer {
public:
    explicit PulseMixer(PulseConnection &server);
    ~PulseMixer() override;

    PulseMixer(const PulseMixer &) = delete;
    PulseMixer &operator=(const PulseMixer &) = delete;

    int open(quint32 *handle) override;
    quint32 findVolumeControl(quint32 handle, quint32 componentType, quint32 controlType) override;
    bool setValue(quint32 handle, quint32 controlId, quint32 value) override;
    std::optional<quint32> value(quint32 handle, quint32 controlId) override;

    // The text of the last failure, for diagnostics.
    QString lastError() const override { return m_lastError; }

    // Other applications' streams whose volumes are kept to give back, plus lookups of new streams still
    // running: both follow the streams playing now, never the whole history of a long run.
    size_t trackedStreams() const;

    // The capture line (Line, Microphone, Digital) a source port stands for, or 0: by the port's type
    // when the server knows it, else by the usual port names.
    static quint32 captureLineOfPort(const char *portName, quint32 portType);

private:
    // A sink or source carrying a line, as the server described it just now.
    struct Device {
        QByteArray name;
        pa_cvolume volume{};
        bool isSource = false;
    };

    bool connect();
    bool validHandle(quint32 handle) const;

    // These expect the mainloop lock to be held.
    bool answers();
    bool adoptContext(pa_context *context);
    void releaseContext();
    void giveBackVolumes();
    void giveBackLeftBehind();
    std::optional<Device> findDevice(quint32 line);
    bool applyLevel(quint32 line);
    std::optional<pa_cvolume> firstStreamVolume(quint32 line);
    pa_operation *setStreamVolume(pa_context *context, const pa_sink_input_info &stream, quint32 level);
    void keepPending(pa_operation *op);
    void cancelPending();

    static quint32 streamLine(const pa_sink_input_info &stream);
    static void streamEvent(pa_context *context, pa_subscription_event_type_t event, uint32_t index, void *self);
    static void newStreamInfo(pa_context *context, const pa_sink_input_info *stream, int eol, void *self);

    PulseConnection &m_server;
    quint32 m_handle = 0; // non-zero once opened
    QString m_lastError;

    // Shared with the mainloop thread: touched only under the mainloop lock.
    pa_context *m_context = nullptr;        // the context we watch, with a reference of our own
    std::map<quint32, quint32> m_levels;    // line of streams -> level last set on it
    std::map<uint32_t, pa_cvolume> m_saved; // other applications' stream -> its volume before ours
    DuckRecord m_record;                    // m_saved, in a file that outlives the process
    std::vector<pa_operation *> m_pending;  // lookups of new streams still running
};

} // namespace vx
