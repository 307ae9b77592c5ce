#pragma once

#include <QByteArray>

#include <functional>

typedef struct _GstElement GstElement;
typedef struct _GstObject GstObject;
typedef struct _GstEvent GstEvent;
typedef struct _GstAudioInfo GstAudioInfo;

namespace sondrel {

// Initialises GStreamer once per process; safe to call from any thread.
void ensureGStreamer();
// Starts that initialisation, and the loading of the plugins a player is built of, on a thread of the pool:
// the first playback then does not wait for them on the window's thread.
void prepareGStreamer();

// Whether `event` is a caps event announcing raw audio, whose format it then sets in `audio`.
bool rawAudioOf(GstEvent* event, GstAudioInfo* audio);

// For a bin's "deep-element-added": a stream that libav's AIFF demuxer reads ends where its file does, at its
// last whole sample frame. Reading a sound chunk to the size its header declares, that demuxer hands on the
// part of a frame a file cut short ends with, then gets no bytes and hands on an empty buffer, over and over,
// never ending the stream; the first such buffer ends it instead.
void endStreamAtFileEnd(GstElement* element);

// The stream an element belongs to: its innermost enclosing bin with a "uri" property (playbin's
// decoding bin of one item), the pipeline itself left out. A new reference, or null (the sinks).
GstElement* streamBinOf(GstObject* object);
// That bin's URI; empty when there is none.
QByteArray streamUriOf(GstObject* object);

// A bin feeding `sink` through `first` (or `sink` alone when `first` is null) from a ghost "sink" pad. The bin
// takes references of its own to both; returned floating.
GstElement* binBefore(GstElement* first, GstElement* sink);

// Calls `apply` for each audio sink in `sink`: itself, or those inside it.
void forEachAudioSink(GstElement* sink, const std::function<void(GstElement*)>& apply);

}  // namespace sondrel
