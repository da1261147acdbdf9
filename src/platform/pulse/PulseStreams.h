#pragma once

#include <pulse/stream.h>

namespace vx {

// With the mainloop lock held: silences a playback stream at once and lets it go (flush, then disconnect;
// never drain). No callback of ours runs after. A stream still being created keeps itself until it can be
// disconnected and then drops our last reference.
void discardStream(pa_stream *stream);

} // namespace vx
