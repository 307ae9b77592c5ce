/*
 * Defines a GStreamer element that cuts raw audio into buffers of at most 10 ms, and places it
 * before a sink. onSlicerBuffer() cuts by the format noted at the last caps event and sends each
 * piece through pushWatched(). When a push was held too long, a marked copy of the same samples
 * follows it. The probe in OutputDelay recognises that copy with isSentAgain() and either places
 * it anew or drops it.
 */
#include "platform/OutputSlicer.h"
#include "platform/GStreamer.h"

#include <gst/audio/audio.h>
#include <gst/gst.h>

#include <algorithm>

namespace sondrel {

namespace {

constexpr GstClockTime kSliceDuration = 10 * GST_MSECOND;
// A push that waits for room in the server's buffer takes about 10 ms (the server takes 10 ms at a time); one held
// this long may have written its samples where the server had already played on.
constexpr gint64 kHeldPushUs = 40000;

GQuark sentAgainQuark()
{
    static const GQuark quark = g_quark_from_static_string("sondrel-sent-again");
    return quark;
}

struct Slicer {
    // Has to stay the first member: GObject uses a pointer to the instance as a pointer to its
    // parent type.
    GstElement parent;
    GstPad* sinkPad;
    GstPad* srcPad;
    GstAudioInfo audio;  // the streaming thread's
};

struct SlicerClass {
    GstElementClass parent;
};

GstStaticPadTemplate slicerSinkTemplate = GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS("audio/x-raw"));
GstStaticPadTemplate slicerSrcTemplate = GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS("audio/x-raw"));

// Generates sondrel_slicer_get_type() and expects the class_init and init functions below under
// exactly these names.
G_DEFINE_TYPE(Slicer, sondrel_slicer, GST_TYPE_ELEMENT)

gboolean onSlicerEvent(GstPad* pad, GstObject* parent, GstEvent* event)
{
    auto* self = reinterpret_cast<Slicer*>(parent);
    // Caps that cannot be read reset the format to rate 0, and onSlicerBuffer() then passes
    // buffers on uncut.
    if (GST_EVENT_TYPE(event) == GST_EVENT_CAPS && !rawAudioOf(event, &self->audio))
        gst_audio_info_init(&self->audio);
    return gst_pad_event_default(pad, parent, event);
}

GstFlowReturn pushWatched(Slicer* self, GstBuffer* buffer)
{
    if (!GST_BUFFER_PTS_IS_VALID(buffer))
        return gst_pad_push(self->srcPad, buffer);
    // gst_pad_push() takes over one reference; this second one keeps the buffer for the copy
    // below. It also makes the buffer shared, so a probe that wants to change it has to work on
    // its own copy, and the time and flags here stay as they were.
    gst_buffer_ref(buffer);
    const gint64 before = g_get_monotonic_time();
    GstFlowReturn result = gst_pad_push(self->srcPad, buffer);
    if (result == GST_FLOW_OK && g_get_monotonic_time() - before >= kHeldPushUs) {
        GstBuffer* again = gst_buffer_copy(buffer);
        gst_mini_object_set_qdata(GST_MINI_OBJECT_CAST(again), sentAgainQuark(), GINT_TO_POINTER(1), nullptr);
        result = gst_pad_push(self->srcPad, again);
    }
    gst_buffer_unref(buffer);
    return result;
}

GstFlowReturn onSlicerBuffer(GstPad*, GstObject* parent, GstBuffer* buffer)
{
    auto* self = reinterpret_cast<Slicer*>(parent);
    const gint rate = GST_AUDIO_INFO_RATE(&self->audio), frameBytes = GST_AUDIO_INFO_BPF(&self->audio);
    // At 44100 Hz a slice is 441 frames. A buffer of 4096 frames becomes nine such slices and a
    // last one of 127.
    const guint64 sliceFrames = gst_util_uint64_scale_int(kSliceDuration, rate, GST_SECOND);
    const guint64 frames = frameBytes > 0 ? gst_buffer_get_size(buffer) / guint64(frameBytes) : 0;
    if (rate <= 0 || sliceFrames == 0 || frames <= sliceFrames || !GST_BUFFER_PTS_IS_VALID(buffer) ||
        GST_AUDIO_INFO_LAYOUT(&self->audio) != GST_AUDIO_LAYOUT_INTERLEAVED)
        return pushWatched(self, buffer);
    const GstClockTime start = GST_BUFFER_PTS(buffer);
    const guint64 offset = GST_BUFFER_OFFSET(buffer);
    GstFlowReturn result = GST_FLOW_OK;
    for (guint64 at = 0; at < frames && result == GST_FLOW_OK; at += sliceFrames) {
        const guint64 count = std::min(sliceFrames, frames - at);
        GstBuffer* slice = gst_buffer_copy_region(buffer, GstBufferCopyFlags(GST_BUFFER_COPY_FLAGS | GST_BUFFER_COPY_MEMORY),
                                                  at * guint64(frameBytes), count * guint64(frameBytes));
        // Both ends are computed from the start of the whole buffer, not by adding up slice
        // durations, so rounding does not build up and each slice ends exactly where the next
        // begins.
        GST_BUFFER_PTS(slice) = start + gst_util_uint64_scale_int(at, GST_SECOND, rate);
        GST_BUFFER_DURATION(slice) = start + gst_util_uint64_scale_int(at + count, GST_SECOND, rate) - GST_BUFFER_PTS(slice);
        if (offset != GST_BUFFER_OFFSET_NONE) {
            GST_BUFFER_OFFSET(slice) = offset + at;
            GST_BUFFER_OFFSET_END(slice) = offset + at + count;
        }
        // A break in the stream lies before the first slice only; the flags on later slices would
        // announce breaks between samples that follow on from each other.
        if (at > 0)
            GST_BUFFER_FLAG_UNSET(slice, GstBufferFlags(GST_BUFFER_FLAG_DISCONT | GST_BUFFER_FLAG_RESYNC));
        result = pushWatched(self, slice);
    }
    // The slices hold their own references to the memory, so the incoming buffer is released here,
    // also after a failed push. On the uncut path pushWatched() takes it over instead.
    gst_buffer_unref(buffer);
    return result;
}

void sondrel_slicer_class_init(SlicerClass* klass)
{
    auto* element = GST_ELEMENT_CLASS(klass);
    gst_element_class_add_static_pad_template(element, &slicerSinkTemplate);
    gst_element_class_add_static_pad_template(element, &slicerSrcTemplate);
    gst_element_class_set_static_metadata(element, "Output slicer", "Filter/Audio", "Passes raw audio on in short buffers",
                                          "Sondrel");
}

void sondrel_slicer_init(Slicer* self)
{
    gst_audio_info_init(&self->audio);
    self->sinkPad = gst_pad_new_from_static_template(&slicerSinkTemplate, "sink");
    gst_pad_set_chain_function(self->sinkPad, onSlicerBuffer);
    gst_pad_set_event_function(self->sinkPad, onSlicerEvent);
    // The neighbours settle caps and allocation between them, as the element changes neither
    // format nor samples.
    GST_PAD_SET_PROXY_CAPS(self->sinkPad);
    GST_PAD_SET_PROXY_ALLOCATION(self->sinkPad);
    GST_PAD_SET_PROXY_SCHEDULING(self->sinkPad);
    gst_element_add_pad(GST_ELEMENT(self), self->sinkPad);
    self->srcPad = gst_pad_new_from_static_template(&slicerSrcTemplate, "src");
    GST_PAD_SET_PROXY_CAPS(self->srcPad);
    GST_PAD_SET_PROXY_SCHEDULING(self->srcPad);
    gst_element_add_pad(GST_ELEMENT(self), self->srcPad);
}

}  // namespace

GstElement* sliceBefore(GstElement* sink)
{
    ensureGStreamer();
    return binBefore(GST_ELEMENT(g_object_new(sondrel_slicer_get_type(), nullptr)), sink);
}

// The mark sits on the buffer object and is not carried over to a copy, so it has to be read
// before the buffer is made writable.
bool isSentAgain(GstBuffer* buffer) { return gst_mini_object_get_qdata(GST_MINI_OBJECT_CAST(buffer), sentAgainQuark()); }

}  // namespace sondrel
