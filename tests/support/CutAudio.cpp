/*
 * Makes audio files with the ffmpeg and lame programs, cuts or patches their bytes, and measures
 * what GStreamer decodes from them. A test's usual path is a WAV from writeVaryingWav(),
 * encodeAs() into one kind, one of the cutting functions, and decodedSeconds() as the reference
 * length. The file helpers read whole files into memory. The decoding part counts bytes on
 * GStreamer's streaming thread while the caller waits on the bus, and shares one process-wide
 * setting, the hold time. GStreamer has to be initialised before the first decoding.
 */
#include "CutAudio.h"

#include "EncodedAudio.h"

#include "platform/MediaFileCheck.h"

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>
#include <QtEndian>

#include <array>
#include <atomic>
#include <cmath>

namespace sondrel::test {

bool writeVaryingWav(const QString& path, double seconds)
{
    constexpr int kRate = 44100;
    quint32 noise = 12345;
    // The generator steps on channel 0 only, so the right channel repeats the left one's noise
    // when each frame is asked for in channel order. The top 24 bits of the state become a value
    // from -1 up to, but not including, 1.
    return writeMultichannelWav(path, kRate, 2, qint64(seconds * kRate), [&](qint64 frame, int channel) {
        if (channel == 0)
            noise = noise * 1664525u + 1013904223u;
        const double t = double(frame) / kRate;
        // A burst of noise of 0.3 s every 0.8 s, louder each time.
        const double phase = std::fmod(t, 0.8);
        // The level climbs in five steps from 0.15 to 0.35 and starts over every 4 s. With the
        // tone's 0.3 the peak stays at 0.65, so nothing clips.
        const double burst = phase < 0.3 ? 0.15 + 0.05 * std::fmod(std::floor(t / 0.8), 5.0) : 0.0;
        return 0.3 * std::sin(2 * M_PI * 440 * t) + burst * (double(noise >> 8) / double(1 << 24) * 2 - 1);
    });
}

const char* nameOf(LengthKind kind)
{
    // There is no default case, so that a compiler warning for unhandled enumerators can point
    // here when a kind is added.
    switch (kind) {
    case LengthKind::Mp3VbrWithoutHeader: return "mp3-vbr-sin-xing";
    case LengthKind::Mp3VbrWithHeader: return "mp3-vbr-xing";
    case LengthKind::Mp3CbrWithoutHeader: return "mp3-cbr-sin-xing";
    case LengthKind::Flac: return "flac";
    case LengthKind::Wav: return "wav";
    case LengthKind::Aiff: return "aiff";
    case LengthKind::M4aIndexFirst: return "m4a-indice-primero";
    case LengthKind::M4aIndexLast: return "m4a-indice-al-final";
    case LengthKind::M4aFragmented: return "m4a-fragmentado";
    case LengthKind::M4aFragmentedAlac: return "m4a-alac-fragmentado";
    case LengthKind::FlacWithoutCount: return "flac-sin-cuenta";
    case LengthKind::Opus: return "opus";
    case LengthKind::OpusShiftedGranules: return "opus-granulos-corridos";
    }
    return "";
}

// encodeAs() leaves the choice of container to ffmpeg for most kinds, and ffmpeg goes by the
// output's extension, so a path given to it should end in this one.
QString extensionOf(LengthKind kind)
{
    switch (kind) {
    case LengthKind::Mp3VbrWithoutHeader:
    case LengthKind::Mp3VbrWithHeader:
    case LengthKind::Mp3CbrWithoutHeader: return QStringLiteral("mp3");
    case LengthKind::Flac:
    case LengthKind::FlacWithoutCount: return QStringLiteral("flac");
    case LengthKind::Wav: return QStringLiteral("wav");
    case LengthKind::Aiff: return QStringLiteral("aiff");
    case LengthKind::M4aIndexFirst:
    case LengthKind::M4aIndexLast:
    case LengthKind::M4aFragmented:
    case LengthKind::M4aFragmentedAlac: return QStringLiteral("m4a");
    case LengthKind::Opus:
    case LengthKind::OpusShiftedGranules: return QStringLiteral("opus");
    }
    return {};
}

bool declaresLength(LengthKind kind)
{
    switch (kind) {
    case LengthKind::Mp3VbrWithHeader:
    case LengthKind::Flac:
    case LengthKind::Wav:
    case LengthKind::Aiff:
    case LengthKind::M4aIndexFirst:
    case LengthKind::M4aIndexLast:
    case LengthKind::M4aFragmented:  // the one fragment ffmpeg writes of a short file lists all its samples
    case LengthKind::M4aFragmentedAlac: return true;
    // This takes in the MP3 kinds without a header, FLAC from a pipe and both Opus kinds; a kind
    // added later lands here too until it is listed.
    default: return false;
    }
}

namespace {
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}
}  // namespace

bool encodeAs(const QString& wavPath, const QString& outPath, LengthKind kind)
{
    // QFile::copy() refuses to replace a file, and a leftover from an earlier run must not pass
    // for the result of an encoder that failed.
    QFile::remove(outPath);
    const auto ffmpeg = [&](QStringList options) {
        return runProgram(QStringLiteral("ffmpeg"), QStringList{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                                                                QStringLiteral("-i"), wavPath} +
                                                        options + QStringList{outPath});
    };
    switch (kind) {
    case LengthKind::Mp3VbrWithoutHeader:
        return ffmpeg({"-c:a", "libmp3lame", "-q:a", "2", "-write_xing", "0"});
    case LengthKind::Mp3VbrWithHeader:
        return runProgram(QStringLiteral("lame"), {QStringLiteral("--quiet"), QStringLiteral("-V"), QStringLiteral("2"), wavPath, outPath});
    case LengthKind::Mp3CbrWithoutHeader:
        return ffmpeg({"-c:a", "libmp3lame", "-b:a", "128k", "-write_xing", "0"});
    case LengthKind::Flac:
        return ffmpeg({"-c:a", "flac"});
    case LengthKind::Wav:
        return QFile::copy(wavPath, outPath);
    case LengthKind::Aiff:
        // With no codec named, ffmpeg takes the container and its default codec from the extension
        // of outPath.
        return ffmpeg({});
    case LengthKind::M4aIndexFirst:
        return ffmpeg({"-c:a", "aac", "-b:a", "128k", "-movflags", "+faststart"});
    case LengthKind::M4aIndexLast:
        return ffmpeg({"-c:a", "aac", "-b:a", "128k"});
    case LengthKind::M4aFragmented:
        return ffmpeg({"-c:a", "aac", "-b:a", "128k", "-movflags", "frag_keyframe+empty_moov"});
    case LengthKind::M4aFragmentedAlac:
        return ffmpeg({"-c:a", "alac", "-movflags", "frag_keyframe+empty_moov"});
    // The paths travel as positional parameters, so spaces or quotes in them need no escaping; the
    // second "sh" only fills $0. The format has to be named, as a pipe has no extension to tell
    // it.
    case LengthKind::FlacWithoutCount:
        // Through a pipe, the encoder cannot go back to write the count into the header.
        return runProgram(QStringLiteral("sh"), {QStringLiteral("-c"),
                                                  QStringLiteral("ffmpeg -v error -y -i \"$1\" -c:a flac -f flac - | cat > \"$2\""),
                                                  QStringLiteral("sh"), wavPath, outPath});
    case LengthKind::Opus:
        return ffmpeg({"-c:a", "libopus"});
    // Encodes a plain Opus file beside the output, then rewrites its pages. Opus granule positions
    // count at 48,000 a second whatever the input's rate, so 48000 moves the stream by one second.
    // The plain file is removed whether or not the steps worked.
    case LengthKind::OpusShiftedGranules: {
        const QString plain = outPath + QStringLiteral(".plain.opus");
        const bool made = encodeAs(wavPath, plain, LengthKind::Opus) && writeAll(outPath, withShiftedGranules(readAll(plain), 48000));
        QFile::remove(plain);
        return made;
    }
    }
    return false;
}

bool writeCut(const QString& path, const QString& outPath, qint64 bytes)
{
    return writeAll(outPath, readAll(path).left(bytes));
}

// Walks the top-level boxes for the media data and the index, then joins the file's first `bytes`
// bytes and the index box. The kept bytes do not move, so the index's absolute offsets remain
// right for them; samples beyond the cut now point into the index or past the end. Boxes other
// than the index that lie after the cut are dropped.
bool writeCutKeepingIndex(const QString& path, const QString& outPath, qint64 bytes)
{
    const QByteArray whole = readAll(path);
    const auto be32 = [&](qint64 at) {
        const auto* p = reinterpret_cast<const unsigned char*>(whole.constData() + at);
        return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3];
    };
    qint64 mediaData = -1, index = -1, indexSize = 0;
    for (qint64 at = 0; at + 8 <= whole.size();) {
        const qint64 size = be32(at);
        // Sizes below 8 include the special values 0 (to the end of the file) and 1 (a 64-bit size
        // follows), which are not handled. Refusing them also keeps the loop moving forward.
        if (size < 8 || at + size > whole.size())
            return false;
        const QByteArray type = whole.mid(at + 4, 4);
        if (type == "mdat")
            mediaData = at;
        else if (type == "moov")
            index = at, indexSize = size;
        at += size;
    }
    if (mediaData < 0 || index < mediaData || bytes <= mediaData + 8 || bytes >= index)
        return false;
    QByteArray cut = whole.left(bytes) + whole.mid(index, indexSize);
    // The box's size runs from its header to the cut: media data at 40 cut at 10,040 gives 10,000,
    // and the index then starts exactly where that box ends.
    const quint32 kept = quint32(bytes - mediaData);
    for (int i = 0; i < 4; ++i)
        cut[mediaData + i] = char(kept >> (24 - 8 * i));
    return writeAll(outPath, cut);
}

qint64 firstMpegFrame(const QString& path)
{
    const QByteArray bytes = readAll(path);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    qint64 pos = 0;
    // The tag's size is stored with seven bits a byte and leaves out the 10-byte header, hence the
    // 10 added here.
    if (bytes.startsWith("ID3") && bytes.size() >= 10)
        pos = 10 + (qint64(p[6]) << 21 | qint64(p[7]) << 14 | qint64(p[8]) << 7 | p[9]);
    // A frame starts with eleven set bits: one byte of 0xFF and the top three bits of the next.
    // When none is found, the search stops on the last byte.
    while (pos + 1 < bytes.size() && !(p[pos] == 0xFF && (p[pos + 1] & 0xE0) == 0xE0))
        ++pos;
    // An encoder's information frame holds no audio: the first audio frame follows it.
    const QByteArray opening = bytes.mid(pos, 48);
    // The mark lies at most some 40 bytes into the frame, after the header and side information,
    // so 48 bytes are enough to see it. The size test makes sure that the four header bytes are
    // there before the frame is measured.
    if (pos + 4 <= bytes.size() && (opening.contains("Xing") || opening.contains("Info") || opening.contains("VBRI")))
        pos += MediaFileCheck::mpegFrame(p + pos).length;
    return pos;
}

// Goes from page to page, rewriting each in place in a copy of the input. It stops at the first
// bytes that are not a page or at a page cut short, and leaves the rest as it was.
QByteArray withShiftedGranules(const QByteArray& ogg, qint64 shift)
{
    // Ogg's checksum takes the highest bit first, starts from zero and is not inverted at the end,
    // unlike the common zlib CRC-32. Entry 1 shows the scheme: seven plain shifts bring its bit to
    // the top, and the eighth leaves the polynomial itself.
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 r = i << 24;
            for (int bit = 0; bit < 8; ++bit)
                r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
            t[i] = r;
        }
        return t;
    }();
    QByteArray out = ogg;
    qsizetype pos = 0;
    while (pos + 27 <= out.size() && out.mid(pos, 4) == "OggS") {
        auto* page = reinterpret_cast<unsigned char*>(out.data() + pos);
        const int segments = page[26];
        qsizetype body = 0;
        // The body's length is the sum of the segment table: entries 255, 255 and 10 make 520
        // bytes, and the page 27 + 3 + 520 = 550.
        for (int i = 0; i < segments; ++i)
            body += page[27 + i];
        const qsizetype size = 27 + segments + body;
        if (pos + size > out.size())
            break;
        const qint64 granule = qFromLittleEndian<qint64>(page + 6);
        // Header pages stand at 0 and a page on which no packet ends at -1; neither is a time, so
        // both stay as they are.
        if (granule > 0)
            qToLittleEndian<qint64>(granule + shift, page + 6);
        // The checksum is defined over the page with its own field zeroed, so the old one has to
        // go before the sum is taken.
        qToLittleEndian<quint32>(0, page + 22);
        quint32 crc = 0;
        for (qsizetype i = 0; i < size; ++i)
            crc = (crc << 8) ^ table[((crc >> 24) ^ page[i]) & 0xFF];
        qToLittleEndian<quint32>(crc, page + 22);
        pos += size;
    }
    return out;
}

namespace {
// Each decoding reads this once, at its start, so a change does not reach one already running.
std::atomic<int> g_holdMs{0};

// Lives on the stack of decodeOnce() and is written by the streaming thread through countBuffer().
struct Count {
    std::atomic<qint64> bytes{0};
    int rate = 0;  // set by the first buffer, before its bytes are counted
    int frameBytes = 0;
    int holdMs = 0;
};
// A plain copy of the totals, as a struct with an atomic in it cannot be copied out of
// decodeOnce().
struct Decoded {
    qint64 bytes = 0;
    int rate = 0;
    int frameBytes = 0;
};
// Called by fakesink for each buffer, on the streaming thread, so sleeping here holds up the
// decoding and not the thread that waits on the bus.
void countBuffer(GstElement*, GstBuffer* buffer, GstPad* pad, gpointer data)
{
    auto* count = static_cast<Count*>(data);
    if (count->holdMs > 0) {
        g_usleep(gulong(count->holdMs) * 1000);
        // Cleared so that only the first buffer is held.
        count->holdMs = 0;
    }
    if (count->rate == 0) {
        if (GstCaps* caps = gst_pad_get_current_caps(pad)) {
            const GstStructure* s = gst_caps_get_structure(caps, 0);
            int channels = 0;
            gst_structure_get_int(s, "rate", &count->rate);
            gst_structure_get_int(s, "channels", &channels);
            // The pipeline forces 16-bit samples, so a frame is 2 bytes for each channel: 4 for
            // stereo.
            count->frameBytes = 2 * channels;
            gst_caps_unref(caps);
        }
    }
    count->bytes += qint64(gst_buffer_get_size(buffer));
}
}  // namespace

namespace {
// A stuck reference decoding is given up after this, and said so: no decoding of these short files takes as long,
// however busy the machine.
constexpr auto kDecodingLimit = 3 * 60 * GST_SECOND;

struct Outcome {
    Decoded decoded;
    bool failed = false;  // an error ended it
};

// One decoding, to its end or an error: however long a busy machine keeps it waiting, short of kDecodingLimit.
std::optional<Outcome> decodeOnce(const QString& path, const QString& description)
{
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.toUtf8().constData(), &error);
    if (!pipeline) {
        g_clear_error(&error);
        // Reported as a failure without bytes, not as nullopt, which is kept for a decoding that
        // got stuck.
        return Outcome{{}, true};
    }
    Count count;
    count.holdMs = g_holdMs.load();
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "out");
    g_signal_connect(sink, "handoff", G_CALLBACK(countBuffer), &count);
    // The pipeline keeps its own reference to the sink, so the one from the lookup can go at once.
    gst_object_unref(sink);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    // Other messages are discarded while waiting; a null result means that the time limit passed.
    GstMessage* message = gst_bus_timed_pop_filtered(bus, kDecodingLimit, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const bool ended = message != nullptr;
    const bool failed = message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR;
    if (message)
        gst_message_unref(message);
    // Stopping the pipeline ends its streaming threads. This has to come before the totals are
    // read and before `count` goes out of scope, since the signal handler holds its address.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(bus);
    gst_object_unref(pipeline);
    if (!ended) {
        ADD_FAILURE() << "the reference decoding of " << path.toStdString() << " neither ended nor failed in "
                      << kDecodingLimit / GST_SECOND << " s";
        return std::nullopt;
    }
    return Outcome{{count.bytes.load(), count.rate, count.frameBytes}, failed};
}

// Goes by the content, not the extension. The form type is at bytes 8 to 11, after "FORM" and a
// size; a file shorter than 12 bytes cannot match.
bool isAiff(const QString& path)
{
    QFile file(path);
    const QByteArray head = file.open(QIODevice::ReadOnly) ? file.read(12) : QByteArray();
    return head.startsWith("FORM") && (head.mid(8) == "AIFF" || head.mid(8) == "AIFC");
}
}  // namespace

void holdReferenceDecodings(int ms) { g_holdMs = ms; }

std::optional<double> decodedSeconds(const QString& path)
{
    // What a decoding pipeline hands on before its end, or before an error at a cut (a last partial sample). An
    // AIFF file goes to GStreamer's own parser, linked before the decoding starts: libav's demuxer (which the player
    // ranks first) hands on all a cut file holds and then neither ends nor fails, and the parser inside decodebin
    // now and then stalls at its start, its first buffer pushed while decodebin exposes its output.
    const QString location = QString(path).replace(QLatin1Char('"'), QStringLiteral("\\\""));
    // Both values go into one arg() call, so a path that contains "%2" is not taken for a
    // placeholder.
    const QString description = QStringLiteral("filesrc location=\"%1\" ! %2 ! audioconvert ! audio/x-raw,format=S16LE ! "
                                               "fakesink name=out sync=false signal-handoffs=true")
                                    .arg(location, isAiff(path) ? QStringLiteral("aiffparse") : QStringLiteral("decodebin"));
    // decodebin now and then fails a parser's first buffer as not linked, when it comes before decodebin has linked
    // the parser's output: a decoding that fails before its first buffer is tried again.
    std::optional<Outcome> outcome = decodeOnce(path, description);
    // Three attempts at most. An error after some bytes is the normal end of a cut file and its
    // count stands; a stuck decoding is not repeated, as each would wait out the whole limit.
    for (int attempt = 1; attempt < 3 && outcome && outcome->failed && outcome->decoded.bytes == 0; ++attempt)
        outcome = decodeOnce(path, description);
    if (!outcome)
        return std::nullopt;
    const Decoded& count = outcome->decoded;
    if (count.rate <= 0 || count.frameBytes <= 0 || count.bytes <= 0)
        return std::nullopt;
    // The integer division drops a last partial frame: 176,402 bytes of 4-byte frames are 44,100
    // frames, 1 s at 44,100 Hz.
    return double(count.bytes / count.frameBytes) / count.rate;
}

}  // namespace sondrel::test
