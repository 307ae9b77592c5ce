#pragma once

// Smart playlists: a named list whose tracks are computed from the library by rules.
// The records, their rule kinds and sort orders, and their JSON form.

#include "platform/Date.h"
#include "platform/Json.h"

#include <QLatin1String>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <array>
#include <optional>

namespace sondrel {

struct Track;
struct Playlist;
struct SmartPlaylist;

// The 19 kinds of criterion, in their presentation order. Persisted by fixed Spanish texts.
enum class RuleType {
    artist,
    genre,
    durationLessThan,
    mostPlayed,
    recentlyAdded,
    notPlayedInDays,
    yearIs,
    ratingAtLeast,
    mostSkipped,
    inPlaylist,
    notInAnyPlaylist,
    durationGreaterThan,
    neverPlayed,
    yearBefore,
    yearAfter,
    ratingAtMost,
    unrated,
    neverSkipped,
    notInPlaylist,
};

namespace RuleTypes {
inline constexpr int count = 19;
const std::array<RuleType, count>& allCases();
// The stored text ("Artista", "Género", …); never localised.
QString rawValue(RuleType type);
// The kind whose stored text equals `text` (canonically equivalent Unicode forms are equal).
std::optional<RuleType> fromRawValue(const QString& text);
// The localised category under which the kind is presented ("Duración", "Calificación", …).
QString categoryLabel(RuleType type);
}  // namespace RuleTypes

enum class SmartSortOrder { smart, title, artist, album, rating };

namespace SmartSortOrders {
inline constexpr int count = 5;
const std::array<SmartSortOrder, count>& allCases();
QString rawValue(SmartSortOrder order);  // "smart", "title", "artist", "album", "rating"
std::optional<SmartSortOrder> fromRawValue(const QString& text);
QString label(SmartSortOrder order);  // localised: "Orden de los criterios", "Por título", …
}  // namespace SmartSortOrders

// The sub-mode texts a rule can carry; the empty text selects a kind's plain test.
namespace SmartSubMode {
inline constexpr QLatin1String lt{"lt"};
inline constexpr QLatin1String gt{"gt"};
inline constexpr QLatin1String never{"never"};
inline constexpr QLatin1String days{"days"};
inline constexpr QLatin1String after{"after"};
inline constexpr QLatin1String before{"before"};
inline constexpr QLatin1String atMost{"atMost"};
inline constexpr QLatin1String atLeast{"atLeast"};
inline constexpr QLatin1String unrated{"unrated"};
inline constexpr QLatin1String moreThan{"moreThan"};
inline constexpr QLatin1String is{"is"};
inline constexpr QLatin1String isNot{"isNot"};
inline constexpr QLatin1String none{"none"};
}  // namespace SmartSubMode

struct SmartRule {
    QUuid id;
    RuleType type = RuleType::artist;
    QString value;
    bool isNegated = false;
    QString subMode;

    // The rule's test for one track, before the negation flag is applied. Empty lists fall back to the
    // shared library store's; a referenced smart playlist is evaluated over the store's tracks.
    bool matches(const Track& track, const QList<Playlist>& playlists, const QList<SmartPlaylist>& smartPlaylists,
                 const QSet<QUuid>& visited) const;

    bool operator==(const SmartRule&) const = default;
};

struct SmartPlaylist {
    QUuid id;
    QString name;
    QList<SmartRule> rules;
    bool matchAll = true;
    std::optional<qint64> limit;
    SmartSortOrder sortOrder = SmartSortOrder::smart;
    QString symbolName;
    QString colorHex;
    Date dateCreated;
    std::optional<Date> dateModified;

    // The tracks that pass the rules, ordered by `sortOrder` and cut to `limit`. Empty playlist lists fall
    // back to the shared library store's (see SmartEvaluator for the pure form).
    QList<Track> evaluate(const QList<Track>& tracks, const QList<Playlist>& playlists,
                          const QList<SmartPlaylist>& smartPlaylists, const QSet<QUuid>& visited = {}) const;
    // `tracks` ordered by `sortOrder` (stable).
    QList<Track> sortTracks(const QList<Track>& tracks) const;

    bool operator==(const SmartPlaylist&) const = default;
};

// ---- JSON form ----
// Dates follow the current json::DateForm (backup files set ISO-8601 text).
void writeSmartRule(json::Writer& writer, const SmartRule& rule);
bool decodeSmartRule(const json::Value& value, SmartRule& rule);
void writeSmartPlaylist(json::Writer& writer, const SmartPlaylist& playlist);
bool decodeSmartPlaylist(const json::Value& value, SmartPlaylist& playlist);

// A JSON array of rules (compact), as the sync client carries a list's rules; and back.
std::optional<QByteArray> encodeSmartRules(const QList<SmartRule>& rules);
std::optional<QList<SmartRule>> decodeSmartRules(const QByteArray& bytes);

// A JSON array of smart playlists (compact). Nothing when the encoding fails.
std::optional<QByteArray> encodeSmartPlaylists(const QList<SmartPlaylist>& playlists);
// Nothing when the bytes are not such an array or one element does not decode.
std::optional<QList<SmartPlaylist>> decodeSmartPlaylists(const QByteArray& bytes);

}  // namespace sondrel
