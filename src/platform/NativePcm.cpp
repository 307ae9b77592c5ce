#include "platform/NativePcm.h"

#include <QFile>

#include <FLAC/stream_decoder.h>
#include <mpg123.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>

namespace sondrel::NativePcm {

namespace {

enum class Kind { Other, Mp3, Flac };

// The size of an ID3v2 tag at the start of `head` (header and footer included), or 0.
qint64 id3v2Size(const QByteArray& head)
{
    if (head.size() < 10 || !head.startsWith("ID3"))
        return 0;
    qint64 size = 0;
    for (int i = 6; i < 10; ++i) {
        const auto byte = static_cast<unsigned char>(head[i]);
        if (byte & 0x80)
            return 0;
        size = (size << 7) | byte;
    }
    const bool footer = static_cast<unsigned char>(head[5]) & 0x10;
    return 10 + size + (footer ? 10 : 0);
}

// What the bytes after any ID3v2 tag are: "fLaC", or an MPEG audio frame header (sync, a known version and
// layer: an ADTS stream has layer 0 and is not MPEG audio).
Kind kindOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Kind::Other;
    QByteArray head = file.read(10);
    if (const qint64 skip = id3v2Size(head); skip > 0) {
        if (!file.seek(skip))
            return Kind::Other;
        head = file.read(4);
    } else {
        head = head.left(4);
    }
    if (head.size() < 4)
        return Kind::Other;
    if (head.startsWith("fLaC"))
        return Kind::Flac;
    const auto b0 = static_cast<unsigned char>(head[0]);
    const auto b1 = static_cast<unsigned char>(head[1]);
    const auto b2 = static_cast<unsigned char>(head[2]);
    const bool sync = b0 == 0xFF && (b1 & 0xE0) == 0xE0;
    const bool version = ((b1 >> 3) & 0x3) != 0x1;
    const bool layer = ((b1 >> 1) & 0x3) != 0;
    const bool bitrate = (b2 >> 4) != 0xF;
    const bool rate = ((b2 >> 2) & 0x3) != 0x3;
    return sync && version && layer && bitrate && rate ? Kind::Mp3 : Kind::Other;
}

qint64 capFor(long rate, double maxSeconds) { return static_cast<qint64>(std::floor(double(rate) * maxSeconds)); }

std::optional<PcmPower> measureMp3(const QString& path, double maxSeconds)
{
    static std::once_flag initialised;
    std::call_once(initialised, [] { mpg123_init(); });
    int error = MPG123_OK;
    const std::unique_ptr<mpg123_handle, void (*)(mpg123_handle*)> handle(mpg123_new(nullptr, &error),
                                                                          mpg123_delete);
    if (!handle)
        return std::nullopt;
    mpg123_handle* mh = handle.get();
    long flags = MPG123_QUIET | MPG123_FORCE_FLOAT;
#ifdef MPG123_SKIP_ID3V2
    flags |= MPG123_SKIP_ID3V2;  // the tags are read elsewhere: the pictures need not be copied here
#endif
    if (mpg123_param(mh, MPG123_ADD_FLAGS, flags, 0) != MPG123_OK ||
        mpg123_open(mh, QFile::encodeName(path).constData()) != MPG123_OK)
        return std::nullopt;
    long rate = 0;
    int channels = 0, encoding = 0;
    if (mpg123_getformat(mh, &rate, &channels, &encoding) != MPG123_OK || encoding != MPG123_ENC_FLOAT_32 ||
        rate <= 0 || channels <= 0) {
        mpg123_close(mh);
        return std::nullopt;
    }
    PcmPower power;
    power.sampleRate = int(rate);
    power.channels = channels;
    power.sumOfSquares.assign(size_t(channels), 0.0);
    const qint64 cap = capFor(rate, maxSeconds);
    std::vector<float> buffer(size_t(8192 * channels));
    bool clean = true;
    while (power.frames < cap) {
        size_t done = 0;
        const int result = mpg123_read(mh, reinterpret_cast<unsigned char*>(buffer.data()),
                                       buffer.size() * sizeof(float), &done);
        const qint64 frames = qint64(done / (sizeof(float) * size_t(channels)));
        power.frames += PcmReader::addSquares(buffer.data(), frames, channels, cap - power.frames, power.sumOfSquares);
        if (result == MPG123_DONE)
            break;
        if (result == MPG123_NEW_FORMAT) {
            long newRate = 0;
            int newChannels = 0, newEncoding = 0;
            mpg123_getformat(mh, &newRate, &newChannels, &newEncoding);
            if (newRate != rate || newChannels != channels || newEncoding != encoding) {
                clean = false;
                break;
            }
        } else if (result != MPG123_OK) {
            clean = false;
            break;
        }
    }
    mpg123_close(mh);
    if (!clean || power.frames == 0)
        return std::nullopt;
    return power;
}

struct FlacState {
    double maxSeconds = 0;
    PcmPower power;
    qint64 cap = -1;
    bool failed = false;
    bool capped = false;
};

FLAC__StreamDecoderWriteStatus onFlacFrame(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                           const FLAC__int32* const buffer[], void* data)
{
    auto* state = static_cast<FlacState*>(data);
    PcmPower& power = state->power;
    const int channels = int(frame->header.channels);
    const unsigned bits = frame->header.bits_per_sample;
    if (state->cap < 0) {
        if (channels <= 0 || bits == 0 || bits > 32 || frame->header.sample_rate == 0) {
            state->failed = true;
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        }
        power.sampleRate = int(frame->header.sample_rate);
        power.channels = channels;
        power.sumOfSquares.assign(size_t(channels), 0.0);
        state->cap = capFor(power.sampleRate, state->maxSeconds);
    } else if (channels != power.channels || int(frame->header.sample_rate) != power.sampleRate) {
        state->failed = true;
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    // The float a converter makes of a sample of `bits` bits is the sample over 2^(bits-1), exact up to 24 bits:
    // its square is summed as an integer per block (at most 65,535 frames), scaled once.
    const double scale = 1.0 / std::ldexp(1.0, int(bits) - 1);
    const qint64 frames = std::min<qint64>(frame->header.blocksize, state->cap - power.frames);
    for (int c = 0; c < channels; ++c) {
        const FLAC__int32* samples = buffer[c];
        if (bits <= 24) {
            qint64 sum = 0;
            for (qint64 f = 0; f < frames; ++f)
                sum += qint64(samples[f]) * samples[f];
            power.sumOfSquares[size_t(c)] += double(sum) * scale * scale;
        } else {
            double sum = 0;
            for (qint64 f = 0; f < frames; ++f) {
                const double v = double(float(samples[f] * scale));
                sum += v * v;
            }
            power.sumOfSquares[size_t(c)] += sum;
        }
    }
    power.frames += frames;
    if (power.frames >= state->cap) {
        state->capped = true;
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void onFlacError(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* data)
{
    static_cast<FlacState*>(data)->failed = true;
}

std::optional<PcmPower> measureFlac(const QString& path, double maxSeconds)
{
    const std::unique_ptr<FLAC__StreamDecoder, void (*)(FLAC__StreamDecoder*)> decoder(FLAC__stream_decoder_new(),
                                                                                       FLAC__stream_decoder_delete);
    if (!decoder)
        return std::nullopt;
    FlacState state;
    state.maxSeconds = maxSeconds;
    if (FLAC__stream_decoder_init_file(decoder.get(), QFile::encodeName(path).constData(), onFlacFrame, nullptr,
                                       onFlacError, &state) != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        return std::nullopt;
    const bool finished = FLAC__stream_decoder_process_until_end_of_stream(decoder.get());
    FLAC__stream_decoder_finish(decoder.get());
    if (state.failed || (!finished && !state.capped) || state.power.frames == 0)
        return std::nullopt;
    return state.power;
}

}  // namespace

std::optional<PcmPower> measure(const QString& path, double maxSeconds)
{
    switch (kindOf(path)) {
    case Kind::Mp3:
        return measureMp3(path, maxSeconds);
    case Kind::Flac:
        return measureFlac(path, maxSeconds);
    case Kind::Other:
        break;
    }
    return std::nullopt;
}

}  // namespace sondrel::NativePcm
