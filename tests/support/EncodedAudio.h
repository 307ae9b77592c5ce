#pragma once

// Audio files made at test time: GStreamer encoders for compressed formats, a plain PCM writer for
// exact sample values.

#include <QString>
#include <QStringList>

#include <functional>

namespace sondrel::test {

enum class AudioFormat { Mp3, M4a, Flac, Ogg, Opus, Wav, Aiff, Adts };  // Adts: bare AAC stream

QString extensionOf(AudioFormat format);  // "mp3", "m4a", … "aac"

// Runs a gst-launch description (ending in a sink that stops, such as filesink after a finite source) to its
// end of stream. False when it does not parse, reports an error or has not ended after `timeoutSeconds` (0: no
// limit; a time-out is told on stderr). The default is far more than making a test's files takes on a busy machine.
bool runLaunchLine(const QString& description, double timeoutSeconds = 180);

// Runs a program (ffmpeg, lame) to its end: false when it cannot start, fails or takes over three minutes (told on
// stderr).
bool runProgram(const QString& program, const QStringList& arguments);

// Encodes `seconds` of a sine (440 Hz, peak `amplitude` in 0…1) into `path`. Returns false when the
// pipeline fails.
bool encodeSine(const QString& path, AudioFormat format, double seconds, double amplitude = 0.5,
               int sampleRate = 44100, int channels = 2);

// Encodes a WAV file into `format` the way users' files are made: GStreamer's encoders for FLAC, Ogg
// Vorbis, Opus and AIFF, the "lame" program for MP3 (with its gapless header) and "ffmpeg" for M4A
// (with its edit list). A WAV is copied.
bool encodeWavFile(const QString& wavPath, const QString& outPath, AudioFormat format);

// The programs MP3 files are made with, and how: `lame -b 128` and `lame -V 2` (a header naming LAME, with the
// encoder's delay and padding), ffmpeg's libmp3lame at 128k (the same header naming "Lavc"), and `lame -t` (no
// information frame at all).
enum class Mp3Maker { LameCbr, LameVbr, Ffmpeg, LameWithoutHeader };
bool encodeMp3(const QString& wavPath, const QString& outPath, Mp3Maker maker);

// 16-bit PCM WAV with each sample given by `sample(frame, channel)` in -1…1.
bool writeMultichannelWav(const QString& path, int sampleRate, int channels, qint64 frames,
              const std::function<double(qint64 frame, int channel)>& sample);

}  // namespace sondrel::test
