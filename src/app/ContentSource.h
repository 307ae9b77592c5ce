/*
 * Describes what a song list shows as a plain value that can be copied and compared.
 */
#pragma once

// The source value song lists show, as the content column passes it on.

#include <QString>
#include <QUuid>

#include <optional>

namespace sondrel {

struct LibrarySource {
    enum class Kind { playlist, smart, album, artist, genre, filter, allSongs };
    Kind kind = Kind::allSongs;
    QUuid id;
    QString name;
    std::optional<QString> filterArtist;
    std::optional<QString> filterAlbum;

    static LibrarySource allSongs() { return {}; }
    // The braces fill the fields by position (kind, id, name, filterArtist, filterAlbum), so
    // reordering the fields means reordering these too.
    static LibrarySource album(const QString& name) { return {Kind::album, {}, name, {}, {}}; }
    static LibrarySource artist(const QString& name) { return {Kind::artist, {}, name, {}, {}}; }
    // Compares all five fields, so albums with equal names but different artist filters differ.
    bool operator==(const LibrarySource&) const = default;
};

inline LibrarySource libraryAllSongs() { return LibrarySource::allSongs(); }
inline LibrarySource libraryAlbum(const QString& name) { return LibrarySource::album(name); }
inline LibrarySource libraryArtist(const QString& name) { return LibrarySource::artist(name); }

}  // namespace sondrel
