#include "platform/MediaFileCheck.h"

#include "platform/FileWindow.h"
#include "platform/Mp4Boxes.h"
#include "platform/RegularFile.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <vector>

#include <sys/stat.h>

namespace sondrel::MediaFileCheck {

namespace {

using Source = FileWindow;
using FileBytes::bigEndian32;
using FileBytes::id3TagLength;
using FileBytes::littleEndian32;
using FileBytes::resynchronised;
using FileBytes::synchsafe;
using FileBytes::walkChunks;

// ---- ID3v2 --------------------------------------------------------------------------------------

// The frame size as TagLib reads it: synchsafe in version 4 unless a byte says otherwise.
quint32 frameSize(const unsigned char* p, int major)
{
    if (major < 4)
        return bigEndian32(p);
    const bool safe = !((p[0] | p[1] | p[2] | p[3]) & 0x80);
    return safe ? synchsafe(p) : bigEndian32(p);
}

// Where the embedded frames of a chapter ("CHAP") or table-of-contents ("CTOC") frame begin in its data.
std::optional<qsizetype> embeddedFramesStart(const char* data, qsizetype size, bool chapter)
{
    const auto stringEnd = [&](qsizetype from) -> std::optional<qsizetype> {
        const void* nul = from < size ? std::memchr(data + from, 0, size_t(size - from)) : nullptr;
        if (!nul)
            return std::nullopt;
        return static_cast<const char*>(nul) - data + 1;
    };
    std::optional<qsizetype> pos = stringEnd(0);  // past the element identifier
    if (!pos)
        return std::nullopt;
    if (chapter)
        return *pos + 16;  // start and end times and offsets
    if (*pos + 2 > size)
        return std::nullopt;
    int entries = uchar(data[*pos + 1]);
    *pos += 2;  // flags and entry count
    while (entries-- > 0 && pos) {
        pos = stringEnd(*pos);
    }
    return pos;
}

// The data of a frame as the frame's parser sees it: unsynchronisation removed, data length skipped,
// compression undone. Nothing for an encrypted frame (never parsed).
std::optional<QByteArray> frameData(QByteArray data, int major, unsigned char formatFlags)
{
    bool compressed = false, lengthGiven = false;
    if (major >= 4) {
        if (formatFlags & 0x04)
            return std::nullopt;
        if (formatFlags & 0x02)
            data = resynchronised(data);
        compressed = formatFlags & 0x08;
        lengthGiven = formatFlags & 0x01;
    } else {
        if (formatFlags & 0x40)
            return std::nullopt;
        compressed = formatFlags & 0x80;
    }
    if (compressed || lengthGiven)
        data = data.mid(4);
    if (compressed) {
        // qUncompress wants the expected size first; it grows its buffer when the hint is short.
        const quint32 hint = quint32(std::min<qsizetype>(data.size() * 4 + 64, 1 << 24));
        QByteArray prefixed(4, '\0');
        prefixed[0] = char(hint >> 24);
        prefixed[1] = char(hint >> 16);
        prefixed[2] = char(hint >> 8);
        prefixed[3] = char(hint);
        data = qUncompress(prefixed + data);
    }
    return data;
}

// Walks the frames of the ID3v2 tag at `offset` and of every chapter and table of contents inside them,
// without recursion. False when they nest deeper than the limit.
bool id3WithinLimits(Source& source, qint64 offset)
{
    unsigned char header[10];
    if (!source.read(offset, header, 10))
        return true;
    const std::optional<qint64> length = id3TagLength(header);
    const int major = header[3];
    if (!length || major < 3)
        return true;  // not a tag, or a version without chapters
    QByteArray body = source.bytes(offset + 10, qint64(synchsafe(header + 6)));
    if (major == 3 && (header[5] & 0x80))
        body = resynchronised(body);
    qsizetype first = 0;
    if ((header[5] & 0x40) && body.size() >= 4) {  // extended header
        const auto* p = reinterpret_cast<const unsigned char*>(body.constData());
        first = major == 3 ? 4 + qsizetype(bigEndian32(p)) : qsizetype(synchsafe(p));
    }

    struct Level {
        QByteArray data;  // implicitly shared: nested levels without decoding share their parent's bytes
        qsizetype pos;
        qsizetype end;
        int depth;
    };
    std::vector<Level> levels;
    levels.push_back(Level{body, first, body.size(), 0});
    while (!levels.empty()) {
        Level& level = levels.back();
        if (level.pos < 0 || level.pos + 10 > level.end || level.data.at(level.pos) == '\0') {
            levels.pop_back();  // the end, padding, or bytes that are no frame
            continue;
        }
        const auto* frame = reinterpret_cast<const unsigned char*>(level.data.constData() + level.pos);
        const quint32 size = frameSize(frame + 4, major);
        if (size == 0 || qint64(size) > level.end - level.pos - 10) {
            levels.pop_back();
            continue;
        }
        const qsizetype dataStart = level.pos + 10;
        level.pos = dataStart + qsizetype(size);
        const bool chapter = std::memcmp(frame, "CHAP", 4) == 0;
        if (!chapter && std::memcmp(frame, "CTOC", 4) != 0)
            continue;
        const int depth = level.depth + 1;
        if (depth > kMaxNesting)
            return false;
        const unsigned char flags = frame[9];
        QByteArray shared = level.data;
        std::optional<QByteArray> data;
        qsizetype base = dataStart;
        qsizetype end = dataStart + qsizetype(size);
        if (flags & (major >= 4 ? 0x0F : 0xC0)) {
            data = frameData(shared.mid(dataStart, size), major, flags);
            if (!data)
                continue;
            base = 0;
            end = data->size();
        } else {
            data = shared;
        }
        const auto start = embeddedFramesStart(data->constData() + base, end - base, chapter);
        if (!start)
            continue;
        levels.push_back(Level{*data, base + *start, end, depth});
    }
    return true;
}

// ---- MP4 ----------------------------------------------------------------------------------------

// The atoms whose children TagLib reads as atoms, and how many bytes precede the children.
std::optional<int> mp4ChildrenOffset(const char* type)
{
    static constexpr std::array<const char*, 11> kContainers = {"moov", "udta", "mdia", "meta", "ilst", "stbl",
                                                                 "minf", "moof", "traf", "trak", "stsd"};
    for (const char* container : kContainers) {
        if (std::memcmp(type, container, 4) == 0)
            return std::memcmp(type, "meta", 4) == 0 ? 4 : std::memcmp(type, "stsd", 4) == 0 ? 8 : 0;
    }
    return std::nullopt;
}

bool looksLikeMp4(const unsigned char* head)
{
    static constexpr std::array<const char*, 8> kTopLevel = {"ftyp", "moov", "mdat", "free", "skip", "wide", "pnot", "uuid"};
    return std::any_of(kTopLevel.begin(), kTopLevel.end(),
                       [&](const char* type) { return std::memcmp(head + 4, type, 4) == 0; });
}

bool mp4WithinLimits(Source& source)
{
    std::vector<qint64> ends{source.size()};  // the end of each open container, the file's first
    qint64 pos = 0;
    while (!ends.empty()) {
        if (pos + 8 > ends.back()) {
            pos = ends.back();
            ends.pop_back();
            continue;
        }
        unsigned char header[16];
        if (!source.read(pos, header, 8))
            return true;
        qint64 length = bigEndian32(header);
        qint64 headerSize = 8;
        if (length == 1) {
            if (!source.read(pos + 8, header + 8, 8))
                return true;
            length = qint64(quint64(bigEndian32(header + 8)) << 32 | bigEndian32(header + 12));
            headerSize = 16;
        } else if (length == 0) {
            length = source.size() - pos;
        }
        if (length < headerSize)
            return true;  // TagLib stops reading here
        const qint64 end = length > ends.back() - pos ? ends.back() : pos + length;  // a 64-bit length can be huge
        if (const auto offset = mp4ChildrenOffset(reinterpret_cast<const char*>(header + 4))) {
            if (int(ends.size()) > kMaxNesting)
                return false;
            ends.push_back(end);
            pos += headerSize + *offset;
        } else {
            pos = end;
        }
    }
    return true;
}

// ---- RIFF, AIFF ---------------------------------------------------------------------------------

// The ID3v2 chunks of a WAV or AIFF file ("ID3 " or "id3 "), among the top-level chunks.
bool riffWithinLimits(Source& source, bool bigEndian)
{
    return walkChunks(source, bigEndian, true, [&](const unsigned char* header, qint64 pos) -> std::optional<bool> {
        const bool id3 = std::memcmp(header, "ID3 ", 4) == 0 || std::memcmp(header, "id3 ", 4) == 0;
        if (id3 && !id3WithinLimits(source, pos + 8))
            return false;
        return std::nullopt;
    });
}

// ---- MPEG ---------------------------------------------------------------------------------------

int mpegFrameLength(const unsigned char* p) { return mpegFrame(p).length; }

// An MPEG reader takes the first ID3v2 tag before the first audio frame. A file whose first frame lies past
// kFirstFrameWindow is refused before any reader sees it (see firstFrame): only that far is looked at.
bool mpegWithinLimits(Source& source)
{
    constexpr qint64 kChunk = 64 * 1024;
    const qint64 end = std::min(source.size(), kFirstFrameWindow + 8 * 1024);
    for (qint64 base = 0; base < end; base += kChunk - 9) {
        const QByteArray chunk = source.bytes(base, kChunk);
        const auto* data = reinterpret_cast<const unsigned char*>(chunk.constData());
        for (qsizetype i = 0; i + 10 <= chunk.size(); ++i) {
            if (data[i] == 'I' && id3TagLength(data + i))
                return id3WithinLimits(source, base + i);
            if (data[i] != 0xFF)
                continue;
            const int length = mpegFrameLength(data + i);
            unsigned char next[4];
            if (length > 0 && source.read(base + i + length, next, 4) && mpegFrameLength(next) > 0 &&
                (next[1] & 0xFE) == (data[i + 1] & 0xFE) && (next[2] & 0x0C) == (data[i + 2] & 0x0C))
                return true;  // audio before any tag
        }
    }
    return true;
}

// The nesting check on a regular file.
bool nestingWithinLimits(Source& source, const QString& path)
{
    unsigned char head[12] = {};
    if (!source.read(0, head, std::min<qint64>(12, source.size())))
        return true;
    // The MP4 reader walks whatever a file holds when its name calls for it: every file is walked.
    if (!mp4WithinLimits(source))
        return false;
    if (std::memcmp(head, "RIFF", 4) == 0 || std::memcmp(head, "RF64", 4) == 0)
        return riffWithinLimits(source, false);
    if (std::memcmp(head, "FORM", 4) == 0 || std::memcmp(head, "RIFX", 4) == 0)
        return riffWithinLimits(source, true);
    if (std::memcmp(head, "fLaC", 4) == 0 || std::memcmp(head, "OggS", 4) == 0)
        return true;
    if (std::memcmp(head, "ID3", 3) == 0)
        return id3WithinLimits(source, 0);
    // An MP4 file is read as MPEG only when its name says so.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (looksLikeMp4(head) && suffix != QLatin1String("mp3") && suffix != QLatin1String("mp2"))
        return true;
    return mpegWithinLimits(source);
}

}  // namespace

bool isRegularFile(const QString& path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

bool nestingWithinLimits(const RegularFile& file, const QString& path)
{
    Source source(file);
    return source.isRegular() && nestingWithinLimits(source, path);
}

namespace {

bool flacHoldsAudio(Source& source, qint64 pos)
{
    pos += 4;  // "fLaC"
    qint64 minFrame = 0;
    unsigned char header[4];
    bool last = false;
    while (!last) {
        if (!source.read(pos, header, 4))
            return false;
        last = header[0] & 0x80;
        const qint64 length = qint64(header[1]) << 16 | qint64(header[2]) << 8 | header[3];
        unsigned char info[7];
        if ((header[0] & 0x7F) == 0 && length >= 7 && source.read(pos + 4, info, 7))
            minFrame = qint64(info[4]) << 16 | qint64(info[5]) << 8 | info[6];  // STREAMINFO's smallest frame
        pos += 4 + length;
    }
    unsigned char sync[2];
    if (!source.read(pos, sync, 2) || sync[0] != 0xFF || (sync[1] & 0xFE) != 0xF8)
        return false;
    return source.size() >= pos + std::max<qint64>(minFrame, 10);
}

// A whole page with a granule position: some packet of audio ends on it (header pages carry 0).
bool oggHoldsAudio(Source& source)
{
    qint64 pos = 0;
    unsigned char header[27];
    while (source.read(pos, header, 27) && std::memcmp(header, "OggS", 4) == 0) {
        unsigned char lacing[255];
        const int segments = header[26];
        if (!source.read(pos + 27, lacing, segments))
            return false;
        qint64 body = 0;
        for (int i = 0; i < segments; ++i)
            body += lacing[i];
        const qint64 end = pos + 27 + segments + body;
        if (end > source.size())
            return false;
        const quint64 granule = quint64(littleEndian32(header + 10)) << 32 | littleEndian32(header + 6);
        if (granule != 0 && granule != ~quint64(0) && body > 0)
            return true;
        pos = end;
    }
    return false;
}

// Whether the MPEG audio frame at `p` carries an encoder's information (a Xing, Info or VBRI header)
// rather than audio.
bool isInformationFrame(Source& source, qint64 pos, int length)
{
    const QByteArray frame = source.bytes(pos, std::min(length, 48));
    return frame.contains("Xing") || frame.contains("Info") || frame.contains("VBRI");
}

// Whether the bytes at `pos` begin a trailing tag (ID3v1, APE, Lyrics3 or an appended ID3v2 tag): where the audio
// ends before the file does.
bool trailingTagAt(Source& source, qint64 pos)
{
    unsigned char bytes[8] = {};
    const qint64 count = std::min<qint64>(8, source.size() - pos);
    if (count < 3 || !source.read(pos, bytes, count))
        return false;
    return std::memcmp(bytes, "TAG", 3) == 0 || std::memcmp(bytes, "ID3", 3) == 0 ||
           (count == 8 && (std::memcmp(bytes, "APETAGEX", 8) == 0 || std::memcmp(bytes, "LYRICSBE", 8) == 0));
}

}  // namespace

std::optional<qint64> firstFrame(Source& source, qint64 start)
{
    const auto frameAt = [&](qint64 pos, unsigned char* header, bool& adts) -> int {
        if (!source.read(pos, header, 4))
            return 0;
        if (const int length = mpegFrameLength(header)) {
            adts = false;
            return length;
        }
        adts = true;
        return source.read(pos, header, 7) ? adtsFrameLength(header) : 0;
    };
    const auto sameStream = [](const unsigned char* a, const unsigned char* b, bool adts) {
        return adts ? (a[1] & 0xF6) == (b[1] & 0xF6) && (a[2] & 0x3C) == (b[2] & 0x3C)
                    : (a[1] & 0xFE) == (b[1] & 0xFE) && (a[2] & 0x0C) == (b[2] & 0x0C);
    };
    // Whether a run of frames starts at `pos`.
    const auto runAt = [&](qint64 pos) {
        unsigned char first[7] = {}, header[7] = {};
        bool adts = false, nextAdts = false;
        int length = frameAt(pos, first, adts);
        if (length <= 0)
            return false;
        const bool information = !adts && isInformationFrame(source, pos, length);
        for (int frames = 1;; ++frames) {
            if (pos + length > source.size())
                return false;  // cut inside this frame
            pos += length;
            const bool audio = frames > (information ? 1 : 0);
            if (frames >= kFramesInRun && audio)
                return true;
            if (source.size() - pos < 4 || trailingTagAt(source, pos))
                return audio;  // the audio ends here
            length = frameAt(pos, header, nextAdts);
            if (length <= 0 || nextAdts != adts || !sameStream(first, header, adts))
                return false;  // sync-like bytes, not a stream
        }
    };
    const qint64 end = std::min(source.size(), start + kFirstFrameWindow);
    constexpr qint64 kChunk = 64 * 1024;
    for (qint64 base = start; base < end; base += kChunk) {
        const QByteArray chunk = source.bytes(base, std::min(kChunk, end - base));
        const auto* data = reinterpret_cast<const unsigned char*>(chunk.constData());
        for (qsizetype i = 0; i < chunk.size(); ++i) {
            if (data[i] == 0xFF && runAt(base + i))
                return base + i;
        }
    }
    return std::nullopt;
}

namespace {

// The first audio frames of a RIFF/RF64 WAVE file: the "data" chunk holds at least one whole block.
bool waveHoldsAudio(Source& source)
{
    qint64 block = 1;
    return walkChunks(source, false, false, [&](const unsigned char* header, qint64 pos) -> std::optional<bool> {
        if (std::memcmp(header, "fmt ", 4) == 0) {
            unsigned char format[14];
            if (source.read(pos + 8, format, 14))
                block = std::max(1, format[12] | format[13] << 8);
        } else if (std::memcmp(header, "data", 4) == 0) {
            return source.size() >= pos + 8 + block;
        }
        return std::nullopt;
    });
}

// The first audio frames of an AIFF or AIFF-C file: the "SSND" chunk's samples begin with one whole
// frame (every channel's first sample).
bool aiffHoldsAudio(Source& source)
{
    qint64 frame = 1;
    return walkChunks(source, true, false, [&](const unsigned char* header, qint64 pos) -> std::optional<bool> {
        if (std::memcmp(header, "COMM", 4) == 0) {
            unsigned char common[8];
            if (source.read(pos + 8, common, 8))
                frame = std::max<qint64>(1, qint64(common[0] << 8 | common[1]) * ((common[6] << 8 | common[7]) + 7) / 8);
        } else if (std::memcmp(header, "SSND", 4) == 0) {
            unsigned char offset[4];
            return source.read(pos + 8, offset, 4) && source.size() >= pos + 16 + bigEndian32(offset) + frame;
        }
        return std::nullopt;
    });
}

// The first audio packet of a Core Audio file: the "data" chunk (after its edit count) holds a whole
// packet, of the description's constant size or the packet table's first one.
bool cafHoldsAudio(Source& source)
{
    qint64 pos = 8;
    qint64 packet = 0;
    unsigned char header[12];
    while (source.read(pos, header, 12)) {
        const qint64 size = qint64(quint64(bigEndian32(header + 4)) << 32 | bigEndian32(header + 8));
        if (std::memcmp(header, "desc", 4) == 0) {
            unsigned char description[32];
            if (source.read(pos + 12, description, 32) && packet == 0)
                packet = bigEndian32(description + 16);  // bytes per packet; 0 when they vary
        } else if (std::memcmp(header, "pakt", 4) == 0 && packet == 0) {
            unsigned char table[28];
            if (source.read(pos + 12, table, 28)) {
                for (int i = 24; i < 28; ++i) {  // the first packet's size, a variable-length number
                    packet = packet << 7 | (table[i] & 0x7F);
                    if (!(table[i] & 0x80))
                        break;
                }
            }
        } else if (std::memcmp(header, "data", 4) == 0) {
            return source.size() >= pos + 12 + 4 + std::max<qint64>(packet, 1);
        }
        if (size < 0 || size > source.size() - pos - 12)
            return false;  // a chunk that runs to the end or past it, other than the audio
        pos += 12 + size;
    }
    return false;
}

// The first audio of an MP4 file: the movie box is there and the first chunk of its first sound track
// (else of its first track) lies in the file with its first sample whole.
bool mp4HoldsAudio(Source& source)
{
    const auto movieData = Mp4::readMovieBox(source.size(), [&](qint64 offset, qint64 count) {
        return source.bytes(offset, count);
    });
    if (!movieData)
        return false;
    const Mp4::Box movie{"moov", movieData->constData(), movieData->size()};
    // The samples are described by fragments after the movie box (which may follow the tracks).
    if (Mp4::childOf(movie, "mvex"))
        return true;
    std::optional<Mp4::Box> table;
    for (const Mp4::Box& trak : Mp4::childrenOf(movie.data, movie.size)) {
        if (trak.type != "trak")
            continue;
        const auto mdia = Mp4::childOf(trak, "mdia");
        const auto hdlr = mdia ? Mp4::childOf(*mdia, "hdlr") : std::nullopt;
        const auto minf = mdia ? Mp4::childOf(*mdia, "minf") : std::nullopt;
        const auto stbl = minf ? Mp4::childOf(*minf, "stbl") : std::nullopt;
        if (!stbl)
            continue;
        const bool sound = hdlr && hdlr->size >= 12 && QByteArray(hdlr->data + 8, 4) == "soun";
        if (sound || !table)
            table = stbl;
        if (sound)
            break;
    }
    if (!table)
        return false;
    const auto big32 = [](const char* p) { return bigEndian32(reinterpret_cast<const unsigned char*>(p)); };
    qint64 chunk = -1;
    if (const auto stco = Mp4::childOf(*table, "stco"); stco && stco->size >= 12 && big32(stco->data + 4) > 0)
        chunk = big32(stco->data + 8);
    else if (const auto co64 = Mp4::childOf(*table, "co64"); co64 && co64->size >= 16 && big32(co64->data + 4) > 0)
        chunk = qint64(quint64(big32(co64->data + 8)) << 32 | big32(co64->data + 12));
    qint64 sample = 1;
    if (const auto stsz = Mp4::childOf(*table, "stsz"); stsz && stsz->size >= 12) {
        sample = big32(stsz->data + 4);  // the size of every sample, or 0 with one size per sample
        if (sample == 0 && stsz->size >= 16 && big32(stsz->data + 8) > 0)
            sample = big32(stsz->data + 12);
    }
    return chunk >= 0 && sample > 0 && chunk + sample <= source.size();
}

// The audio check on a regular file: the first audio frames of every format the library takes can be
// read. A file of no known kind is left to the readers. Where an MPEG audio or ADTS stream's frames are found,
// `screening` is told where.
bool holdsAudio(Source& source, const QString& path, Screening& screening)
{
    unsigned char head[12] = {};
    if (!source.read(0, head, std::min<qint64>(12, source.size())))
        return true;
    if ((std::memcmp(head, "RIFF", 4) == 0 || std::memcmp(head, "RF64", 4) == 0) && std::memcmp(head + 8, "WAVE", 4) == 0)
        return waveHoldsAudio(source);
    if (std::memcmp(head, "FORM", 4) == 0 && (std::memcmp(head + 8, "AIFF", 4) == 0 || std::memcmp(head + 8, "AIFC", 4) == 0))
        return aiffHoldsAudio(source);
    if (std::memcmp(head, "caff", 4) == 0)
        return cafHoldsAudio(source);
    if (std::memcmp(head, "OggS", 4) == 0)
        return oggHoldsAudio(source);
    if (looksLikeMp4(head))
        return mp4HoldsAudio(source);
    // FLAC, MPEG audio and AAC may follow ID3v2 tags, one after the other.
    qint64 start = 0;
    unsigned char tagHeader[10];
    while (source.read(start, tagHeader, 10)) {
        const auto tag = id3TagLength(tagHeader);
        if (!tag)
            break;
        start += *tag;
        if (start >= source.size())
            return false;  // the file ends inside its tag
    }
    unsigned char magic[4];
    if (source.read(start, magic, 4) && std::memcmp(magic, "fLaC", 4) == 0)
        return flacHoldsAudio(source, start);
    if (source.read(start, magic, 4) && std::memcmp(magic, "ADIF", 4) == 0)
        return true;  // raw AAC without frame headers: left to the readers
    // A file named .flac without the marker there may still be misnamed MPEG audio.
    const QString suffix = QFileInfo(path).suffix().toLower();
    const bool framed = start > 0 || suffix == QLatin1String("mp3") || suffix == QLatin1String("mp2") ||
                        suffix == QLatin1String("flac") ||
                        suffix == QLatin1String("aac") || (head[0] == 0xFF && (head[1] & 0xE0) == 0xE0);
    if (!framed)
        return true;
    screening.streamStart = start;
    screening.firstFrame = firstFrame(source, start);
    return screening.firstFrame.has_value();
}

}  // namespace

MpegFrame mpegFrame(const unsigned char* p)
{
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0)
        return {};
    const int version = (p[1] >> 3) & 0x03;  // 0: 2.5, 2: 2, 3: 1
    const int layer = (p[1] >> 1) & 0x03;    // 1: III, 2: II, 3: I
    const int bitrateIndex = p[2] >> 4;
    const int rateIndex = (p[2] >> 2) & 0x03;
    if (version == 1 || layer == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
        return {};
    static constexpr int kBitrates[2][3][15] = {
        {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
         {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
         {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
        {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};
    static constexpr int kRates[3] = {44100, 48000, 32000};
    const bool mpeg1 = version == 3;
    const int layerIndex = 3 - layer;  // 0: I, 1: II, 2: III
    MpegFrame frame;
    frame.bitrate = kBitrates[mpeg1 ? 0 : 1][layerIndex][bitrateIndex] * 1000;
    frame.rate = kRates[rateIndex] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
    const int padding = (p[2] >> 1) & 0x01;
    if (layerIndex == 0) {
        frame.length = (12 * frame.bitrate / frame.rate + padding) * 4;
        frame.samples = 384;
    } else {
        const int factor = (layerIndex == 2 && !mpeg1) ? 72 : 144;
        frame.length = factor * frame.bitrate / frame.rate + padding;
        frame.samples = (layerIndex == 2 && !mpeg1) ? 576 : 1152;
    }
    return frame;
}

int adtsFrameLength(const unsigned char* p)
{
    if (p[0] != 0xFF || (p[1] & 0xF6) != 0xF0 || ((p[2] >> 2) & 0x0F) > 12)
        return 0;
    const int length = (p[3] & 0x03) << 11 | p[4] << 3 | p[5] >> 5;
    return length >= 7 ? length : 0;
}

Screening screen(const RegularFile& file, const QString& path)
{
    Screening screening;
    Source source(file);
    if (!source.isRegular())
        return screening;
    screening.regular = true;
    screening.head = source.bytes(0, 12);
    screening.nestingWithinLimits = nestingWithinLimits(source, path);
    screening.holdsAudio = holdsAudio(source, path, screening);
    return screening;
}

}  // namespace sondrel::MediaFileCheck
