#pragma once

#include <QByteArray>

typedef struct _GstElement GstElement;
typedef struct _GstObject GstObject;

namespace sondrel {

// Initialises GStreamer once per process; safe to call from any thread.
void ensureGStreamer();

// The stream an element belongs to: its innermost enclosing bin with a "uri" property (playbin's
// decoding bin of one item), the pipeline itself left out. A new reference, or null (the sinks).
GstElement* streamBinOf(GstObject* object);
// That bin's URI; empty when there is none.
QByteArray streamUriOf(GstObject* object);

}  // namespace sondrel
