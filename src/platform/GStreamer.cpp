/*
 * Sets up GStreamer once per process and supplies small helpers for the pipelines built on it.
 * Both start-up functions go through the same once-flag, so it does not matter which runs first. A
 * signal handler and a pad probe work as a chain to trim and end the streams of libav's AIFF
 * demuxer. The remaining functions find the bin and URI an element belongs to, wrap a sink in a
 * bin and visit audio sinks, and each releases the temporary references it takes.
 */
#include "platform/GStreamer.h"

#include <gst/audio/audio.h>
#include <gst/audio/gstaudiobasesink.h>
#include <gst/gst.h>

#include <QThreadPool>

#include <mutex>

namespace sondrel {

void ensureGStreamer()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (!gst_is_initialized())
            gst_init(nullptr, nullptr);
        // GStreamer 1.22's own AIFF parser now and then stalls a stream at its start or at a gapless
        // switch; libav's demuxer reads the same files reliably.
        if (GstPluginFeature* aiff = gst_registry_lookup_feature(gst_registry_get(), "avdemux_aiff")) {
            // One above primary, so automatic plugging tries this demuxer before those of primary
            // rank. The rank must be set before a pipeline picks its demuxer.
            gst_plugin_feature_set_rank(aiff, GST_RANK_PRIMARY + 1);
            gst_object_unref(aiff);
        }
    });
}

void prepareGStreamer()
{
    // A thread that calls ensureGStreamer() meanwhile waits in call_once until the initialisation
    // is done.
    QThreadPool::globalInstance()->start([] {
        ensureGStreamer();
        // What a player builds on the window's thread when it starts: made once, its plugins stay loaded.
        for (const char* name : {"playbin", "playsink", "uridecodebin", "decodebin", "filesrc", "typefind", "audioconvert",
                                 "audioresample", "volume", "fakesink"})
            if (GstElement* element = gst_element_factory_make(name, nullptr))
                gst_object_unref(gst_object_ref_sink(element));
    });
}

bool rawAudioOf(GstEvent* event, GstAudioInfo* audio)
{
    GstCaps* caps = nullptr;
    if (GST_EVENT_TYPE(event) != GST_EVENT_CAPS)
        return false;
    // The caps still belong to the event, so they are not released here.
    gst_event_parse_caps(event, &caps);
    return caps && gst_audio_info_from_caps(audio, caps);
}

namespace {

// One output pad's raw audio format; no frame size for another stream.
struct RawFormat {
    int frameBytes = 0;
    int rate = 0;
};

// Runs for each caps event and buffer leaving the demuxer. The caps come first and set the frame
// size that the buffers after them are cut to. With 4-byte frames, a buffer of 1030 bytes keeps
// 1028, which is 257 frames; one of 2 bytes keeps none and ends the stream.
GstPadProbeReturn endAtFileEnd(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    auto* format = static_cast<RawFormat*>(data);
    if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) {
        if (GstAudioInfo audio; rawAudioOf(GST_PAD_PROBE_INFO_EVENT(info), &audio))
            *format = RawFormat{GST_AUDIO_INFO_BPF(&audio), GST_AUDIO_INFO_RATE(&audio)};
        return GST_PAD_PROBE_OK;
    }
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    const gsize size = gst_buffer_get_size(buffer);
    // With no frame size known nothing is cut, and then just an empty buffer ends the stream.
    const gsize whole = format->frameBytes > 0 ? size - size % gsize(format->frameBytes) : size;
    if (whole == size && size > 0)
        return GST_PAD_PROBE_OK;
    if (whole > 0) {
        // The file ends inside a sample frame: its first bytes are no sample.
        buffer = gst_buffer_make_writable(buffer);
        gst_buffer_set_size(buffer, gssize(whole));
        if (format->rate > 0)
            GST_BUFFER_DURATION(buffer) = gst_util_uint64_scale_int(whole / gsize(format->frameBytes), GST_SECOND, format->rate);
        GST_PAD_PROBE_INFO_DATA(info) = buffer;
        return GST_PAD_PROBE_OK;
    }
    // HANDLED means the probe has taken over the buffer: it must release it and clear the pointer,
    // or the buffer leaks or is used again.
    gst_buffer_unref(buffer);
    GST_PAD_PROBE_INFO_DATA(info) = nullptr;
    // The demuxer takes this as the end of its output: it stops reading and sends the stream's end on.
    GST_PAD_PROBE_INFO_FLOW_RETURN(info) = GST_FLOW_EOS;
    return GST_PAD_PROBE_HANDLED;
}

// The demuxer creates its pads once it has read the header, so the probe is added as they appear.
// Each pad gets its own RawFormat, freed with the probe.
void watchDemuxerPad(GstElement*, GstPad* pad, gpointer)
{
    if (GST_PAD_IS_SRC(pad))
        gst_pad_add_probe(pad, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
                          endAtFileEnd, new RawFormat, [](gpointer data) { delete static_cast<RawFormat*>(data); });
}

}  // namespace

void endStreamAtFileEnd(GstElement* element)
{
    GstElementFactory* factory = gst_element_get_factory(element);
    if (factory && g_strcmp0(GST_OBJECT_NAME(factory), "avdemux_aiff") == 0)
        g_signal_connect(element, "pad-added", G_CALLBACK(watchDemuxerPad), nullptr);
}

GstElement* streamBinOf(GstObject* object)
{
    // The loop stops at an object without a parent before testing it, which is what leaves the
    // pipeline out even though playbin has a "uri" property too.
    for (; object && GST_OBJECT_PARENT(object); object = GST_OBJECT_PARENT(object)) {
        const GParamSpec* spec = g_object_class_find_property(G_OBJECT_GET_CLASS(object), "uri");
        if (GST_IS_ELEMENT(object) && spec && spec->value_type == G_TYPE_STRING)
            return GST_ELEMENT(gst_object_ref(object));
    }
    return nullptr;
}

QByteArray streamUriOf(GstObject* object)
{
    GstElement* bin = streamBinOf(object);
    if (!bin)
        return {};
    gchar* text = nullptr;
    g_object_get(bin, "uri", &text, nullptr);
    // An unset property gives a null text, which becomes an empty array.
    const QByteArray uri(text);
    g_free(text);
    gst_object_unref(bin);
    return uri;
}

GstElement* binBefore(GstElement* first, GstElement* sink)
{
    GstElement* bin = gst_bin_new(nullptr);
    // Both elements go into the bin before they are linked, since linking needs a common parent.
    gst_bin_add(GST_BIN(bin), sink);
    if (first) {
        gst_bin_add(GST_BIN(bin), first);
        gst_element_link(first, sink);
    }
    GstPad* pad = gst_element_get_static_pad(first ? first : sink, "sink");
    gst_element_add_pad(bin, gst_ghost_pad_new("sink", pad));
    // The ghost pad keeps its own hold on its target, so this reference can go.
    gst_object_unref(pad);
    return bin;
}

void forEachAudioSink(GstElement* sink, const std::function<void(GstElement*)>& apply)
{
    if (GST_IS_AUDIO_BASE_SINK(sink))
        apply(sink);
    if (!GST_IS_BIN(sink))
        return;
    GstIterator* it = gst_bin_iterate_recurse(GST_BIN(sink));
    GValue value = G_VALUE_INIT;
    while (gst_iterator_next(it, &value) == GST_ITERATOR_OK) {
        if (auto* element = GST_ELEMENT(g_value_get_object(&value)); GST_IS_AUDIO_BASE_SINK(element))
            apply(element);
        // Drops the element reference the iterator put in the value, before the next round fills
        // it again.
        g_value_reset(&value);
    }
    g_value_unset(&value);
    gst_iterator_free(it);
}

}  // namespace sondrel
