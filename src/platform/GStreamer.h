#pragma once

namespace sondrel {

// Initialises GStreamer once per process; safe to call from any thread.
void ensureGStreamer();

}  // namespace sondrel
