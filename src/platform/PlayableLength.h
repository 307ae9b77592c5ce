#pragma once

// The length of an audio file that really plays, found from its structures without decoding: what a
// container's header declares against what the file holds (a file cut short keeps its whole header), the
// frames of an MPEG stream that no encoder's header counts, the granule positions of an Opus stream, the frames of
// a raw AAC stream.

#include <QString>

#include <optional>

namespace sondrel {
class RegularFile;
}

namespace sondrel::PlayableLength {

// Seconds of audio a file holds, and the seconds its header declares.
struct Held {
    double seconds = 0;
    double declared = 0;
    bool cut() const { return seconds < declared; }
};

// A FLAC file (the samples of its last whole frame against STREAMINFO's count; without a count, the end of its
// last whole frame both), a PCM WAV or AIFF file (the audio chunk's bytes in the file against its declared size)
// or an MP4 file (the samples of its sound track whose bytes lie in the file against all its samples, listed in
// its sample tables or in the fragments after its movie box; the media's length, before an encoder's priming is
// trimmed). Nothing for other files, a header that declares no length, or structures that do not parse.
std::optional<Held> ofContainer(const RegularFile& file);

// The length of an MPEG audio stream from its frame at `firstFrame` (an encoder's information frame there,
// Xing, Info or VBRI, is passed over): the samples of its whole frames summed. With `constantByRate`, nothing when
// frames sampled at a few places all have the first one's bit rate (a constant rate, whose length the stream's size
// gives without a walk). Nothing when the frames cannot be walked (free format, no frame there). Tags at the file's
// end (ID3v1, APE) are passed over.
std::optional<double> mpegFrames(const RegularFile& file, qint64 firstFrame, bool constantByRate);

// The length of an Ogg Opus file: its last whole page's granule position less its first audio page's
// starting one and the pre-skip. Nothing for another file.
std::optional<double> opus(const RegularFile& file);

// The length of a raw AAC (ADTS) stream: its frames counted, 1024 samples per raw data block. Nothing when the
// file is not such a stream. A leading ID3v2 tag is passed over.
std::optional<double> adts(const QString& path);

}  // namespace sondrel::PlayableLength
