#pragma once

// Decodes the start of an audio file to 32-bit float samples at the file's own rate and channel count, and keeps
// only the per-channel sums of squares while pulling (no sample buffer). MP3 and FLAC files are decoded in the
// calling thread (NativePcm); other files, and those that do not decode cleanly so, through a GStreamer pipeline.

#include <QString>

#include <optional>
#include <vector>

namespace sondrel {

struct PcmPower {
    int sampleRate = 0;
    int channels = 0;
    qint64 frames = 0;                    // frames actually read
    std::vector<double> sumOfSquares;     // one per channel
};

namespace PcmReader {
// Reads at most ⌊rate⌋ × maxSeconds frames from the start. Nothing when the file cannot be opened or
// decoded, or when the pipeline makes no progress for `stallSeconds`. Blocking; any thread.
std::optional<PcmPower> measure(const QString& path, double maxSeconds, double stallSeconds = 30);
// The same through the GStreamer pipeline alone.
std::optional<PcmPower> measureWithPipeline(const QString& path, double maxSeconds, double stallSeconds = 30);
// Adds the squares of up to `maxFrames` interleaved frames to the per-channel sums; returns the frames used.
qint64 addSquares(const float* samples, qint64 frames, int channels, qint64 maxFrames, std::vector<double>& sums);
}  // namespace PcmReader

}  // namespace sondrel
