/*
 * Runs the library's batch volume analysis on real audio files and checks the gains it stores. A
 * batch takes a track's gain from its tags or else measures the sound, while the library reports a
 * count, a fraction and a pause of the player. The fixture resets the shared library before and
 * after a test and records those reports through a signal and a hook. Tests build tracks from
 * generated files, hand them to the library, wait for the batch and then look gains up by
 * identifier.
 */
#include "library/LibraryManager.h"

#include "platform/Bookmark.h"
#include "support/EncodedAudio.h"
#include "support/TagFixtures.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <qcoro/qcorotask.h>

#include <cmath>
#include <numbers>

using namespace sondrel;
using namespace sondrel::test;

namespace {

struct Progress {
    qint64 current;
    double progress;
    // Compares the fractions exactly, which works while the expected value is written as the same
    // division, such as `1.0 / 3`.
    bool operator==(const Progress&) const = default;
};

}  // namespace

class VolumeAnalysisTest : public IsolatedTest {
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        // Comes before `shared()` is taken, so that the reference and the connection belong to the
        // fresh library.
        LibraryManager::resetForTesting();
        LibraryManager& library = LibraryManager::shared();
        // The first hook, for track updates, stays empty; just the pauses are counted.
        library.setPlayerHooks({{}, [this] { ++m_pauses; }});
        // The values are read back from the library when the signal comes. `m_context` ends the
        // connection when the fixture goes, so the lambda can't run with a dead `this`.
        QObject::connect(&library, &LibraryManager::analyzingVolumeProgressChanged, &m_context, [this, &library] {
            m_progress.push_back({library.analyzingVolumeCurrent(), library.analyzingVolumeProgress()});
        });
    }
    void TearDown() override
    {
        LibraryManager::resetForTesting();
        IsolatedTest::TearDown();
    }

    Track trackFor(const QString& path, std::optional<float> gain = std::nullopt)
    {
        Track track;
        track.id = QUuid::createUuid();
        track.title = QFileInfo(path).completeBaseName();
        // The batch finds the audio through this bookmark, as the track carries no path of its
        // own. A path where no file exists is allowed and gives a track whose audio can't be
        // found.
        track.bookmarkData = Bookmark::make(path);
        track.replayGain = gain;
        return track;
    }
    // A two-second 0.5-peak sine: about -8.97 dB when measured.
    QString sineFile(const QString& name)
    {
        const QString path = tempPath(name);
        EXPECT_TRUE(writeMultichannelWav(path, 44100, 2, 2 * 44100, [](qint64 f, int) {
            return 0.5 * std::sin(2 * std::numbers::pi * 440.0 * f / 44100.0);
        }));
        return path;
    }
    QString taggedFile(const QString& name, const QString& gainText)
    {
        const QString path = tempPath(name);
        // The audio is encoded first because the tags are written into an existing file.
        EXPECT_TRUE(encodeSine(path, AudioFormat::Flac, 1.0));
        FixtureTags tags;
        tags.replayGain = {{"REPLAYGAIN_TRACK_GAIN", gainText}};
        EXPECT_TRUE(writeTags(path, AudioFormat::Flac, tags));
        return path;
    }
    std::optional<float> gainOf(const QUuid& id) const
    {
        // Asks for the shared library on each call, so it also works after a reset. The identifier
        // must be in the library, since the index is used unchecked.
        const LibraryManager& library = LibraryManager::shared();
        return library.tracks()[library.indexOfTrack(id)].replayGain;
    }

    // A sine of peak 0.5 has an RMS of 0.5/√2 = 0.3536, or -9.0309 dBFS. Reaching -18 dBFS takes
    // -18 + 9.0309 = -8.9691 dB.
    static constexpr double kSineGain = -8.9691;
    int m_pauses = 0;
    std::vector<Progress> m_progress;
    QObject m_context;
};

TEST_F(VolumeAnalysisTest, NothingToDoWhenEveryTrackHasAGain)
{
    LibraryManager& library = LibraryManager::shared();
    library.setTracks({trackFor(sineFile("a.wav"), -3.0f)});
    int changes = 0;
    QObject::connect(&library, &LibraryManager::isAnalyzingVolumesChanged, &m_context, [&] { ++changes; });
    QCoro::waitFor(library.analyzeVolumes());
    EXPECT_EQ(m_pauses, 0);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(library.analyzingVolumeTotal(), 0);
    // Neither `setTracks` nor a batch with nothing to do writes the file.
    EXPECT_FALSE(QFile::exists(dataHome() + "/Sondrel/tracks.json"));
}

TEST_F(VolumeAnalysisTest, TagGainOrMeasuredGainAndAMissingFileSkipped)
{
    LibraryManager& library = LibraryManager::shared();
    const Track tagged = trackFor(taggedFile("tag.flac", "-6.5 dB"));
    // The file gets a folder of its own so that the whole folder can be removed.
    ASSERT_TRUE(QDir().mkpath(tempPath("a/b")));
    const Track missing = trackFor(sineFile("a/b/gone.wav"));
    ASSERT_TRUE(QDir(tempPath("a")).removeRecursively());  // nothing left for the bookmark to find
    const Track measured = trackFor(sineFile("sine.wav"));
    const Track done = trackFor(sineFile("done.wav"), 1.5f);
    library.setTracks({tagged, missing, done, measured});

    QCoro::waitFor(library.analyzeVolumes());

    EXPECT_EQ(m_pauses, 1);
    EXPECT_FALSE(library.isAnalyzingVolumes());
    // Four tracks were given, but `done` already has a gain and is left out of the total.
    EXPECT_EQ(library.analyzingVolumeTotal(), 3);
    // The missing second track moves nothing; 0 is the reset at the start.
    EXPECT_EQ(m_progress, (std::vector<Progress>{{0, 0.0}, {1, 1.0 / 3}, {3, 1.0}}));
    EXPECT_EQ(gainOf(tagged.id), -6.5f);
    EXPECT_EQ(gainOf(missing.id), std::nullopt);
    EXPECT_EQ(gainOf(done.id), 1.5f);
    ASSERT_TRUE(gainOf(measured.id));
    EXPECT_NEAR(*gainOf(measured.id), kSineGain, 0.1);

    // Saved once at the end: a fresh store reads the gains back.
    LibraryManager::resetForTesting();
    // `gainOf` now reads a new library, so these values can come only from the saved file.
    EXPECT_EQ(gainOf(tagged.id), -6.5f);
    ASSERT_TRUE(gainOf(measured.id));
    EXPECT_NEAR(*gainOf(measured.id), kSineGain, 0.1);
}

TEST_F(VolumeAnalysisTest, ALastTrackWithoutFileLeavesProgressBelowOne)
{
    LibraryManager& library = LibraryManager::shared();
    // Nothing is ever written at this path.
    Track last = trackFor(tempPath("nunca.wav"));
    library.setTracks({trackFor(sineFile("a.wav")), last});
    QCoro::waitFor(library.analyzeVolumes());
    EXPECT_FALSE(library.isAnalyzingVolumes());
    // A track without a file does not move the count, so it stays at 1 of 2 when the batch ends,
    // and 1/2 is the 0.5 below. The end of a batch shows in `isAnalyzingVolumes`, not in a
    // progress of 1.
    EXPECT_EQ(library.analyzingVolumeCurrent(), 1);
    EXPECT_DOUBLE_EQ(library.analyzingVolumeProgress(), 0.5);
}

TEST_F(VolumeAnalysisTest, ATrackDeletedMeanwhileDropsItsResult)
{
    LibraryManager& library = LibraryManager::shared();
    const Track first = trackFor(sineFile("a.wav")), second = trackFor(sineFile("b.wav"));
    library.setTracks({first, second});
    auto batch = library.analyzeVolumes();  // runs up to its first wait on the normaliser
    ASSERT_TRUE(library.isAnalyzingVolumes());
    // Falls between the start of the first track's analysis and its result, which then has no
    // track to go to.
    library.deleteTrack(first);
    QCoro::waitFor(batch);
    ASSERT_EQ(library.tracks().size(), 1);
    // The second track has moved from index 1 to 0 meanwhile; its gain must still reach it.
    EXPECT_EQ(library.tracks()[0].id, second.id);
    ASSERT_TRUE(library.tracks()[0].replayGain);
    // The count follows the batch as it began, so it reaches 2 although one track is left.
    EXPECT_EQ(library.analyzingVolumeCurrent(), 2);
}

TEST_F(VolumeAnalysisTest, RecalculatingKeepsAGainUnlessANewOneIsObtained)
{
    LibraryManager& library = LibraryManager::shared();
    const Track retagged = trackFor(taggedFile("tag.flac", "-2 dB"), 4.0f);
    ASSERT_TRUE(QDir().mkpath(tempPath("a/b")));
    const Track gone = trackFor(sineFile("a/b/borrado.wav"), 3.0f);
    ASSERT_TRUE(QDir(tempPath("a")).removeRecursively());
    const QString garbage = tempPath("roto.wav");
    QFile file(garbage);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Plain letters with no WAV header: the file exists and opens but can't be decoded, unlike the
    // missing one above.
    file.write(QByteArray(5000, 'q'));
    // Closing flushes the bytes to disk before the batch reads the file.
    file.close();
    const Track broken = trackFor(garbage, -7.0f);
    const Track fresh = trackFor(sineFile("nuevo.wav"));
    library.setTracks({retagged, gone, broken, fresh});

    QCoro::waitFor(library.recalculateAllVolumes());

    // All four count here, though three already have a gain; `analyzeVolumes` would have taken
    // just the last.
    EXPECT_EQ(library.analyzingVolumeTotal(), 4);
    EXPECT_EQ(gainOf(retagged.id), -2.0f);
    // Neither the missing nor the undecodable file yields a new gain, so the old values stay and
    // are not cleared first for good.
    EXPECT_EQ(gainOf(gone.id), 3.0f);
    EXPECT_EQ(gainOf(broken.id), -7.0f);
    ASSERT_TRUE(gainOf(fresh.id));
    EXPECT_NEAR(*gainOf(fresh.id), kSineGain, 0.1);
    EXPECT_EQ(library.analyzingVolumeCurrent(), 4);
    EXPECT_EQ(m_pauses, 1);
}
