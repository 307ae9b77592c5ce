/*
 * Measures the loudness data of a file's opening: per-channel sums of squared samples, with the
 * rate, channel count and frames read. measure tries the native decoder first and falls back to a
 * GStreamer pipeline that converts to interleaved 32-bit floats. There the appsink callbacks run
 * on a streaming thread and add each buffer to an Accumulator, while the calling thread only polls
 * its atomics and the bus for the end, an error or a stall. The sums may be read by the caller
 * only after the pipeline has been stopped.
 */
#include "platform/PcmReader.h"
#include "platform/GStreamer.h"
#include "platform/NativePcm.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QUrl>

#include <gst/app/gstappsink.h>
#include <gst/audio/audio.h>
#include <gst/gst.h>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace sondrel {

namespace {

// Links the first audio stream of the decoder to the converter.
void linkFirstAudioPad(GstElement*, GstPad* pad, gpointer converter)
{
    GstPad* sink = gst_element_get_static_pad(GST_ELEMENT(converter), "sink");
    // The converter has a single input, so once an audio stream holds it, later pads of the
    // decoder stay unlinked.
    if (!gst_pad_is_linked(sink)) {
        GstCaps* caps = gst_pad_get_current_caps(pad);
        // A new pad may have no negotiated caps yet; those it could offer still tell audio from
        // video.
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
            // Not yet in a bin, these elements still hold floating references: sinking and then
            // releasing one frees it. m_pipeline is left to the destructor, and the null m_sink
            // makes ready() false.
            for (GstElement* e : {decoder, converter, filter, m_sink})
                if (e)
                    gst_object_unref(gst_object_ref_sink(e));
            m_sink = nullptr;
            return;
        }
        g_object_set(decoder, "uri", uri.constData(), nullptr);
        // Only format and layout are fixed, so rate and channel count pass through as the file has
        // them. onNewSample relies on this format when it casts the mapped bytes to float.
        GstCaps* caps = gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, "F32LE", "layout", G_TYPE_STRING,
                                            "interleaved", nullptr);
        g_object_set(filter, "caps", caps, nullptr);
        gst_caps_unref(caps);
        // Without clock sync the buffers arrive as fast as they are decoded, not at playing speed.
        g_object_set(m_sink, "sync", FALSE, "emit-signals", FALSE, nullptr);
        gst_bin_add_many(GST_BIN(m_pipeline), decoder, converter, filter, m_sink, nullptr);
        // The decoder has no pads until it has looked at the file, so only the fixed part is
        // linked here; linkFirstAudioPad joins the rest.
        m_linked = gst_element_link_many(converter, filter, m_sink, nullptr);
        g_signal_connect(decoder, "pad-added", G_CALLBACK(linkFirstAudioPad), converter);
        // Connected before the pipeline starts, so that elements the decoder creates inside itself
        // while starting are reported too.
        g_signal_connect(m_pipeline, "deep-element-added",
                         G_CALLBACK(+[](GstBin*, GstBin*, GstElement* element, gpointer) { endStreamAtFileEnd(element); }),
                         nullptr);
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

    // Waits up to `timeout` for an error message on the bus.
    bool waitForError(GstClockTime timeout) const
    {
        GstBus* bus = gst_element_get_bus(m_pipeline);
        GstMessage* message = gst_bus_timed_pop_filtered(bus, timeout, GST_MESSAGE_ERROR);
        gst_object_unref(bus);
        if (!message)
            return false;
        gst_message_unref(message);
        return true;
    }

    void stop() { gst_element_set_state(m_pipeline, GST_STATE_NULL); }

private:
    GstElement* m_pipeline = nullptr;
    // Borrowed: the pipeline owns the sink once it is added to the bin.
    GstElement* m_sink = nullptr;
    bool m_linked = false;
};

}  // namespace

namespace PcmReader {

// Adds the squares of up to `maxFrames` interleaved frames to the per-channel sums; returns the frames used.
// Independent partial sums keep the additions from waiting on one another.
qint64 addSquares(const float* samples, qint64 frames, int channels, qint64 maxFrames, std::vector<double>& sums)
{
    // A limit already reached, or a negative one, gives 0 frames rather than a negative count.
    const qint64 used = std::max<qint64>(0, std::min(frames, maxFrames));
    if (channels == 2) {
        double l0 = 0, l1 = 0, r0 = 0, r1 = 0;
        qint64 f = 0;
        // Two frames a turn: with 5 frames used, the turns take 0-1 and 2-3, and the loop below
        // adds frame 4.
        for (; f + 2 <= used; f += 2) {
            const float* p = samples + 2 * f;
            l0 += double(p[0]) * p[0];
            r0 += double(p[1]) * p[1];
            l1 += double(p[2]) * p[2];
            r1 += double(p[3]) * p[3];
        }
        for (; f < used; ++f) {
            l0 += double(samples[2 * f]) * samples[2 * f];
            r0 += double(samples[2 * f + 1]) * samples[2 * f + 1];
        }
        sums[0] += l0 + l1;
        sums[1] += r0 + r1;
        return used;
    }
    for (qint64 f = 0; f < used; ++f)
        for (int c = 0; c < channels; ++c) {
            const double v = samples[f * channels + c];
            sums[c] += v * v;
        }
    return used;
}

namespace {

// Filled on the streaming thread; read by the caller once the pipeline is down.
struct Accumulator {
    double maxSeconds = 0;
    PcmPower power;
    // Negative until the first sample sets it; in frames, so 44100 Hz and 2.5 s give 110250.
    qint64 cap = -1;  // known once the format is
    bool badFormat = false;
    // Set last by the callbacks, after the results it announces, and polled by
    // measureWithPipeline.
    std::atomic<bool> done{false};
    std::atomic<qint64> progress{0};  // buffers seen, for the stall check
};

GstFlowReturn onNewSample(GstAppSink* sink, gpointer data)
{
    auto* acc = static_cast<Accumulator*>(data);
    GstSample* sample = gst_app_sink_pull_sample(sink);
    if (!sample)
        return GST_FLOW_EOS;
    acc->progress.fetch_add(1, std::memory_order_relaxed);
    if (acc->cap < 0) {
        GstAudioInfo info;
        if (!gst_audio_info_from_caps(&info, gst_sample_get_caps(sample)) || GST_AUDIO_INFO_CHANNELS(&info) <= 0) {
            gst_sample_unref(sample);
            acc->badFormat = true;
            acc->done = true;
            return GST_FLOW_EOS;
        }
        acc->power.sampleRate = GST_AUDIO_INFO_RATE(&info);
        acc->power.channels = GST_AUDIO_INFO_CHANNELS(&info);
        // addSquares indexes the sums by channel without checking, so they must be sized before
        // the first call.
        acc->power.sumOfSquares.assign(static_cast<size_t>(acc->power.channels), 0.0);
        acc->cap = static_cast<qint64>(std::floor(acc->power.sampleRate * acc->maxSeconds));
    }
    PcmPower& power = acc->power;
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstMapInfo map;
    if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        // Whole frames only: 4096 bytes of stereo are 4096 / (4 * 2) = 512 frames.
        const qint64 frames = static_cast<qint64>(map.size / (sizeof(float) * power.channels));
        // The buffer that crosses the cap is used in part: with 110250 as cap and 110000 frames
        // read, only 250 more count.
        power.frames += addSquares(reinterpret_cast<const float*>(map.data), frames, power.channels,
                                   acc->cap - power.frames, power.sumOfSquares);
        gst_buffer_unmap(buffer, &map);
    }
    gst_sample_unref(sample);
    // A cap of 0 also ends here, at the first buffer, with no frames read.
    if (power.frames >= acc->cap) {
        acc->done = true;
        return GST_FLOW_EOS;
    }
    return GST_FLOW_OK;
}

// Ends the wait for files shorter than the cap, which onNewSample alone would not report as done.
void onEos(GstAppSink*, gpointer data)
{
    static_cast<Accumulator*>(data)->done = true;
}

}  // namespace

// The stall limit applies to the pipeline only; the native attempt runs in the calling thread
// without one.
std::optional<PcmPower> measure(const QString& path, double maxSeconds, double stallSeconds)
{
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    if (std::optional<PcmPower> native = NativePcm::measure(path, maxSeconds))
        return native;
    return measureWithPipeline(path, maxSeconds, stallSeconds);
}

std::optional<PcmPower> measureWithPipeline(const QString& path, double maxSeconds, double stallSeconds)
{
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    ensureGStreamer();

    // Must be declared before the pipeline: locals are destroyed in reverse order, so on an early
    // return the streaming threads have ended before the data they write to goes away.
    Accumulator acc;
    acc.maxSeconds = maxSeconds;
    Pipeline pipeline(QUrl::fromLocalFile(path).toEncoded());
    if (!pipeline.ready())
        return std::nullopt;
    // The samples are summed on the streaming thread as they arrive: no hand-over between threads.
    GstAppSinkCallbacks callbacks{};
    callbacks.eos = onEos;
    callbacks.new_sample = onNewSample;
    // Set before the state change, as samples can arrive as soon as the pipeline starts.
    gst_app_sink_set_callbacks(pipeline.sink(), &callbacks, &acc, nullptr);
    if (gst_element_set_state(pipeline.element(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        return std::nullopt;

    const qint64 stallMs = static_cast<qint64>(stallSeconds * 1000);
    QElapsedTimer sinceProgress;
    sinceProgress.start();
    // Differs from any real count, so the first turn always restarts the timer.
    qint64 lastProgress = -1;
    while (!acc.done) {
        // The wait for an error also paces the loop, which looks at the flag and the counter about
        // every 20 ms.
        if (pipeline.waitForError(20 * GST_MSECOND))
            return std::nullopt;  // the pipeline goes down (and its threads end) before `acc` does
        const qint64 progress = acc.progress.load(std::memory_order_relaxed);
        if (progress != lastProgress) {
            lastProgress = progress;
            // The limit covers the time since the last new buffer, not the whole run: a slow file
            // may take longer than stallSeconds as long as buffers keep coming.
            sinceProgress.restart();
        } else if (sinceProgress.elapsed() > stallMs) {
            return std::nullopt;
        }
    }
    pipeline.stop();  // joins the streaming threads: `acc` is ours alone from here
    if (acc.badFormat || pipeline.waitForError(0))
        return std::nullopt;
    return acc.power;
}

}  // namespace PcmReader

}  // namespace sondrel
