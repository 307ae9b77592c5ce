#include "platform/OutputSegments.h"

#include <gst/gst.h>

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QThread>

#include <atomic>

using namespace sondrel;

namespace {

double runningNow(GstElement* pipeline)
{
    GstClock* clock = gst_element_get_clock(pipeline);
    if (!clock)
        return -1;
    const GstClockTime now = gst_clock_get_time(clock);
    gst_object_unref(clock);
    return double(now - gst_element_get_base_time(pipeline)) / 1e9;
}

// Holds the streaming thread before the output from the buffer due at `holdFrom` on, until released.
struct HeldOutput {
    std::atomic<bool> holding{false};
    std::atomic<bool> released{false};
    GstClockTime holdFrom = 0;

    static GstPadProbeReturn onBuffer(GstPad*, GstPadProbeInfo* info, gpointer data)
    {
        auto& self = *static_cast<HeldOutput*>(data);
        GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
        if (buffer && GST_BUFFER_PTS(buffer) >= self.holdFrom && !self.released) {
            self.holding = true;
            while (!self.released)
                QThread::msleep(1);
        }
        return GST_PAD_PROBE_OK;
    }
};

bool waitFor(const std::atomic<bool>& flag, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!flag && !deadline.hasExpired())
        QThread::msleep(1);
    return flag;
}

}  // namespace

// A pause whose output has no buffer to hold (its streaming thread is late) takes effect only when the next buffer
// comes; until then the pipeline stays PLAYING and its clock runs on. What is heard is still where it paused.
TEST(OutputSegmentsTest, APauseTheOutputHasNotYetTakenUpIsHeardWhereItPaused)
{
    GstElement* pipeline = gst_parse_launch(
        "audiotestsrc samplesperbuffer=441 ! audio/x-raw,rate=44100,channels=1 ! fakesink name=out sync=true", nullptr);
    ASSERT_NE(pipeline, nullptr);
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "out");
    GstPad* pad = gst_element_get_static_pad(sink, "sink");
    HeldOutput held;
    held.holdFrom = GST_SECOND / 2;
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, &HeldOutput::onBuffer, &held, nullptr);
    gst_object_unref(pad);
    gst_object_unref(sink);

    ASSERT_NE(gst_element_set_state(pipeline, GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    ASSERT_TRUE(waitFor(held.holding, 10000));
    QThread::msleep(50);  // the output has played all it was given

    const double pausedAt = runningNow(pipeline);
    EXPECT_EQ(gst_element_set_state(pipeline, GST_STATE_PAUSED), GST_STATE_CHANGE_ASYNC);
    QThread::msleep(300);
    const auto pending = OutputSegments::heardRunningTime(pipeline);
    ASSERT_TRUE(pending.has_value());
    EXPECT_NEAR(double(*pending) / 1e9, pausedAt, 0.02) << "while the pause waits for the output";

    held.released = true;
    EXPECT_EQ(gst_element_get_state(pipeline, nullptr, nullptr, 10 * GST_SECOND), GST_STATE_CHANGE_SUCCESS);
    const auto paused = OutputSegments::heardRunningTime(pipeline);
    ASSERT_TRUE(paused.has_value());
    EXPECT_NEAR(double(*paused) / 1e9, pausedAt, 0.02) << "once paused";

    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
}
