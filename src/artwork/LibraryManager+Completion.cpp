// The library store's completion batches: album, genre and year, and artwork, from the web lookups.

#include "artwork/ArtworkFetcher.h"
#include "library/ArtworkPool.h"
#include "library/LibraryManager.h"
#include "platform/Random.h"
#include "platform/Task.h"

#include <QPointer>

namespace sondrel {

namespace {

// Metadata answers taken over values a track already has must match closely: artist and title equal,
// or one equal and the other nearly so.
constexpr int kForcedMetadataMinScore = 8;
// Counted in changed tracks, not in tracks looked up; BatchProgress::end saves what remains.
constexpr qint64 kSaveEvery = 10;

// The tracks of a run, as they were when it started, in random order.
QList<Track> workList(const QList<Track>& tracks, const std::optional<QSet<QUuid>>& ids,
                      const std::function<bool(const Track&)>& lacks, bool force)
{
    QList<Track> work;
    for (const Track& track : tracks) {
        // An absent set means the whole library, while an empty set selects nothing.
        if (ids && !ids->contains(track.id))
            continue;
        // With `force`, tracks that lack nothing are taken too.
        if (force || lacks(track))
            work.append(track);
    }
    Random::shuffle(work);
    return work;
}

bool lacksMetadata(const Track& t) { return t.album.isEmpty() || !t.genre || !t.year; }

bool lacksArtwork(const Track& t) { return !t.artworkData.has_value(); }

// The published progress of one kind of batch.
struct BatchProgress {
    // A plain reference, which does not notice the library's destruction. The batches must check
    // their QPointer after each wait before they use this again.
    LibraryManager& library;
    void (LibraryManager::*setRunning)(bool);
    void (LibraryManager::*setProgress)(double);
    void (LibraryManager::*setTotal)(qint64);
    void (LibraryManager::*setDone)(qint64);
    void (LibraryManager::*setStatus)(QString);

    // `n` must be above zero, since `step` divides by it; both batches return early on an empty
    // work list.
    void begin(qint64 n) const
    {
        (library.*setRunning)(true);
        (library.*setProgress)(0);
        (library.*setTotal)(n);
        (library.*setDone)(0);
        (library.*setStatus)(QString());
    }
    // Called before track `i` is looked up, so it reports finished tracks: with four tracks the
    // last call gives 3 / 4 = 0.75, and only `end` reports 1.
    void step(qint64 i, qint64 n, const Track& copy) const
    {
        (library.*setProgress)(double(i) / double(n));
        (library.*setDone)(i);
        (library.*setStatus)(QStringLiteral("Buscando: ") + copy.title + QStringLiteral("…"));
    }
    void end(QString status) const
    {
        // Writes the changes made since the last periodic save: with 23 updated tracks, saves ran
        // at 10 and 20 and this one covers the last three.
        library.save();
        (library.*setProgress)(1);
        (library.*setRunning)(false);
        (library.*setStatus)(std::move(status));
    }
};

}  // namespace

// Looks up one track at a time from a copied work list and writes each answer to the live list,
// found again by track id. Without `force` it fills only gaps; with it, found values replace
// existing ones, but an absent field in the answer never erases anything.
QCoro::Task<> LibraryManager::fetchMissingMetadata(bool force, std::optional<QSet<QUuid>> ids)
{
    // The library may be destroyed while the coroutine waits; this pointer then becomes null,
    // whereas `this` would dangle.
    QPointer<LibraryManager> self(this);
    const QList<Track> work = workList(m_tracks, ids, lacksMetadata, force);
    if (work.isEmpty()) {
        setMetadataFetchStatus(QStringLiteral("Todos los metadatos ya están completos."));
        co_return;
    }
    const BatchProgress progress{*this, &LibraryManager::setIsFetchingMetadata, &LibraryManager::setMetadataFetchProgress,
                                 &LibraryManager::setMetadataFetchTotal, &LibraryManager::setMetadataFetchDone,
                                 &LibraryManager::setMetadataFetchStatus};
    const qint64 n = work.size();
    progress.begin(n);
    qint64 updated = 0;
    for (qint64 i = 0; i < n; ++i) {
        const Track& copy = work[i];
        progress.step(i, n, copy);
        // The lowest score a matching result can have is 2 + 2 = 4, so a minimum of 0 accepts any
        // match. The forced minimum of 8 lets through only sums of 8 and 10.
        const std::optional<MetadataLookup> found = co_await ArtworkFetcher::shared().lookupMetadata(
            copy.artist, copy.title, force ? kForcedMetadataMinScore : 0);
        // Has to come before any use of members or `progress`, both of which reach into the
        // library.
        if (!self)
            co_return;
        // The answer belongs to the track it was asked for, wherever that is now; a track gone meanwhile is skipped.
        const qsizetype index = found ? indexOfTrack(copy.id) : -1;
        // The index holds only up to the next wait, because the list may change while the
        // coroutine is suspended.
        if (index >= 0) {
            bool changed = false;
            // Tests the live track, not the copy, so without `force` an album entered during the
            // lookup is kept. Genre and year follow the same rule.
            if (found->album && (force || m_tracks[index].album.isEmpty())) {
                modifyTracks([&](QList<Track>& tracks) { tracks[index].album = *found->album; });
                changed = true;
            }
            if (found->genre && (force || !m_tracks[index].genre)) {
                modifyTracks([&](QList<Track>& tracks) { tracks[index].genre = *found->genre; });
                changed = true;
            }
            if (found->year && (force || !m_tracks[index].year)) {
                modifyTracks([&](QList<Track>& tracks) { tracks[index].year = *found->year; });
                changed = true;
            }
            // The counter moves only when something was written, and a track counts once however
            // many fields it received. With `force`, writing a value equal to the old one counts
            // as well.
            if (changed && ++updated % kSaveEvery == 0)
                save();
        }
        // Runs after each track, found or not, which spaces out the lookups. It is another
        // suspension, so the library has to be checked again afterwards.
        auto pause = sleepFor(completionPause);
        co_await pause;
        if (!self)
            co_return;
    }
    progress.end(QStringLiteral("Listo: %1 canciones actualizadas de %2.").arg(updated).arg(n));
}

// Runs like fetchMissingMetadata, but judges strictness per track: `force` only widens the work
// list, and the artwork a track has decides how exact the match must be.
QCoro::Task<> LibraryManager::fetchMissingArtwork(bool force, std::optional<QSet<QUuid>> ids)
{
    QPointer<LibraryManager> self(this);
    const QList<Track> work = workList(m_tracks, ids, lacksArtwork, force);
    if (work.isEmpty()) {
        setArtworkFetchStatus(QStringLiteral("Todas las canciones ya tienen portada."));
        co_return;
    }
    const BatchProgress progress{*this, &LibraryManager::setIsFetchingArtwork, &LibraryManager::setArtworkFetchProgress,
                                 &LibraryManager::setArtworkFetchTotal, &LibraryManager::setArtworkFetchDone,
                                 &LibraryManager::setArtworkFetchStatus};
    const qint64 n = work.size();
    progress.begin(n);
    qint64 foundCount = 0;
    for (qint64 i = 0; i < n; ++i) {
        const Track& copy = work[i];
        progress.step(i, n, copy);
        // Reads the live track because artwork may have arrived since the run started; the copy
        // decides only when the track is gone.
        const qsizetype before = indexOfTrack(copy.id);
        // A track that already has artwork is only replaced by an exact match.
        const bool strict = before >= 0 ? m_tracks[before].artworkData.has_value() : copy.artworkData.has_value();
        const std::optional<QByteArray> bytes =
            co_await ArtworkFetcher::shared().fetchArtwork(copy.artist, copy.album, copy.title, strict);
        if (!self)
            co_return;
        // Searched again instead of reusing `before`, since tracks may have moved or been removed
        // during the lookup.
        const qsizetype index = bytes ? indexOfTrack(copy.id) : -1;
        if (index >= 0) {
            modifyTracks([&](QList<Track>& tracks) { tracks[index].artworkData = ArtworkPool::shared().intern(*bytes); });
            if (++foundCount % kSaveEvery == 0)
                save();
        }
        auto pause = sleepFor(completionPause);
        co_await pause;
        if (!self)
            co_return;
    }
    progress.end(QStringLiteral("Listo: %1 portadas encontradas de %2 canciones.").arg(foundCount).arg(n));
}

}  // namespace sondrel
