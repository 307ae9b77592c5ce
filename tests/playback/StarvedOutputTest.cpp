// A starved output: the thread that brings the stream to the sink is held for a few hundred milliseconds at
// chosen moments. What reaches the sink may come late; it must never be skipped, repeated, cut short or
// resumed from elsewhere. Judged on the samples the sink receives and the stream positions they come from.

#include "PlayerTestSupport.h"

#include <cmath>
#include <sstream>

using namespace sondrel;
using namespace sondrel::test;

namespace {

constexpr int kRate = 22050;

// The recording, sample by sample, with the source sample each one comes from.
struct Heard {
    std::vector<float> samples;
    std::vector<qint64> source;

    static Heard of(const RecordingSink& recorder)
    {
        Heard heard;
        heard.samples = recorder.samples();
        const auto stretches = recorder.stretches();
        heard.source.assign(heard.samples.size(), -1);
        for (size_t k = 0; k < stretches.size(); ++k) {
            const qint64 end = k + 1 < stretches.size() ? stretches[k + 1].index : qint64(heard.samples.size());
            const qint64 first = std::llround(stretches[k].seconds * kRate);
            for (qint64 i = stretches[k].index; i < end; ++i)
                heard.source[size_t(i)] = first + (i - stretches[k].index);
        }
        return heard;
    }
    // The gain of recorded samples [from, to) against the source they come from.
    double gain(const std::vector<float>& original, qint64 from, qint64 to) const
    {
        double dot = 0, energy = 0;
        for (qint64 i = std::max<qint64>(0, from); i < std::min<qint64>(to, qint64(samples.size())); ++i) {
            const qint64 s = source[size_t(i)];
            if (s < 0 || s >= qint64(original.size()))
                continue;
            dot += double(original[size_t(s)]) * samples[size_t(i)];
            energy += double(original[size_t(s)]) * original[size_t(s)];
        }
        return energy > 0 ? dot / energy : 0;
    }
    // Where the source positions do not follow on: recorded index of the first sample after each.
    std::vector<qint64> jumps() const
    {
        std::vector<qint64> at;
        for (size_t i = 1; i < source.size(); ++i)
            if (source[i] != source[i - 1] + 1)
                at.push_back(qint64(i));
        return at;
    }
};

class StarvedOutputTest : public PlayerTest {
protected:
    // A track of noise (every stretch unlike any other), `seconds` long.
    Track addNoiseTrack(const QString& title, double seconds, quint32 seed)
    {
        m_noise = smoothNoise(qint64(seconds * kRate), seed);
        EXPECT_TRUE(writeWav(musicStorageFolder() + QLatin1Char('/') + title + QStringLiteral(".wav"), kRate, m_noise));
        return addTrack(title, title + QStringLiteral(".wav"), seconds);
    }
    std::vector<float> m_noise;
};

// The source of a recording in one stretch from its start (a jump fails the test).
void expectInOrderFrom(const Heard& heard, qint64 first, const char* what)
{
    for (const qint64 at : heard.jumps())
        ADD_FAILURE() << what << ": from " << double(heard.source[size_t(at - 1)]) / kRate << " s to "
                      << double(heard.source[size_t(at)]) / kRate << " s at recorded " << double(at) / kRate << " s";
    ASSERT_FALSE(heard.source.empty()) << what;
    EXPECT_EQ(heard.source.front(), first) << what;
}

struct HoldCase {
    const char* name;
    double afterClick;  // stream seconds after the soft pause's click where the hold starts; NaN: at the resume
    int ms;
    friend void PrintTo(const HoldCase& c, std::ostream* os) { *os << c.name << ", held " << c.ms << " ms"; }
};

class StarvedSoftPauseTest : public StarvedOutputTest, public ::testing::WithParamInterface<HoldCase> {};

// Soft pause, then resume: heard as the source in order, the fade whole, and the resume right where the
// fade went silent.
TEST_P(StarvedSoftPauseTest, SoftPauseAndResumeNeitherSkipNorCutTheFade)
{
    const HoldCase c = GetParam();
    RecordingSink recorder(kRate);
    QueuePlayer::setSinkFactory([&] { return recorder.makeElement(); });
    const Track track = addNoiseTrack(QStringLiteral("N"), 5.0, 11);
    engine().playFromList(track, {track}, 0, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return isHeard() && engine().player()->currentTime() >= 1.0; }, 8000));
    const double click = engine().player()->currentTime();
    // Planned before the click: the stream reaches the place on its own, however late this thread goes on.
    if (!std::isnan(c.afterClick))
        recorder.holdAt(click + c.afterClick, c.ms);
    engine().togglePlayPause();
    ASSERT_TRUE(waitUntil([&] { return !engine().isPlaying(); }, 5000));
    ASSERT_TRUE(waitUntil(isPaused));
    processEventsFor(300);
    const qint64 beforeResume = recorder.sampleCount();
    if (std::isnan(c.afterClick))
        recorder.holdAt(-1, c.ms);
    engine().resume();
    ASSERT_TRUE(waitUntil([&] { return recorder.sampleCount() >= beforeResume + kRate; }, 8000));
    engine().pause();
    EXPECT_FALSE(std::isnan(recorder.heldAt())) << "the hold never came";

    const Heard heard = Heard::of(recorder);
    ASSERT_GT(heard.samples.size(), size_t(kRate));
    const qint64 window = kRate / 50;  // 20 ms
    std::ostringstream trace;
    for (qint64 i = qint64(click * kRate) - 2 * window; i + window <= beforeResume + 4 * window; i += window)
        trace << "  " << double(i) / kRate << " s (source " << double(heard.source[size_t(i)]) / kRate
              << " s): " << heard.gain(m_noise, i, i + window) << "\n";

    // Every jump of the source position is the resume's, back over samples heard silent.
    for (const qint64 at : heard.jumps()) {
        const qint64 from = heard.source[size_t(at - 1)], to = heard.source[size_t(at)];
        ASSERT_LT(to, from) << "skipped from " << double(from) / kRate << " s to " << double(to) / kRate << " s\n"
                            << trace.str();
        const qint64 repeated = from + 1 - to;
        EXPECT_LT(std::abs(heard.gain(m_noise, at - repeated, at)), 0.03)
            << double(repeated) / kRate << " s heard again from " << double(to) / kRate << " s\n" << trace.str();
    }
    // The fade: from full to silent over its 0.4 s, heard before the pause.
    qint64 fadeStart = -1, fadeEnd = -1;
    for (qint64 i = qint64(click * kRate) - window; i + window <= beforeResume; i += window / 4) {
        const double g = heard.gain(m_noise, i, i + window);
        if (fadeStart < 0 && g < 0.97)
            fadeStart = i;
        if (fadeStart >= 0 && g < 0.02) {
            fadeEnd = i + window;
            break;
        }
    }
    ASSERT_GE(fadeStart, 0) << trace.str();
    ASSERT_GE(fadeEnd, 0) << "the fade never went silent before the pause\n" << trace.str();
    EXPECT_NEAR(double(fadeEnd - fadeStart) / kRate, 0.4 + double(window) / kRate, 0.05) << trace.str();
    // After the resume: full volume from its start.
    EXPECT_GT(heard.gain(m_noise, beforeResume + window / 2, beforeResume + kRate / 2), 0.97) << trace.str();
}

INSTANTIATE_TEST_SUITE_P(Moments, StarvedSoftPauseTest,
                         ::testing::Values(HoldCase{"RightAtTheClick", 0.0, 300}, HoldCase{"DuringTheFade", 0.15, 300},
                                           HoldCase{"AsTheFadeEnds", 0.37, 300},
                                           HoldCase{"AfterTheFade", 0.45, 250},
                                           HoldCase{"AtTheResume", std::nan(""), 400}),
                         [](const auto& info) { return std::string(info.param.name); });

class StarvedGaplessJoinTest : public StarvedOutputTest, public ::testing::WithParamInterface<HoldCase> {};

// Two files of one noise, joined without a gap: held before the join, every sample still comes once, in order,
// at full volume, and the switch to the second track is told.
TEST_P(StarvedGaplessJoinTest, TheJoinStillTakesEverySampleOnce)
{
    const HoldCase c = GetParam();
    const qint64 split = kRate + 321, total = 2 * kRate + 500;
    const auto noise = smoothNoise(total, 17);
    ASSERT_TRUE(writeWav(musicStorageFolder() + "/first.wav", kRate, {noise.begin(), noise.begin() + split}));
    ASSERT_TRUE(writeWav(musicStorageFolder() + "/second.wav", kRate, {noise.begin() + split, noise.end()}));
    const Track first = addTrack(QStringLiteral("First"), QStringLiteral("first.wav"), double(split) / kRate);
    const Track second = addTrack(QStringLiteral("Second"), QStringLiteral("second.wav"), double(total - split) / kRate);
    UserDefaults::standard().set(QStringLiteral("transitionMode"), QStringLiteral("gapless"));
    RecordingSink recorder(kRate);
    QueuePlayer::setSinkFactory([&] { return recorder.makeElement(); });
    recorder.holdAt(double(split) / kRate - c.afterClick, c.ms);
    engine().playFromList(first, {first, second}, 0, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return engine().currentIndex() == 1; }, 8000));
    ASSERT_TRUE(waitUntil([&] { return !engine().isPlaying(); }, 8000));
    EXPECT_EQ(engine().currentTrack()->id, second.id);
    EXPECT_FALSE(std::isnan(recorder.heldAt())) << "the hold never came";

    const auto samples = recorder.samples();
    ASSERT_GE(qint64(samples.size()), total - 64);
    qint64 worstAt = -1;
    double worst = 0;
    for (qint64 i = 0; i < total - 64; ++i)
        if (const double error = std::abs(samples[size_t(i)] - noise[size_t(i)]); error > worst) {
            worst = error;
            worstAt = i;
        }
    EXPECT_LT(worst, 1e-3) << "at " << double(worstAt) / kRate << " s";
}

// How long before the join the thread is held (afterClick: seconds before the first file's end).
INSTANTIATE_TEST_SUITE_P(Moments, StarvedGaplessJoinTest,
                         ::testing::Values(HoldCase{"ASecondBefore", 1.0, 400}, HoldCase{"HalfASecondBefore", 0.5, 400},
                                           HoldCase{"RightBefore", 0.03, 400}),
                         [](const auto& info) { return std::string(info.param.name); });


class StarvedCrossfadeTest : public StarvedOutputTest, public ::testing::WithParamInterface<HoldCase> {};

// A crossfade whose fading track is held in its last second: that track is heard to its end along its
// fade, the next one from its start at full volume. (The next one keeps its start set by the clock: a hold
// in the last moments lets the faded-out end play on beneath it.)
TEST_P(StarvedCrossfadeTest, TheFadedTrackIsHeardWholeAndTheNextOneAfterIt)
{
    const HoldCase c = GetParam();
    const auto a = smoothNoise(3 * kRate, 31), b = smoothNoise(2 * kRate, 32);
    ASSERT_TRUE(writeWav(musicStorageFolder() + "/a.wav", kRate, a));
    ASSERT_TRUE(writeWav(musicStorageFolder() + "/b.wav", kRate, b));
    const Track first = addTrack(QStringLiteral("A"), QStringLiteral("a.wav"), 3.0);
    const Track second = addTrack(QStringLiteral("B"), QStringLiteral("b.wav"), 2.0);
    UserDefaults::standard().set(QStringLiteral("transitionMode"), QStringLiteral("crossfade"));
    UserDefaults::standard().set(QStringLiteral("crossfadeDuration"), 1.0);
    std::vector<std::unique_ptr<RecordingSink>> recorders;  // one per player
    QueuePlayer::setSinkFactory([&] {
        recorders.push_back(std::make_unique<RecordingSink>(kRate));
        if (recorders.size() == 1)
            recorders.back()->holdAt(3.0 - c.afterClick, c.ms);
        return recorders.back()->makeElement();
    });
    engine().playFromList(first, {first, second}, 0, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return engine().currentIndex() == 1; }, 8000));
    ASSERT_EQ(recorders.size(), 2u);
    ASSERT_TRUE(waitUntil([&] { return recorders[1]->sampleCount() >= qint64(b.size()) - 64; }, 8000));
    EXPECT_FALSE(std::isnan(recorders[0]->heldAt())) << "the hold never came";

    const Heard heardA = Heard::of(*recorders[0]), heardB = Heard::of(*recorders[1]);
    expectInOrderFrom(heardA, 0, "A");
    expectInOrderFrom(heardB, 0, "B");
    ASSERT_GE(qint64(heardA.samples.size()), qint64(a.size()) - 64);
    // A along its fade: full up to 2 s, then remaining / 1 s (every 50 ms).
    const qint64 block = kRate / 20;
    for (qint64 at = kRate; at + block <= qint64(a.size()); at += block) {
        const double middle = (double(at) + block / 2.0) / kRate;
        EXPECT_NEAR(heardA.gain(a, at, at + block), std::clamp(3.0 - middle, 0.0, 1.0), 0.03) << "A at " << middle << " s";
    }
    EXPECT_GT(heardB.gain(b, 0, kRate), 0.97);
}

// How long before the first track's end its thread is held (afterClick: seconds before the end).
INSTANTIATE_TEST_SUITE_P(Moments, StarvedCrossfadeTest,
                         ::testing::Values(HoldCase{"ASecondBefore", 0.95, 400}, HoldCase{"HalfASecondBefore", 0.5, 400},
                                           HoldCase{"AsItFadesOut", 0.15, 400}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
