#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace sondrel {

// The orders a song list can show, stored under "mac.sortKey" by their raw values.
enum class TrackSortKey { natural, title, artist, album, genre, duration, rating, plays, dateAdded };

namespace trackSortKey {
QList<TrackSortKey> allCases();
QString rawValue(TrackSortKey key);
std::optional<TrackSortKey> fromRaw(const QString& text);  // exact match only
QString title(TrackSortKey key);                            // through the localisation lookup
}  // namespace trackSortKey

}  // namespace sondrel
