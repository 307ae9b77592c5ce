#pragma once

// The short texts by which the sync client recognises the same song, file, artwork and list on other
// devices and notices local edits. The match key and the file key travel in Track records, so every
// device must compute them byte for byte alike; the signatures stay in the sync state.

#include "library/Playlist.h"
#include "library/SmartPlaylist.h"
#include "library/Track.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace sondrel::SyncKeys {

// Case and diacritics folded (Á, á and a all give a), white space trimmed at both ends.
QString fold(const QString& text);
// The duration rounded half away from zero as a decimal integer; 0 for a non-finite or huge value.
QString roundedDuration(double seconds);
// Shortest text that reads back as the same double, always with a fractional part ("-1.0", "12.5").
QString decimalText(double value);

// The first 8 bytes of the SHA-256 digest as 16 lowercase hexadecimal digits.
QString sha256Hex(QByteArrayView bytes);
QString sha256Hex(const QString& text);

// folded title | folded artist | folded album | rounded duration.
QString trackMatchKey(const Track& track);
// folded title | folded artist, or nothing when either is empty after folding.
std::optional<QString> playlistItemKey(const std::optional<QString>& title, const std::optional<QString>& artist);
// The lower-cased file name without one leading "<UUID>-".
QString fileKeyFromName(const QString& fileName);
// The file key from the stored copy's name, else from the name of the resolved file (`resolved` is asked
// only then); nothing without either.
std::optional<QString> trackFileKey(const Track& track, const std::function<std::optional<QUrl>()>& resolved);
// "none", or the byte count, "-" and sha256Hex of the first and the last 2048 bytes.
QString artworkFingerprint(const std::optional<QByteArray>& artwork);
QString metadataSignature(const Track& track);
QString playlistSignature(const Playlist& playlist, const QStringList& members);
QString smartPlaylistSignature(const SmartPlaylist& smart);

// The device's name: the pretty host name when there is one, else the network host name.
QString deviceNameFrom(const QString& prettyName, const QString& hostName);
// This computer's name (asked once per process: hostnamed's pretty name over D-Bus, else the host name).
QString currentDeviceName();

}  // namespace sondrel::SyncKeys
