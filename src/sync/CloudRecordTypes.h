#pragma once

// The five kinds of cloud record the sync client keeps, field by field: how a record is built from the
// library's values for a save, and how a fetched record is read back. Every device reads and writes
// the same records, so names, types and text forms here must never change.

#include "library/Playlist.h"
#include "library/SmartPlaylist.h"
#include "library/Track.h"
#include "sync/CloudRecord.h"
#include "sync/DeviceRec.h"

#include <QHash>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace sondrel::CloudRecordTypes {

inline const QString track = QStringLiteral("Track");
inline const QString trackPlays = QStringLiteral("TrackPlays");
inline const QString device = QStringLiteral("Device");
inline const QString playlist = QStringLiteral("Playlist");
inline const QString smartPlaylist = QStringLiteral("SmartPlaylist");

// Artwork of a pushed image is reduced from this many bytes on.
inline constexpr qsizetype kArtworkReduceFrom = 150001;
inline constexpr int kArtworkMaxSide = 600;
inline constexpr int kArtworkJpegQuality = 80;
// A fetched play count or total above this (or below 0) is not believed: it counts as absent.
inline constexpr qint64 kMaxPlausibleCount = 1'000'000'000;
// Fetched values outside the library's ranges count as absent.
inline constexpr qint64 kMaxYear = 9999;
inline constexpr qint64 kMaxTrackNumber = 9999;
inline constexpr qint64 kMaxRating = 5;

// Brings a fetched record's values into the library's ranges before anything reads them: dates into the
// distant past up to `latest` (the time of receipt: a clock ahead, or a date written into the server by
// other means, never beats an edit made after the record arrived), texts (also in lists) cut at
// kMaxTextBytes.
// Leaves the record untouched, fields shared, when nothing is out of range.
void limitFetched(CloudRecord& record, Date latest);

// A UUID as record name: the upper-case 36-character text.
QString identityText(const QUuid& uuid);
// The record name of a device's play count of a track: the track's identity, "|", the device's.
QString trackPlaysName(const QString& trackIdentity, const QString& deviceID);

// ---- Track ----

// What a pushed Track record does with "artwork": leave the cloud's asset alone, send it absent, or
// attach the given file.
struct ArtworkChange {
    enum class Kind { untouched, absent, file } kind = Kind::untouched;
    QString fileName;
    static ArtworkChange untouched() { return {}; }
    static ArtworkChange absent() { return {Kind::absent, {}}; }
    static ArtworkChange file(QString path) { return {Kind::file, std::move(path)}; }
};

// The diagnostics line of a cloud track: "title — artist · file key" ("?" and "-" for what is missing).
QString trackDescription(const QString* title, const QString* artist, const QString* fileKey);

// The Track record named `identity`: the track's metadata (never its local fields), its file key,
// the date of its last local edit and the artwork change.
CloudRecordSave trackRecord(const Track& track, const QString& identity, const std::optional<QString>& fileKey,
                            Date modified, const ArtworkChange& artwork);
// The metadata fields of a Track record as read: a field missing or of another type is none, and so is a
// number that is not finite or outside the library's range (a negative duration or trim point, a track
// number beyond kMaxTrackNumber, a year beyond kMaxYear, a rating beyond kMaxRating). The texts are the record's own: they hold while it is neither changed nor gone.
struct TrackMetadata {
    const QString* title = nullptr;
    const QString* artist = nullptr;
    const QString* album = nullptr;
    const QString* genre = nullptr;
    std::optional<double> duration;
    std::optional<qint64> year;
    std::optional<qint64> trackNumber;
    std::optional<qint64> rating;
    std::optional<double> startTime;
    std::optional<double> endTime;
};
TrackMetadata readTrackFields(const CloudRecord& record);
// Takes the metadata into `track`: texts replace title, artist and album; a number replaces the duration;
// genre, year, track number, rating, start and end become the record's values or none.
void applyTrackMetadata(const TrackMetadata& metadata, Track& track);
// The two together.
void readTrackMetadata(const CloudRecord& record, Track& track);
// The record's artwork bytes; nothing when it has none or its file cannot be read.
std::optional<QByteArray> readArtwork(const CloudRecord& record);

// The bytes to upload for a track's artwork: unchanged below 150001 bytes or when they are not an
// image; otherwise the image turned upright, reduced to at most 600 pixels a side, as JPEG (0.8).
QByteArray artworkForUpload(const QByteArray& bytes);
// Writes artworkForUpload(bytes) to "<new UUID>.jpg" in `folder`; the file's path, or nothing.
std::optional<QString> makeArtworkFile(const QByteArray& bytes, const QString& folder);

// ---- TrackPlays ----

struct TrackPlaysFields {
    QString trackSyncID;
    QString deviceID;
    qint64 count = 0;
    std::optional<Date> last;
};
CloudRecordSave trackPlaysRecord(const QString& trackIdentity, const QString& deviceID, qint64 count,
                                 const std::optional<Date>& last);
// Nothing without a "trackSyncID" text, a "deviceID" text and an integer "count".
std::optional<TrackPlaysFields> readTrackPlays(const CloudRecord& record);

// ---- Device ----

CloudRecordSave deviceRecord(const QString& deviceID, const QString& name, qint64 total, Date updated);
// A save of the name alone: the record's total and date stay as the cloud has them.
CloudRecordSave deviceNameRecord(const QString& deviceID, const QString& name);
// "?" for a missing name, 0 for a missing total, the distant past for a missing date.
DeviceRec readDevice(const CloudRecord& record);

// ---- Playlist ----

// The member list of a pushed playlist: the sync identity of each member's library track, in order,
// leaving out members without a track or identity; then the members still waiting for their tracks.
QStringList playlistMembers(const Playlist& playlist, const QHash<QUuid, QString>& identityOfTrack,
                            const QStringList& pending);
CloudRecordSave playlistRecord(const Playlist& playlist, const QStringList& members);
// Texts replace name, symbol and colour; sorting by title only for the integer 1. Members and dates are
// read with the functions below.
void readPlaylistFields(const CloudRecord& record, Playlist& playlist);
QStringList readPlaylistMembers(const CloudRecord& record);   // empty when absent
Date readPlaylistModified(const CloudRecord& record);         // the distant past when absent
Date readPlaylistCreated(const CloudRecord& record, Date now);  // `now` when absent

// ---- SmartPlaylist ----

// The rules as the record's JSON text: an array of {"id","type","value","isNegated","subMode"}; "[]"
// when they cannot be encoded.
QString smartRulesJSON(const QList<SmartRule>& rules);
// `pushTime` stands for a missing modification date.
CloudRecordSave smartPlaylistRecord(const SmartPlaylist& smart, Date pushTime);
// Nothing unless the name reads as a UUID, "name" is a text and "rulesJSON" a JSON array of rules.
std::optional<SmartPlaylist> smartPlaylistFromRecord(const CloudRecord& record, Date now);

}  // namespace sondrel::CloudRecordTypes
