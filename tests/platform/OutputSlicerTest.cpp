#include "platform/GStreamer.h"
#include "platform/OutputSlicer.h"

#include <gst/gst.h>

#include <gtest/gtest.h>

#include <QThread>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

using namespace sondrel;

namespace {

// What passes one pad: each buffer's bytes, time, length, offset and flags, in order.
struct PassedBuffers {
    struct Passed {
        QByteArray bytes;
        GstClockTime pts = GST_CLOCK_TIME_NONE;
        GstClockTime duration = GST_CLOCK_TIME_NONE;
        guint64 offset = GST_BUFFER_OFFSET_NONE;
        guint64 offsetEnd = GST_BUFFER_OFFSET_NONE;
        bool discont = false;
        bool sentAgain = false;
    };
    std::mutex mutex;
    std::vector<Passed> buffers;
    // The streaming thread stops `holdMs` the first time the buffer at `holdPts` comes (0: never).
    GstClockTime holdPts = GST_CLOCK_TIME_NONE;
    int holdMs = 0;
    std::atomic<bool> held{false};

    void watch(GstPad* pad)
    {
        gst_pad_add_probe(
            pad, GST_PAD_PROBE_TYPE_BUFFER,
            [](GstPad*, GstPadProbeInfo* info, gpointer data) {
                auto& self = *static_cast<PassedBuffers*>(data);
                GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
                Passed passed;
                GstMapInfo map;
                if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
                    passed.bytes = QByteArray(reinterpret_cast<const char*>(map.data), qsizetype(map.size));
                    gst_buffer_unmap(buffer, &map);
                }
                passed.pts = GST_BUFFER_PTS(buffer);
                passed.duration = GST_BUFFER_DURATION(buffer);
                passed.offset = GST_BUFFER_OFFSET(buffer);
                passed.offsetEnd = GST_BUFFER_OFFSET_END(buffer);
                passed.discont = GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_DISCONT);
                passed.sentAgain = isSentAgain(buffer);
                {
                    std::lock_guard lock(self.mutex);
                    self.buffers.push_back(passed);
                }
                if (self.holdMs > 0 && passed.pts == self.holdPts && !self.held.exchange(true))
                    QThread::msleep(ulong(self.holdMs));
                return GST_PAD_PROBE_OK;
            },
            this, nullptr);
    }
    // The bytes of the buffers passed, those passed again left out.
    QByteArray bytes(bool withSentAgain = false)
    {
        std::lock_guard lock(mutex);
        QByteArray all;
        for (const auto& passed : buffers)
            if (withSentAgain || !passed.sentAgain)
                all += passed.bytes;
        return all;
    }
};

// Plays `buffers` buffers of raw audio of `frames` frames each through the slicer before a fake sink, as fast as
// they come. What reaches the slicer and what reaches the sink are recorded.
struct SlicedRun {
    PassedBuffers in, out;

    bool play(int rate, int channels, int frames, int buffers)
    {
        ensureGStreamer();
        const std::string description = "audiotestsrc name=src wave=white-noise is-live=false samplesperbuffer=" +
                                        std::to_string(frames) + " num-buffers=" + std::to_string(buffers) +
                                        " ! audio/x-raw,format=S16LE,layout=interleaved,rate=" + std::to_string(rate) +
                                        ",channels=" + std::to_string(channels) + " ! identity name=last";
        GstElement* pipeline = gst_parse_launch(description.c_str(), nullptr);
        if (!pipeline)
            return false;
        GstElement* sink = gst_element_factory_make("fakesink", nullptr);
        g_object_set(sink, "sync", FALSE, nullptr);
        GstPad* sinkPad = gst_element_get_static_pad(sink, "sink");
        out.watch(sinkPad);
        gst_object_unref(sinkPad);
        GstElement* sliced = sliceBefore(sink);
        GstPad* slicedPad = gst_element_get_static_pad(sliced, "sink");
        in.watch(slicedPad);
        gst_object_unref(slicedPad);
        gst_bin_add(GST_BIN(pipeline), sliced);
        GstElement* last = gst_bin_get_by_name(GST_BIN(pipeline), "last");
        const bool linked = gst_element_link(last, sliced);
        gst_object_unref(last);
        bool ended = false;
        if (linked && gst_element_set_state(pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE) {
            GstBus* bus = gst_element_get_bus(pipeline);
            GstMessage* message = gst_bus_timed_pop_filtered(bus, 60 * GST_SECOND,
                                                             GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
            ended = message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
            if (message)
                gst_message_unref(message);
            gst_object_unref(bus);
        }
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
        return ended;
    }
};

struct SliceCase {
    const char* name;
    int rate;
    int channels;
    int frames;  // per buffer given to the slicer
    friend void PrintTo(const SliceCase& c, std::ostream* os) { *os << c.name; }
};

class OutputSlicerTest : public ::testing::TestWithParam<SliceCase> {};

}  // namespace

// The sink gets the same samples in buffers of 10 ms at most, each timed and counted where it lies in the buffer it
// was cut from; only the first slice of a buffer keeps that buffer's discontinuity.
TEST_P(OutputSlicerTest, TheSinkGetsTheSameSamplesInTimedSlicesOfTenMilliseconds)
{
    const SliceCase c = GetParam();
    SlicedRun run;
    ASSERT_TRUE(run.play(c.rate, c.channels, c.frames, 12));
    const int frameBytes = 2 * c.channels;
    const guint64 sliceFrames = guint64(c.rate) / 100;
    ASSERT_EQ(run.in.buffers.size(), 12u);
    // A push a busy machine held 40 ms or more is passed again, marked: the same as the one before it.
    std::vector<PassedBuffers::Passed> once;
    for (const auto& passed : run.out.buffers) {
        if (passed.sentAgain) {
            ASSERT_FALSE(once.empty());
            EXPECT_EQ(passed.bytes, once.back().bytes);
            EXPECT_EQ(passed.pts, once.back().pts);
        } else {
            once.push_back(passed);
        }
    }
    EXPECT_EQ(run.out.bytes(), run.in.bytes()) << "the samples changed on their way";
    size_t next = 0;  // the first output buffer of the input buffer being checked
    for (const auto& given : run.in.buffers) {
        const guint64 frames = guint64(given.bytes.size()) / guint64(frameBytes);
        guint64 at = 0;
        bool first = true;
        while (at < frames) {
            ASSERT_LT(next, once.size()) << "the sink got less than was given";
            const auto& slice = once[next++];
            const guint64 count = guint64(slice.bytes.size()) / guint64(frameBytes);
            ASSERT_GT(count, 0u);
            EXPECT_LE(count, sliceFrames) << "a buffer of " << count << " frames";
            // A buffer no longer than a slice passes as it is.
            const bool whole = frames <= sliceFrames;
            const GstClockTime pts = given.pts + gst_util_uint64_scale_int(at, GST_SECOND, c.rate);
            const GstClockTime end = whole ? given.pts + given.duration : given.pts + gst_util_uint64_scale_int(at + count, GST_SECOND, c.rate);
            EXPECT_EQ(slice.pts, pts) << "the slice " << at << " frames into a buffer";
            EXPECT_EQ(slice.duration, end - pts) << "the slice " << at << " frames into a buffer";
            if (given.offset != GST_BUFFER_OFFSET_NONE) {
                EXPECT_EQ(slice.offset, given.offset + at);
                EXPECT_EQ(slice.offsetEnd, given.offset + at + count);
            }
            EXPECT_EQ(slice.discont, first && given.discont) << "the slice " << at << " frames into a buffer";
            first = false;
            at += count;
        }
        EXPECT_EQ(at, frames);
    }
    EXPECT_EQ(next, once.size()) << "the sink got more than was given";
}

INSTANTIATE_TEST_SUITE_P(
    Formats, OutputSlicerTest,
    ::testing::Values(SliceCase{"WavBuffersStereo", 44100, 2, 2048}, SliceCase{"LongMono48k", 48000, 1, 4800},
                      SliceCase{"UnevenSlices22k", 22050, 2, 333}, SliceCase{"ShorterThanASlice", 44100, 2, 256}),
    [](const ::testing::TestParamInfo<SliceCase>& info) { return std::string(info.param.name); });

// A slice the sink takes 40 ms or more to take (its thread stopped while writing) is passed again right after it,
// the same samples at the same time, marked; the samples passed once are all there, in order.
TEST(OutputSlicerHeldPushTest, ASliceTheSinkTookLongToTakeIsPassedAgainMarked)
{
    SlicedRun run;
    const GstClockTime heldPts = 3 * 441 * GST_SECOND / 44100;  // the fourth slice of the first buffer
    run.out.holdPts = heldPts;
    run.out.holdMs = 60;
    ASSERT_TRUE(run.play(44100, 2, 2048, 4));
    ASSERT_TRUE(run.out.held);
    EXPECT_EQ(run.out.bytes(), run.in.bytes(true)) << "the samples passed once are not those given";
    size_t heldAt = 0;
    while (heldAt < run.out.buffers.size() && run.out.buffers[heldAt].pts != heldPts)
        ++heldAt;
    ASSERT_LT(heldAt + 1, run.out.buffers.size());
    const auto& held = run.out.buffers[heldAt];
    const auto& again = run.out.buffers[heldAt + 1];
    EXPECT_FALSE(held.sentAgain);
    EXPECT_TRUE(again.sentAgain) << "the held slice was not passed again";
    EXPECT_EQ(again.pts, held.pts);
    EXPECT_EQ(again.duration, held.duration);
    EXPECT_EQ(again.bytes, held.bytes);
}
