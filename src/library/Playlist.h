#pragma once

#include "platform/Date.h"
#include "platform/Json.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace sondrel {

// An ordered user list of tracks, by track identifier.
struct Playlist {
    QUuid id;
    QString name;
    QList<QUuid> trackIDs;  // identifiers without a library track stay and are skipped when resolved
    Date dateCreated;
    Date dateModified;
    QString symbolName;     // a symbol name, or an emoji (any character above U+007F)
    QString colorHex;       // "#RRGGBB"
    bool sortByTitle = false;

    bool operator==(const Playlist& other) const = default;
};

// Whether a colour text ("#RRGGBB") is light enough to need a black glyph on it.
bool isLightHexColor(const QString& text);

// ---- JSON form: every field is required ----
bool decodePlaylist(const json::Value& value, Playlist& out);
void writePlaylist(json::Writer& writer, const Playlist& playlist);
std::optional<QList<Playlist>> decodePlaylistList(const QByteArray& bytes);
std::optional<QByteArray> encodePlaylistList(const QList<Playlist>& playlists);

}  // namespace sondrel
