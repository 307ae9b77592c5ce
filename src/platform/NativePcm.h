#pragma once

// Sums of squares of the start of an MP3 (libmpg123) or FLAC (libFLAC) file, decoded in this thread without a
// GStreamer pipeline: for short files the setting up of a pipeline costs several times the decoding itself.
// The samples are the same 32-bit floats at the file's own rate and channel count that PcmReader's pipeline
// gives.

#include "platform/PcmReader.h"

#include <QString>

#include <optional>

namespace sondrel::NativePcm {

// Nothing when the file is not recognisably MP3 or FLAC by its first bytes, or when it does not decode cleanly
// to its end or to the cap: the caller then uses the pipeline. Blocking; any thread.
std::optional<PcmPower> measure(const QString& path, double maxSeconds);

}  // namespace sondrel::NativePcm
