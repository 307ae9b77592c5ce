/*
 * Builds, names, compares and hashes the sources a song list can show. Each factory sets the kind
 * and the payload that belongs to it, and key, equality and hash switch on the kind to read just
 * that payload. Equality and hash have to change together, because equal sources must hash alike;
 * the text key is independent of both.
 */
#include "shell/LibrarySource.h"

namespace sondrel {

namespace {
// Payload fields stay at their defaults; the factory that calls this fills in its own.
LibrarySource make(LibrarySource::Kind kind)
{
    LibrarySource source;
    source.kind = kind;
    return source;
}
// QUuid writes lower-case digits, so the upper-casing decides the spelling of playlist and smart
// keys. Changing it would stop new keys from matching stored ones.
QString uuidText(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper(); }
}  // namespace

LibrarySource LibrarySource::playlist(const QUuid& id)
{
    LibrarySource s = make(Kind::playlist);
    s.id = id;
    return s;
}

LibrarySource LibrarySource::smart(const QUuid& id)
{
    LibrarySource s = make(Kind::smart);
    s.id = id;
    return s;
}

LibrarySource LibrarySource::album(const QString& name)
{
    LibrarySource s = make(Kind::album);
    s.name = name;
    return s;
}

LibrarySource LibrarySource::artist(const QString& name)
{
    LibrarySource s = make(Kind::artist);
    s.name = name;
    return s;
}

LibrarySource LibrarySource::genre(const QString& name)
{
    LibrarySource s = make(Kind::genre);
    s.name = name;
    return s;
}

LibrarySource LibrarySource::filter(const std::optional<QString>& artist, const std::optional<QString>& album)
{
    LibrarySource s = make(Kind::filter);
    s.filterArtist = artist;
    s.filterAlbum = album;
    return s;
}

LibrarySource LibrarySource::allSongs() { return make(Kind::allSongs); }

QString LibrarySource::key() const
{
    switch (kind) {
    case Kind::playlist: return QStringLiteral("playlist-") + uuidText(id);
    case Kind::smart: return QStringLiteral("smart-") + uuidText(id);
    case Kind::album: return QStringLiteral("album-") + name;
    case Kind::artist: return QStringLiteral("artist-") + name;
    case Kind::genre: return QStringLiteral("genre-") + name;
    case Kind::filter:
        // An absent part is written as "*". Artist "A-B" with album "C" and artist "A" with album
        // "B-C" both give "filter-A-B-C", so a key can't be split back into its parts.
        return QStringLiteral("filter-") + filterArtist.value_or(QStringLiteral("*")) + QLatin1Char('-')
               + filterAlbum.value_or(QStringLiteral("*"));
    case Kind::allSongs: return QStringLiteral("library");
    }
    return QStringLiteral("library");
}

bool LibrarySource::operator==(const LibrarySource& o) const
{
    if (kind != o.kind)
        return false;
    // Fields the kind doesn't use are ignored, so leftovers in them don't make two sources differ.
    switch (kind) {
    case Kind::playlist:
    case Kind::smart: return id == o.id;
    case Kind::album:
    case Kind::artist:
    case Kind::genre: return name == o.name;
    // Comparing optionals keeps an absent part distinct from a present but empty one.
    case Kind::filter: return filterArtist == o.filterArtist && filterAlbum == o.filterAlbum;
    case Kind::allSongs: return true;
    }
    return true;
}

size_t qHash(const LibrarySource& s, size_t seed) noexcept
{
    using Kind = LibrarySource::Kind;
    // A case number, then the payload.
    static constexpr int caseNumber[] = {1, 2, 3, 4, 5, 6, 0};  // in Kind order
    QtPrivate::QHashCombine combine;
    // The kind's value indexes the table, so a new or moved Kind needs the table changed with it;
    // without an entry the read would run past the end.
    size_t h = combine(seed, caseNumber[int(s.kind)]);
    switch (s.kind) {
    case Kind::playlist:
    case Kind::smart: return combine(h, s.id);
    case Kind::album:
    case Kind::artist:
    case Kind::genre: return combine(h, s.name);
    case Kind::filter:
        for (const auto* part : {&s.filterArtist, &s.filterAlbum}) {
            // The presence flag goes in before the value, so an absent artist and an empty one
            // feed different input to the hash, as equality also tells them apart.
            h = combine(h, part->has_value() ? 1 : 0);
            if (part->has_value())
                h = combine(h, **part);
        }
        return h;
    case Kind::allSongs: return h;
    }
    return h;
}

}  // namespace sondrel
