/*
 * Applies a volume curve to an audio stream and reports how far the stream has got. apply() turns
 * a schedule into timed points on a control source bound to the element's volume, while a probe on
 * the element's output records the end of the passing buffers in the shared Edge, which
 * processedUpTo() reads. The constructor applies a constant level of 1, so the curve has points
 * from the start. Without a volume element, apply() does nothing and the position stays 0.
 */
#include "platform/SoftwareFader.h"

#include "platform/GStreamer.h"
#include "platform/VolumeSchedule.h"

#include <gst/controller/gstdirectcontrolbinding.h>
#include <gst/controller/gstinterpolationcontrolsource.h>
#include <gst/gst.h>

#include <mutex>

namespace sondrel {

// Written by the streaming thread, read by the main thread.
struct SoftwareFader::Edge {
    // Guards the segment; the position is atomic, so its reader takes no lock.
    std::mutex mutex;
    GstSegment segment;
    std::atomic<double> position{0};
};

namespace {
GstPadProbeReturn trackEdge(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    auto& edge = **static_cast<std::shared_ptr<SoftwareFader::Edge>*>(data);
    if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) {
        GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
        if (GST_EVENT_TYPE(event) == GST_EVENT_SEGMENT) {
            const GstSegment* segment = nullptr;
            gst_event_parse_segment(event, &segment);
            std::lock_guard lock(edge.mutex);
            gst_segment_copy_into(segment, &edge.segment);
            // A new segment moves the position at once, before its first buffer: one starting at
            // stream time 30 s sets 30.
            if (segment->format == GST_FORMAT_TIME)
                edge.position = double(segment->time) / GST_SECOND;
        }
        return GST_PAD_PROBE_OK;
    }
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    if (buffer && GST_BUFFER_PTS_IS_VALID(buffer)) {
        // A buffer stamped 2 s and lasting 0.5 s ends at 2.5 s; without a duration, its start is
        // used.
        const GstClockTime end = GST_BUFFER_PTS(buffer) + (GST_BUFFER_DURATION_IS_VALID(buffer) ? GST_BUFFER_DURATION(buffer) : 0);
        std::lock_guard lock(edge.mutex);
        if (edge.segment.format == GST_FORMAT_TIME) {
            const guint64 streamTime = gst_segment_to_stream_time(&edge.segment, GST_FORMAT_TIME, end);
            if (GST_CLOCK_TIME_IS_VALID(streamTime))
                edge.position = double(streamTime) / GST_SECOND;
        }
    }
    return GST_PAD_PROBE_OK;
}
}  // namespace

SoftwareFader::SoftwareFader() : m_edge(std::make_shared<Edge>())
{
    ensureGStreamer();
    gst_segment_init(&m_edge->segment, GST_FORMAT_UNDEFINED);
    m_element = gst_element_factory_make("volume", nullptr);
    if (!m_element)
        return;
    gst_object_ref_sink(m_element);
    m_control = gst_interpolation_control_source_new();
    g_object_set(m_control, "mode", GST_INTERPOLATION_MODE_LINEAR, nullptr);
    // The absolute binding passes values to the property as they are, instead of mapping 0 to 1
    // onto its range.
    gst_object_add_control_binding(GST_OBJECT(m_element),
                                   gst_direct_control_binding_new_absolute(GST_OBJECT(m_element), "volume", m_control));
    if (GstPad* pad = gst_element_get_static_pad(m_element, "src")) {
        // The probe owns its own shared pointer, so the Edge stays alive for a pad that outlives
        // this object.
        gst_pad_add_probe(pad, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM), trackEdge,
                          new std::shared_ptr<Edge>(m_edge),
                          [](gpointer data) { delete static_cast<std::shared_ptr<Edge>*>(data); });
        gst_object_unref(pad);
    }
    apply(VolumeSchedule(1.0f));
}

SoftwareFader::~SoftwareFader()
{
    if (m_control)
        gst_object_unref(m_control);
    if (m_element)
        gst_object_unref(m_element);
}

void SoftwareFader::apply(const VolumeSchedule& schedule)
{
    if (!m_element)
        return;
    auto* points = GST_TIMED_VALUE_CONTROL_SOURCE(m_control);
    // Samples before the first point (none: it is at 0) would take the property's value.
    g_object_set(m_element, "volume", double(schedule.points().first().second), nullptr);
    gst_timed_value_control_source_unset_all(points);
    // Clock times are unsigned nanoseconds, so negative positions are raised to 0 first; 1.5 s
    // becomes 1500000000.
    for (const auto& [position, volume] : schedule.points())
        gst_timed_value_control_source_set(points, GstClockTime(std::max(0.0, position) * GST_SECOND), double(volume));
}

GstElement* SoftwareFader::wrap(GstElement* sink) { return binBefore(m_element, sink); }

double SoftwareFader::processedUpTo() const { return m_edge->position.load(); }

}  // namespace sondrel
