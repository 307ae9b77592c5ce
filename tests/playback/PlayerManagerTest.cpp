/*
 * Plays short generated audio files through the shared playback engine and checks the queue,
 * progress, player state, library counts, messages and volume that result. A test adds tracks to
 * the library, starts one with playFromList or playTrack, and then runs the event loop through
 * waitUntil or processEventsFor while playback moves on. Values checked straight after a call have
 * to be set before that call returns; those behind a wait may arrive later from the player.
 * Because playback runs in real time, track lengths and waiting times are chosen together, and
 * changing one can undo what the other proves.
 */
#include "PlayerTestSupport.h"

#include "platform/Mpris.h"
#include "support/EncodedAudio.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSet>

using namespace sondrel;
using namespace sondrel::test;

namespace {

class PlayerManagerTest : public PlayerTest {};

// Pins the idle state that the other tests build on: zero times, no track and nothing playing,
// both in the engine and in the objects that mirror it.
TEST_F(PlayerManagerTest, MirrorsStartEmpty)
{
    EXPECT_EQ(progress().currentTime(), 0);
    EXPECT_EQ(progress().duration(), 0);
    EXPECT_FALSE(PlayerStateProxy::shared().currentTrackID());
    EXPECT_FALSE(PlayerStateProxy::shared().isPlaying());
    EXPECT_FALSE(engine().isPlaying());
}

TEST_F(PlayerManagerTest, PlaysAListFromTheClickedRowAndPublishesTimeAndState)
{
    QList<Track> list;
    // Two seconds a track is long enough to see the half-second time report and short enough for
    // row 3 to end inside the 6000 ms wait below.
    for (int i = 0; i < 5; ++i)
        list << addSineTrack(QStringLiteral("t%1").arg(i), 2.0);
    std::vector<double> times;
    QObject::connect(&progress(), &PlayerProgress::currentTimeChanged, [&](double t) { times.push_back(t); });
    engine().playFromList(list[3], list, 3, QStringLiteral("library"));
    EXPECT_EQ(engine().queue().size(), 5);
    EXPECT_EQ(engine().currentIndex(), 3);
    EXPECT_EQ(engine().currentSourceID(), QStringLiteral("library"));
    EXPECT_EQ(engine().currentTrack()->id, list[3].id);
    EXPECT_TRUE(engine().isPlaying());
    // The engine and the proxy are checked separately, with no event loop run in between, so the
    // start has to update both before it returns.
    EXPECT_TRUE(PlayerStateProxy::shared().isPlaying());
    EXPECT_EQ(PlayerStateProxy::shared().currentTrackID(), list[3].id);
    EXPECT_EQ(progress().duration(), 2.0);
    ASSERT_TRUE(waitUntil(isHeard));
    ASSERT_TRUE(waitUntil([&] { return progress().currentTime() >= 0.5; }));
    // Reaching 0.5 s is not enough, as a jump past it would also end the wait. One published time
    // has to lie between 0.44 and 0.56.
    EXPECT_TRUE(std::any_of(times.begin(), times.end(), [](double t) { return std::abs(t - 0.5) < 0.06; }));
    // At the end the next row plays.
    ASSERT_TRUE(waitUntil([&] { return engine().currentIndex() == 4; }, 6000));
    EXPECT_EQ(engine().currentTrack()->id, list[4].id);
    EXPECT_EQ(PlayerStateProxy::shared().currentTrackID(), list[4].id);
}

TEST_F(PlayerManagerTest, OnlyTheLatestStartAdvancesAtTheEnd)
{
    // A is short so that its end comes soon. B lasts 2 s so that its own end cannot fall within
    // the 500 ms checked after the advance.
    const QList<Track> list{addSineTrack("A", 1.0), addSineTrack("B", 2.0), addSineTrack("C", 2.0)};
    engine().playFromList(list[0], list, 0, std::nullopt);
    // With the start above this makes ten starts of the same track. An end report still acting for
    // one of the replaced starts would move the queue once more, to index 2.
    for (int i = 0; i < 9; ++i)
        engine().playTrack(list[0]);
    ASSERT_TRUE(waitUntil([&] { return engine().currentIndex() == 1; }, 5000));
    // The first advance may be right and a second follow a moment later, so the index is read
    // again after half a second.
    processEventsFor(500);
    EXPECT_EQ(engine().currentIndex(), 1);
    EXPECT_EQ(engine().currentTrack()->id, list[1].id);
}

TEST_F(PlayerManagerTest, ShuffledStartPutsTheClickedTrackFirst)
{
    QList<Track> list;
    for (int i = 0; i < 10; ++i)
        list << addSineTrack(QStringLiteral("s%1").arg(i), 1.0);
    engine().setIsShuffle(true);
    engine().playFromList(list[3], list, 3, QStringLiteral("playlist-x"));
    ASSERT_EQ(engine().queue().size(), 10);
    EXPECT_EQ(engine().queue()[0].id, list[3].id);
    EXPECT_EQ(engine().currentIndex(), 0);
    // The order behind the clicked track is random, so the ids are compared as sets. A track
    // queued twice would leave another out of the nine remaining places, and the sets would
    // differ.
    QSet<QUuid> rest, expected;
    for (int i = 1; i < 10; ++i)
        rest << engine().queue()[i].id;
    for (int i = 0; i < 10; ++i)
        if (i != 3)
            expected << list[i].id;
    EXPECT_EQ(rest, expected);
    // The list order is kept beside the shuffled queue, with the clicked track still at row 3, so
    // that turning shuffle off has an order to go back to.
    ASSERT_EQ(engine().originalQueue().size(), 10);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(engine().originalQueue()[i].id, list[i].id);
}

TEST_F(PlayerManagerTest, StartsAtTheStartTrimWithoutPlayingTheIntro)
{
    // A loud first second, then silence; the track starts at 1.2 s.
    const int rate = 22050;
    // 2.5 s at 22050 samples a second gives 55125 samples. The first 22050 receive the tone and
    // the rest stay at zero, so sound from before the start trim is easy to tell from what
    // follows.
    std::vector<float> samples(size_t(rate * 2.5), 0.0f);
    for (int n = 0; n < rate; ++n)
        samples[size_t(n)] = float(0.5 * std::sin(2 * M_PI * 440 * n / rate));
    ASSERT_TRUE(writeWav(musicStorageFolder() + "/intro.wav", rate, samples));
    Track track = addTrack("Intro", "intro.wav", 2.5);
    // The trims are set on this local copy and not in the library, so the engine has to take them
    // from the track it is handed. A start at 1.2 s leaves 0.2 s between the tone and the first
    // sample that may be heard.
    track.startTime = 1.2;
    track.endTime = 2.4;
    RecordingSink recorder(rate);
    // The factory has to be in place before playFromList, so that the player started there sends
    // its output to the recorder.
    QueuePlayer::setSinkFactory([&] { return recorder.makeElement(); });
    engine().playFromList(track, {track}, 0, std::nullopt);
    EXPECT_DOUBLE_EQ(progress().currentTime(), 1.2);
    // With an end trim, the published duration is the trim position, 2.4 s, and not the file's 2.5
    // s. It is checked again after playback has run, when the player could have replaced it.
    EXPECT_DOUBLE_EQ(progress().duration(), 2.4);
    // Half a second of recorded sound is needed before the peak means anything; an empty recording
    // would have a peak of 0 and pass.
    ASSERT_TRUE(waitUntil([&] { return recorder.sampleCount() > rate / 2; }));
    float peak = 0;
    for (float v : recorder.samples())
        peak = std::max(peak, std::abs(v));
    // The tone peaks at 0.5, fifty times this limit, so even a short piece of the intro would
    // show, while small conversion noise would not.
    EXPECT_LT(peak, 0.01f);
    EXPECT_GE(progress().currentTime(), 1.2);
    EXPECT_DOUBLE_EQ(progress().duration(), 2.4);
}

TEST_F(PlayerManagerTest, SeekPastThePlayedPositionCountsOnceUnlessPlayedToday)
{
    // A play counts from the larger of this share of the duration and 5 s. For the 12 s tracks
    // here the share gives 6 s, so the share decides and not the floor.
    UserDefaults::standard().set(QStringLiteral("playedThreshold"), 0.5);
    const Track fresh = addSineTrack("Fresh", 12.0, 440, 8000);
    Track today = addSineTrack("Today", 12.0, 440, 8000);
    LibraryManager::shared().recordPlay(today.id);
    // recordPlay changes the library's entry and not this local copy, so the track is read again
    // to hand the engine the play made today.
    today = stored(today);
    ASSERT_EQ(today.playCount, 1);

    engine().playFromList(fresh, {fresh, today}, 0, std::nullopt);
    ASSERT_TRUE(waitUntil(isHeard));
    engine().seek(0.3);  // 3.6 s: short of max(6, 5)
    EXPECT_EQ(stored(fresh).playCount, 0);
    EXPECT_DOUBLE_EQ(progress().currentTime(), 3.6);
    engine().seek(0.9);  // 10.8 s
    // Read without running the event loop: the seek itself counts the play and does not wait for a
    // time report.
    EXPECT_EQ(stored(fresh).playCount, 1);
    ASSERT_TRUE(waitUntil([&] { return progress().currentTime() > 11.2; }));
    EXPECT_EQ(stored(fresh).playCount, 1);  // the ticks past the threshold count nothing more

    // A track already played today takes the other path: the seek leaves its count at 1, and a
    // later time report raises it to 2.
    engine().playTrack(today);
    ASSERT_TRUE(waitUntil(isHeard));
    engine().seek(0.9);
    EXPECT_EQ(stored(today).playCount, 1);  // played today: the seek counts nothing
    // …but the next tick past the threshold does.
    ASSERT_TRUE(waitUntil([&] { return stored(today).playCount == 2; }, 3000));

    engine().stop();
    // With no track there is no duration to take a share of, so the seek must leave the progress
    // at 0.
    engine().seek(0.5);  // nothing loaded: no effect at all
    EXPECT_EQ(progress().currentTime(), 0);
}

TEST_F(PlayerManagerTest, SeekCountsAPlayUnderAThresholdOfZero)
{
    // A share of zero gives 0 s, so the 5 s floor decides. The two seeks land on either side of
    // it: 0.3 of 12 s is 3.6 s, and 0.5 is 6 s.
    UserDefaults::standard().set(QStringLiteral("playedThreshold"), 0.0);
    const Track t = addSineTrack("Cero", 12.0, 440, 8000);
    engine().playFromList(t, {t}, 0, std::nullopt);
    ASSERT_TRUE(waitUntil(isHeard));
    engine().seek(0.3);  // 3.6 s: short of the 5 s floor
    EXPECT_EQ(stored(t).playCount, 0);
    engine().seek(0.5);  // 6 s
    EXPECT_EQ(stored(t).playCount, 1);
}

// The stored duration (exact from the import) is what the progress shows and what seeks divide, not the
// decoder's own figure for the file.
TEST_F(PlayerManagerTest, ProgressAndSeeksUseTheStoredDuration)
{
    const Track t = addSineTrack("Medida", 4.0, 440, 8000);
    // Makes the library disagree with the file, which really lasts 4 s. It relies on the helper
    // having appended its track at the end. The local t still says 4.0, so the calls below read
    // the entry again through stored.
    LibraryManager::shared().modifyTracks([&](QList<Track>& tracks) { tracks.last().duration = 3.5; });
    engine().playFromList(stored(t), {stored(t)}, 0, std::nullopt);
    // Waits until sound is running, so that the player has had time to find the file's own length
    // before the published duration is checked.
    ASSERT_TRUE(waitUntil([] { return isHeard() && progress().currentTime() >= 0.5; }));
    EXPECT_DOUBLE_EQ(progress().duration(), 3.5);
    engine().seek(0.5);
    // Half of the stored 3.5 s is 1.75 s. Dividing the file's 4 s would give 2 s instead.
    EXPECT_DOUBLE_EQ(progress().currentTime(), 1.75);
}

TEST_F(PlayerManagerTest, PausesResumesAndStops)
{
    const Track a = addSineTrack("A", 3.0);
    engine().playFromList(a, {a}, 0, QStringLiteral("library"));
    ASSERT_TRUE(waitUntil([&] { return progress().currentTime() >= 0.5; }));
    engine().pause();
    EXPECT_FALSE(engine().isPlaying());
    EXPECT_FALSE(PlayerStateProxy::shared().isPlaying());
    EXPECT_EQ(engine().player()->timeControlStatus(), QueuePlayer::TimeControlStatus::Paused);
    // The player's own clock is used here because it shows whether the sound really stopped; the
    // progress object could stand still while the player ran on.
    const double pausedAt = engine().player()->currentTime();
    processEventsFor(300);
    // A player still running would have moved about 0.3 s in that time, far beyond the 0.05 s
    // allowed.
    EXPECT_NEAR(engine().player()->currentTime(), pausedAt, 0.05);
    EXPECT_FALSE(engine().isPlaying());
    engine().resume();
    EXPECT_TRUE(engine().isPlaying());
    ASSERT_TRUE(waitUntil(isHeard));
    // A playing state alone could be set with the stream stuck, so the position has to move 0.2 s
    // past the pause as well.
    ASSERT_TRUE(waitUntil([&] { return engine().player()->currentTime() > pausedAt + 0.2; }));

    // Stop releases the player and empties the queue, its original order, the current track and
    // both mirrors. The source is the exception: it still reads "library" afterwards.
    engine().stop();
    EXPECT_FALSE(engine().player());
    EXPECT_FALSE(engine().currentTrack());
    EXPECT_TRUE(engine().queue().isEmpty());
    EXPECT_TRUE(engine().originalQueue().isEmpty());
    EXPECT_EQ(engine().currentIndex(), 0);
    EXPECT_EQ(progress().currentTime(), 0);
    EXPECT_EQ(progress().duration(), 0);
    EXPECT_FALSE(PlayerStateProxy::shared().currentTrackID());
    EXPECT_FALSE(PlayerStateProxy::shared().isPlaying());
    EXPECT_EQ(engine().currentSourceID(), QStringLiteral("library"));
    // Late reports of the released player change nothing.
    processEventsFor(200);
    EXPECT_FALSE(engine().isPlaying());
}

TEST_F(PlayerManagerTest, AMissingFileLeavesThePlayingTrackAndSetsTheMessage)
{
    const Track a = addSineTrack("A", 3.0);
    Track gone = addSineTrack("Gone", 2.0);
    // The file goes while its library entry stays, so the track looks playable until the engine
    // tries to find its file.
    QFile::remove(musicStorageFolder() + "/Gone.wav");
    engine().playFromList(a, {a}, 0, QStringLiteral("library"));
    ASSERT_TRUE(waitUntil(isHeard));
    // The new queue and source are taken over although the track cannot start, while the current
    // track and its sound stay as they were. Afterwards the current track is a while index 0 of
    // the queue holds gone, so code must not assume that the two match.
    engine().playFromList(gone, {gone, a}, 0, QStringLiteral("playlist-1"));
    EXPECT_EQ(engine().unavailableTrackError(),
              QStringLiteral("No se encontró el archivo de \"Gone\". Puede haber sido movido o eliminado."));
    EXPECT_EQ(engine().currentTrack()->id, a.id);
    EXPECT_EQ(engine().queue().size(), 2);
    EXPECT_EQ(engine().queue()[0].id, gone.id);
    EXPECT_EQ(engine().currentSourceID(), QStringLiteral("playlist-1"));
    EXPECT_TRUE(engine().isPlaying());
    EXPECT_TRUE(isHeard());
}

TEST_F(PlayerManagerTest, AnUndecodableFileIsReportedAndDoesNotStayPlaying)
{
    QFile file(musicStorageFolder() + "/broken.mp3");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(8192, '\x33'));
    file.close();
    const Track broken = addTrack("Roto", "broken.mp3", 120);
    engine().playFromList(broken, {broken}, 0, std::nullopt);
    // Unlike a missing file, which is reported before playFromList returns, damage is found once
    // the player reads the data, so the message has to be waited for.
    ASSERT_TRUE(waitUntil([&] { return engine().unavailableTrackError().has_value(); }));
    EXPECT_EQ(engine().unavailableTrackError(),
              QStringLiteral("No se pudo reproducir «Roto»: el archivo está dañado o no es de audio."));
    // The playing state must already be off when the message appears. The second check, after 200
    // ms, catches a late player report that turns it on again.
    EXPECT_FALSE(engine().isPlaying());
    EXPECT_FALSE(PlayerStateProxy::shared().isPlaying());
    processEventsFor(200);
    EXPECT_FALSE(engine().isPlaying());
    engine().togglePlayPause();  // a resume cannot make it play either
    EXPECT_FALSE(engine().isPlaying());
}

TEST_F(PlayerManagerTest, AnEntryThatDoesNotPlayIsToldWithWhyAndTheQueueGoesOnToTheNext)
{
    // Files that are there but hold no audio to play: bytes of no format, an MP3 cut inside its tag (an
    // error from the reader) and an M4A cut right after its index (a stream that ends at once).
    const QString m4aPath = musicStorageFolder() + "/entero.m4a";
    // The faststart option writes the index ahead of the samples. Without it, cutting the file at
    // its samples would lose the index too, and the case would test a different failure.
    ASSERT_TRUE(runLaunchLine(QStringLiteral("audiotestsrc num-buffers=100 ! audioconvert ! avenc_aac ! "
                                             "mp4mux faststart=true ! filesink location=\"") + m4aPath + '"'));
    QFile m4aFile(m4aPath);
    ASSERT_TRUE(m4aFile.open(QIODevice::ReadOnly));
    const QByteArray m4a = m4aFile.readAll();
    const qsizetype samples = m4a.indexOf("mdat");
    // Confirms that the index does come first. It also fails when no samples box is found, since
    // indexOf then gives -1, which is not greater than any result of the other search.
    ASSERT_GT(samples, m4a.indexOf("moov"));
    // The lengths are passed explicitly because the text holds zero bytes, at which a plain C
    // string would end. The frame is 4 + 6 bytes of header and 16374 of body, together 16384, the
    // 16 KB of the tag.
    QByteArray mp3Tag("ID3\x03\x00\x00\x00\x01\x00\x00", 10);  // a tag of 16 KB
    mp3Tag += "APIC" + QByteArray("\x00\x00\x3F\xF6\x00\x00", 6) + QByteArray(16374, 'x');
    struct Case {
        const char* name;
        QByteArray bytes;
        QString why;
    };
    // The cuts decide which failure arises. 12000 bytes end well inside the 16394 of the whole
    // tag, so the reader fails. The M4A keeps the four letters of the samples box name and nothing
    // behind them, so it opens properly and then has nothing to play.
    const Case cases[] = {
        {"ruido.mp3", QByteArray(8192, '\x33'), QueuePlayer::kDamaged},
        {"tag.mp3", mp3Tag.left(12000), QueuePlayer::kDamaged},
        {"indice.m4a", m4a.left(samples + 4), QueuePlayer::kNoAudio},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Each case needs a fresh engine and a fresh published state. A message left from the case
        // before would satisfy the wait for the new one at once.
        PlayerManager::resetForTesting();
        Mpris::resetForTesting();
        QFile file(musicStorageFolder() + '/' + k.name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(k.bytes);
        file.close();
        // The case name goes into the title because addSineTrack names its file after it; each
        // case so gets files of its own. Ten seconds keep the good tracks from ending by
        // themselves during the checks.
        const Track before = addSineTrack(QStringLiteral("Antes-") + k.name, 10.0, 440, 8000);
        const Track broken = addTrack("Roto", k.name, 120);
        const Track after = addSineTrack(QStringLiteral("Después-") + k.name, 10.0, 440, 8000);
        engine().playFromList(before, {before, broken, after}, 0, std::nullopt);
        ASSERT_TRUE(waitUntil(isHeard));

        // The broken entry is reached by moving through the queue, not by starting it directly, so
        // a following entry exists and the engine has somewhere to go.
        engine().next(true);
        ASSERT_TRUE(waitUntil([&] { return engine().unavailableTrackError().has_value(); }));
        EXPECT_EQ(engine().unavailableTrackError(), QStringLiteral("No se pudo reproducir «Roto»: %1.").arg(k.why));
        // On to the next entry, as at the end of a song: no skip recorded, no play counted for the failed one.
        ASSERT_TRUE(waitUntil([&] { return engine().currentTrack() && engine().currentTrack()->id == after.id; }));
        ASSERT_TRUE(waitUntil(isHeard));
        EXPECT_EQ(engine().currentIndex(), 2);
        EXPECT_EQ(engine().queue().size(), 3);
        EXPECT_TRUE(engine().isPlaying());
        EXPECT_TRUE(PlayerStateProxy::shared().isPlaying());
        // The desktop state must follow to the track that plays, not stay with the failed one. It
        // may still be empty, so the test for a value comes before the look inside.
        ASSERT_TRUE(waitUntil([&] { return Mpris::shared().state() && Mpris::shared().state()->playing; }));
        EXPECT_EQ(Mpris::shared().state()->title, after.title);
        EXPECT_EQ(stored(broken).playCount, 0);
        EXPECT_EQ(stored(broken).skipCount, 0);
        // The message stays until another replaces it.
        EXPECT_EQ(engine().unavailableTrackError(), QStringLiteral("No se pudo reproducir «Roto»: %1.").arg(k.why));
    }
}

TEST_F(PlayerManagerTest, AFailedEntryEndsTheQueueAsItsEndWouldAndFailuresNeverGoRoundForever)
{
    for (const char* name : {"/ruido1.mp3", "/ruido2.mp3"}) {
        QFile file(musicStorageFolder() + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(8192, '\x33'));
    }
    const Track good = addSineTrack(QStringLiteral("Buena"), 10.0, 440, 8000);
    const Track first = addTrack("Rota 1", "ruido1.mp3", 120);
    const Track second = addTrack("Rota 2", "ruido2.mp3", 120);
    int told = 0;
    // Counts announcements and not only the final text, which could not tell one failure from a
    // loop of the same failures.
    QObject::connect(&engine(), &PlayerManager::unavailableTrackErrorChanged, [&] { ++told; });

    // The last entry, repeat off: the queue ends, as at the end of its last song.
    engine().playFromList(good, {good, first}, 0, std::nullopt);
    ASSERT_TRUE(waitUntil(isHeard));
    // Moves from the good track to the broken last one. Its failure then takes the path of a
    // normal end: with repeat off, the queue is emptied and no track stays current.
    engine().next(true);
    ASSERT_TRUE(waitUntil([&] { return !engine().currentTrack(); }));
    EXPECT_TRUE(engine().queue().isEmpty());
    EXPECT_FALSE(engine().isPlaying());
    EXPECT_EQ(engine().unavailableTrackError(), QStringLiteral("No se pudo reproducir «Rota 1»: %1.").arg(QueuePlayer::kDamaged));
    EXPECT_EQ(told, 1);

    // Repeating the queue whose every entry fails: each is tried once, then playback stays paused on the last.
    told = 0;
    // The first step of the cycle leads from off to repeating the queue; the next one, further
    // down, leads to repeating one song. The asserts guard against a changed order of the cycle.
    engine().cycleRepeatMode();
    ASSERT_EQ(engine().repeatMode(), RepeatMode::all);
    engine().playFromList(first, {first, second}, 0, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return told == 2; }));
    // Going round again would start the first entry a third time, so this leaves time for a
    // further failure to raise the count above 2.
    processEventsFor(1500);
    EXPECT_EQ(told, 2);
    ASSERT_TRUE(engine().currentTrack());
    EXPECT_EQ(engine().currentTrack()->id, second.id);
    EXPECT_FALSE(engine().isPlaying());
    EXPECT_EQ(engine().unavailableTrackError(), QStringLiteral("No se pudo reproducir «Rota 2»: %1.").arg(QueuePlayer::kDamaged));

    // Repeating one song that fails: it would only fail again, so it stays, paused.
    told = 0;
    engine().cycleRepeatMode();
    ASSERT_EQ(engine().repeatMode(), RepeatMode::one);
    // A playable track follows on purpose: the engine must not move on to it, because repeating
    // one song means staying on that song even when it fails.
    engine().playFromList(first, {first, good}, 0, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return told == 1; }));
    processEventsFor(1500);
    EXPECT_EQ(told, 1);
    EXPECT_EQ(engine().currentTrack()->id, first.id);
    EXPECT_FALSE(engine().isPlaying());
    EXPECT_FALSE(isHeard());
}

TEST_F(PlayerManagerTest, NextRecordsASkipOnlyBeforeThePlayedShare)
{
    const Track a = addSineTrack("A", 10.0, 440, 8000);
    const Track b = addSineTrack("B", 10.0, 440, 8000);
    const Track c = addSineTrack("C", 10.0, 440, 8000);
    engine().playFromList(a, {a, b, c}, 0, std::nullopt);
    ASSERT_TRUE(waitUntil(isHeard));
    // The argument marks a change asked for by the listener, which can record a skip. The call
    // with false below takes the path of a song that has ended.
    engine().next(true);  // at about 0 s of 10: a skip
    EXPECT_EQ(stored(a).skipCount, 1);
    EXPECT_EQ(engine().currentIndex(), 1);
    ASSERT_TRUE(waitUntil(isHeard));
    // 0.6 of 10 s is 6 s, past the half at which leaving a track no longer counts as a skip.
    engine().seek(0.6);
    engine().next(true);  // past half: no skip
    EXPECT_EQ(stored(b).skipCount, 0);
    EXPECT_EQ(engine().currentIndex(), 2);
    // The track c has barely begun, so its position alone would make this a skip; the false
    // argument is what prevents it.
    engine().next(false);  // the end of the queue with repeat off: stop, never a skip
    EXPECT_EQ(stored(c).skipCount, 0);
    EXPECT_FALSE(engine().currentTrack());
    EXPECT_TRUE(engine().queue().isEmpty());
    engine().next(true);  // empty queue: nothing
    EXPECT_FALSE(engine().currentTrack());
}

TEST_F(PlayerManagerTest, PreviousRestartsAfterThreeSecondsElseRecordsABack)
{
    const Track a = addSineTrack("A", 10.0, 440, 8000);
    const Track b = addSineTrack("B", 10.0, 440, 8000);
    engine().playFromList(b, {a, b}, 1, std::nullopt);
    ASSERT_TRUE(waitUntil(isHeard));
    // Just over the limit of 3 s, so previous goes back to the start of b and records nothing.
    engine().seek(0.32);  // 3.2 s
    engine().previous();
    EXPECT_EQ(progress().currentTime(), 0);
    EXPECT_EQ(engine().currentIndex(), 1);
    EXPECT_EQ(stored(b).backCount, 0);
    // The progress shows 0 at once, but the player still has to carry out the jump. Waiting for
    // its own clock to fall below 1 s keeps the next seek from overlapping with this one.
    ASSERT_TRUE(waitUntil([&] { return engine().player()->currentTime() < 1.0 && isHeard(); }));
    // Leaves 0.1 s to the limit, so previous has to follow without a wait; a little playback in
    // between would turn the back into a restart.
    engine().seek(0.29);  // 2.9 s
    engine().previous();
    EXPECT_EQ(stored(b).backCount, 1);
    EXPECT_EQ(engine().currentIndex(), 0);
    EXPECT_EQ(engine().currentTrack()->id, a.id);
    // At the first entry with repeat off: a back, and the first entry again.
    engine().previous();
    EXPECT_EQ(stored(a).backCount, 1);
    EXPECT_EQ(engine().currentIndex(), 0);
    EXPECT_EQ(engine().currentTrack()->id, a.id);
}

TEST_F(PlayerManagerTest, SoftPauseFadesOverFifteenStepsThenPauses)
{
    const Track a = addSineTrack("A", 3.0);
    engine().playFromList(a, {a}, 0, std::nullopt);
    ASSERT_TRUE(waitUntil(isHeard));
    // Holds the time and the new volume for each change seen, so that repeated readings of one
    // level do not count as steps.
    std::vector<std::pair<qint64, float>> steps;
    QElapsedTimer clock;
    clock.start();
    QTimer sampler;
    // Fifteen steps over about 0.4 s come some 25 ms apart. Polling every 2 ms with a precise
    // timer gives several readings for each level.
    sampler.setTimerType(Qt::PreciseTimer);
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        if (engine().player() && (steps.empty() || steps.back().second != engine().player()->volume()))
            steps.emplace_back(clock.elapsed(), engine().player()->volume());
    });
    sampler.start(2);
    engine().togglePlayPause();
    EXPECT_TRUE(engine().isPlaying());  // still playing while it fades
    ASSERT_TRUE(waitUntil([&] { return !engine().isPlaying(); }, 3000));
    const qint64 took = clock.elapsed();
    sampler.stop();
    // The lower limit shows that the fade took its time and was not cut short; the upper one is
    // loose so that a slow machine still passes.
    EXPECT_GE(took, 380);
    EXPECT_LT(took, 1500);
    EXPECT_EQ(engine().player()->volume(), 1.0f);  // back at the start volume once paused
    EXPECT_EQ(engine().player()->timeControlStatus(), QueuePlayer::TimeControlStatus::Paused);
    int falling = 0;
    // Counts falls only, because the return to the start volume after the pause is a rise and no
    // step of the fade.
    for (size_t i = 1; i < steps.size(); ++i)
        if (steps[i].second < steps[i - 1].second)
            ++falling;
    EXPECT_GE(falling, 10);  // the sampler may merge a few of the 15 steps on a loaded machine

    // A resume during a fade cancels it at the normalised volume.
    engine().resume();
    ASSERT_TRUE(waitUntil(isHeard));
    engine().togglePlayPause();
    // 150 ms lies well inside a fade of about 0.4 s: the volume has dropped, but the pause has not
    // come yet.
    processEventsFor(150);
    EXPECT_LT(engine().player()->volume(), 1.0f);
    engine().resume();
    EXPECT_EQ(engine().player()->volume(), 1.0f);
    // Longer than the rest of the cancelled fade, so a step or a pause still pending from it would
    // show in the two checks below.
    processEventsFor(500);
    EXPECT_TRUE(engine().isPlaying());
    EXPECT_EQ(engine().player()->volume(), 1.0f);

    // Stored as false: the toggle pauses at once.
    UserDefaults::standard().set(QStringLiteral("softPauseEnabled"), false);
    engine().togglePlayPause();
    EXPECT_FALSE(engine().isPlaying());
}

TEST_F(PlayerManagerTest, NormalisationGainBecomesThePlayerVolume)
{
    const Track base = addSineTrack("G", 2.0);
    struct Case {
        bool normalize;
        std::optional<float> gain;
        float volume;
    };
    // The gain is in decibels, so the volume is 10^(gain/20): -6 gives 0.501. The result is held
    // between 0.05 and 1: -40 would give 0.01 and is raised to 0.05, and +3 would give about 1.41
    // and is lowered to 1. Without a gain, or with the setting off, the volume is 1.
    const Case cases[] = {
        {true, -6.0f, 0.501f}, {true, -40.0f, 0.05f}, {true, 3.0f, 1.0f},
        {true, std::nullopt, 1.0f}, {false, -6.0f, 1.0f},
    };
    for (const auto& c : cases) {
        UserDefaults::standard().set(QStringLiteral("normalizeVolume"), c.normalize);
        Track track = base;
        track.replayGain = c.gain;
        engine().playTrack(track);
        // Compares both the computed value and what the player received, as a right result that is
        // not passed on would change nothing in the sound.
        EXPECT_NEAR(engine().normalizedVolume(), c.volume, 0.001);
        EXPECT_NEAR(engine().player()->volume(), c.volume, 0.001);
    }
}

}  // namespace
