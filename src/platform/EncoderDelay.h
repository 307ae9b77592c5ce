#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace sondrel {

// The samples an encoder added around a file's audio: the priming at the start and the length of the
// real audio after it, read from the container (MP4: the "iTunSMPB" text or the edit list; Ogg Vorbis:
// the last granule position). Values are in units of `timescale` per second (the sample rate of the
// file's own counting), so they convert exactly once the decoded rate is known.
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

    // For a local file; nothing when the file needs no trimming or cannot be read.
    static std::optional<EncoderDelay> read(const QString& path);
    // Whether read() looks further into a file that starts with `head` (its first 12 bytes): an Ogg or MP4
    // file. For any other, it gives nothing.
    static bool mayApply(const QByteArray& head);

    // The sample range [first, end) to keep at `rate`; end is -1 when open.
    qint64 firstSample(int rate) const;
    qint64 endSample(int rate) const;
    // Seconds of real audio (without priming and padding); nothing when the length is open.
    std::optional<double> lengthSeconds() const;
};

}  // namespace sondrel
