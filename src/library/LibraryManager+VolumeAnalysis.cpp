/*
 * Fills in the replay gain of tracks, either those without one or the whole library. Both entry
 * points pass a copied list to one coroutine, which pauses playback, asks VolumeNormalizer for
 * each file's gain and publishes progress as it goes. Results go back into m_tracks by id, and one
 * save follows the loop.
 */
#include "library/LibraryManager.h"

#include "library/VolumeNormalizer.h"

#include <QPointer>

namespace sondrel {

QCoro::Task<> LibraryManager::analyzeVolumes()
{
    QList<Track> snapshot;
    // Tests for presence, not value: a stored gain of 0 counts as known.
    for (const Track& track : std::as_const(m_tracks))
        if (!track.replayGain)
            snapshot.append(track);
    co_await analyzeVolumesOf(std::move(snapshot));
}

QCoro::Task<> LibraryManager::recalculateAllVolumes()
{
    co_await analyzeVolumesOf(m_tracks);
}

// A track's gain is replaced only by a value obtained now: a missing or unreadable file leaves it as it was.
QCoro::Task<> LibraryManager::analyzeVolumesOf(QList<Track> snapshot)
{
    const qint64 total = snapshot.size();
    if (total == 0)
        co_return;
    playerPause();
    setIsAnalyzingVolumes(true);
    setAnalyzingVolumeTotal(total);
    setAnalyzingVolumeCurrent(0);
    setAnalyzingVolumeProgress(0);

    // The manager may be destroyed while the coroutine is suspended, so members are touched after
    // an await only once this pointer has been checked.
    QPointer<LibraryManager> self(this);
    VolumeNormalizer& normalizer = VolumeNormalizer::shared();
    for (qint64 k = 0; k < total; ++k) {
        const Track& track = std::as_const(snapshot)[k];
        const std::optional<QUrl> url = track.fileURL();
        if (!url)
            continue;
        const QString path = url->toLocalFile();
        auto reading = normalizer.readReplayGain(path);
        std::optional<float> gain = co_await reading;
        // Loudness is measured only when the file yields no stored gain.
        if (!gain) {
            auto measuring = normalizer.analyzeLoudness(path);
            gain = co_await measuring;
        }
        if (!self)
            co_return;
        // Looked up anew for each track, since the list may have changed during the awaits; a
        // track deleted meanwhile gives -1 and its result is dropped.
        const qsizetype index = indexOfTrack(track.id);
        if (index >= 0 && gain)
            modifyTracks([&](QList<Track>& tracks) { tracks[index].replayGain = gain; });
        setAnalyzingVolumeCurrent(k + 1);
        setAnalyzingVolumeProgress(static_cast<double>(k + 1) / static_cast<double>(total));
    }
    save();
    setIsAnalyzingVolumes(false);
}

}  // namespace sondrel
