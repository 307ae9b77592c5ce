#include "platform/PcmReader.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QUrl>

#include <gst/app/gstappsink.h>
#include <gst/audio/audio.h>
#include <gst/gst.h>

#include <algorithm>
#include <cmath>

namespace sondrel {

namespace {

// Links the first audio stream of the decoder to the converter.
void linkFirstAudioPad(GstElement*, GstPad* pad, gpointer converter)
{
    GstPad* sink = gst_element_get_static_pad(GST_ELEMENT(converter), "sink");
    if (!gst_pad_is_linked(sink)) {
        GstCaps* caps = gst_pad_get_current_caps(pad);
        if (!caps)
            caps = gst_pad_query_caps(pad, nullptr);
        const GstStructure* s = caps ? gst_caps_get_structure(caps, 0) : nullptr;
        if (s && g_str_has_prefix(gst_structure_get_name(s), "audio/"))
            gst_pad_link(pad, sink);
        if (caps)
            gst_caps_unref(caps);
    }
    gst_object_unref(sink);
}

// Owns the pipeline and takes it down on every way out.
class Pipeline {
public:
    explicit Pipeline(const QByteArray& uri)
    {
        m_pipeline = gst_pipeline_new(nullptr);
        GstElement* decoder = gst_element_factory_make("uridecodebin", nullptr);
        GstElement* converter = gst_element_factory_make("audioconvert", nullptr);
        GstElement* filter = gst_element_factory_make("capsfilter", nullptr);
        m_sink = gst_element_factory_make("appsink", nullptr);
        if (!m_pipeline || !decoder || !converter || !filter || !m_sink) {
            for (GstElement* e : {decoder, converter, filter, m_sink})
                if (e)
                    gst_object_unref(gst_object_ref_sink(e));
            m_sink = nullptr;
            return;
        }
        g_object_set(decoder, "uri", uri.constData(), nullptr);
        GstCaps* caps = gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, "F32LE", "layout", G_TYPE_STRING,
                                            "interleaved", nullptr);
        g_object_set(filter, "caps", caps, nullptr);
        gst_caps_unref(caps);
        g_object_set(m_sink, "sync", FALSE, "max-buffers", 16u, "emit-signals", FALSE, nullptr);
        gst_bin_add_many(GST_BIN(m_pipeline), decoder, converter, filter, m_sink, nullptr);
        m_linked = gst_element_link_many(converter, filter, m_sink, nullptr);
        g_signal_connect(decoder, "pad-added", G_CALLBACK(linkFirstAudioPad), converter);
    }

    ~Pipeline()
    {
        if (m_pipeline) {
            gst_element_set_state(m_pipeline, GST_STATE_NULL);
            gst_object_unref(m_pipeline);
        }
    }

    bool ready() const { return m_sink && m_linked; }
    GstElement* element() const { return m_pipeline; }
    GstAppSink* sink() const { return GST_APP_SINK(m_sink); }

    bool failed() const
    {
        GstBus* bus = gst_element_get_bus(m_pipeline);
        GstMessage* message = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR);
        gst_object_unref(bus);
        if (!message)
            return false;
        gst_message_unref(message);
        return true;
    }

private:
    GstElement* m_pipeline = nullptr;
    GstElement* m_sink = nullptr;
    bool m_linked = false;
};

// Adds the squares of up to `maxFrames` interleaved frames to the per-channel sums; returns the frames used.
qint64 accumulate(const float* samples, qint64 frames, int channels, qint64 maxFrames, std::vector<double>& sums)
{
    const qint64 used = std::min(frames, maxFrames);
    if (channels == 2) {
        double left = 0, right = 0;
        for (qint64 f = 0; f < used; ++f) {
            left += double(samples[2 * f]) * samples[2 * f];
            right += double(samples[2 * f + 1]) * samples[2 * f + 1];
        }
        sums[0] += left;
        sums[1] += right;
        return used;
    }
    for (qint64 f = 0; f < used; ++f)
        for (int c = 0; c < channels; ++c) {
            const double v = samples[f * channels + c];
            sums[c] += v * v;
        }
    return used;
}

}  // namespace

namespace PcmReader {

std::optional<PcmPower> measure(const QString& path, double maxSeconds, double stallSeconds)
{
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    if (!gst_is_initialized())
        gst_init(nullptr, nullptr);

    Pipeline pipeline(QUrl::fromLocalFile(path).toEncoded());
    if (!pipeline.ready())
        return std::nullopt;
    if (gst_element_set_state(pipeline.element(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        return std::nullopt;

    PcmPower power;
    qint64 cap = -1;  // known once the format is
    const qint64 stallMs = static_cast<qint64>(stallSeconds * 1000);
    QElapsedTimer sinceProgress;
    sinceProgress.start();
    while (cap < 0 || power.frames < cap) {
        GstSample* sample = gst_app_sink_try_pull_sample(pipeline.sink(), 50 * GST_MSECOND);
        if (!sample) {
            if (gst_app_sink_is_eos(pipeline.sink()))
                break;
            if (pipeline.failed() || sinceProgress.elapsed() > stallMs)
                return std::nullopt;
            continue;
        }
        sinceProgress.restart();
        if (cap < 0) {
            GstAudioInfo info;
            if (!gst_audio_info_from_caps(&info, gst_sample_get_caps(sample)) || GST_AUDIO_INFO_CHANNELS(&info) <= 0) {
                gst_sample_unref(sample);
                return std::nullopt;
            }
            power.sampleRate = GST_AUDIO_INFO_RATE(&info);
            power.channels = GST_AUDIO_INFO_CHANNELS(&info);
            power.sumOfSquares.assign(static_cast<size_t>(power.channels), 0.0);
            cap = static_cast<qint64>(std::floor(power.sampleRate * maxSeconds));
        }
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        GstMapInfo map;
        if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            const qint64 frames = static_cast<qint64>(map.size / (sizeof(float) * power.channels));
            power.frames += accumulate(reinterpret_cast<const float*>(map.data), frames, power.channels,
                                       cap - power.frames, power.sumOfSquares);
            gst_buffer_unmap(buffer, &map);
        }
        gst_sample_unref(sample);
    }
    if (pipeline.failed())
        return std::nullopt;
    return power;
}

}  // namespace PcmReader

}  // namespace sondrel
