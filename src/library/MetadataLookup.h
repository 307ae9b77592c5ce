#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace sondrel {

// What a metadata lookup found for a song; each member may be missing.
struct MetadataLookup {
    std::optional<QString> album;
    std::optional<QString> genre;
    std::optional<qint64> year;
    bool operator==(const MetadataLookup&) const = default;
};

// Looks a song's album, genre and year up by artist and title; nothing when no answer matches.
using MetadataLookupFunction = std::function<QCoro::Task<std::optional<MetadataLookup>>(QString artist, QString title)>;

}  // namespace sondrel
