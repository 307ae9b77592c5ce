/*
 * Remembers the last two time segments that reached a sink's pad and uses them to turn a running
 * time into a stream and a position in it. A pad probe writes the shared state as events pass, and
 * placeAt() and joinAhead() read it under the same mutex. heardRunningTime() keeps no state: it
 * works out, from the pipeline's clock, the running time to hand to those two. Events that passed
 * before watch() are not recorded, so it has to be called before the stream starts.
 */
#include "platform/OutputSegments.h"

#include <gst/gst.h>

#include <algorithm>
#include <mutex>

namespace sondrel {

struct OutputSegments::State {
    std::mutex mutex;
    bool awaitingSegment = false;  // a stream started; its segment comes next
    unsigned startingGroup = 0;
    struct Taken {
        GstSegment segment;
        unsigned groupID = 0;
    };
    std::optional<Taken> current;
    std::optional<Taken> previous;  // the stream before the current one, joined without a gap

    // Ties a segment to its stream by order alone: the stream start leaves its group in
    // startingGroup, and the next time segment takes it. Events are only read and pass on
    // unchanged.
    static GstPadProbeReturn onEvent(GstPad*, GstPadProbeInfo* info, gpointer data)
    {
        GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
        if (!event)
            return GST_PAD_PROBE_OK;
        auto& state = **static_cast<std::shared_ptr<State>*>(data);
        switch (GST_EVENT_TYPE(event)) {
        case GST_EVENT_STREAM_START: {
            guint group = 0;
            gst_event_parse_group_id(event, &group);
            std::lock_guard lock(state.mutex);
            state.awaitingSegment = true;
            state.startingGroup = group;
            break;
        }
        case GST_EVENT_SEGMENT: {
            const GstSegment* segment = nullptr;
            gst_event_parse_segment(event, &segment);
            // A segment in another format leaves awaitingSegment set, so the next time segment
            // still counts as the first of its stream.
            if (!segment || segment->format != GST_FORMAT_TIME)
                break;
            std::lock_guard lock(state.mutex);
            // Only a change of group makes the current segment the previous one. A stream that
            // starts again with the same group leaves `previous` as it is.
            if (state.awaitingSegment && state.current && state.current->groupID != state.startingGroup)
                state.previous = state.current;
            else if (!state.awaitingSegment)
                state.previous.reset();  // a seek within the stream
            // A segment without a stream start before it belongs to the stream already playing and
            // keeps its group, or 0 when there is none.
            const unsigned group = state.awaitingSegment ? state.startingGroup : state.current ? state.current->groupID : 0;
            state.current = Taken{*segment, group};
            state.awaitingSegment = false;
            break;
        }
        // A flush throws away what was still to be heard of the earlier stream. The current
        // segment stays until the next one replaces it.
        case GST_EVENT_FLUSH_STOP: {
            std::lock_guard lock(state.mutex);
            state.previous.reset();
            break;
        }
        default:
            break;
        }
        return GST_PAD_PROBE_OK;
    }
};

namespace {
// Seconds of the stream at a running time within its segment (or at its start, before it).
double streamSeconds(const GstSegment& segment, guint64 runningTime)
{
    // With a segment that starts at running time 200 s, stream time 10 s and rate 2, running time
    // 203 s is 3 s in and gives 10 + 3 * 2 = 16 s. The comparison comes before the subtraction
    // because the values are unsigned and would wrap.
    const guint64 start = gst_segment_to_running_time(&segment, GST_FORMAT_TIME, segment.start);
    const guint64 into = runningTime > start && start != GST_CLOCK_TIME_NONE ? runningTime - start : 0;
    const guint64 time = segment.time != GST_CLOCK_TIME_NONE ? segment.time : 0;
    return double(time + guint64(double(into) * std::abs(segment.rate))) / 1e9;
}
}  // namespace

OutputSegments::OutputSegments() : m_state(std::make_shared<State>()) {}

void OutputSegments::watch(GstElement* sink)
{
    GstPad* pad = gst_element_get_static_pad(sink, "sink");
    if (!pad)
        return;
    // The probe holds its own shared pointer to the state, deleted along with the probe, so the
    // sink may outlive this object.
    gst_pad_add_probe(pad, GstPadProbeType(GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM | GST_PAD_PROBE_TYPE_EVENT_FLUSH), &State::onEvent,
                      new std::shared_ptr<State>(m_state),
                      [](gpointer data) { delete static_cast<std::shared_ptr<State>*>(data); });
    gst_object_unref(pad);
}

void OutputSegments::reset()
{
    std::lock_guard lock(m_state->mutex);
    // startingGroup needs no reset: it is read only while awaitingSegment is set, and a stream
    // start sets both.
    m_state->awaitingSegment = false;
    m_state->current.reset();
    m_state->previous.reset();
}

std::optional<OutputSegments::Place> OutputSegments::placeAt(unsigned long long runningTime) const
{
    std::lock_guard lock(m_state->mutex);
    if (!m_state->current)
        return std::nullopt;
    const State::Taken& current = *m_state->current;
    // The running time at which the current stream begins. If that is 200 s, then 199.5 s still
    // falls in the previous stream and 200 s is the start of the current one.
    const guint64 join = gst_segment_to_running_time(&current.segment, GST_FORMAT_TIME, current.segment.start);
    if (m_state->previous && join != GST_CLOCK_TIME_NONE && runningTime < join)
        return Place{m_state->previous->groupID, streamSeconds(m_state->previous->segment, runningTime)};
    return Place{current.groupID, streamSeconds(current.segment, runningTime)};
}

bool OutputSegments::joinAhead(unsigned long long runningTime) const
{
    std::lock_guard lock(m_state->mutex);
    if (!m_state->current || !m_state->previous)
        return false;
    const GstSegment& segment = m_state->current->segment;
    const guint64 join = gst_segment_to_running_time(&segment, GST_FORMAT_TIME, segment.start);
    return join != GST_CLOCK_TIME_NONE && runningTime < join;
}

std::optional<unsigned long long> OutputSegments::heardRunningTime(GstElement* pipeline, unsigned long long delay)
{
    if (!pipeline)
        return std::nullopt;
    GstState state = GST_STATE_NULL, pending = GST_STATE_VOID_PENDING;
    // A timeout of 0 returns at once with the states as they are, so a state change in progress
    // does not block the caller.
    gst_element_get_state(pipeline, &state, &pending, 0);
    GstClockTime running = GST_CLOCK_TIME_NONE;
    // A pause the output has not yet taken up (it waits for a buffer to hold) leaves the pipeline PLAYING while
    // its clock runs on: the pipeline already noted the moment it paused at.
    if (state == GST_STATE_PLAYING && pending != GST_STATE_PAUSED) {
        GstClock* clock = gst_element_get_clock(pipeline);
        if (!clock)
            return std::nullopt;
        const GstClockTime now = gst_clock_get_time(clock);
        gst_object_unref(clock);
        const GstClockTime base = gst_element_get_base_time(pipeline);
        running = now > base ? now - base : 0;
    } else if (state == GST_STATE_PLAYING || state == GST_STATE_PAUSED) {
        // The start time is already a running time, so no base time is taken off.
        running = gst_element_get_start_time(pipeline);
    }
    if (running == GST_CLOCK_TIME_NONE)
        return std::nullopt;
    // What is heard lags the running time by the pipeline's latency.
    GstClockTime latency = GST_IS_PIPELINE(pipeline) ? gst_pipeline_get_latency(GST_PIPELINE(pipeline)) : 0;
    // GST_CLOCK_TIME_NONE is the largest unsigned value and would wrap when the delay is added, so
    // it counts as 0. With 120 ms in total, a running time of 3 s gives 2.88 s, and the first 120
    // ms give 0.
    latency = (latency != GST_CLOCK_TIME_NONE ? latency : 0) + delay;
    running = running > latency ? running - latency : 0;
    return running;
}

}  // namespace sondrel
