#pragma once

typedef struct _GstElement GstElement;
typedef struct _GstBuffer GstBuffer;

namespace sondrel {

// A bin that hands `sink` its raw audio in buffers of at most 10 ms. A sound server's stream places a buffer when
// it takes it, and writes it as the server makes room: a thread stopped meanwhile (a whole process held) writes
// it where the server has played on already, and the server drops it. With short buffers the next one is judged
// (and placed) anew; and a buffer the sink took 40 ms or more to take is passed again, marked (isSentAgain), for
// an OutputDelay watching `sink` to place anew when the first was due before it could be written, and to drop
// otherwise. The bin takes a reference of its own to `sink`; returned floating.
GstElement* sliceBefore(GstElement* sink);
// Whether `buffer` is one the slicer passes again.
bool isSentAgain(GstBuffer* buffer);

}  // namespace sondrel
