/*
 * Decodes MP3 and FLAC files and sums the squares of their samples per channel, up to a limit in
 * seconds. measure() opens the file, lets kindOf identify it from its first bytes and passes it to
 * the matching decoder, which pulls data through callbacks from the same BufferedFile. The sums,
 * the frame count and the format collect in one PcmPower. A decoding error or a change of sample
 * rate or channel count before the limit gives no result at all, not a partial one.
 */
#include "platform/NativePcm.h"

#include "platform/RegularFile.h"

#include <QByteArray>

#include <FLAC/stream_decoder.h>
#include <mpg123.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace sondrel::NativePcm {

namespace {

enum class Kind { Other, Mp3, Flac };

// The size of an ID3v2 tag at the start of `head` (header and footer included), or 0.
qint64 id3v2Size(const QByteArray& head)
{
    if (head.size() < 10 || !head.startsWith("ID3"))
        return 0;
    // The size is stored as four bytes of 7 bits each, so a set top bit means this is no valid
    // tag. Bytes 00 00 02 01 give 2 * 128 + 1 = 257, hence 267 with the 10-byte header and 277
    // when the flag announces a footer too.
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

// A file read through one descriptor and a large buffer: the decoders ask for a few hundred bytes at a time,
// and each of those asks would otherwise be a system call.
class BufferedFile {
public:
    explicit BufferedFile(const QString& path) : m_file(path) {}

    bool isOpen() const { return m_file.isOpen(); }
    qint64 size() const { return m_file.size(); }
    qint64 tell() const { return m_bufferStart + qint64(m_position); }
    bool atEnd() const { return tell() >= size(); }

    // Up to `count` bytes from the current position; fewer only at the end of the file; -1 on a read error.
    qint64 read(void* out, size_t count)
    {
        auto* bytes = static_cast<char*>(out);
        size_t done = 0;
        while (done < count) {
            // The buffer is used up: its start moves on by the length consumed before both
            // counters are cleared, so tell() stays right even if the read below fails or finds
            // the end. The buffer is allocated on the first refill and then reused.
            if (m_position == m_length) {
                m_bufferStart += qint64(m_length);
                m_position = m_length = 0;
                if (!m_buffer)
                    m_buffer.reset(new char[kBufferSize]);  // not cleared: only what a read filled is used
                const ssize_t got = m_file.readAt(m_buffer.get(), kBufferSize, m_bufferStart);
                if (got < 0)
                    return -1;
                if (got == 0)
                    break;
                m_length = size_t(got);
            }
            const size_t part = std::min(count - done, m_length - m_position);
            std::memcpy(bytes + done, m_buffer.get() + m_position, part);
            m_position += part;
            done += part;
        }
        return qint64(done);
    }

    // The new position, or -1 for one before the start.
    qint64 seek(qint64 offset, int whence)
    {
        const qint64 target = whence == SEEK_SET ? offset : whence == SEEK_CUR ? tell() + offset : size() + offset;
        if (target < 0)
            return -1;
        // A target inside the buffered range, or exactly at its end, only moves the read position,
        // so short jumps such as kindOf's return to the start need no new read. Other targets
        // empty the buffer and the next read() fills it from there. A target past the end of the
        // file is accepted; reading there gives 0 bytes.
        if (target >= m_bufferStart && target <= m_bufferStart + qint64(m_length)) {
            m_position = size_t(target - m_bufferStart);
        } else {
            m_bufferStart = target;
            m_position = m_length = 0;
        }
        return target;
    }

private:
    static constexpr size_t kBufferSize = 256 * 1024;
    RegularFile m_file;
    std::unique_ptr<char[]> m_buffer;
    qint64 m_bufferStart = 0;  // file offset of m_buffer[0]
    size_t m_length = 0;       // bytes valid in m_buffer
    size_t m_position = 0;     // read position within m_buffer
};

// What the bytes after any ID3v2 tag are: "fLaC", or an MPEG audio frame header (sync, a known version and
// layer: an ADTS stream has layer 0 and is not MPEG audio). Leaves the file at its start.
Kind kindOf(BufferedFile& file)
{
    QByteArray head(10, Qt::Uninitialized);
    // A read error gives -1, which is treated as no bytes; the short header then ends as
    // Kind::Other.
    head.resize(std::max<qint64>(0, file.read(head.data(), 10)));
    if (const qint64 skip = id3v2Size(head); skip > 0) {
        head.resize(4);
        if (file.seek(skip, SEEK_SET) < 0)
            return Kind::Other;
        head.resize(std::max<qint64>(0, file.read(head.data(), 4)));
    } else {
        head = head.left(4);
    }
    // Both decoders start from byte 0 and pass over a leading ID3v2 tag themselves.
    file.seek(0, SEEK_SET);
    if (head.size() < 4)
        return Kind::Other;
    if (head.startsWith("fLaC"))
        return Kind::Flac;
    // Reserved or invalid field values are refused, because the sync bits alone turn up easily in
    // other data. FF FB 90 passes: version bits 3, layer bits 1, bitrate index 9, rate index 0. FF
    // F1 fails on its layer bits of 0.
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

// The limit in whole frames, rounded down: 44100 Hz and 2.5 s give 110250.
qint64 capFor(long rate, double maxSeconds) { return static_cast<qint64>(std::floor(double(rate) * maxSeconds)); }

// BufferedFile::read already follows the convention mpg123 expects: the byte count, 0 at the end,
// -1 on an error.
ssize_t readMp3(void* file, void* out, size_t count)
{
    return ssize_t(static_cast<BufferedFile*>(file)->read(out, count));
}

off_t seekMp3(void* file, off_t offset, int whence)
{
    return off_t(static_cast<BufferedFile*>(file)->seek(qint64(offset), whence));
}

std::optional<PcmPower> measureMp3(BufferedFile& file, double maxSeconds)
{
    static std::once_flag initialised;
    std::call_once(initialised, [] { mpg123_init(); });
    int error = MPG123_OK;
    const std::unique_ptr<mpg123_handle, void (*)(mpg123_handle*)> handle(mpg123_new(nullptr, &error),
                                                                          mpg123_delete);
    if (!handle)
        return std::nullopt;
    mpg123_handle* mh = handle.get();
    // The tags are read elsewhere: their pictures need not be parsed and copied here.
    const long flags = MPG123_QUIET | MPG123_FORCE_FLOAT | MPG123_SKIP_ID3V2;
    // The reader callbacks have to be set before mpg123_open_handle, which starts using them. No
    // cleanup callback is given, as the BufferedFile belongs to the caller.
    if (mpg123_param(mh, MPG123_ADD_FLAGS, flags, 0) != MPG123_OK ||
        mpg123_replace_reader_handle(mh, readMp3, seekMp3, nullptr) != MPG123_OK ||
        mpg123_open_handle(mh, &file) != MPG123_OK)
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
    // Room for 8192 frames per read: in stereo, 16384 floats or 65536 bytes.
    std::vector<float> buffer(size_t(8192 * channels));
    bool clean = true;
    while (power.frames < cap) {
        size_t done = 0;
        const int result = mpg123_read(mh, reinterpret_cast<unsigned char*>(buffer.data()),
                                       buffer.size() * sizeof(float), &done);
        // The samples delivered are counted before the result is looked at, since a call that
        // reports the end or a new format may still have handed out data. The remaining allowance
        // goes along so that the total stops at the cap.
        const qint64 frames = qint64(done / (sizeof(float) * size_t(channels)));
        power.frames += PcmReader::addSquares(buffer.data(), frames, channels, cap - power.frames, power.sumOfSquares);
        if (result == MPG123_DONE)
            break;
        if (result == MPG123_NEW_FORMAT) {
            long newRate = 0;
            int newChannels = 0, newEncoding = 0;
            mpg123_getformat(mh, &newRate, &newChannels, &newEncoding);
            // A report of a new format that equals the current one is harmless and decoding goes
            // on. A real change ends the measurement without a result, because the sums and the
            // cap belong to one rate and channel count.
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

// What the FLAC callbacks share for one measurement. A cap of -1 means no frame has arrived yet.
// capped marks a stop made on purpose at the limit, which libFLAC reports the same way as a
// failure.
struct FlacState {
    BufferedFile* file = nullptr;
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
    // The first frame fixes the format and the cap. Later frames have to agree in channels and
    // rate; bit depth is not compared, since the scale is worked out anew for each frame.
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
    // The last block is cut at the cap: with a cap of 110250 and blocks of 4096, 26 blocks give
    // 106496 frames and the 27th adds just 3754.
    const qint64 frames = std::min<qint64>(frame->header.blocksize, state->cap - power.frames);
    for (int c = 0; c < channels; ++c) {
        const FLAC__int32* samples = buffer[c];
        if (bits <= 16) {
            // Every partial sum is a whole number below 2^46, exact in a double: four sums in any order give
            // the integer sum exactly, and run side by side.
            double sums[4] = {0, 0, 0, 0};
            qint64 f = 0;
            for (; f + 4 <= frames; f += 4)
                for (int k = 0; k < 4; ++k)
                    sums[k] += double(samples[f + k]) * double(samples[f + k]);
            for (; f < frames; ++f)
                sums[0] += double(samples[f]) * double(samples[f]);
            power.sumOfSquares[size_t(c)] += ((sums[0] + sums[1]) + (sums[2] + sums[3])) * scale * scale;
        } else if (bits <= 24) {
            // A 24-bit sample squared is at most 2^46, and fewer than 2^16 of them are added, so
            // the sum stays below 2^62 and fits in 64 bits.
            qint64 sum = 0;
            for (qint64 f = 0; f < frames; ++f)
                sum += qint64(samples[f]) * samples[f];
            power.sumOfSquares[size_t(c)] += double(sum) * scale * scale;
        } else {
            // Deeper samples could overflow an integer sum, as one 32-bit square can reach 2^62.
            // Each is scaled and rounded to float first, so the result matches what a float
            // converter would give.
            double sum = 0;
            for (qint64 f = 0; f < frames; ++f) {
                const double v = double(float(samples[f] * scale));
                sum += v * v;
            }
            power.sumOfSquares[size_t(c)] += sum;
        }
    }
    power.frames += frames;
    // Aborting is the way to stop libFLAC early; capped is set first so that measureFlac does not
    // take it for an error.
    if (power.frames >= state->cap) {
        state->capped = true;
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

FLAC__StreamDecoderReadStatus readFlac(const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* data)
{
    const qint64 got = static_cast<FlacState*>(data)->file->read(buffer, *bytes);
    if (got < 0) {
        *bytes = 0;
        return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
    }
    *bytes = size_t(got);
    return got == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}

// libFLAC accepts a seek callback only together with the tell, length and end callbacks below; all
// four work on the same BufferedFile.
FLAC__StreamDecoderSeekStatus seekFlac(const FLAC__StreamDecoder*, FLAC__uint64 offset, void* data)
{
    return static_cast<FlacState*>(data)->file->seek(qint64(offset), SEEK_SET) < 0
               ? FLAC__STREAM_DECODER_SEEK_STATUS_ERROR
               : FLAC__STREAM_DECODER_SEEK_STATUS_OK;
}

FLAC__StreamDecoderTellStatus tellFlac(const FLAC__StreamDecoder*, FLAC__uint64* offset, void* data)
{
    *offset = FLAC__uint64(static_cast<FlacState*>(data)->file->tell());
    return FLAC__STREAM_DECODER_TELL_STATUS_OK;
}

FLAC__StreamDecoderLengthStatus lengthFlac(const FLAC__StreamDecoder*, FLAC__uint64* length, void* data)
{
    *length = FLAC__uint64(static_cast<FlacState*>(data)->file->size());
    return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
}

FLAC__bool atFlacEnd(const FLAC__StreamDecoder*, void* data)
{
    return static_cast<FlacState*>(data)->file->atEnd();
}

void onFlacError(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* data)
{
    // libFLAC can carry on after reporting an error, for instance by finding the next frame. The
    // flag makes measureFlac discard the result anyway, since frames may have been lost.
    static_cast<FlacState*>(data)->failed = true;
}

std::optional<PcmPower> measureFlac(BufferedFile& file, double maxSeconds)
{
    const std::unique_ptr<FLAC__StreamDecoder, void (*)(FLAC__StreamDecoder*)> decoder(FLAC__stream_decoder_new(),
                                                                                       FLAC__stream_decoder_delete);
    if (!decoder)
        return std::nullopt;
    FlacState state;
    state.file = &file;
    state.maxSeconds = maxSeconds;
    if (FLAC__stream_decoder_init_stream(decoder.get(), readFlac, seekFlac, tellFlac, lengthFlac, atFlacEnd,
                                         onFlacFrame, nullptr, onFlacError,
                                         &state) != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        return std::nullopt;
    const bool finished = FLAC__stream_decoder_process_until_end_of_stream(decoder.get());
    FLAC__stream_decoder_finish(decoder.get());
    // Processing returns false both for a real failure and for the stop at the cap, so it counts
    // as a failure only when capped is unset. Zero frames, from an empty stream or a cap of 0,
    // give no result either.
    if (state.failed || (!finished && !state.capped) || state.power.frames == 0)
        return std::nullopt;
    return state.power;
}

}  // namespace

std::optional<PcmPower> measure(const QString& path, double maxSeconds)
{
    BufferedFile file(path);
    if (!file.isOpen())
        return std::nullopt;
    switch (kindOf(file)) {
    case Kind::Mp3:
        return measureMp3(file, maxSeconds);
    case Kind::Flac:
        return measureFlac(file, maxSeconds);
    case Kind::Other:
        break;
    }
    return std::nullopt;
}

}  // namespace sondrel::NativePcm
