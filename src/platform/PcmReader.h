#pragma once

// Decodes the start of an audio file with GStreamer to 32-bit float samples at the file's own rate and
// channel count, and keeps only the per-channel sums of squares while pulling (no sample buffer).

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
}  // namespace PcmReader

}  // namespace sondrel
