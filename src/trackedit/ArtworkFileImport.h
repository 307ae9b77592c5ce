#pragma once

// Image files chosen as a track's artwork: which bytes are stored.

#include <QByteArray>
#include <QString>

#include <optional>

namespace sondrel::trackedit {

// Files up to this many bytes in a common format are stored as they are.
inline constexpr qint64 kArtworkKeepBytes = 1'000'000;
// Longer side of artwork that had to be re-encoded.
inline constexpr int kArtworkMaxPixels = 1200;
// Files beyond this size are not read at all.
inline constexpr qint64 kArtworkFileReadLimit = 100 * 1024 * 1024;

// The bytes to store for an image: a JPEG, PNG, GIF, BMP, TIFF or WebP image of at most 1,000,000 bytes
// unchanged; any other image, or a larger one, decoded with its longer side at most `maxPixels` (its
// orientation applied) and encoded as JPEG of quality 0.85. Nothing when the bytes are no image or
// cannot be re-encoded.
std::optional<QByteArray> downscaledArtwork(const QByteArray& bytes, int maxPixels = kArtworkMaxPixels);

// The artwork for an image file (read whole, then downscaledArtwork); nothing when the file cannot be
// read, is larger than kArtworkFileReadLimit or is no usable image.
std::optional<QByteArray> artworkFromFile(const QString& path);

}  // namespace sondrel::trackedit
