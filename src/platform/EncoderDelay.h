#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace sondrel {

class RegularFile;

// The samples an encoder added around a file's audio: the priming at the start and the length of the
// real audio after it, read from the container (MP4: the "iTunSMPB" text or the edit list; Ogg Vorbis:
// the last granule position; MP3: the encoder's extension of its Xing or Info header, or an "iTunSMPB"
// comment). Values are in units of `timescale` per second (the sample rate of the file's own counting),
// so they convert exactly once the decoded rate is known. The priming counts every sample before the real
// audio in the decoder's output.
struct EncoderDelay {
    qint64 priming = 0;
    std::optional<qint64> length;  // the real audio after the priming; open when unknown
    qint64 timescale = 0;
    // The MP4 edit list says the same; the demuxer must not see it, or it applies it on its own (and in
    // GStreamer 1.22 drops the last partial frame with it).
    bool hideEditList = false;
    // With the edit list hidden, the movie's length to show the demuxer, so it plays the media whole:
    // the media's full length in the movie's timescale.
    qint64 movieDuration = 0;
    // GStreamer's MPEG audio parser drops these itself (it reads the header of an MP3 whose encoder is named
    // "LAME"): the player must not drop them again, though they still give the length.
    bool droppedByParser = false;

    // For a local file; nothing when the file needs no trimming or cannot be read.
    static std::optional<EncoderDelay> read(const QString& path);
    // The same for an MPEG audio file already open (its LAME-style header, else an "iTunSMPB" comment), where
    // mayApply() admits its start.
    static std::optional<EncoderDelay> readMpeg(const RegularFile& file);
    // Whether read() looks further into a file that starts with `head` (its first 12 bytes): an Ogg or MP4
    // file, or one that starts with an ID3v2 tag or an MPEG audio frame. For any other, it gives nothing.
    static bool mayApply(const QByteArray& head);

    // The sample range [first, end) to keep at `rate`; end is -1 when open.
    qint64 firstSample(int rate) const;
    qint64 endSample(int rate) const;
    // Seconds of real audio (without priming and padding); nothing when the length is open.
    std::optional<double> lengthSeconds() const;
};

}  // namespace sondrel
