#include "platform/PlayableLength.h"

#include "platform/FileWindow.h"
#include "platform/MediaFileCheck.h"
#include "platform/Mp4Boxes.h"
#include "platform/RegularFile.h"

#include <QFile>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace sondrel::PlayableLength {

namespace {

using FileBytes::bigEndian32;
using FileBytes::littleEndian32;
using FileBytes::littleEndian64;

quint16 bigEndian16(const unsigned char* p) { return quint16(p[0] << 8 | p[1]); }
quint64 bigEndian64(const unsigned char* p) { return quint64(bigEndian32(p)) << 32 | bigEndian32(p + 4); }

// The length of an ID3v2 tag at the start of the file (header, body, footer), or 0.
qint64 leadingId3Length(FileWindow& source)
{
    unsigned char h[10];
    if (!source.read(0, h, 10) || std::memcmp(h, "ID3", 3) != 0 || ((h[6] | h[7] | h[8] | h[9]) & 0x80))
        return 0;
    return 10 + (qint64(h[6]) << 21 | qint64(h[7]) << 14 | qint64(h[8]) << 7 | h[9]) + ((h[5] & 0x10) ? 10 : 0);
}

// ---- FLAC ---------------------------------------------------------------------------------------

quint8 crc8(const unsigned char* data, qint64 size)
{
    quint8 crc = 0;
    for (qint64 i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = quint8((crc & 0x80) ? (crc << 1) ^ 0x07 : crc << 1);
    }
    return crc;
}

quint16 crc16(const unsigned char* data, qint64 size)
{
    static const std::array<quint16, 256> table = [] {
        std::array<quint16, 256> t{};
        for (int i = 0; i < 256; ++i) {
            quint16 r = quint16(i << 8);
            for (int bit = 0; bit < 8; ++bit)
                r = quint16((r & 0x8000) ? (r << 1) ^ 0x8005 : r << 1);
            t[size_t(i)] = r;
        }
        return t;
    }();
    quint16 crc = 0;
    for (qint64 i = 0; i < size; ++i)
        crc = quint16(crc << 8) ^ table[size_t((crc >> 8) ^ data[i])];
    return crc;
}

// A FLAC frame header at `p` (with `available` bytes after it) whose CRC-8 holds: the first sample it codes
// (`fixedBlock`: the stream's block size when frames are numbered rather than their samples) and its block size.
struct FlacFrame {
    quint64 first = 0;
    quint32 samples = 0;
};
std::optional<FlacFrame> flacFrameAt(const unsigned char* p, qint64 available, quint32 fixedBlock)
{
    if (available < 6 || p[0] != 0xFF || (p[1] & 0xFE) != 0xF8 || (p[3] & 0x01) || ((p[3] >> 1) & 0x07) == 3 ||
        ((p[3] >> 1) & 0x07) == 7 || (p[2] >> 4) == 0 || (p[2] & 0x0F) == 0x0F || (p[3] >> 4) > 10)
        return std::nullopt;
    const bool variable = p[1] & 0x01;
    // The frame or sample number, coded as UTF-8 is (up to 7 bytes).
    qint64 pos = 4;
    quint64 number = p[pos];
    int more = 0;
    if (!(number & 0x80)) {
        more = 0;
    } else if ((number & 0xE0) == 0xC0) {
        number &= 0x1F, more = 1;
    } else if ((number & 0xF0) == 0xE0) {
        number &= 0x0F, more = 2;
    } else if ((number & 0xF8) == 0xF0) {
        number &= 0x07, more = 3;
    } else if ((number & 0xFC) == 0xF8) {
        number &= 0x03, more = 4;
    } else if ((number & 0xFE) == 0xFC) {
        number &= 0x01, more = 5;
    } else if (number == 0xFE && variable) {
        number = 0, more = 6;
    } else {
        return std::nullopt;
    }
    if (pos + 1 + more + 3 > available)
        return std::nullopt;
    for (int i = 0; i < more; ++i) {
        const unsigned char c = p[++pos];
        if ((c & 0xC0) != 0x80)
            return std::nullopt;
        number = number << 6 | (c & 0x3F);
    }
    ++pos;
    const int sizeCode = p[2] >> 4;
    quint32 samples = 0;
    if (sizeCode == 1)
        samples = 192;
    else if (sizeCode <= 5)
        samples = 576u << (sizeCode - 2);
    else if (sizeCode == 6)
        samples = quint32(p[pos++]) + 1;
    else if (sizeCode == 7)
        samples = quint32(bigEndian16(p + pos)) + 1, pos += 2;
    else
        samples = 256u << (sizeCode - 8);
    const int rateCode = p[2] & 0x0F;
    pos += rateCode == 12 ? 1 : (rateCode == 13 || rateCode == 14) ? 2 : 0;
    if (pos + 1 > available || crc8(p, pos) != p[pos])
        return std::nullopt;
    return FlacFrame{variable ? number : number * fixedBlock, samples};
}

std::optional<Held> flac(FileWindow& source, qint64 start)
{
    qint64 pos = start + 4;
    unsigned char header[4];
    unsigned char info[18] = {};
    bool haveInfo = false;
    for (bool last = false; !last;) {
        if (!source.read(pos, header, 4))
            return std::nullopt;
        last = header[0] & 0x80;
        const qint64 length = qint64(header[1]) << 16 | qint64(header[2]) << 8 | header[3];
        if ((header[0] & 0x7F) == 0 && length >= 18)
            haveInfo = source.read(pos + 4, info, 18);
        pos += 4 + length;
    }
    if (!haveInfo)
        return std::nullopt;
    const quint32 maxBlock = bigEndian16(info + 2);
    const qint64 maxFrame = qint64(info[7]) << 16 | qint64(info[8]) << 8 | info[9];
    const quint32 rate = quint32(info[10]) << 12 | quint32(info[11]) << 4 | info[12] >> 4;
    const quint64 total = quint64(info[13] & 0x0F) << 32 | bigEndian32(info + 14);
    if (rate == 0 || pos >= source.size())
        return std::nullopt;
    // Frames numbered rather than their samples all have the first frame's block size but the last.
    quint32 fixedBlock = maxBlock;
    unsigned char first[16];
    if (source.read(pos, first, std::min<qint64>(16, source.size() - pos)))
        if (const auto frame = flacFrameAt(first, std::min<qint64>(16, source.size() - pos), 0); frame && !(first[1] & 0x01))
            fixedBlock = frame->samples;
    // The last frame begins within a frame's length of the end: its header is the last one whose CRC holds.
    const qint64 tailLength = std::min(source.size() - pos, maxFrame > 0 ? 2 * maxFrame + 64 : qint64(1) << 20);
    const qint64 tailStart = source.size() - tailLength;
    const QByteArray tail = source.bytes(tailStart, tailLength);
    const auto* bytes = reinterpret_cast<const unsigned char*>(tail.constData());
    // Whether the frame at `i` is whole up to `end`: its CRC-16 is the two bytes before it.
    const auto wholeUpTo = [&](qint64 i, qint64 end) {
        return end - i >= 8 && crc16(bytes + i, end - i - 2) == bigEndian16(bytes + end - 2);
    };
    if (total == 0) {
        // No count in the header (a stream written where its writer could not go back to it): the length is
        // the end of the last whole frame, one that ends at the file's end or where a later frame begins.
        std::vector<qint64> later;
        for (qint64 i = tail.size() - 2; i >= 0; --i) {
            if (bytes[i] != 0xFF)
                continue;
            const auto frame = flacFrameAt(bytes + i, tail.size() - i, fixedBlock);
            if (!frame)
                continue;
            bool whole = wholeUpTo(i, tail.size());
            for (auto next = later.rbegin(); !whole && next != later.rend(); ++next)
                whole = wholeUpTo(i, *next);
            if (whole) {
                const double seconds = double(frame->first + frame->samples) / rate;
                return Held{seconds, seconds};
            }
            later.push_back(i);
        }
        return std::nullopt;
    }
    for (qint64 i = tail.size() - 2; i >= 0; --i) {
        if (bytes[i] != 0xFF)
            continue;
        const auto frame = flacFrameAt(bytes + i, tail.size() - i, fixedBlock);
        if (!frame || frame->first >= total)
            continue;
        // A frame that reaches the file's end is whole when its CRC-16, the last two bytes, holds.
        const quint64 held = std::min<quint64>(total, wholeUpTo(i, tail.size()) ? frame->first + frame->samples : frame->first);
        return Held{double(held) / rate, double(total) / rate};
    }
    return std::nullopt;
}

// ---- WAV, AIFF ----------------------------------------------------------------------------------

std::optional<Held> wave(FileWindow& source)
{
    qint64 byteRate = 0, block = 1;
    std::optional<Held> held;
    FileBytes::walkChunks(source, false, false, [&](const unsigned char* header, qint64 pos) -> std::optional<bool> {
        unsigned char format[14];
        if (std::memcmp(header, "fmt ", 4) == 0 && source.read(pos + 8, format, 14)) {
            byteRate = littleEndian32(format + 8);
            block = std::max(1, format[12] | format[13] << 8);
        } else if (std::memcmp(header, "data", 4) == 0) {
            const qint64 declared = littleEndian32(header + 4);
            // A size left open (0 or all ones) by a writer that never came back to it declares nothing.
            if (byteRate > 0 && declared > 0 && declared != 0xFFFFFFFF) {
                const qint64 inFile = std::min(declared, source.size() - pos - 8);
                held = Held{double(inFile - inFile % block) / byteRate, double(declared - declared % block) / byteRate};
            }
            return true;
        }
        return std::nullopt;
    });
    return held;
}

// An 80-bit IEEE extended number (AIFF's sample rate).
double extended(const unsigned char* p)
{
    const int exponent = ((p[0] & 0x7F) << 8 | p[1]) - 16383;
    const double value = std::ldexp(double(bigEndian64(p + 2)), exponent - 63);
    return (p[0] & 0x80) ? -value : value;
}

std::optional<Held> aiff(FileWindow& source, bool compressed)
{
    qint64 frames = -1, frameBytes = 0;
    double rate = 0;
    bool pcm = !compressed;
    std::optional<Held> held;
    FileBytes::walkChunks(source, true, false, [&](const unsigned char* header, qint64 pos) -> std::optional<bool> {
        unsigned char common[22];
        if (std::memcmp(header, "COMM", 4) == 0 && source.read(pos + 8, common, compressed ? 22 : 18)) {
            frames = bigEndian32(common + 2);
            frameBytes = qint64(bigEndian16(common)) * ((bigEndian16(common + 6) + 7) / 8);
            rate = extended(common + 8);
            if (compressed)
                pcm = std::memcmp(common + 18, "NONE", 4) == 0 || std::memcmp(common + 18, "sowt", 4) == 0;
        } else if (std::memcmp(header, "SSND", 4) == 0) {
            unsigned char offset[4];
            // Below 1 Hz (down to a denormal number), frames over the rate pass any length a double holds.
            if (pcm && frames > 0 && frameBytes > 0 && rate >= 1 && source.read(pos + 8, offset, 4)) {
                const qint64 first = pos + 16 + bigEndian32(offset);
                const qint64 end = std::min(source.size(), pos + 8 + qint64(bigEndian32(header + 4)));
                const qint64 inFile = std::clamp<qint64>((end - first) / frameBytes, 0, frames);
                held = Held{double(inFile) / rate, double(frames) / rate};
            }
            return true;
        }
        return std::nullopt;
    });
    return held;
}

// ---- MP4 ----------------------------------------------------------------------------------------

// The samples of a fragmented file's track `trackId`: what the fragments after the movie box ("moof") list of
// it, in media time units, those whose bytes lie in the file and all. `defaults`: the track's defaults in the
// movie box ("trex"), when there.
std::optional<Held> fragments(FileWindow& source, quint32 trackId, const std::optional<Mp4::Box>& defaults)
{
    const auto u32 = [](const char* p) { return bigEndian32(reinterpret_cast<const unsigned char*>(p)); };
    const quint32 trexDuration = defaults && defaults->size >= 24 ? u32(defaults->data + 12) : 0;
    const quint32 trexSize = defaults && defaults->size >= 24 ? u32(defaults->data + 16) : 0;
    double heldTime = 0, totalTime = 0;
    bool complete = true;
    constexpr qint64 kMaxFragmentBox = 64 * 1024 * 1024;
    const auto read = [&](qint64 offset, qint64 count) { return source.bytes(offset, count); };
    Mp4::forEachTopLevelBox(source.size(), read, [&](const Mp4::TopLevelBox& box) {
        if (box.type == "moof" && !box.pastEnd && box.size <= quint64(kMaxFragmentBox)) {
            const qint64 at = box.offset;
            const QByteArray moof = source.bytes(at + box.headerSize, qint64(box.size) - box.headerSize);
            for (const Mp4::Box& traf : Mp4::childrenOf(moof.constData(), moof.size())) {
                const auto tfhd = traf.type == "traf" ? Mp4::childOf(traf, "tfhd") : std::nullopt;
                if (!tfhd || tfhd->size < 8 || u32(tfhd->data + 4) != trackId)
                    continue;
                const quint32 flags = u32(tfhd->data) & 0xFFFFFF;
                qint64 field = 8;
                qint64 base = at;  // the fragment's start, unless the header gives a base
                if (flags & 0x01) {
                    const auto* offset = reinterpret_cast<const unsigned char*>(tfhd->data + field);
                    base = field + 8 <= tfhd->size ? qint64(bigEndian64(offset) & ((quint64(1) << 62) - 1)) : -1;
                    field += 8;
                }
                if (flags & 0x02)
                    field += 4;
                const auto optional = [&](quint32 bit, quint32 fallback) {
                    if (!(flags & bit))
                        return fallback;
                    field += 4;
                    return field <= tfhd->size ? u32(tfhd->data + field - 4) : 0u;
                };
                const quint32 defaultDuration = optional(0x08, trexDuration);
                const quint32 defaultSize = optional(0x10, trexSize);
                qint64 position = base;
                for (const Mp4::Box& trun : Mp4::childrenOf(traf.data, traf.size)) {
                    if (trun.type != "trun" || trun.size < 8)
                        continue;
                    const quint32 runFlags = u32(trun.data) & 0xFFFFFF;
                    qint64 entry = 8;
                    if (runFlags & 0x01) {
                        position = entry + 4 <= trun.size ? base + qint32(u32(trun.data + entry)) : -1;
                        entry += 4;
                    }
                    if (runFlags & 0x04)
                        entry += 4;
                    const qint64 entrySize = 4 * ((runFlags & 0x100 ? 1 : 0) + (runFlags & 0x200 ? 1 : 0) +
                                                  (runFlags & 0x400 ? 1 : 0) + (runFlags & 0x800 ? 1 : 0));
                    const qint64 listed = u32(trun.data + 4);
                    if (entrySize == 0) {
                        // Samples all of the defaults: counted at once.
                        const qint64 fit = !complete || position < 0 || defaultSize == 0 || position > source.size()
                                               ? 0
                                               : (source.size() - position) / defaultSize;
                        totalTime += double(listed) * defaultDuration;
                        heldTime += double(std::min(listed, fit)) * defaultDuration;
                        complete = complete && fit >= listed;
                        position = defaultSize && position >= 0 && listed <= (source.size() - position) / defaultSize
                                       ? position + listed * defaultSize
                                       : -1;
                        continue;
                    }
                    const qint64 count = std::min<qint64>(listed, std::max<qint64>(0, trun.size - entry) / entrySize);
                    for (qint64 i = 0; i < count; ++i, entry += entrySize) {
                        const char* e = trun.data + entry;
                        const quint32 duration = runFlags & 0x100 ? u32(e) : defaultDuration;
                        const quint32 bytes = runFlags & 0x200 ? u32(e + (runFlags & 0x100 ? 4 : 0)) : defaultSize;
                        complete = complete && position >= 0 && bytes <= source.size() - position;
                        totalTime += duration;
                        if (complete)
                            heldTime += duration, position += bytes;
                    }
                }
            }
        }
        return true;
    });
    if (totalTime <= 0)
        return std::nullopt;
    return Held{heldTime, totalTime};
}

// Where the file's top-level media data boxes ("mdat") hold bytes: from each one's payload to its end, or to the
// file's end where the box runs past it. Samples an index places anywhere else are not held.
QList<std::pair<qint64, qint64>> mediaData(FileWindow& source)
{
    QList<std::pair<qint64, qint64>> extents;
    const auto read = [&](qint64 offset, qint64 count) { return source.bytes(offset, count); };
    Mp4::forEachTopLevelBox(source.size(), read, [&](const Mp4::TopLevelBox& box) {
        if (box.type == "mdat")
            extents.append({box.offset + box.headerSize, box.pastEnd ? source.size() : box.offset + qint64(box.size)});
        return true;
    });
    return extents;
}

std::optional<Held> mp4(FileWindow& source)
{
    const auto movieData = Mp4::readMovieBox(source.size(), [&](qint64 offset, qint64 count) {
        return source.bytes(offset, count);
    });
    if (!movieData)
        return std::nullopt;
    const Mp4::Box movie{"moov", movieData->constData(), movieData->size()};
    std::optional<Mp4::Box> table, mediaHeader, trackHeader;
    for (const Mp4::Box& trak : Mp4::childrenOf(movie.data, movie.size)) {
        const auto mdia = trak.type == "trak" ? Mp4::childOf(trak, "mdia") : std::nullopt;
        const auto hdlr = mdia ? Mp4::childOf(*mdia, "hdlr") : std::nullopt;
        if (!hdlr || hdlr->size < 12 || QByteArray(hdlr->data + 8, 4) != "soun")
            continue;
        const auto minf = Mp4::childOf(*mdia, "minf");
        table = minf ? Mp4::childOf(*minf, "stbl") : std::nullopt;
        mediaHeader = Mp4::childOf(*mdia, "mdhd");
        trackHeader = Mp4::childOf(trak, "tkhd");
        break;
    }
    const auto at = [](const Mp4::Box& box, qint64 offset) {
        return offset + 4 <= box.size ? bigEndian32(reinterpret_cast<const unsigned char*>(box.data + offset)) : 0u;
    };
    if (!mediaHeader || mediaHeader->size < 24)
        return std::nullopt;
    const qint64 timescale = at(*mediaHeader, mediaHeader->data[0] == 1 ? 20 : 12);
    if (const auto extends = Mp4::childOf(movie, "mvex")) {
        // Fragments after the movie box list the samples.
        if (timescale <= 0 || !trackHeader || trackHeader->size < 24)
            return std::nullopt;
        const quint32 trackId = at(*trackHeader, trackHeader->data[0] == 1 ? 20 : 12);
        std::optional<Mp4::Box> defaults;
        for (const Mp4::Box& trex : Mp4::childrenOf(extends->data, extends->size))
            if (trex.type == "trex" && trex.size >= 24 && at(trex, 4) == trackId)
                defaults = trex;
        const auto held = fragments(source, trackId, defaults);
        if (!held)
            return std::nullopt;
        return Held{held->seconds / double(timescale), held->declared / double(timescale)};
    }
    if (!table)
        return std::nullopt;
    const auto stts = Mp4::childOf(*table, "stts");
    const auto stsc = Mp4::childOf(*table, "stsc");
    const auto stsz = Mp4::childOf(*table, "stsz");
    auto offsets = Mp4::childOf(*table, "stco");
    const bool wide = !offsets;
    if (wide)
        offsets = Mp4::childOf(*table, "co64");
    if (timescale <= 0 || !stts || !stsc || !stsz || !offsets || stsz->size < 12)
        return std::nullopt;

    // The samples whose bytes lie in the file, chunk after chunk, up to the first that does not; a chunk that
    // starts in a media data box ends with it, and one placed past a media data box's end and in none is not
    // held (a cut file with its index after the media data places samples in the index or beyond).
    const QList<std::pair<qint64, qint64>> extents = mediaData(source);
    const auto heldEnd = [&](qint64 offset) -> qint64 {
        for (const auto& [start, end] : extents)
            if (offset >= start && offset < end)
                return end;
        for (const auto& [start, end] : extents)
            if (offset >= end)
                return -1;  // past the media data, in the index or beyond
        return offset >= 0 && offset < source.size() ? source.size() : -1;
    };
    const qint64 uniformSize = at(*stsz, 4);
    // Sizes listed one by one cover no more samples than the table holds.
    const qint64 sampleCount = uniformSize ? at(*stsz, 8) : std::min<qint64>(at(*stsz, 8), (stsz->size - 12) / 4);
    const qint64 chunkCount = std::min<qint64>(at(*offsets, 4), (offsets->size - 8) / (wide ? 8 : 4));
    const qint64 runs = std::min<qint64>(at(*stsc, 4), (stsc->size - 8) / 12);
    qint64 sample = 0, run = 0;
    bool complete = true;
    for (qint64 chunk = 0; chunk < chunkCount && sample < sampleCount && complete; ++chunk) {
        while (run + 1 < runs && at(*stsc, 8 + (run + 1) * 12) <= chunk + 1)
            ++run;
        const qint64 perChunk = runs > 0 ? at(*stsc, 8 + run * 12 + 4) : 0;
        qint64 offset = wide ? qint64(quint64(at(*offsets, 8 + chunk * 8)) << 32 | at(*offsets, 12 + chunk * 8))
                             : qint64(at(*offsets, 8 + chunk * 4));
        if (uniformSize) {
            // Samples of one size: those that fit between the chunk's offset and the file's end, counted at once
            // (one by one, chunks that all start at the same place could count billions).
            const qint64 wanted = std::min(perChunk, sampleCount - sample);
            const qint64 end = heldEnd(offset);
            const qint64 fit = end < 0 ? 0 : (end - offset) / uniformSize;
            sample += std::min(wanted, fit);
            complete = fit >= wanted;
            continue;
        }
        const qint64 end = heldEnd(offset);
        for (qint64 i = 0; i < perChunk && sample < sampleCount; ++i) {
            const qint64 size = at(*stsz, 12 + sample * 4);
            if (end < 0 || size > end - offset) {
                complete = false;
                break;
            }
            offset += size;
            ++sample;
        }
    }
    // The samples' durations: those held, and all (a count times a delta can pass 64 bits).
    double heldTime = 0, totalTime = 0;
    qint64 counted = 0;
    const qint64 entries = std::min<qint64>(at(*stts, 4), (stts->size - 8) / 8);
    for (qint64 e = 0; e < entries; ++e) {
        const qint64 count = at(*stts, 8 + e * 8);
        const qint64 delta = at(*stts, 12 + e * 8);
        totalTime += double(count) * double(delta);
        heldTime += double(std::clamp<qint64>(sample - counted, 0, count)) * double(delta);
        counted += count;
    }
    if (totalTime <= 0)
        return std::nullopt;
    return Held{heldTime / double(timescale), totalTime / double(timescale)};
}

// ---- MPEG ---------------------------------------------------------------------------------------

// Same version, layer and sampling rate.
bool sameStream(const unsigned char* a, const unsigned char* b)
{
    return (a[1] & 0xFE) == (b[1] & 0xFE) && (a[2] & 0x0C) == (b[2] & 0x0C);
}

// Where the audio ends: before an APE tag and an ID3v1 tag at the file's end, in either order.
qint64 mpegStreamEnd(FileWindow& source)
{
    qint64 end = source.size();
    for (int tags = 0; tags < 2; ++tags) {
        unsigned char footer[32];
        if (end >= 128 && source.read(end - 128, footer, 3) && std::memcmp(footer, "TAG", 3) == 0) {
            end -= 128;
        } else if (end >= 32 && source.read(end - 32, footer, 32) && std::memcmp(footer, "APETAGEX", 8) == 0) {
            const qint64 length = qint64(littleEndian32(footer + 12)) + ((littleEndian32(footer + 20) & 0x80000000u) ? 32 : 0);
            if (length < 32 || length > end)
                break;
            end -= length;
        } else {
            break;
        }
    }
    return end;
}

// A frame of the stream whose first header is `reference` at `pos`, followed by another one (or by the end).
MediaFileCheck::MpegFrame frameAt(FileWindow& source, qint64 pos, qint64 end, const unsigned char* reference)
{
    unsigned char header[4], next[4];
    if (pos + 4 > end || !source.read(pos, header, 4) || !sameStream(header, reference))
        return {};
    const MediaFileCheck::MpegFrame frame = MediaFileCheck::mpegFrame(header);
    if (frame.length == 0 || pos + frame.length > end)
        return {};
    if (pos + frame.length + 4 <= end &&
        (!source.read(pos + frame.length, next, 4) || !sameStream(next, reference) ||
         MediaFileCheck::mpegFrame(next).length == 0))
        return {};
    return frame;
}

// The first frame of the stream at or after `from`, within `range` bytes; -1 when there is none.
qint64 findFrame(FileWindow& source, qint64 from, qint64 range, qint64 end, const unsigned char* reference)
{
    const QByteArray bytes = source.bytes(from, std::min(range, end - from));
    for (qsizetype i = 0; i + 1 < bytes.size(); ++i) {
        if (uchar(bytes[i]) == 0xFF && (uchar(bytes[i + 1]) & 0xE0) == 0xE0 &&
            frameAt(source, from + i, end, reference).length > 0)
            return from + i;
    }
    return -1;
}

// Whether frames found at a quarter, half and three quarters of the stream and near its end all have the
// first frame's bit rate.
bool looksConstant(FileWindow& source, qint64 first, qint64 end, const unsigned char* reference, int bitrate,
                   int frameLength)
{
    constexpr qint64 kRange = 16 * 1024;
    const qint64 span = end - first;
    const std::array<qint64, 4> probes = {first + span / 4, first + span / 2, first + span * 3 / 4,
                                          std::max(first, end - 4 * qint64(frameLength) - 8)};
    for (const qint64 probe : probes) {
        const qint64 pos = findFrame(source, probe, kRange, end, reference);
        if (pos < 0 || frameAt(source, pos, end, reference).bitrate != bitrate)
            return false;
    }
    return true;
}

}  // namespace

std::optional<Held> ofContainer(const RegularFile& file)
{
    FileWindow source(file);
    unsigned char head[12] = {};
    if (!source.isRegular() || !source.read(0, head, 12))
        return std::nullopt;
    if (std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0)
        return wave(source);
    if (std::memcmp(head, "FORM", 4) == 0 && std::memcmp(head + 8, "AIFF", 4) == 0)
        return aiff(source, false);
    if (std::memcmp(head, "FORM", 4) == 0 && std::memcmp(head + 8, "AIFC", 4) == 0)
        return aiff(source, true);
    if (std::memcmp(head + 4, "ftyp", 4) == 0 || std::memcmp(head + 4, "moov", 4) == 0)
        return mp4(source);
    const qint64 start = leadingId3Length(source);
    unsigned char magic[4];
    if (source.read(start, magic, 4) && std::memcmp(magic, "fLaC", 4) == 0)
        return flac(source, start);
    return std::nullopt;
}

std::optional<double> mpegFrames(const RegularFile& file, qint64 firstFrame, bool constantByRate)
{
    FileWindow source(file);
    const qint64 end = mpegStreamEnd(source);
    unsigned char reference[4];
    if (!source.isRegular() || firstFrame < 0 || !source.read(firstFrame, reference, 4))
        return std::nullopt;
    MediaFileCheck::MpegFrame first = frameAt(source, firstFrame, end, reference);
    if (first.length == 0)
        return std::nullopt;
    const QByteArray opening = source.bytes(firstFrame, std::min(first.length, 48));
    if (opening.contains("Xing") || opening.contains("Info") || opening.contains("VBRI")) {
        firstFrame += first.length;  // the encoder's information, no audio
        first = frameAt(source, firstFrame, end, reference);
        if (first.length == 0)
            return std::nullopt;
    }
    if (constantByRate && looksConstant(source, firstFrame, end, reference, first.bitrate, first.length))
        return std::nullopt;
    qint64 samples = 0, frames = 0;
    for (qint64 pos = firstFrame; pos + 4 <= end;) {
        unsigned char header[4];
        if (!source.read(pos, header, 4))
            break;
        const MediaFileCheck::MpegFrame frame = sameStream(header, reference) ? MediaFileCheck::mpegFrame(header)
                                                                              : MediaFileCheck::MpegFrame{};
        if (frame.length > 0) {
            if (pos + frame.length > end)
                break;  // a cut last frame does not play
            samples += frame.samples;
            ++frames;
            pos += frame.length;
            continue;
        }
        // Bytes that are no frame of the stream: the next frame after them, if any.
        pos = findFrame(source, pos + 1, 64 * 1024, end, reference);
        if (pos < 0)
            break;
    }
    if (frames < 2)
        return std::nullopt;
    return double(samples) / first.rate;
}

std::optional<double> opus(const RegularFile& file)
{
    FileWindow source(file);
    unsigned char page[27 + 255];
    if (!source.isRegular() || !source.read(0, page, 27) || std::memcmp(page, "OggS", 4) != 0)
        return std::nullopt;
    const quint32 serial = littleEndian32(page + 14);
    const qint64 headSize = 27 + page[26];
    unsigned char head[12];
    if (!source.read(headSize, head, 12) || std::memcmp(head, "OpusHead", 8) != 0)
        return std::nullopt;
    const qint64 preSkip = head[10] | head[11] << 8;

    // The samples of an Opus packet, from its table-of-contents byte (and frame count).
    const auto packetSamples = [](const unsigned char* packet, qint64 size) -> qint64 {
        if (size < 1)
            return 0;
        const int config = packet[0] >> 3;
        static constexpr int kSilk[4] = {480, 960, 1920, 2880};
        static constexpr int kCelt[4] = {120, 240, 480, 960};
        const int frameSamples = config < 12 ? kSilk[config % 4] : config < 16 ? (config % 2 ? 960 : 480) : kCelt[config % 4];
        const int code = packet[0] & 0x03;
        const int frames = code == 0 ? 1 : code < 3 ? 2 : size >= 2 ? (packet[1] & 0x3F) : 0;
        return qint64(frames) * frameSamples;
    };

    // The first page that ends an audio packet: its granule position less the samples of the packets ending on it.
    std::optional<qint64> start;
    for (qint64 pos = 0; !start && source.read(pos, page, 27) && std::memcmp(page, "OggS", 4) == 0;) {
        const int segments = page[26];
        if (!source.read(pos + 27, page + 27, segments))
            return std::nullopt;
        qint64 body = 0;
        for (int i = 0; i < segments; ++i)
            body += page[27 + i];
        const qint64 granule = qint64(littleEndian64(page + 6));
        if (littleEndian32(page + 14) == serial && granule > 0 && pos > 0) {
            if (page[5] & 0x01)
                return std::nullopt;  // a packet continued from the page before: its samples are not counted here
            const QByteArray bytes = source.bytes(pos + 27 + segments, body);
            if (bytes.size() < body)
                return std::nullopt;
            qint64 samples = 0, packetStart = 0, packetSize = 0;
            for (int i = 0; i < segments; ++i) {
                packetSize += page[27 + i];
                if (page[27 + i] == 255)
                    continue;
                samples += packetSamples(reinterpret_cast<const unsigned char*>(bytes.constData()) + packetStart, packetSize);
                packetStart += packetSize;
                packetSize = 0;
            }
            start = std::max<qint64>(0, granule - samples);
        }
        pos += 27 + segments + body;
    }
    if (!start)
        return std::nullopt;

    // The last page of the stream that lies whole in the file and ends a packet.
    const qint64 tailLength = std::min<qint64>(source.size(), 256 * 1024);
    const QByteArray tail = source.bytes(source.size() - tailLength, tailLength);
    const auto* bytes = reinterpret_cast<const unsigned char*>(tail.constData());
    for (qint64 i = tail.size() - 27; i >= 0; --i) {
        if (std::memcmp(bytes + i, "OggS", 4) != 0 || littleEndian32(bytes + i + 14) != serial)
            continue;
        const int segments = bytes[i + 26];
        if (i + 27 + segments > tail.size())
            continue;
        qint64 body = 0;
        for (int s = 0; s < segments; ++s)
            body += bytes[i + 27 + s];
        const qint64 granule = qint64(littleEndian64(bytes + i + 6));
        if (i + 27 + segments + body > tail.size() || granule <= 0)
            continue;
        const qint64 samples = granule - *start;  // neither is negative: no overflow
        return samples > preSkip ? std::optional<double>(double(samples - preSkip) / 48000.0) : std::nullopt;
    }
    return std::nullopt;
}

std::optional<double> adts(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    static constexpr int kRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050,
                                     16000, 12000, 11025, 8000,  7350};
    qint64 offset = 0;
    unsigned char header[10];
    if (file.read(reinterpret_cast<char*>(header), 10) == 10 && std::memcmp(header, "ID3", 3) == 0)
        offset = 10 + (qint64(header[6] & 0x7F) << 21 | qint64(header[7] & 0x7F) << 14 |
                       qint64(header[8] & 0x7F) << 7 | qint64(header[9] & 0x7F)) + ((header[5] & 0x10) ? 10 : 0);
    int rate = 0;
    qint64 samples = 0;
    qint64 frames = 0;
    QByteArray buffer;
    qint64 bufferStart = 0;
    constexpr qint64 kChunk = 1 << 20;
    while (true) {
        // Keep the next 7 header bytes in the buffer.
        if (offset + 7 > bufferStart + buffer.size()) {
            if (!file.seek(offset))
                break;
            buffer = file.read(kChunk);
            bufferStart = offset;
            if (buffer.size() < 7)
                break;
        }
        const auto* h = reinterpret_cast<const unsigned char*>(buffer.constData() + (offset - bufferStart));
        const int length = MediaFileCheck::adtsFrameLength(h);
        const int rateIndex = (h[2] >> 2) & 0x0F;
        if (length == 0 || (rate && kRates[rateIndex] != rate))
            break;
        rate = kRates[rateIndex];
        if (offset + length > file.size())
            break;  // a cut last frame does not play
        samples += 1024 * ((h[6] & 0x03) + 1);
        ++frames;
        offset += length;
    }
    // Short runs of sync-like bytes in other files are not taken for a stream.
    if (frames < 2 || rate == 0)
        return std::nullopt;
    return double(samples) / rate;
}

}  // namespace sondrel::PlayableLength
