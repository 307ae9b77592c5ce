#pragma once

// What GStreamer's type finding makes of a file, found as a player finds it: the decoding bin's type finder over
// the whole file, then, for each ID3v2 tag at its start, the tag demuxer's type finder over what follows the tag
// (up to an ID3v1 tag at the end). Both run the registered type finders over as much of the range as each asks
// for, and an MP3 typefinder that finds no frame near the start looks again from the middle: how far past a tag
// the first frame may lie depends on the file's length and content, so it is asked of GStreamer rather than
// guessed.

#include <QString>

namespace sondrel {
class RegularFile;
}

namespace sondrel::StreamTypeFind {

// Whether a player would find an audio stream in `file` (opened from `path`, whose suffix the decoding bin
// tells its type finders): false where type finding gives no type ("Could not detect type of contents") or one
// that is not audio. Blocking; safe on any thread.
bool findsAudio(const RegularFile& file, const QString& path);

}  // namespace sondrel::StreamTypeFind
