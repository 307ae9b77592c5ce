#pragma once

// Audio files whose length is easy to get wrong, made at test time: music-like content whose bit rate varies,
// the formats users' files come in (with and without an encoder's header, an MP4 index first or last), files
// cut short, and the length GStreamer really decodes from them.

#include <QByteArray>
#include <QString>

#include <optional>

namespace sondrel::test {

// A 44.1 kHz stereo WAV of `seconds`: a tone with bursts of noise, so that a VBR encoder's bit rate varies.
bool writeVaryingWav(const QString& path, double seconds);

enum class LengthKind {
    Mp3VbrWithoutHeader,  // VBR, no Xing/VBRI header (ffmpeg -write_xing 0)
    Mp3VbrWithHeader,     // VBR with LAME's Xing header
    Mp3CbrWithoutHeader,  // constant bit rate, no header
    Flac,
    Wav,
    Aiff,
    M4aIndexFirst,
    M4aIndexLast,
    M4aFragmented,      // AAC in fragments after an empty movie box (-movflags frag_keyframe+empty_moov)
    M4aFragmentedAlac,  // the same with ALAC
    FlacWithoutCount,   // written to a pipe: STREAMINFO counts no samples
    Opus,
    OpusShiftedGranules,  // an Opus stream whose granule positions start one second in
};
const char* nameOf(LengthKind kind);
QString extensionOf(LengthKind kind);
// Whether the format's header declares the stream's length (so a cut file holds less than it says).
bool declaresLength(LengthKind kind);

// Encodes `wavPath` into `outPath` as `kind`; false when the encoder fails.
bool encodeAs(const QString& wavPath, const QString& outPath, LengthKind kind);

// The first `bytes` of a file, written to `outPath`.
bool writeCut(const QString& path, const QString& outPath, qint64 bytes);
// An MP4 whose index comes last, cut `bytes` into its media data with the index kept after what is left: the
// media data box ends at the cut, and the index still places the samples where they were in the whole file.
// Empty when the cut does not fall inside the media data before the index.
bool writeCutKeepingIndex(const QString& path, const QString& outPath, qint64 bytes);
// Where the first MPEG audio frame after a leading ID3v2 tag (and an encoder's information frame) begins.
qint64 firstMpegFrame(const QString& path);

// An Ogg file's pages with `shift` added to every granule position above zero (checksums made again).
QByteArray withShiftedGranules(const QByteArray& ogg, qint64 shift);

// The seconds a GStreamer decoding pipeline gets out of the file up to its end, or up to an error at a cut;
// nothing when it decodes nothing. It waits for the end or the error however long the decoding takes (a failure
// of the test tells of one stuck for minutes).
std::optional<double> decodedSeconds(const QString& path);
// The decodings of decodedSeconds() that start after this hold their thread for `ms` before they hand on their
// first buffer, as a starved decoding would (0: none).
void holdReferenceDecodings(int ms);

}  // namespace sondrel::test
