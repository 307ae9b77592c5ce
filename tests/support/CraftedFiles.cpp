/*
 * Builds ID3 tags and MP4 files in memory from small length-prefixed pieces. The MP4 files with a
 * sample table are wrapped inside out by box() and fullBox(), through soundMovie(); the nested
 * makers know their sizes beforehand and append the headers outermost first, so that depth costs
 * neither recursion nor repeated copying. Where a file has to state its own size or an offset into
 * itself, its movie is built twice: once to measure it, once with the real number.
 */
#include "support/CraftedFiles.h"

#include <initializer_list>
#include <vector>

namespace sondrel::test {

namespace {

void appendBigEndian(QByteArray& out, quint32 value)
{
    out.append(char(value >> 24)).append(char(value >> 16)).append(char(value >> 8)).append(char(value));
}

// ID3v2.4 sizes carry seven bits in each byte, the top bit clear, so the value has to stay below
// 2^28: 300 becomes 00 00 02 2C.
void appendSynchsafe(QByteArray& out, quint32 value)
{
    out.append(char((value >> 21) & 0x7F)).append(char((value >> 14) & 0x7F)).append(char((value >> 7) & 0x7F)).append(char(value & 0x7F));
}

// The size counts the 8 header bytes too. Exactly four characters of the type are read.
QByteArray box(const char* type, const QByteArray& payload)
{
    QByteArray out;
    appendBigEndian(out, quint32(8 + payload.size()));
    return out.append(type, 4).append(payload);
}

// A box with a version and flags (zero) before its payload.
QByteArray fullBox(const char* type, const QByteArray& payload, char version = 0)
{
    return box(type, QByteArray(1, version) + QByteArray(3, '\0') + payload);
}

QByteArray bigEndian(std::initializer_list<quint32> values)
{
    QByteArray out;
    for (const quint32 value : values)
        appendBigEndian(out, value);
    return out;
}

constexpr quint32 kMp4Rate = 44100;
const QByteArray kMp4Type = box("ftyp", QByteArray("M4A ") + bigEndian({0}) + "M4A mp42isom");

// The movie box of an MP4 file of one sound track (AAC at 44,100 Hz, stereo): its media header, the boxes of its
// sample table after the description, and its edits (none when empty).
QByteArray soundMovie(const QByteArray& mediaHeader, const QByteArray& samples, const QByteArray& edits = {})
{
    // The rate is 16.16 fixed point, and 44,100 << 16 still fits in 32 bits; 2 << 16 | 16 packs
    // two channels and 16 bits a sample into one word.
    const QByteArray entry = box("mp4a", QByteArray(6, '\0') + QByteArray("\0\x01", 2) +
                                             bigEndian({0, 0, 2 << 16 | 16, 0, kMp4Rate << 16}));
    const QByteArray table = box("stbl", fullBox("stsd", bigEndian({1}) + entry) + samples);
    const QByteArray media = box("mdia", mediaHeader + fullBox("hdlr", bigEndian({0}) + "soun" + QByteArray(14, '\0')) +
                                             box("minf", fullBox("smhd", bigEndian({0})) + table));
    return box("moov", fullBox("mvhd", bigEndian({0, 0, 1000, 1000}) + QByteArray(80, '\0')) +
                           box("trak", fullBox("tkhd", QByteArray(80, '\0')) + edits + media));
}

}  // namespace

QByteArray nestedChapterTag(int depth, bool tableOfContents)
{
    // Each level: a frame header, the element identifier and what the frame kind puts before its
    // embedded frames (times and offsets for a chapter; flags and an empty entry list for a table).
    const QByteArray prefix = tableOfContents ? QByteArray("c\0\x03\x00", 4) : QByteArray("c\0", 2) + QByteArray(16, '\0');
    QByteArray title("TIT2");
    appendSynchsafe(title, 5);
    title.append("\0\0\x03" "Deep", 7);
    // sizes[n] is the whole frame with n levels inside it, header included. For chapters the title
    // takes 15 bytes and the next level 10 + 18 + 15 = 43; its header then states 33, because a
    // frame's size leaves out its own 10-byte header.
    std::vector<quint32> sizes(size_t(depth) + 1);
    sizes[0] = quint32(title.size());
    for (int level = 1; level <= depth; ++level)
        sizes[size_t(level)] = 10 + quint32(prefix.size()) + sizes[size_t(level) - 1];

    QByteArray tag("ID3\x04\x00\x00", 6);
    appendSynchsafe(tag, sizes[size_t(depth)]);
    tag.reserve(tag.size() + qsizetype(sizes[size_t(depth)]));
    for (int level = depth; level >= 1; --level) {
        tag.append(tableOfContents ? "CTOC" : "CHAP");
        appendSynchsafe(tag, sizes[size_t(level)] - 10);
        tag.append("\0\0", 2);
        tag.append(prefix);
    }
    tag.append(title);
    return tag;
}

QByteArray nestedAtoms(int depth)
{
    QByteArray out;
    appendBigEndian(out, 20);
    out.append("ftypM4A ");
    appendBigEndian(out, 0);
    out.append("M4A ");
    out.reserve(out.size() + 8 * qsizetype(depth));
    for (int level = 0; level < depth; ++level) {
        // An atom's size covers its header and all that is nested in it: a depth of 3 gives 24, 16
        // and 8.
        appendBigEndian(out, quint32(8 * (depth - level)));
        out.append(level % 2 == 0 ? "moov" : "udta");
    }
    return out;
}

QByteArray mp4ChunksAllAtTheStart(int chunks)
{
    constexpr quint32 kSamples = 0xFFFFFFFF;
    QByteArray offsets = bigEndian({quint32(chunks)});
    offsets.append(QByteArray(4 * qsizetype(chunks), '\0'));  // every chunk at offset 0
    const auto movie = [&](quint32 perChunk) {
        return soundMovie(fullBox("mdhd", bigEndian({0, 0, kMp4Rate, kMp4Rate, 0})),
                          fullBox("stts", bigEndian({1, kSamples, 1})) + fullBox("stsc", bigEndian({1, 1, perChunk, 1})) +
                              fullBox("stsz", bigEndian({1, kSamples})) + fullBox("stco", offsets));
    };
    const QByteArray data = box("mdat", QByteArray(1024, '\0'));
    // The fields have fixed widths, so the movie measured with 0 is as long as the final one. Each
    // chunk then claims as many one-byte samples as the file has bytes, which from offset 0
    // reaches exactly the file's end.
    const qsizetype size = kMp4Type.size() + movie(0).size() + data.size();
    return kMp4Type + movie(quint32(size)) + data;
}

QByteArray mp4MediaDuration(quint64 duration)
{
    const QByteArray header = fullBox("mdhd", bigEndian({0, 0, 0, 0, kMp4Rate, quint32(duration >> 32), quint32(duration), 0}), 1);
    const QByteArray edits = box("edts", fullBox("elst", bigEndian({1, 1000, 1024, 1 << 16})));
    const auto movie = [&](quint32 offset) {
        return soundMovie(header,
                          fullBox("stts", bigEndian({1, 4, 1024})) + fullBox("stsc", bigEndian({1, 1, 4, 1})) +
                              fullBox("stsz", bigEndian({256, 4})) + fullBox("stco", bigEndian({1, offset})),
                          edits);
    };
    const QByteArray data = box("mdat", QByteArray(1024, '\0'));
    // The 8 steps over the header of "mdat", so the chunk starts at its payload, which 4 samples
    // of 256 bytes fill exactly.
    return kMp4Type + movie(quint32(kMp4Type.size() + movie(0).size() + 8)) + data;
}

}  // namespace sondrel::test
