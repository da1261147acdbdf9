#include "platform/pulse/PulseStreams.h"

namespace vx {

// A stream we gave up while the server was still creating it cannot be disconnected yet: it keeps
// itself until then, disconnects, and drops our last reference once it has ended.
namespace {

void disconnectWhenReady(pa_stream *stream, void *)
{
    switch (pa_stream_get_state(stream)) {
    case PA_STREAM_READY:
        pa_stream_disconnect(stream);
        break;
    case PA_STREAM_FAILED:
    case PA_STREAM_TERMINATED:
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        pa_stream_unref(stream);
        break;
    default:
        break;
    }
}

} // namespace

void discardStream(pa_stream *stream)
{
    pa_stream_set_write_callback(stream, nullptr, nullptr);
    switch (pa_stream_get_state(stream)) {
    case PA_STREAM_CREATING:
        pa_stream_set_state_callback(stream, &disconnectWhenReady, nullptr);
        return;
    case PA_STREAM_READY:
        // Flush drops what the server still holds; disconnect removes the stream. Never drain here.
        if (pa_operation *op = pa_stream_flush(stream, nullptr, nullptr))
            pa_operation_unref(op);
        pa_stream_disconnect(stream);
        break;
    default:
        break;
    }
    pa_stream_set_state_callback(stream, nullptr, nullptr);
    pa_stream_unref(stream);
}

} // namespace vx
