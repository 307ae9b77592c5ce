#pragma once

// What a song list shows, with the stable text key that the player stores as the source of a
// playback session.

#include <QHashFunctions>
#include <QString>
#include <QUuid>

#include <optional>

namespace sondrel {

struct LibrarySource {
    enum class Kind { playlist, smart, album, artist, genre, filter, allSongs };

    Kind kind = Kind::allSongs;
    QUuid id;                           // playlist, smart
    QString name;                       // album, artist, genre
    std::optional<QString> filterArtist;  // filter: absent means every artist
    std::optional<QString> filterAlbum;   // filter: absent means every album

    static LibrarySource playlist(const QUuid& id);
    static LibrarySource smart(const QUuid& id);
    static LibrarySource album(const QString& name);
    static LibrarySource artist(const QString& name);
    static LibrarySource genre(const QString& name);
    static LibrarySource filter(const std::optional<QString>& artist, const std::optional<QString>& album);
    static LibrarySource allSongs();

    // "playlist-<UUID>", "smart-<UUID>", "album-<name>", "artist-<name>", "genre-<name>",
    // "filter-<artist or *>-<album or *>", "library". Separators inside names are not escaped, so
    // different sources may share a key; equality never uses it.
    QString key() const;

    // Same case and equal payload.
    bool operator==(const LibrarySource& other) const;
};

size_t qHash(const LibrarySource& source, size_t seed = 0) noexcept;

}  // namespace sondrel
