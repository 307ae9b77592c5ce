#include "platform/OutputDelay.h"
#include "platform/GStreamer.h"
#include "platform/OutputSlicer.h"

#include <gst/audio/gstaudiobasesink.h>
#include <gst/gst.h>

#include <atomic>
#include <list>
#include <mutex>

namespace sondrel {

namespace {
// A sample due this long after the clock's now reaches the server in time (those due 20 ms after it were
// heard; with a buffer of 250 ms, a fed stream's samples come about 140 ms ahead).
constexpr GstClockTimeDiff kLeastLead = 40 * GST_MSECOND;
// A late sample is placed this far after now.
constexpr GstClockTimeDiff kRestoredLead = 100 * GST_MSECOND;
// How long the clock runs with the samples ahead of it before lateness is judged.
constexpr GstClockTime kSteadyRun = 500 * GST_MSECOND;
// Before that, a sample is judged late only when it comes at least this long after the one before it (the streaming
// thread was held) and no later than that wait explains.
constexpr GstClockTimeDiff kHeldGap = 40 * GST_MSECOND;
// Lateness beyond this is a clock read while the stream restarts, not a held thread.
constexpr GstClockTimeDiff kMostLateness = 10 * GST_SECOND;
}  // namespace

struct OutputDelay::State {
    std::atomic<guint64> delay{0};
    // The streaming thread's.
    GstClockTime lastNow = GST_CLOCK_TIME_NONE;
    // Set once the clock has run kSteadyRun with the samples ahead of it. Until then it may stand apart from where
    // the stream really plays: a server's stream clock runs before the server starts playing (it waits for a
    // buffer's worth), so a thread held at the start looks late while nothing was heard yet.
    std::atomic<bool> armed{false};
    GstClockTime steadySince = GST_CLOCK_TIME_NONE;  // the streaming thread's
    gint64 lastArrival = -1;                          // the streaming thread's: when the last buffer came, in µs
    std::mutex mutex;
    std::list<GWeakRef> sinks;
    std::function<void()> delayed;

    ~State()
    {
        for (auto& sink : sinks)
            g_weak_ref_clear(&sink);
    }

    static GstPadProbeReturn onData(GstPad* pad, GstPadProbeInfo* info, gpointer data)
    {
        auto& state = **static_cast<std::shared_ptr<State>*>(data);
        auto* sink = GST_BASE_SINK(GST_PAD_PARENT(pad));
        if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_EVENT_FLUSH) {
            if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) == GST_EVENT_FLUSH_STOP) {
                gst_base_sink_set_ts_offset(sink, 0);
                state.delay = 0;
                state.lastNow = GST_CLOCK_TIME_NONE;
                state.armed = false;
                state.steadySince = GST_CLOCK_TIME_NONE;
                state.lastArrival = -1;
            }
            return GST_PAD_PROBE_OK;
        }
        GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
        // Samples the slicer passes again, the sink having taken them late: placed anew when they were due before they
        // could be written (the server dropped them), dropped otherwise. They leave the judging of the next ones as it was.
        const bool again = buffer && isSentAgain(buffer);
        const GstPadProbeReturn pass = again ? GST_PAD_PROBE_DROP : GST_PAD_PROBE_OK;
        if (!buffer || !GST_BUFFER_PTS_IS_VALID(buffer))
            return pass;
        // Prerolled samples wait for the clock to start.
        GST_OBJECT_LOCK(sink);
        const bool playing = GST_STATE(sink) == GST_STATE_PLAYING && GST_STATE_PENDING(sink) == GST_STATE_VOID_PENDING;
        GST_OBJECT_UNLOCK(sink);
        const gint64 arrival = g_get_monotonic_time();
        const GstClockTimeDiff waited =
            state.lastArrival >= 0 ? GstClockTimeDiff(arrival - state.lastArrival) * GST_USECOND : 0;
        if (!again)
            state.lastArrival = arrival;
        if (!playing) {
            if (!again) {
                state.armed = false;
                state.steadySince = GST_CLOCK_TIME_NONE;
                state.lastArrival = -1;
            }
            return pass;
        }
        GstClock* clock = gst_element_get_clock(GST_ELEMENT(sink));
        if (!clock)
            return pass;
        GstClockTime running = GST_CLOCK_TIME_NONE;
        if (GstEvent* event = gst_pad_get_sticky_event(pad, GST_EVENT_SEGMENT, 0)) {
            const GstSegment* segment = nullptr;
            gst_event_parse_segment(event, &segment);
            if (segment->format == GST_FORMAT_TIME)
                running = gst_segment_to_running_time(segment, GST_FORMAT_TIME, GST_BUFFER_PTS(buffer));
            gst_event_unref(event);
        }
        if (!GST_CLOCK_TIME_IS_VALID(running)) {
            gst_object_unref(clock);
            return pass;
        }
        // Where the sink places the sample: its running time on the clock, past the latency and the offset.
        const GstClockTimeDiff offset = gst_base_sink_get_ts_offset(sink);
        const GstClockTimeDiff due = GstClockTimeDiff(gst_element_get_base_time(GST_ELEMENT(sink)) + running +
                                                      gst_base_sink_get_latency(sink)) +
                                     offset - GstClockTimeDiff(gst_base_sink_get_render_delay(sink));
        const GstClockTime now = gst_clock_get_time(clock);
        gst_object_unref(clock);
        const GstClockTimeDiff lead = due - GstClockTimeDiff(now);
        // A server's stream clock stands still until the stream starts (after a start, a resume or a seek):
        // nothing is late then.
        const bool moving = GST_CLOCK_TIME_IS_VALID(state.lastNow) && now > state.lastNow;
        if (again) {
            // The server drops a write that starts after its place, all of it (within half a millisecond of that
            // place, either way). Before the clock runs steady it may run ahead of that place: kept then.
            if (!moving || !state.armed || lead >= 0 || lead < -kMostLateness)
                return GST_PAD_PROBE_DROP;
        } else {
            state.lastNow = now;
            if (moving && !state.armed) {
                if (lead < kLeastLead)
                    state.steadySince = GST_CLOCK_TIME_NONE;
                else if (!GST_CLOCK_TIME_IS_VALID(state.steadySince))
                    state.steadySince = now;
                else if (now - state.steadySince >= kSteadyRun)
                    state.armed = true;
            }
            // Until then, a thread held at the start: late by no more than it waited.
            const bool held = waited >= kHeldGap && lead >= -waited;
            if (!moving || !(state.armed || held) || lead >= kLeastLead || lead < -kMostLateness)
                return GST_PAD_PROBE_OK;
        }
        const GstClockTimeDiff added = kRestoredLead - lead;
        gst_base_sink_set_ts_offset(sink, offset + added);
        state.delay += guint64(added);
        // Placed where its time says, not after the samples before it.
        buffer = gst_buffer_make_writable(buffer);
        GST_BUFFER_FLAG_SET(buffer, GST_BUFFER_FLAG_DISCONT);
        GST_PAD_PROBE_INFO_DATA(info) = buffer;
        if (state.delayed)
            state.delayed();
        return GST_PAD_PROBE_OK;
    }
};

OutputDelay::OutputDelay() : m_state(std::make_shared<State>()) {}

void OutputDelay::watch(GstElement* sink)
{
    forEachAudioSink(sink, [this](GstElement* element) {
        if (g_object_get_data(G_OBJECT(element), "sondrel-output-delay"))
            return;
        GstPad* pad = gst_element_get_static_pad(element, "sink");
        if (!pad)
            return;
        g_object_set_data(G_OBJECT(element), "sondrel-output-delay", m_state.get());
        gst_pad_add_probe(pad, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_FLUSH), &State::onData,
                          new std::shared_ptr<State>(m_state),
                          [](gpointer data) { delete static_cast<std::shared_ptr<State>*>(data); });
        gst_object_unref(pad);
        std::lock_guard lock(m_state->mutex);
        g_weak_ref_init(&m_state->sinks.emplace_back(), element);
    });
}

void OutputDelay::reset()
{
    std::lock_guard lock(m_state->mutex);
    for (auto& weak : m_state->sinks)
        if (GstElement* sink = GST_ELEMENT(g_weak_ref_get(&weak))) {
            gst_base_sink_set_ts_offset(GST_BASE_SINK(sink), 0);
            gst_object_unref(sink);
        }
    m_state->delay = 0;
    m_state->armed = false;
}

unsigned long long OutputDelay::nanos() const { return m_state->delay.load(); }

void OutputDelay::onDelayed(std::function<void()> delayed) { m_state->delayed = std::move(delayed); }

}  // namespace sondrel
