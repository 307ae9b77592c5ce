// The end of tracks in the three transition modes, judged on recorded output where it matters.

#include "PlayerTestSupport.h"

#include <QFile>

#include <cmath>

using namespace sondrel;
using namespace sondrel::test;

namespace {

double rms(const std::vector<float>& samples, size_t from, size_t to)
{
    double sum = 0;
    to = std::min(to, samples.size());
    if (from >= to)
        return 0;
    for (size_t i = from; i < to; ++i)
        sum += double(samples[i]) * samples[i];
    return std::sqrt(sum / double(to - from));
}

class TransitionsTest : public PlayerTest {
protected:
    void setMode(const char* mode) { UserDefaults::standard().set(QStringLiteral("transitionMode"), QString::fromLatin1(mode)); }
    // Two files of one continuous sine, split at sample `split`.
    std::pair<Track, Track> splitSine(int rate, qint64 split, qint64 total, double frequency)
    {
        EXPECT_TRUE(writeSineWav(musicStorageFolder() + "/first.wav", rate, 0, split, frequency));
        EXPECT_TRUE(writeSineWav(musicStorageFolder() + "/second.wav", rate, split, total - split, frequency));
        return {addTrack("First", "first.wav", double(split) / rate),
                addTrack("Second", "second.wav", double(total - split) / rate)};
    }
};

TEST_F(TransitionsTest, GaplessJoinHasNoSilenceNorStepAndSwitchesOnTime)
{
    const int rate = 44100;
    const double frequency = 440, amplitude = 0.5;
    const qint64 split = 44100 + 123, total = 2 * 44100;
    const auto [first, second] = splitSine(rate, split, total, frequency);
    setMode("gapless");
    RecordingSink recorder(rate);
    QueuePlayer::setSinkFactory([&] { return recorder.makeElement(); });
    qint64 heardAtSwitch = -1;
    QObject::connect(&engine(), &PlayerManager::currentTrackChanged, [&, id = second.id] {
        if (engine().currentTrack() && engine().currentTrack()->id == id && heardAtSwitch < 0)
            heardAtSwitch = recorder.sampleCount();
    });
    engine().playFromList(first, {first, second}, 0, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return engine().currentIndex() == 1; }, 8000));
    ASSERT_TRUE(waitUntil([&] { return !engine().isPlaying(); }, 8000));  // the end of the queue
    EXPECT_EQ(engine().currentTrack()->id, second.id);  // kept as current

    const auto samples = recorder.samples();
    ASSERT_GE(qint64(samples.size()), total - 64);
    // The recording is the one sine: no gap, no repeated or lost samples, no step at the join.
    const double oneSampleStep = amplitude * 2 * M_PI * frequency / rate;
    double worstStep = 0, worstError = 0;
    for (qint64 n = split - 4000; n < split + 4000; ++n) {
        worstStep = std::max(worstStep, double(std::abs(samples[size_t(n + 1)] - samples[size_t(n)])));
        worstError = std::max(worstError, std::abs(samples[size_t(n)] - amplitude * std::sin(2 * M_PI * frequency * n / rate)));
    }
    EXPECT_LE(worstStep, oneSampleStep * 1.01 + 1e-4);
    EXPECT_LT(worstError, 1e-3);
    ASSERT_GE(heardAtSwitch, 0);
    EXPECT_LT(std::abs(double(heardAtSwitch - split)) / rate, 0.1);
}

TEST_F(TransitionsTest, GaplessAdvanceTakesTheEntryTheItemWasBuiltFor)
{
    const Track a = addSineTrack("A", 1.0);
    const Track b = addSineTrack("B", 1.0);
    setMode("gapless");
    engine().playFromList(b, {a, b, a}, 1, std::nullopt);
    ASSERT_EQ(engine().player()->items().size(), 2);
    EXPECT_EQ(engine().player()->items()[1]->queuePosition(), 2);
    ASSERT_TRUE(waitUntil([&] { return engine().currentTrack()->id == a.id; }, 5000));
    EXPECT_EQ(engine().currentIndex(), 2);
    EXPECT_EQ(PlayerStateProxy::shared().currentTrackID(), a.id);
    EXPECT_EQ(progress().duration(), 1.0);
    ASSERT_TRUE(waitUntil([&] { return !engine().isPlaying(); }, 5000));
    EXPECT_EQ(engine().currentIndex(), 2);
    EXPECT_FALSE(PlayerStateProxy::shared().isPlaying());
}

TEST_F(TransitionsTest, GaplessRepeatAllOfOneTrackKeepsLooping)
{
    // The next entry is the current one again: each new playback must queue the one after it.
    const Track a = addSineTrack("A", 1.0);
    setMode("gapless");
    engine().setRepeatMode(RepeatMode::all);
    int plays = 0;
    double last = 0;
    bool everPaused = false;
    QObject::connect(&progress(), &PlayerProgress::currentTimeChanged, [&](double t) {
        if (t + 0.3 < last)
            ++plays;
        last = t;
    });
    engine().playFromList(a, {a}, 0, std::nullopt);
    ASSERT_TRUE(waitUntil(isHeard));
    QObject::connect(&PlayerStateProxy::shared(), &PlayerStateProxy::isPlayingChanged,
                     [&](bool playing) { everPaused = everPaused || !playing; });
    ASSERT_TRUE(waitUntil([&] { return plays >= 3 || everPaused; }, 8000));
    EXPECT_FALSE(everPaused);
    EXPECT_GE(plays, 3);
    EXPECT_EQ(engine().currentIndex(), 0);
    EXPECT_TRUE(waitUntil([&] { return engine().player()->items().size() == 2; }, 2000));  // the next one queued
}

TEST_F(TransitionsTest, GaplessAdvanceCountsTheNextTrackOnce)
{
    UserDefaults::standard().set(QStringLiteral("playedThreshold"), 0.5);
    const Track a = addSineTrack("A", 1.0, 440, 8000);
    const Track b = addSineTrack("B", 6.5, 440, 8000);
    setMode("gapless");
    engine().playFromList(a, {a, b}, 0, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return engine().currentIndex() == 1; }, 4000));
    // Both the tick's check and the delayed check after the advance are due 5 s into B.
    ASSERT_TRUE(waitUntil([&] { return stored(b).playCount > 0; }, 8000));
    processEventsFor(800);
    EXPECT_EQ(stored(b).playCount, 1);
    EXPECT_EQ(stored(a).playCount, 0);
}

TEST_F(TransitionsTest, GaplessNextTrackThatCannotBePlayedIsReportedAfterTheCurrentOneEndsAndTheQueueGoesOn)
{
    const int rate = 22050;
    const Track good = addSineTrack("Bueno", 1.0, 440, rate);
    QFile file(musicStorageFolder() + "/broken.mp3");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(8192, '\x33'));
    file.close();
    const Track broken = addTrack("Roto", "broken.mp3", 120);
    const Track after = addSineTrack("Después", 1.0, 660, rate);
    setMode("gapless");
    RecordingSink recorder(rate);
    QueuePlayer::setSinkFactory([&] { return recorder.makeElement(); });
    qint64 heardAtMessage = -1;
    QObject::connect(&engine(), &PlayerManager::unavailableTrackErrorChanged, [&] {
        if (heardAtMessage < 0)
            heardAtMessage = recorder.sampleCount();
    });
    engine().playFromList(good, {good, broken, after}, 0, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return engine().unavailableTrackError().has_value(); }, 8000));
    EXPECT_GE(heardAtMessage, rate - rate / 20);  // the good track was heard to its end
    EXPECT_EQ(engine().unavailableTrackError(),
              QStringLiteral("No se pudo reproducir «Roto»: el archivo está dañado o no es de audio."));
    // Then the one after the failed entry plays, to its end.
    ASSERT_TRUE(waitUntil([&] { return engine().currentTrack() && engine().currentTrack()->id == after.id; }, 4000));
    EXPECT_EQ(engine().currentIndex(), 2);
    ASSERT_TRUE(waitUntil([&] { return recorder.sampleCount() >= 2 * rate - rate / 10; }, 8000))
        << "heard " << recorder.sampleCount();  // both good tracks
    ASSERT_TRUE(waitUntil([&] { return !engine().isPlaying(); }, 4000));
    EXPECT_LE(recorder.sampleCount(), 2 * rate + rate / 10);  // nothing of the failed one
    EXPECT_EQ(engine().unavailableTrackError(),
              QStringLiteral("No se pudo reproducir «Roto»: el archivo está dañado o no es de audio."));
}

TEST_F(TransitionsTest, CrossfadeGlidesThroughTheTickValuesAndTheNextTrackStartsAtFullVolume)
{
    const int rate = 22050;
    const double amplitude = 0.5, full = amplitude / std::sqrt(2.0);
    const Track a = addSineTrack("A", 3.0, 440, rate);
    const Track b = addSineTrack("B", 2.5, 440, rate);  // starts outside its own fade window
    setMode("crossfade");
    UserDefaults::standard().set(QStringLiteral("crossfadeDuration"), 2.0);
    RecordingSink recorder(rate);
    QueuePlayer::setSinkFactory([&] { return recorder.makeElement(); });
    engine().playFromList(a, {a, b}, 0, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return engine().currentIndex() == 1; }, 8000));
    const qint64 bStart = 3 * rate;
    ASSERT_TRUE(waitUntil([&] { return recorder.sampleCount() >= bStart + rate * 0.5; }, 5000)) << recorder.sampleCount();
    const auto samples = recorder.samples();
    // normalizedVolume × remaining / 2 at the ticks (1.0, 1.5, 2.0, 2.5 s) and on the line between them,
    // from 1.0 s on: every tenth of a second within 0.02.
    for (double from = 0.2; from < 2.85; from += 0.1) {
        const double middle = from + 0.05;
        const double expected = std::clamp((3.0 - middle) / 2.0, 0.0, 1.0);
        EXPECT_NEAR(rms(samples, size_t(from * rate), size_t((from + 0.1) * rate)) / full, expected, 0.02)
            << "at " << middle << " s";
    }
    EXPECT_NEAR(rms(samples, size_t(bStart + 0.05 * rate), size_t(bStart + 0.45 * rate)), full, 0.02);
}

TEST_F(TransitionsTest, CrossfadeNextTrackMadeReadyIsDroppedUnheardWhenTheQueueChanges)
{
    // A ends with no tick in its last 0.1 s (2.3 s): the end of the item advances. B's player is made
    // ready at the 2.0 s tick, before the upcoming tracks change to C.
    const int rate = 22050;
    const Track a = addSineTrack("A", 2.3, 440, rate);
    const auto noise = smoothNoise(rate, 23);
    ASSERT_TRUE(writeWav(musicStorageFolder() + "/b.wav", rate, noise));
    const Track b = addTrack("B", "b.wav", 1.0);
    const Track c = addSineTrack("C", 1.0, 660, rate);
    setMode("crossfade");
    UserDefaults::standard().set(QStringLiteral("crossfadeDuration"), 2.0);
    RecordingSink recorder(rate);
    QueuePlayer::setSinkFactory([&] { return recorder.makeElement(); });
    engine().playFromList(a, {a, b}, 0, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return progress().currentTime() >= 2.0; }, 8000));
    engine().clearUpcoming();
    engine().addToQueue({c});
    ASSERT_TRUE(waitUntil([&] { return engine().currentTrack() && engine().currentTrack()->id == c.id; }, 5000));
    ASSERT_TRUE(waitUntil([&] { return !engine().isPlaying(); }, 5000));
    const auto samples = recorder.samples();
    EXPECT_GE(qint64(samples.size()), qint64(3.2 * rate));  // A and C
    for (qint64 at = 0; at + 512 <= qint64(noise.size()); at += rate / 4)
        EXPECT_FALSE(alignmentOf(noise, samples, at, 512, qint64(samples.size())))
            << "B heard (its sample " << at << ")";
}

TEST_F(TransitionsTest, CrossfadeAdvanceCountsThePlayOnce)
{
    UserDefaults::standard().set(QStringLiteral("playedThreshold"), 0.5);
    const Track a = addSineTrack("A", 2.55);
    const Track b = addSineTrack("B", 1.0);
    setMode("crossfade");
    engine().playFromList(a, {a, b}, 0, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return engine().currentIndex() == 1; }, 6000));
    EXPECT_EQ(stored(a).playCount, 1);  // by the advance at the 2.5 s tick, no 5 s floor there
    ASSERT_TRUE(waitUntil([&] { return !engine().currentTrack(); }, 4000));
    EXPECT_EQ(stored(a).playCount, 1);
    EXPECT_EQ(stored(b).playCount, 0);  // shorter than 5 s and ended without a crossfade tick
}

TEST_F(TransitionsTest, CrossfadeAtTheEndOfTheQueueStopsOnceAndCountsThePlayOnce)
{
    struct Case {
        const char* name;
        bool twoTracks;
        double fileSeconds;    // the last track's file
        double storedSeconds;  // its duration in the library, which the ticks' remaining time is taken from
    };
    const Case cases[] = {
        // The 6.0 s tick is in the last 0.1 s: the crossfade advance finds no next entry and stops.
        {"tick in the last 0.1 s", false, 6.05, 6.05},
        {"tick in the last 0.1 s, second of two", true, 6.05, 6.05},
        // No tick there: the end of the item stops; the stop's own pause reports the end, 0 s before it.
        {"no tick in the last 0.1 s", false, 5.8, 5.8},
        // A stored duration a little longer than the file (a decoder's estimate): the stop's pause reports
        // a position 0.05 s before the end.
        {"stop reports inside the last 0.1 s", false, 5.8, 5.85},
        {"stop reports inside the last 0.1 s, second of two", true, 5.8, 5.85},
    };
    const int rate = 22050;
    setMode("crossfade");
    UserDefaults::standard().set(QStringLiteral("playedThreshold"), 0.5);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QStringLiteral("last-%1.wav").arg(++n);
        ASSERT_TRUE(writeSineWav(musicStorageFolder() + QLatin1Char('/') + name, rate, 0,
                                 qint64(std::llround(c.fileSeconds * rate)), 440));
        const Track last = addTrack(QStringLiteral("Last %1").arg(n), name, c.storedSeconds);
        QList<Track> queue{last};
        if (c.twoTracks)
            queue.prepend(addSineTrack(QStringLiteral("First %1").arg(n), 1.0, 330, rate));
        int stops = 0;
        QObject context;
        QObject::connect(&engine(), &PlayerManager::currentTrackChanged, &context, [&] {
            if (!engine().currentTrack())
                ++stops;
        });
        engine().playFromList(queue.first(), queue, 0, std::nullopt);
        ASSERT_TRUE(waitUntil([&] { return engine().currentTrack() && engine().currentTrack()->id == last.id && isHeard(); },
                              8000));
        // Near the end at once; the seek past 5 s counts the play.
        engine().seek((c.fileSeconds - 0.6) / c.storedSeconds);
        ASSERT_TRUE(waitUntil([&] { return !engine().currentTrack(); }, 6000));
        processEventsFor(300);
        EXPECT_EQ(stops, 1);
        EXPECT_FALSE(engine().isPlaying());
        EXPECT_FALSE(PlayerStateProxy::shared().isPlaying());
        EXPECT_FALSE(engine().currentTrack());
        EXPECT_EQ(engine().player(), nullptr);
        EXPECT_TRUE(engine().queue().isEmpty());
        EXPECT_EQ(stored(last).playCount, 1);
        if (c.twoTracks) {
            EXPECT_LE(stored(queue.first()).playCount, 1);
        }
    }
}

TEST_F(TransitionsTest, EndTrimAdvancesBeforeTheFileEnds)
{
    Track a = addSineTrack("A", 3.0);
    a.endTime = 1.0;
    const Track b = addSineTrack("B", 1.0);
    std::vector<double> durations;
    QObject::connect(&progress(), &PlayerProgress::durationChanged, [&](double d) { durations.push_back(d); });
    double lastOfA = -1;  // the last position of A published before the advance
    QObject::connect(&progress(), &PlayerProgress::currentTimeChanged, [&](double t) {
        if (engine().currentIndex() == 0)
            lastOfA = t;
    });
    engine().playFromList(a, {a, b}, 0, std::nullopt);
    ASSERT_TRUE(waitUntil(isHeard));
    ASSERT_TRUE(waitUntil([&] { return engine().currentIndex() == 1; }, 8000));
    // Advanced by the tick that reached the trim point's margin (the 1.0 s one; a later one on a busy
    // machine), far from the 3 s end of the file.
    EXPECT_GE(lastOfA, 0.7);
    EXPECT_LT(lastOfA, 2.0);
    ASSERT_GE(durations.size(), 2u);
    for (size_t i = 0; i + 1 < durations.size(); ++i)
        EXPECT_EQ(durations[i], 1.0);  // the end trim is the shown duration, also on ticks
}

TEST_F(TransitionsTest, CrossfadeLeavesATrackStartedAtAnEndTrimAlone)
{
    // A's end trim is handled at the 2.0 s tick; that position is not B's, so B's crossfade must not skip it.
    Track a = addSineTrack("A", 3.0);
    a.endTime = 2.0;
    const Track b = addSineTrack("B", 2.05);
    const Track c = addSineTrack("C", 1.0);
    setMode("crossfade");
    engine().playFromList(a, {a, b, c}, 0, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return engine().currentIndex() >= 1; }, 5000));
    processEventsFor(300);
    EXPECT_EQ(engine().currentIndex(), 1);
    EXPECT_EQ(engine().currentTrack()->id, b.id);
}

TEST_F(TransitionsTest, RepeatOneLoopsAtTheRealEndWhenNoTickLandsNearIt)
{
    // 1.45 s: ticks at 0.5 and 1.0 s miss the last 0.3 s; the end of the item loops it.
    const Track a = addSineTrack("A", 1.45);
    const Track b = addSineTrack("B", 1.0);
    engine().setRepeatMode(RepeatMode::one);
    int loops = 0;
    double last = 0;
    bool everPaused = false;
    QObject::connect(&progress(), &PlayerProgress::currentTimeChanged, [&](double t) {
        if (t < 0.2 && last > 1.0)
            ++loops;
        last = t;
    });
    QObject::connect(&PlayerStateProxy::shared(), &PlayerStateProxy::isPlayingChanged,
                     [&](bool playing) { everPaused = everPaused || !playing; });
    engine().playFromList(a, {a, b}, 0, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return loops >= 2; }, 8000));
    EXPECT_EQ(engine().currentIndex(), 0);
    EXPECT_EQ(engine().currentTrack()->id, a.id);
    EXPECT_FALSE(everPaused);
    EXPECT_TRUE(isHeard());
}

TEST_F(TransitionsTest, RepeatOneCountsALoopingTrackOnce)
{
    UserDefaults::standard().set(QStringLiteral("playedThreshold"), 0.5);
    const Track a = addSineTrack("A", 6.0, 440, 8000);
    engine().setRepeatMode(RepeatMode::one);
    engine().playFromList(a, {a}, 0, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return stored(a).playCount == 1; }, 8000));  // at the 5 s tick
    ASSERT_TRUE(waitUntil([&] { return progress().currentTime() < 1.0; }, 4000));  // looped
    engine().seek(0.95);
    ASSERT_TRUE(waitUntil([&] { return progress().currentTime() < 1.0; }, 4000));  // looped again
    EXPECT_EQ(stored(a).playCount, 1);
    EXPECT_TRUE(engine().isPlaying());
}

// ---- the sleep timer at the end of the song ----

TEST_F(TransitionsTest, EndOfSongTimerPausesInsteadOfAdvancing)
{
    struct Case {
        const char* mode;
        RepeatMode repeat;
        double length;
    };
    // Normal mode; repeat one (loops otherwise); crossfade (its advance at the 2.5 s tick).
    const Case cases[] = {{"normal", RepeatMode::off, 1.0}, {"normal", RepeatMode::one, 1.45}, {"crossfade", RepeatMode::off, 2.55}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + repeatModeName(c.repeat).toStdString());
        setMode(c.mode);
        engine().setRepeatMode(c.repeat);
        const Track a = addSineTrack(QStringLiteral("A%1").arg(int(c.repeat)) + c.mode, c.length);
        const Track b = addSineTrack(QStringLiteral("B%1").arg(int(c.repeat)) + c.mode, 1.0);
        SleepTimer::shared().startAtEndOfSong();
        engine().playFromList(a, {a, b}, 0, std::nullopt);
        ASSERT_TRUE(waitUntil([&] { return SleepTimer::shared().justFinished(); }, 6000));
        EXPECT_FALSE(engine().isPlaying());
        EXPECT_EQ(engine().currentIndex(), 0);
        EXPECT_EQ(engine().currentTrack()->id, a.id);
        processEventsFor(300);
        EXPECT_FALSE(isHeard());
        EXPECT_EQ(engine().currentIndex(), 0);
        engine().stop();
        SleepTimer::shared().cancel();
    }
}

TEST_F(TransitionsTest, EndOfSongTimerInGaplessModeStopsOnTheNextItem)
{
    const Track a = addSineTrack("A", 1.0);
    const Track b = addSineTrack("B", 1.0);
    setMode("gapless");
    SleepTimer::shared().startAtEndOfSong();
    engine().playFromList(a, {a, b}, 0, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return SleepTimer::shared().justFinished(); }, 5000));
    EXPECT_FALSE(engine().isPlaying());
    EXPECT_EQ(engine().currentTrack()->id, a.id);  // the engine still shows the track that ended
    EXPECT_EQ(engine().currentIndex(), 0);
    ASSERT_TRUE(engine().player()->currentItem());
    EXPECT_EQ(engine().player()->currentItem()->url(), b.fileURL());
    EXPECT_EQ(engine().player()->timeControlStatus(), QueuePlayer::TimeControlStatus::Paused);
}

}  // namespace
