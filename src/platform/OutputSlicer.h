#pragma once

typedef struct _GstElement GstElement;

namespace sondrel {

// A bin that hands `sink` its raw audio in buffers of at most 10 ms. A sound server's stream places a buffer when
// it takes it, and writes it as the server makes room: a thread stopped meanwhile (a whole process held) writes
// the rest where the server has played on already, and the server drops it. With short buffers that rest is short,
// and the next buffer is judged (and placed) anew. The bin takes a reference of its own to `sink`; returned floating.
GstElement* sliceBefore(GstElement* sink);

}  // namespace sondrel
