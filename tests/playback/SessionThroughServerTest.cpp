#include "PlayerTestSupport.h"

#include "platform/Json.h"
#include "support/MonitorCapture.h"

#include <cmath>

using namespace sondrel;
using namespace sondrel::test;

namespace {

class SessionThroughServerTest : public SoundServerPlayerTest {};

// A restored session waits paused, its output open; played long after, it is heard at once and from
// where it stopped.
TEST_F(SessionThroughServerTest, APlayerRestoredLongBeforeItPlaysStartsAtOnceWhereItStopped)
{
    const int rate = 44100;
    const auto source = smoothNoise(qint64(4.0 * rate), 41, 0.4);
    ASSERT_TRUE(writeWav(musicStorageFolder() + QStringLiteral("/noise.wav"), rate, source));
    const Track track = addTrack(QStringLiteral("Ruido"), QStringLiteral("noise.wav"), 4.0);
    const double stoppedAt = 1.0;
    auto& defaults = UserDefaults::standard();
    defaults.set(QStringLiteral("session.trackID"), json::uuidString(track.id));
    defaults.set(QStringLiteral("session.time"), stoppedAt);
    defaults.set(QStringLiteral("session.index"), 0);
    defaults.set(QStringLiteral("session.queueIDs"), QStringList{json::uuidString(track.id)});

    RecordingSink recorder(rate);
    MonitorCapture capture(recorder);
    ASSERT_TRUE(capture.isRunning());
    ASSERT_TRUE(waitUntil([&] { return recorder.sampleCount() > rate / 10; }, 10000));
    engine().restoreSession(LibraryManager::shared().tracks());
    ASSERT_TRUE(engine().player());
    processEventsFor(2000);

    const qint64 atResume = recorder.sampleCount();
    engine().resume();
    ASSERT_TRUE(waitUntil([&] { return recorder.sampleCount() > atResume + 2 * rate; }, 10000));
    capture.stop();
    ASSERT_EQ(capture.lostSamples(), 0) << "the recording itself lost samples";
    const auto recorded = recorder.samples();
    qint64 firstHeard = -1;
    for (qint64 i = 0; i < qint64(recorded.size()) && firstHeard < 0; ++i)
        if (std::abs(recorded[size_t(i)]) > 1e-3)
            firstHeard = i;
    ASSERT_GE(firstHeard, 0) << "nothing heard in 2 s";
    ASSERT_GE(firstHeard, atResume - rate / 10) << "heard before it was played";
    // Within a normal start's time (before the fix: the whole wait late).
    EXPECT_LT(double(firstHeard - atResume) / rate, 0.6);
    // From where it stopped: the first sound heard is the source at that point.
    const qint64 from = qint64(stoppedAt * rate);
    const auto shift = alignmentOf(source, recorded, from + rate / 5, 4096, rate / 2, firstHeard - from);
    ASSERT_TRUE(shift);
    EXPECT_NEAR(double(*shift + from - firstHeard) / rate, 0.0, 0.01);
}

}  // namespace
