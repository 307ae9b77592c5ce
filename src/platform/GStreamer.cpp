#include "platform/GStreamer.h"

#include <gst/gst.h>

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
            gst_plugin_feature_set_rank(aiff, GST_RANK_PRIMARY + 1);
            gst_object_unref(aiff);
        }
    });
}

GstElement* streamBinOf(GstObject* object)
{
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
    const QByteArray uri(text);
    g_free(text);
    gst_object_unref(bin);
    return uri;
}

}  // namespace sondrel
