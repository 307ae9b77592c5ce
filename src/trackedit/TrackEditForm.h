#pragma once

// The track editor's form as texts, and how saving applies it to the library's track.

#include "library/Track.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace sondrel::trackedit {

// The eight editable fields as the editor shows them.
struct TrackEditTexts {
    QString title;
    QString artist;
    QString album;
    QString trackNumber;
    QString year;
    QString genre;
    QString start;
    QString end;

    // The texts the editor opens with for a track.
    static TrackEditTexts of(const Track& track);
    bool operator==(const TrackEditTexts&) const = default;
};

// What the user did in one editor session.
struct TrackEditChanges {
    TrackEditTexts opened{};  // the texts when the editor opened
    TrackEditTexts now{};     // the texts when saving
    std::optional<std::optional<QByteArray>> artwork{};  // set when replaced or removed (inner: the new artwork)
    std::optional<std::optional<qint64>> rating{};       // set when a star was clicked (inner: the new rating)
};

// `current` (the library's copy now) with the edits applied. Only fields whose text changed since the
// editor opened are written, so a value the text cannot hold exactly (a trim of 83.5 s shown as "1:23")
// and a value written meanwhile elsewhere stay. A title or artist emptied falls back to the snapshot's.
Track applyTrackEdits(Track current, const Track& snapshot, const TrackEditChanges& changes);

// Applies the edits to the library's track with the snapshot's identifier, saves the library and
// refreshes the player's copies. False (nothing stored) when the track is no longer in the library.
bool commitTrackEdits(const Track& snapshot, const TrackEditChanges& changes);

}  // namespace sondrel::trackedit
