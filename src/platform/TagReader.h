#pragma once

// Duration and metadata items of an audio file, read with TagLib (GStreamer's discoverer gives the
// duration of files TagLib cannot measure).
//
// The duration is what plays, found without decoding: what a container's header declares is checked against
// what the file holds, the frames of an MP3 without an encoder's header are walked (see PlayableLength).
//
// Files that are not regular, or whose tag structures nest absurdly deep, are refused before TagLib sees
// them (no duration, no items); so is the duration of a file whose first audio frames are not there
// (MediaFileCheck's audio check), or lie past the tags further than the player's type finding reaches
// (StreamTypeFind).
//
// Items come in the file's order, one per field (a field with several values gives its first), each with:
//   - a common key (title, artist, album name, artwork) where the item carries one of those;
//   - its format's own key as text: ID3v2 frame ids ("TPE1", "APIC"; a TXXX frame is keyed by its
//     description), MP4 atom names ("©ART", "trkn", "----:com.apple.iTunes:replaygain_track_gain"),
//     Xiph and APE field names, RIFF INFO ids. Xiph GENRE, DATE and TRACKNUMBER are given the ID3v2 ids
//     "TCON", "TDRC" and "TRCK" so that they read like their ID3v2 counterparts;
//   - a text value and/or a data value (picture bytes as stored in the file).

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace sondrel {

enum class MetadataCommonKey { None, Title, Artist, AlbumName, Artwork };

struct MetadataItem {
    MetadataCommonKey commonKey = MetadataCommonKey::None;
    std::optional<QString> key;          // absent when the item's key is not a text
    std::optional<QString> stringValue;  // absent when the item has no text value
    std::optional<QByteArray> dataValue; // absent when the item has no binary value

    bool operator==(const MetadataItem&) const = default;
};

struct MediaInfo {
    std::optional<double> duration;   // seconds of what plays; absent when no reader could measure the file
    // Where the file holds clearly less than its header declares (a file cut short): the declared length.
    std::optional<double> declaredDuration;
    bool metadataLoaded = false;      // false when the file could not be opened for its tags
    std::vector<MetadataItem> items;  // in file order
    // The reading ran past its budget (see kReadingBudget): the other fields are empty.
    bool outOfTime = false;
};

namespace TagReader {
// How long the reading of one file's tags and duration may go on, every stage and every further attempt of it
// included: past it the file gives nothing, marked out of time.
constexpr std::chrono::milliseconds kReadingBudget{30000};
// Changes that budget for the readings that start after.
void setReadingBudget(std::chrono::milliseconds budget);
// When one file's reading must be over: set as it begins, and handed to each attempt at it.
using Deadline = std::chrono::steady_clock::time_point;
// The reading budget from now.
Deadline readingDeadline();
// Blocking; safe on any thread. Within a reading budget from now, or within what `deadline` leaves.
MediaInfo read(const QString& path);
MediaInfo read(const QString& path, Deadline deadline);
// What TagLib alone gives (no decoder is asked for a duration). Blocking.
MediaInfo readTags(const QString& path);
// Reads on a worker thread; the awaiting coroutine resumes on its own thread.
QCoro::Task<MediaInfo> readAsync(QString path);
QCoro::Task<MediaInfo> readAsync(QString path, Deadline deadline);
// Metadata items only (no duration); blocking.
std::optional<std::vector<MetadataItem>> readItems(const QString& path);
// GStreamer's discoverer: the duration in seconds, or nothing. Blocking.
std::optional<double> discoverDuration(const QString& path);

// The stages of a reading: TagLib and the readers of a length from the file's structures; the decoder.
enum class ReadingStage { tags, decoder };
// Told as each stage of a reading begins, on the reading's thread, with the reading's deadline.
inline std::function<void(const QString& path, ReadingStage stage, Deadline deadline)> stageStartingForTesting;
}  // namespace TagReader

}  // namespace sondrel
