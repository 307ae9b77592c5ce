/*
 * Converts a track to the texts of the editor and applies the edited texts back to the library.
 * Saving looks the track up again by identifier, merges the changed fields into the library's
 * present copy, stores and saves it, and then updates the player. The merge itself touches neither
 * the library nor the player.
 */
#include "trackedit/TrackEditForm.h"

#include "library/ArtworkPool.h"
#include "library/LibraryManager.h"
#include "playback/PlayerManager.h"
#include "trackedit/TrackTextRules.h"

namespace sondrel::trackedit {

namespace {

QString numberText(const std::optional<qint64>& value) { return value ? QString::number(*value) : QString(); }

QString timeText(const std::optional<double>& value) { return value ? formatTime(*value) : QString(); }

std::optional<QString> nonEmpty(const QString& text) { return text.isEmpty() ? std::nullopt : std::optional(text); }

}  // namespace

TrackEditTexts TrackEditTexts::of(const Track& track)
{
    // Filled by position: the order must follow the declaration of the fields, with track number
    // and year before genre.
    return {track.title,
            track.artist,
            track.album,
            numberText(track.trackNumber),
            numberText(track.year),
            track.genre.value_or(QString()),
            timeText(track.startTime),
            timeText(track.endTime)};
}

Track applyTrackEdits(Track current, const Track& snapshot, const TrackEditChanges& changes)
{
    const TrackEditTexts& was = changes.opened;
    const TrackEditTexts& now = changes.now;
    if (now.title != was.title) {
        const QString title = trimmedField(now.title);
        // A title of only blanks counts as emptied too.
        current.title = title.isEmpty() ? snapshot.title : title;
    }
    if (now.artist != was.artist) {
        const QString artist = trimmedField(now.artist);
        current.artist = artist.isEmpty() ? snapshot.artist : artist;
    }
    if (now.album != was.album)
        current.album = trimmedField(now.album);
    if (now.genre != was.genre)
        current.genre = nonEmpty(trimmedField(now.genre));
    if (now.year != was.year)
        current.year = parseWholeNumber(now.year);
    if (now.trackNumber != was.trackNumber)
        current.trackNumber = parseWholeNumber(now.trackNumber);
    if (now.start != was.start)
        current.startTime = parseTime(trimmedField(now.start));
    if (now.end != was.end)
        current.endTime = parseTime(trimmedField(now.end));
    if (changes.artwork)
        current.artworkData = ArtworkPool::shared().intern(*changes.artwork);
    // A set outer value with an empty inner one clears the rating; an unset outer value leaves it
    // alone.
    if (changes.rating)
        current.rating = *changes.rating;
    return current;
}

bool commitTrackEdits(const Track& snapshot, const TrackEditChanges& changes)
{
    LibraryManager& library = LibraryManager::shared();
    const qsizetype index = library.indexOfTrack(snapshot.id);
    if (index < 0)
        return false;
    const Track edited = applyTrackEdits(library.tracks()[index], snapshot, changes);
    // Uses the position found above, so nothing may add, remove or reorder tracks between the
    // lookup and this step.
    library.modifyTracks([&](QList<Track>& tracks) { tracks[index] = edited; });
    library.save();
    PlayerManager& player = PlayerManager::shared();
    // The player gets the edited track first, so that the now-playing information is refreshed
    // from the new values.
    player.updateTrack(edited);
    if (player.currentTrack() && player.currentTrack()->id == edited.id)
        player.updateNowPlayingInfo();
    return true;
}

}  // namespace sondrel::trackedit
