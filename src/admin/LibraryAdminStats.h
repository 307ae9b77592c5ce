#pragma once

// The figures of the administration window, computed in one pass over the library's tracks.

#include <QList>
#include <QString>

namespace sondrel {

struct Track;

struct LibraryAdminStats {
    qint64 count = 0;            // tracks
    qint64 withoutGain = 0;      // no replay gain
    qint64 withoutArtwork = 0;   // no artwork bytes (empty but present counts as present)
    qint64 missingMeta = 0;      // empty album, or no genre, or no year
    qint64 unknownAlbum = 0;     // album exactly "Unknown Album"
    qint64 duplicateTracks = 0;  // tracks of a duplicate group, every copy counted
    qint64 duplicateGroups = 0;  // keys shared by more than one track

    static LibraryAdminStats compute(const QList<Track>& tracks);
    bool operator==(const LibraryAdminStats&) const = default;
};

// The placeholder album of imports without one.
inline const QString kUnknownAlbum = QStringLiteral("Unknown Album");

// Title and artist, each trimmed of white space and line breaks and lower-cased, joined by "|".
QString duplicateKey(const Track& track);

// "<n> canciones", the same form for every number.
QString songCountText(qint64 count);

}  // namespace sondrel
