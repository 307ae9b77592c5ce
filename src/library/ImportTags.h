#pragma once

// The values an import takes from a file's tags, and the rules that pick them from the file's
// metadata items.

#include "platform/TagReader.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

namespace sondrel {

struct ImportTags {
    double duration = 0;
    QString title;   // defaults to the source file's name without its extension
    QString artist;
    QString album;
    std::optional<QByteArray> artworkData;
    std::optional<QString> genre;
    std::optional<qint64> year;
    std::optional<qint64> trackNumber;
    // False when neither the tag reader nor the decoder could measure any audio in the file.
    bool decodable = true;
    // The reading ran past its budget before any attempt measured the file (not decodable then either).
    bool outOfTime = false;

    bool operator==(const ImportTags&) const = default;
};

// "Song.name.mp3" → "Song.name".
QString defaultImportTitle(const QUrl& source);

// First four characters as a whole decimal number ("2003-05-12" → 2003, "c. 1999" → none).
std::optional<qint64> parseTagYear(const QString& value);
// The part before the first "/", trimmed of spaces and tabs, as a whole number (" 7 /12" → 7).
std::optional<qint64> parseTagTrackNumber(const QString& value);

// Applies the items in order onto the defaults (common keys, then the ID3 frame and MP4 atom tables).
ImportTags importTagsFromItems(const std::vector<MetadataItem>& items, const QString& defaultTitle);

// The cover an import takes from the file at `path`, as the file holds it; nothing when it holds none or cannot be
// read. Reads the tags only (no duration). Blocking.
std::optional<QByteArray> readImportArtwork(const QString& path);

// Duration attempts made for a file and the pause before each one after the first.
constexpr int kImportDurationAttempts = 4;
constexpr double kImportRetryPauseSeconds = 0.5;

// Reads `file` off the main thread: up to four duration attempts half a second apart, then the tags of
// the last attempt. Never fails: whatever cannot be read keeps its default. `attemptsMade` attempts that
// the caller already made count among the four (the next one then follows a pause). All of them, pauses
// included, keep to `deadline` (by default the reading budget from now): no attempt starts past it.
QCoro::Task<ImportTags> readImportTags(QString file, QUrl source, int attemptsMade = 0,
                                       std::optional<TagReader::Deadline> deadline = std::nullopt);

}  // namespace sondrel
