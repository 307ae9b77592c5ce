#pragma once

#include "platform/Date.h"
#include "platform/Json.h"

#include <QByteArray>
#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <optional>

namespace sondrel {

// One song of the library. A plain value; the library store owns the list, everyone else holds copies
// matched by `id`.
struct Track {
    QUuid id;
    QString title;
    QString artist;
    QString album;
    double duration = 0;               // seconds
    QByteArray bookmarkData;           // empty: no bookmark
    std::optional<QString> localPath;  // file name of the stored copy inside musicStorageFolder()
    std::optional<QByteArray> artworkData;
    std::optional<QString> genre;
    std::optional<qint64> year;
    std::optional<qint64> trackNumber;
    std::optional<qint64> rating;      // 1…5; absent (or 0) is unrated
    std::optional<float> replayGain;   // dB
    std::optional<double> startTime;   // trim, seconds
    std::optional<double> endTime;
    Date dateAdded;
    qint64 playCount = 0;
    std::optional<Date> lastPlayed;
    QList<Date> playHistory;           // oldest first
    qint64 skipCount = 0;
    qint64 backCount = 0;
    std::optional<QUuid> syncID;
    std::optional<QString> fingerprint;

    // All fields equal.
    bool operator==(const Track& other) const;

    // The playable file: the stored copy when it exists, else the resolved bookmark when that file exists.
    std::optional<QUrl> fileURL() const;
    // The same file as a local path.
    std::optional<QString> filePath() const;
    bool isAvailable() const { return fileURL().has_value(); }
    // "m:ss" with whole minutes not wrapped at an hour; "0:00" for a non-finite or negative duration.
    QString formattedDuration() const;
    // False when any number of the track (duration, gain, trims, dates) is NaN or infinite. Every place
    // where numbers come in from outside refuses such a track; the encoder fails on one as a last guard.
    bool hasFiniteNumbers() const;
};

inline size_t qHash(const Track& track, size_t seed = 0) noexcept { return qHash(track.id, seed); }

// Whether a stored-copy name is a plain file name inside the storage folder (not empty, ".", ".." and
// without "/" or NUL); anything that could leave the folder is never used.
bool isPlainFileName(const QString& name);

// The folder "Music" in the application-support folder, where stored copies lie. Created on every call;
// a failure to create it is ignored.
QString musicStorageFolder();

// ---- JSON form ----
// Decoding: required / optional / tolerated fields as the files need them; an undecodable element fails the list.
bool decodeTrack(const json::Value& value, Track& out);
void writeTrack(json::Writer& writer, const Track& track);
// One track's compact JSON object; nothing when a number cannot be encoded.
std::optional<QByteArray> encodeTrack(const Track& track);
std::optional<QList<Track>> decodeTrackList(const QByteArray& bytes);
// Decodes a track array one element at a time, handing `each` every track with the exact text of its JSON object
// and whether that text is the track's written form (every tolerated field as stored, no null, no other key, UUIDs
// in upper case), so that writing the text again is writing the track.
// False when the bytes are not a JSON array. An element that is JSON but not a track fails the whole array too,
// unless `dropped` is given: it is then left out and counted there.
// `bytes` must own its data (Qt keeps it '\0'-terminated).
bool decodeTrackElements(const QByteArray& bytes,
                         const std::function<void(Track&& track, QByteArrayView object, bool exact)>& each,
                         qsizetype* dropped = nullptr);
std::optional<QByteArray> encodeTrackList(const QList<Track>& tracks);

}  // namespace sondrel

template <>
struct std::hash<sondrel::Track> {
    size_t operator()(const sondrel::Track& track) const noexcept { return qHash(track.id); }
};
