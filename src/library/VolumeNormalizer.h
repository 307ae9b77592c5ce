#pragma once

// Normalisation gains in dB for audio files: the replay gain their tags carry, or one measured from the
// loudness of their first 300 seconds. The work runs on an executor of its own (one thread); callers on
// the main thread suspend and resume there.

#include "platform/TagReader.h"

#include <QString>
#include <QThreadPool>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

namespace sondrel {

class VolumeNormalizer {
public:
    static VolumeNormalizer& shared();

    QCoro::Task<std::optional<float>> readReplayGain(QString path);
    QCoro::Task<std::optional<float>> analyzeLoudness(QString path);

    // Seconds measured from the start of a file.
    static constexpr double kMeasuredSeconds = 300;

    // The track gain of the items, else the album gain, else nothing.
    static std::optional<float> replayGainFromItems(const std::vector<MetadataItem>& items);
    // "-6.5 dB" → -6.5; nothing for text that is not one number after cleaning, or 40 dB or more in size.
    static std::optional<float> parseGainText(const QString& text);
    // The gain that brings a mean square to an RMS of -18 dBFS, limited to ±15 dB; 0 for silence.
    static float gainForMeanSquare(double meanSquare);

    // Blocking forms of the two operations (used on the executor).
    static std::optional<float> readReplayGainNow(const QString& path);
    static std::optional<float> analyzeLoudnessNow(const QString& path);

    // The measured gain, and the length the decoding found where it reached the file's end.
    struct Loudness {
        std::optional<float> gain;
        std::optional<double> decodedSeconds;
    };
    static Loudness measureLoudnessNow(const QString& path);

private:
    VolumeNormalizer();
    QThreadPool m_executor;
};

}  // namespace sondrel
