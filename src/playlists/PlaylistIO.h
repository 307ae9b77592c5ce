#pragma once

// M3U playlists: the text written for a playlist and the reading of a file against the library's tracks.
// Reading looks only at entry texts: an entry's path is never opened or examined on disk.

#include "library/Playlist.h"
#include "library/Track.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace sondrel {

// Stable ascending sort by title in the file browser's order: letter case ignored, digit runs by value,
// the rest by the current locale's collation.
void sortTracksByTitle(QList<Track>& tracks);

namespace PlaylistIO {

// An entry that matched no library track.
struct MissingEntry {
    QString rawTitle;  // the entry's bare file name
    QString artist;    // empty when the file gives none
    QString title;
    bool operator==(const MissingEntry&) const = default;
};

struct ParseResult {
    QString name;
    QList<Track> tracks;  // matched library tracks, file order, no repetitions
    QList<MissingEntry> missing;  // file order, repetitions kept
};

// ---- reading ----
// Strict UTF-8, else ISO Latin-1 (a UTF-8 byte-order mark is dropped).
QString decodeText(const QByteArray& bytes);
// Lines split at every line-break character, trimmed of spaces and tabs, empty ones dropped.
QStringList lines(const QString& text);
// Whether such lines form an M3U text: a first line beginning with "#EXTM3U", or any line not beginning with "#".
bool isM3U(const QStringList& lines);
// The entry's bare file name without its extension; the directory part never matters.
QString entryBaseName(const QString& line);
// The list name, matched tracks and missing entries; nothing when the bytes are not M3U. Each library track's
// file is located at most once per call.
std::optional<ParseResult> parseM3U(const QByteArray& bytes, const QList<Track>& libraryTracks,
                                    const QString& fallbackName);

// ---- writing ----
// "#EXTM3U", "#PLAYLIST:<name>", then "#EXTINF:<secs>,<artist> - <title>" and the file's absolute path per
// track (LF-separated, no final LF). Line breaks inside texts become spaces; a path holding one is written as
// a percent-escaped "file://" URL; an unknown or unrepresentable duration is written as -1.
QString m3uText(const Playlist& playlist, const QList<Track>& tracks);
// `/ \ : * ? " < > |` each replaced by "_", trimmed of spaces and tabs, "Lista" when empty.
QString sanitizedFileName(const QString& name);

// ---- the import's texts and result ----
// The result alert's informative text: found count, missing count, the first 8 missing entries, the hint.
QString resultText(const ParseResult& result);
// The playlist an import creates from its result (new identity, dates now).
Playlist importedPlaylist(const ParseResult& result);

}  // namespace PlaylistIO
}  // namespace sondrel
