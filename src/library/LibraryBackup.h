#pragma once

// The backup file: the user's playlists, smart playlists, per-track metadata and counters, and the
// profile and main preferences. Audio files, file locations and bookmarks are never part of it.
//
// File form: one compact JSON object; dates are ISO-8601 text in UTC with whole seconds (playlists and
// smart playlists inside it included), artwork is Base64 text, UUIDs are text. Unknown keys are
// ignored; a missing required key or a value of the wrong type makes the whole file undecodable.

#include "library/Playlist.h"
#include "library/SmartPlaylist.h"
#include "platform/Date.h"
#include "platform/Json.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QStringList>
#include <QString>
#include <QUuid>

#include <optional>

namespace sondrel {

struct Track;
class UserDefaults;

// One track's data as carried by a backup: the fields of the same names of the library track.
struct TrackMeta {
    QUuid id;
    QString title;
    QString artist;
    QString album;
    std::optional<QString> genre;
    std::optional<qint64> year;
    std::optional<qint64> trackNumber;
    std::optional<qint64> rating;
    qint64 playCount = 0;
    qint64 skipCount = 0;
    QList<Date> playHistory;
    std::optional<QByteArray> artworkData;
    std::optional<double> startTime;
    std::optional<double> endTime;

    static TrackMeta fromTrack(const Track& track);

    bool operator==(const TrackMeta&) const = default;
};

// The profile and main preferences. Every field is optional; the comment names the user-defaults key
// the restore writes it to.
struct UserSettings {
    std::optional<QString> userName;              // "userName"
    std::optional<qint64> shieldSeed;             // "shieldSeedInt"
    std::optional<Date> memberSinceDate;          // "memberSinceDate"
    std::optional<QString> alternateIconName;     // carried, never applied
    std::optional<QString> themeID;               // "themeID"
    std::optional<QString> accentHex;             // "customAccentHex"
    std::optional<QString> transitionMode;        // "transitionMode"
    std::optional<double> crossfadeDuration;      // "crossfadeDuration"
    std::optional<bool> normalizeVolume;          // "normalizeVolume"
    std::optional<bool> shuffleBingo;             // "shuffleBingo"
    std::optional<double> playedThreshold;        // "playedThreshold"
    std::optional<bool> safeVolumeEnabled;        // "safeVolumeEnabled"
    std::optional<float> safeVolumeLevel;         // "safeVolumeLevel"
    std::optional<QString> miniPlayerStyle;       // "miniPlayerStyle"
    std::optional<bool> playerUsesTheme;          // "playerUsesTheme"
    std::optional<bool> nowPlayingUsesTheme;      // "nowPlayingUsesTheme"
    std::optional<bool> nowPlayingArtworkColors;  // "nowPlayingArtworkColors"
    std::optional<bool> hearingProtectionPlus;    // "hearingProtectionPlus"
    std::optional<bool> useAdaptiveTheme;         // "useAdaptiveTheme"
    std::optional<QString> adaptiveLightThemeID;  // "adaptiveLightThemeID"
    std::optional<QString> adaptiveDarkThemeID;   // "adaptiveDarkThemeID"
    std::optional<bool> largeCovers;              // "largeCovers"

    // The values an export takes from the user-defaults store: each one only when its key holds a value
    // of the expected kind. "alternateIconName", "nowPlayingArtworkColors" and "hearingProtectionPlus"
    // are not exported.
    static UserSettings fromUserDefaults(const UserDefaults& defaults);

    // Writes every present value to its user-defaults key, each only when it is acceptable: a user name
    // that is not empty, a transition or mini player style that is one of its stored texts, an accent of
    // the form "#RRGGBB", a crossfade length, played threshold or volume level within the range of its
    // preference control. Other values are skipped; the result lists their JSON keys.
    // `written`, when given, receives the number of values written.
    QStringList applyTo(UserDefaults& defaults, qsizetype* written = nullptr) const;

    bool operator==(const UserSettings&) const = default;
};

// What the user chose to restore; never written to a file.
struct BackupSelection {
    bool includePlaylists = false;
    bool includeSmartPlaylists = false;
    bool includeTrackMeta = false;
    bool includeArtwork = false;  // only together with includeTrackMeta
    bool includeUserSettings = false;
    QSet<QUuid> selectedPlaylistIDs;
    QSet<QUuid> selectedSmartIDs;
};

// What a restore changed in the library and the user-defaults store.
struct RestoreOutcome {
    qint64 listsAdded = 0;       // playlists and smart playlists added as new entries
    qint64 smartReplaced = 0;    // smart playlists replaced by the backup's one of the same name
    qint64 tracksMatched = 0;    // library tracks that took a backup entry's data
    qsizetype settingsWritten = 0;  // preferences written
    bool changedAnything() const { return listsAdded || smartReplaced || tracksMatched || settingsWritten; }
};

struct LibraryBackup {
    QUuid id = QUuid::createUuid();  // tells backups apart in memory; never written, new on every decoding
    QList<Playlist> playlists;
    QList<SmartPlaylist> smartPlaylists;
    QList<TrackMeta> trackMeta;
    std::optional<UserSettings> userSettings;

    // A backup of the given library lists (every track, in order) with the user settings of `defaults`.
    static LibraryBackup make(const QList<Track>& tracks, const QList<Playlist>& playlists,
                              const QList<SmartPlaylist>& smartPlaylists, const UserDefaults& defaults);
};

// ---- JSON form (ISO-8601 dates) ----
bool decodeTrackMeta(const json::Value& value, TrackMeta& out);
void writeTrackMeta(json::Writer& writer, const TrackMeta& meta);
bool decodeUserSettings(const json::Value& value, UserSettings& out);
void writeUserSettings(json::Writer& writer, const UserSettings& settings);

// The backup file's bytes; nothing when a number cannot be written (not finite) or a date lies outside
// the years 0000-9999.
// Nothing when a value cannot be encoded; `unreadableCovers`, when given, tells whether that was because covers could
// not be read back from their cache.
std::optional<QByteArray> encodeLibraryBackup(const LibraryBackup& backup, bool* unreadableCovers = nullptr);
// Nothing when the bytes are not a valid backup file. The result gets a new `id`.
std::optional<LibraryBackup> decodeLibraryBackup(const QByteArray& bytes);

}  // namespace sondrel
