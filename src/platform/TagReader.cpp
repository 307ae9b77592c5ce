#include "platform/TagReader.h"
#include "platform/TagItems.h"
#include "platform/TextTrim.h"
#include "platform/EncoderDelay.h"
#include "platform/GStreamer.h"
#include "platform/MediaFileCheck.h"
#include "platform/PlayableLength.h"
#include "platform/RegularFile.h"
#include "platform/StreamTypeFind.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <gst/gst.h>
#include <gst/pbutils/pbutils.h>

#include <taglib/aifffile.h>
#include <taglib/apetag.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/id3v2tag.h>
#include <taglib/infotag.h>
#include <taglib/mp4atom.h>
#include <taglib/mp4file.h>
#include <taglib/mp4tag.h>
#include <taglib/mpegfile.h>
#include <taglib/opusfile.h>
#include <taglib/textidentificationframe.h>
#include <taglib/tiostream.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/xiphcomment.h>
#include <taglib/xingheader.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <cstring>
#include <iterator>
#include <memory>

namespace sondrel {

namespace {

// TagLib's reads of a file opened read-only, served from a few cached blocks: TagLib reads headers in many
// small pieces, seeking before each, and each would be a system call of its own.
class CachedFileStream final : public TagLib::IOStream {
public:
    // Reads `file`, opened from `path`; the file outlives the stream.
    CachedFileStream(const RegularFile& file, const QString& path) : m_name(QFile::encodeName(path)), m_file(file) {}

    TagLib::FileName name() const override { return m_name.constData(); }
    bool readOnly() const override { return true; }
    bool isOpen() const override { return m_file.isOpen(); }
    long tell() const override { return long(m_position); }
    long length() override { return m_file.isOpen() ? long(m_file.size()) : 0; }
    void writeBlock(const TagLib::ByteVector&) override {}
    void insert(const TagLib::ByteVector&, unsigned long, unsigned long) override {}
    void removeBlock(unsigned long, unsigned long) override {}
    void truncate(long) override {}

    void seek(long offset, Position from) override
    {
        const qint64 base = from == Beginning ? 0 : from == Current ? m_position : qint64(length());
        if (base + offset >= 0)
            m_position = base + offset;
    }

    TagLib::ByteVector readBlock(unsigned long length) override
    {
        if (!ReadingBudget::allowsReading())
            return {};  // a reader that walks on past the budget gets no more bytes, cheaply
        const qint64 size = m_file.isOpen() ? m_file.size() : 0;
        const qint64 count = std::min<qint64>(qint64(length), std::max<qint64>(0, size - m_position));
        if (count <= 0)
            return {};
        TagLib::ByteVector bytes(static_cast<unsigned int>(count), 0);
        char* out = bytes.data();
        qint64 done = 0;
        if (count > kBlock) {
            // A picture or another large item: read past the cache.
            while (done < count) {
                const ssize_t got = m_file.readAt(out + done, size_t(count - done), m_position + done);
                if (got <= 0)
                    break;
                done += got;
            }
        } else {
            while (done < count) {
                const Block* block = blockAt(m_position + done);
                const qint64 within = m_position + done - block->start;
                const qint64 take = std::min<qint64>(count - done, block->bytes.size() - within);
                if (take <= 0)
                    break;
                std::memcpy(out + done, block->bytes.constData() + within, size_t(take));
                done += take;
            }
        }
        if (done < count)
            bytes.resize(static_cast<unsigned int>(done));
        m_position += done;
        return bytes;
    }

private:
    static constexpr qint64 kBlock = 64 * 1024;
    static constexpr size_t kBlocksKept = 8;

    struct Block {
        qint64 start = 0;
        QByteArray bytes;  // shorter than kBlock at the file's end or after a failed read
    };

    // The block holding `offset`, read when not cached (the oldest cached block makes room).
    const Block* blockAt(qint64 offset)
    {
        const qint64 start = offset - offset % kBlock;
        for (const Block& block : m_blocks)
            if (block.start == start)
                return &block;
        if (m_blocks.size() == kBlocksKept)
            m_blocks.erase(m_blocks.begin());
        Block block{start, QByteArray(kBlock, Qt::Uninitialized)};
        const ssize_t got = m_file.readAt(block.bytes.data(), size_t(kBlock), start);
        block.bytes.resize(std::max<ssize_t>(got, 0));
        m_blocks.push_back(std::move(block));
        return &m_blocks.back();
    }

    QByteArray m_name;
    const RegularFile& m_file;
    qint64 m_position = 0;
    std::vector<Block> m_blocks;
};

struct OpenFile {
    std::unique_ptr<RegularFile> owned;        // the file, when opened for this; outlives the stream
    std::unique_ptr<CachedFileStream> stream;  // outlives the TagLib objects reading from it
    std::unique_ptr<TagLib::FileRef> ref;
    std::unique_ptr<TagLib::MPEG::File> mpeg;  // MPEG files are reopened with the raw-genre factory
    TagLib::File* file() const { return mpeg ? static_cast<TagLib::File*>(mpeg.get()) : ref->file(); }
    TagLib::AudioProperties* audioProperties() const { return file()->audioProperties(); }
};

// Opens `file` (opened from `path`) with TagLib; the file outlives what this gives.
std::optional<OpenFile> openUnchecked(const RegularFile& file, const QString& path, bool readProperties)
{
    if (!file.isOpen())
        return std::nullopt;
    const auto openMpeg = [&]() -> std::optional<OpenFile> {
        OpenFile opened;
        opened.stream = std::make_unique<CachedFileStream>(file, path);
        opened.mpeg = std::make_unique<TagLib::MPEG::File>(opened.stream.get(), TagItems::rawGenreFrameFactory(),
                                                           readProperties, TagLib::AudioProperties::Accurate);
        if (!opened.mpeg->isValid())
            return std::nullopt;
        return opened;
    };
    // TagLib takes these names for MPEG files without looking further, so open them that way at once.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("mp3") || suffix == QLatin1String("mp2"))
        return openMpeg();

    OpenFile opened;
    opened.stream = std::make_unique<CachedFileStream>(file, path);
    opened.ref =
        std::make_unique<TagLib::FileRef>(opened.stream.get(), readProperties, TagLib::AudioProperties::Accurate);
    if (opened.ref->isNull() || !opened.ref->file()->isValid())
        return std::nullopt;
    if (dynamic_cast<TagLib::MPEG::File*>(opened.ref->file()))
        return openMpeg();  // recognised by its content: reopened for the raw genre text
    return opened;
}

// Opens `path` with TagLib; nothing for a file refused by the nesting check (see MediaFileCheck).
std::optional<OpenFile> open(const QString& path, bool readProperties)
{
    auto file = std::make_unique<RegularFile>(path);  // one opening for the check and TagLib
    if (!MediaFileCheck::nestingWithinLimits(*file, path))
        return std::nullopt;
    std::optional<OpenFile> opened = openUnchecked(*file, path, readProperties);
    if (opened)
        opened->owned = std::move(file);
    return opened;
}

// A text value longer than kMaxTextBytes is cut: a tag is no place for megabytes of text.
void limitTextValues(std::vector<MetadataItem>& items)
{
    for (MetadataItem& item : items) {
        if (item.stringValue)
            item.stringValue = cutToUtf8Bytes(*item.stringValue);
    }
}

// The share of its stream that an MPEG file cut short still holds, where an encoder's header (Xing, Info or
// VBRI) gives the whole stream's length in frames and bytes (the length TagLib reports): the bytes from the
// first frame to the file's end over the header's byte count. Nothing for a whole file.
std::optional<double> cutMpegShare(TagLib::MPEG::File& file)
{
    const auto* properties = file.audioProperties();
    const TagLib::MPEG::XingHeader* header = properties ? properties->xingHeader() : nullptr;
    const long first = file.firstFrameOffset();
    if (!header || !header->isValid() || header->totalSize() == 0 || first < 0)
        return std::nullopt;
    const double held = double(file.length() - first) / double(header->totalSize());
    // A tag at the end and the header's own rounding leave whole files within a few per cent.
    return held < 0.95 ? std::optional<double>(std::max(held, 0.0)) : std::nullopt;
}

// Less than this short of its header's length, a file is not called cut (rounding, a last frame cut).
constexpr double kCutMargin = 0.5;

// What an MPEG file decodes to: TagLib's length comes from an encoder's header or, without one, from the first
// frame's bit rate, which only a file of constant bit rate keeps. True for a whole file whose header counts its
// frames.
bool measureMpegFrames(TagLib::MPEG::File& mpeg, const RegularFile& file, MediaInfo& info)
{
    const auto* properties = mpeg.audioProperties();
    const TagLib::MPEG::XingHeader* header = properties ? properties->xingHeader() : nullptr;
    if (!header || !header->isValid()) {
        if (const auto walked = PlayableLength::mpegFrames(file, mpeg.firstFrameOffset(), true))
            info.duration = walked;
        return false;
    }
    // Cut short, a file of varying bit rate holds a share of its length other than its share of the bytes.
    const auto share = cutMpegShare(mpeg);
    if (!share)
        return true;
    const double declared = *info.duration;
    info.duration = PlayableLength::mpegFrames(file, mpeg.firstFrameOffset(), false).value_or(declared * *share);
    if (declared - *info.duration > kCutMargin)
        info.declaredDuration = declared;
    return false;
}

// What plays of an MPEG file: what it decodes to, without the encoder's priming and padding where its header
// gives them (the player drops them, or GStreamer's parser does).
void measureMpeg(TagLib::MPEG::File& mpeg, const RegularFile& file, MediaInfo& info)
{
    const bool counted = measureMpegFrames(mpeg, file, info);
    const auto delay = EncoderDelay::readMpeg(file);
    if (!delay || delay->timescale <= 0)
        return;
    const std::optional<double> real = delay->lengthSeconds();
    if (real && counted) {
        info.duration = *real;  // from the header's count, exactly
        return;
    }
    const double primed = double(delay->priming) / double(delay->timescale);
    info.duration = std::max(0.0, std::min(*info.duration - primed, real.value_or(*info.duration)));
    if (info.declaredDuration && real)
        info.declaredDuration = *real;
}

// What plays of a FLAC, WAV, AIFF, MP4 or Opus file, against its header's length (`info.duration`, TagLib's,
// before an encoder's priming and padding are trimmed; `trimmed` after, where the container gives them).
void measureContainer(const RegularFile& file, const QByteArray& head, const std::optional<double>& trimmed,
                      MediaInfo& info)
{
    if (head.startsWith("OggS")) {
        if (const auto opus = PlayableLength::opus(file)) {
            info.duration = opus;
            return;
        }
    }
    const std::optional<PlayableLength::Held> held = PlayableLength::ofContainer(file);
    if (trimmed)
        info.duration = trimmed;
    if (held && !info.duration && held->seconds > 0)
        info.duration = held->seconds;  // a header that TagLib refused (an audio chunk running past the end)
    if (!held || !held->cut() || !info.duration)
        return;
    // The samples missing at the end are missing from the trimmed length as well.
    const double missing = held->declared - held->seconds;
    info.duration = std::max(0.0, trimmed ? *trimmed - missing : std::min(*info.duration, held->seconds));
    if (missing > kCutMargin)
        info.declaredDuration = trimmed ? *trimmed : held->declared;
}

// TagLib's reading. `noAudio` tells that no other reader need try: the file is refused, or its first audio
// frames are not there.
MediaInfo screenedTags(const QString& path, bool& noAudio)
{
    MediaInfo info;
    noAudio = false;
    const RegularFile file(path);  // one opening for the checks and TagLib
    const MediaFileCheck::Screening screening = MediaFileCheck::screen(file, path);
    // A file without its first audio where its format puts it is not handed to TagLib, which may walk all of it
    // looking for a frame.
    if (!screening.regular || !screening.nestingWithinLimits || !screening.holdsAudio) {
        noAudio = true;
        return info;
    }
    // Bytes between the tags and the first frame: the player's type finding may not reach that far, and then
    // nothing of the file plays. Such a file is refused as one without audio.
    if (screening.firstFrame && *screening.firstFrame > screening.streamStart &&
        !StreamTypeFind::findsAudio(file, path)) {
        noAudio = true;
        return info;
    }
    if (auto ref = openUnchecked(file, path, true)) {
        info.metadataLoaded = true;
        info.items = TagItems::itemsOf(ref->file());
        limitTextValues(info.items);
        if (const TagLib::AudioProperties* props = ref->audioProperties()) {
            const int ms = props->lengthInMilliseconds();
            if (ms > 0)
                info.duration = ms / 1000.0;
        }
        if (info.duration && ref->mpeg) {
            measureMpeg(*ref->mpeg, file, info);
        } else {
            // The container's length counts the encoder's priming and padding; the player drops them.
            std::optional<double> trimmed;
            if (info.duration && EncoderDelay::mayApply(screening.head))
                if (const auto delay = EncoderDelay::read(path))
                    trimmed = delay->lengthSeconds();
            measureContainer(file, screening.head, trimmed, info);
        }
    }
    return info;
}

std::atomic<std::chrono::milliseconds::rep> g_readingBudget{TagReader::kReadingBudget.count()};

MediaInfo outOfTime()
{
    MediaInfo spent;
    spent.outOfTime = true;
    return spent;
}

void stageStarting(const QString& path, TagReader::ReadingStage stage, TagReader::Deadline deadline)
{
    if (TagReader::stageStartingForTesting)
        TagReader::stageStartingForTesting(path, stage, deadline);
}

// `read` within what is left until `deadline`: a file whose reading runs out of it gives nothing but that.
MediaInfo withinBudget(TagReader::Deadline deadline, const std::function<MediaInfo()>& read)
{
    if (std::chrono::steady_clock::now() >= deadline)
        return outOfTime();
    const ReadingBudget budget{deadline};
    MediaInfo info = read();
    return budget.spent() ? outOfTime() : info;
}

}  // namespace

namespace TagReader {

namespace {
// The decoder's limit for each of its two looks (the discoverer's, then a decoding where that found no length).
constexpr std::chrono::seconds kDecoderLimit{10};
// The least time the discoverer takes as its limit.
constexpr std::chrono::seconds kDiscovererShortest{1};

std::optional<double> discoveredBy(const QString& path, Deadline deadline);
}  // namespace

void setReadingBudget(std::chrono::milliseconds budget) { g_readingBudget = budget.count(); }

Deadline readingDeadline()
{
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(g_readingBudget.load());
}

MediaInfo readTags(const QString& path)
{
    const Deadline deadline = readingDeadline();
    return withinBudget(deadline, [&] {
        stageStarting(path, ReadingStage::tags, deadline);
        bool noAudio = false;
        return screenedTags(path, noAudio);
    });
}

MediaInfo read(const QString& path) { return read(path, readingDeadline()); }

MediaInfo read(const QString& path, Deadline deadline)
{
    bool noAudio = false;
    MediaInfo info = withinBudget(deadline, [&] {
        stageStarting(path, ReadingStage::tags, deadline);
        MediaInfo tags = screenedTags(path, noAudio);
        if (!noAudio && !tags.duration)
            tags.duration = PlayableLength::adts(path);
        return tags;
    });
    if (noAudio || info.outOfTime || info.duration)
        return info;
    stageStarting(path, ReadingStage::decoder, deadline);
    info.duration = discoveredBy(path, deadline);
    // Nothing found, and too little time left for the decoder to look again: the deadline may have cut it short.
    if (!info.duration && std::chrono::steady_clock::now() + kDiscovererShortest > deadline)
        return outOfTime();
    return info;
}

QCoro::Task<MediaInfo> readAsync(QString path)
{
    // The future lives in a named local: GCC 12 mishandles temporaries inside co_await expressions.
    QFuture<MediaInfo> future = QtConcurrent::run([path] { return read(path); });
    MediaInfo info = co_await future;
    co_return info;
}

QCoro::Task<MediaInfo> readAsync(QString path, Deadline deadline)
{
    QFuture<MediaInfo> future = QtConcurrent::run([path, deadline] { return read(path, deadline); });
    MediaInfo info = co_await future;
    co_return info;
}

std::optional<std::vector<MetadataItem>> readItems(const QString& path)
{
    auto ref = open(path, false);
    if (!ref)
        return std::nullopt;
    std::vector<MetadataItem> items = TagItems::itemsOf(ref->file());
    limitTextValues(items);
    return items;
}

namespace {
// A raw stream (ADTS AAC) has a duration only once its parser has estimated one from the frames seen, and
// a discoverer on a busy machine may ask before that. Decoding on without a clock gets there, or to the end.
std::optional<double> decodedDuration(const QByteArray& uri, GstClockTime timeout)
{
    GstElement* playbin = gst_element_factory_make("playbin", nullptr);
    if (!playbin)
        return std::nullopt;
    GstElement* sink = gst_element_factory_make("fakesink", nullptr);
    g_object_set(sink, "sync", FALSE, nullptr);
    constexpr int kAudioOnly = 0x2;
    g_object_set(playbin, "uri", uri.constData(), "audio-sink", sink, "flags", kAudioOnly, nullptr);
    GstBus* bus = gst_element_get_bus(playbin);
    std::optional<double> seconds;
    if (gst_element_set_state(playbin, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE) {
        const gint64 deadline = g_get_monotonic_time() + gint64(timeout / GST_USECOND);
        const auto watched = GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR | GST_MESSAGE_DURATION_CHANGED);
        bool done = false;
        while (!done && g_get_monotonic_time() < deadline) {
            GstMessage* message = gst_bus_timed_pop_filtered(bus, 20 * GST_MSECOND, watched);
            const GstMessageType type = message ? GST_MESSAGE_TYPE(message) : GST_MESSAGE_UNKNOWN;
            gint64 value = 0;
            if (type == GST_MESSAGE_ERROR) {
                done = true;
            } else if (type == GST_MESSAGE_EOS) {
                if (gst_element_query_position(playbin, GST_FORMAT_TIME, &value) && value > 0)
                    seconds = static_cast<double>(value) / GST_SECOND;
                done = true;
            } else if (gst_element_query_duration(playbin, GST_FORMAT_TIME, &value) && value > 0) {
                seconds = static_cast<double>(value) / GST_SECOND;
                done = true;
            }
            if (message)
                gst_message_unref(message);
        }
    }
    gst_element_set_state(playbin, GST_STATE_NULL);
    gst_object_unref(bus);
    gst_object_unref(playbin);
    return seconds;
}

// GStreamer's discoverer, each of its looks within its own limit and what is left until `deadline`; nothing
// once too little is left for the discoverer to start.
std::optional<double> discoveredBy(const QString& path, Deadline deadline)
{
    using namespace std::chrono;
    const auto limit = [deadline] {
        return std::min<nanoseconds>(kDecoderLimit, duration_cast<nanoseconds>(deadline - steady_clock::now()));
    };
    if (!QFileInfo(path).isFile() || limit() < kDiscovererShortest)
        return std::nullopt;
    ensureGStreamer();
    GError* error = nullptr;
    GstDiscoverer* discoverer = gst_discoverer_new(GstClockTime(limit().count()), &error);
    if (!discoverer) {
        g_clear_error(&error);
        return std::nullopt;
    }
    const QByteArray uri = QUrl::fromLocalFile(path).toEncoded();
    GstDiscovererInfo* info = gst_discoverer_discover_uri(discoverer, uri.constData(), &error);
    std::optional<double> seconds;
    const bool readable = info && gst_discoverer_info_get_result(info) == GST_DISCOVERER_OK;
    if (readable) {
        const GstClockTime d = gst_discoverer_info_get_duration(info);
        if (GST_CLOCK_TIME_IS_VALID(d) && d > 0)
            seconds = static_cast<double>(d) / GST_SECOND;
    }
    if (info)
        gst_discoverer_info_unref(info);
    g_clear_error(&error);
    g_object_unref(discoverer);
    if (readable && !seconds && limit() > nanoseconds::zero())
        seconds = decodedDuration(uri, GstClockTime(limit().count()));
    return seconds;
}
}  // namespace

std::optional<double> discoverDuration(const QString& path) { return discoveredBy(path, Deadline::max()); }

}  // namespace TagReader

}  // namespace sondrel
