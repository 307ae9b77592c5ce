/*
 * Keeps one table that ties each sort key to its stored raw text and its Spanish source title;
 * listing, writing, parsing and naming all read it.
 */
#include "shell/TrackSortKey.h"

#include <QCoreApplication>

namespace sondrel::trackSortKey {

namespace {
struct Entry {
    TrackSortKey key;
    const char* raw;
    const char* title;
};
// Entries must stand in the enum's order, since the key itself is the index: album is 3 and reads
// kEntries[3]. Changing a raw text makes settings saved with the old one fail to parse.
constexpr Entry kEntries[] = {
    {TrackSortKey::natural, "natural", "Orden original"},
    {TrackSortKey::title, "title", "Título"},
    {TrackSortKey::artist, "artist", "Artista"},
    {TrackSortKey::album, "album", "Álbum"},
    {TrackSortKey::genre, "genre", "Género"},
    {TrackSortKey::duration, "duration", "Duración"},
    {TrackSortKey::rating, "rating", "Calificación"},
    {TrackSortKey::plays, "plays", "Reproducciones"},
    {TrackSortKey::dateAdded, "dateAdded", "Fecha de agregado"},
};
}  // namespace

QList<TrackSortKey> allCases()
{
    QList<TrackSortKey> keys;
    for (const Entry& entry : kEntries)
        keys << entry.key;
    return keys;
}

QString rawValue(TrackSortKey key) { return QString::fromLatin1(kEntries[int(key)].raw); }

std::optional<TrackSortKey> fromRaw(const QString& text)
{
    for (const Entry& entry : kEntries)
        if (text == QLatin1String(entry.raw))
            return entry.key;
    return std::nullopt;
}

QString title(TrackSortKey key) { return QCoreApplication::translate("TrackSortKey", kEntries[int(key)].title); }

}  // namespace sondrel::trackSortKey
