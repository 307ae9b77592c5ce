#include "platform/EncoderDelay.h"

#include "platform/FileWindow.h"
#include "platform/MediaFileCheck.h"
#include "platform/Mp4Boxes.h"
#include "platform/RegularFile.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace sondrel {

namespace {

constexpr qint64 kOggTail = 64 * 1024;

using Mp4::Box;
using Mp4::childOf;
using Mp4::childrenOf;

quint32 be32(const char* p) { return qFromBigEndian<quint32>(p); }
quint64 be64(const char* p) { return qFromBigEndian<quint64>(p); }

// value × factor / divisor rounded up, for a positive divisor; 0 where the product passes 64 bits.
qint64 scaledUp(qint64 value, qint64 factor, qint64 divisor)
{
    qint64 product = 0;
    if (__builtin_mul_overflow(value, factor, &product) || __builtin_add_overflow(product, divisor - 1, &product))
        return 0;
    return product / divisor;
}

// "iTunSMPB": " 00000000 PPPPPPPP DDDDDDDD LLLLLLLLLLLLLLLL …" (hex: priming, padding, real length).
std::optional<std::pair<qint64, qint64>> parseSmpb(const QByteArray& text)
{
    const QList<QByteArray> fields = text.simplified().split(' ');
    if (fields.size() < 4)
        return std::nullopt;
    bool okPriming = false, okLength = false;
    const qint64 priming = fields[1].toLongLong(&okPriming, 16);
    const qint64 length = fields[3].toLongLong(&okLength, 16);
    if (!okPriming || !okLength || priming < 0 || length <= 0)
        return std::nullopt;
    return std::make_pair(priming, length);
}

std::optional<QByteArray> smpbOf(const Box& movie)
{
    const auto udta = childOf(movie, "udta");
    const auto meta = udta ? childOf(*udta, "meta") : std::nullopt;
    const auto ilst = meta ? childOf(*meta, "ilst", 4) : std::nullopt;  // meta is a full box
    if (!ilst)
        return std::nullopt;
    for (const Box& item : childrenOf(ilst->data, ilst->size)) {
        if (item.type != "----")
            continue;
        const auto name = childOf(item, "name");
        const auto data = childOf(item, "data");
        if (name && data && name->size > 4 && QByteArray(name->data + 4, int(name->size - 4)) == "iTunSMPB"
            && data->size > 8)
            return QByteArray(data->data + 8, int(data->size - 8));
    }
    return std::nullopt;
}

std::optional<EncoderDelay> readMp4(QFile& file)
{
    const auto movieData = Mp4::readMovieBox(file.size(), [&file](qint64 offset, qint64 count) {
        return file.seek(offset) ? file.read(count) : QByteArray();
    });
    if (!movieData)
        return std::nullopt;
    const Box movie{"moov", movieData->constData(), movieData->size()};
    const auto mvhd = childOf(movie, "mvhd");
    if (!mvhd || mvhd->size < 20)
        return std::nullopt;
    const bool mvhdLong = mvhd->data[0] == 1;
    const qint64 movieTimescale = be32(mvhd->data + (mvhdLong ? 20 : 12));

    for (const Box& trak : childrenOf(movie.data, movie.size)) {
        if (trak.type != "trak")
            continue;
        const auto mdia = childOf(trak, "mdia");
        const auto hdlr = mdia ? childOf(*mdia, "hdlr") : std::nullopt;
        const auto mdhd = mdia ? childOf(*mdia, "mdhd") : std::nullopt;
        if (!hdlr || hdlr->size < 12 || QByteArray(hdlr->data + 8, 4) != "soun" || !mdhd || mdhd->size < 24)
            continue;
        const bool mdhdLong = mdhd->data[0] == 1;
        if (mdhdLong && mdhd->size < 32)
            continue;
        const qint64 timescale = be32(mdhd->data + (mdhdLong ? 20 : 12));
        const qint64 duration = mdhdLong ? qint64(be64(mdhd->data + 24)) : qint64(be32(mdhd->data + 16));
        if (timescale <= 0 || duration < 0)
            return std::nullopt;  // a 64-bit duration past 2^63 is no length

        // The edit list: one edit of the media, possibly after empty ones.
        std::optional<std::pair<qint64, qint64>> edit;  // media start (media timescale), length (movie timescale)
        bool hasEditList = false;
        if (const auto edts = childOf(trak, "edts"))
            if (const auto elst = childOf(*edts, "elst"); elst && elst->size >= 8) {
                hasEditList = true;
                const bool longEntries = elst->data[0] == 1;
                const qint64 entrySize = longEntries ? 20 : 12;
                const qint64 count = be32(elst->data + 4);
                int mediaEdits = 0;
                for (qint64 i = 0; i < count && 8 + (i + 1) * entrySize <= elst->size; ++i) {
                    const char* entry = elst->data + 8 + i * entrySize;
                    const qint64 length = longEntries ? qint64(be64(entry)) : qint64(be32(entry));
                    const qint64 mediaTime =
                        longEntries ? qint64(be64(entry + 8)) : qint64(qint32(be32(entry + 4)));
                    if (mediaTime < 0)
                        continue;
                    ++mediaEdits;
                    edit = std::make_pair(mediaTime, length);
                }
                if (mediaEdits > 1)
                    return std::nullopt;  // a real edit, not an encoder's delay: the demuxer's business
            }

        EncoderDelay delay;
        delay.timescale = timescale;
        if (const auto smpb = smpbOf(movie); smpb && parseSmpb(*smpb)) {
            const auto [priming, length] = *parseSmpb(*smpb);
            delay.priming = priming;
            delay.length = length;
        } else if (edit && movieTimescale > 0) {
            delay.priming = edit->first;
            // The media's own length is exact; the edit's is rounded to the movie's timescale. Where they
            // differ by more than that rounding, the edit cuts the encoder's padding.
            qint64 length = duration - edit->first;
            if (edit->second > 0) {
                const double edited = double(edit->second) * double(timescale) / double(movieTimescale);
                const double tick = double(timescale) / double(movieTimescale);
                if (edited < double(length) - std::max(tick, 1.0))
                    length = qint64(std::llround(edited));
            }
            if (delay.priming == 0 && length >= duration)
                return std::nullopt;
            delay.length = std::max<qint64>(length, 0);
        } else {
            return std::nullopt;
        }
        delay.hideEditList = hasEditList;
        if (movieTimescale > 0)
            delay.movieDuration = scaledUp(duration, movieTimescale, timescale);
        return delay;
    }
    return std::nullopt;
}

std::optional<EncoderDelay> readOggVorbis(QFile& file)
{
    // First page: its first packet is the Vorbis identification header.
    const QByteArray head = file.read(256);
    if (head.size() < 58 || !head.startsWith("OggS"))
        return std::nullopt;
    const quint32 serial = qFromLittleEndian<quint32>(head.constData() + 14);
    const int segments = quint8(head[26]);
    const int packet = 27 + segments;
    if (head.size() < packet + 16 || head.mid(packet, 7) != QByteArray("\x01vorbis", 7))
        return std::nullopt;
    const qint64 rate = qFromLittleEndian<quint32>(head.constData() + packet + 12);
    if (rate <= 0)
        return std::nullopt;

    // The last page of that stream with a granule position holds the number of samples.
    const qint64 from = std::max<qint64>(0, file.size() - kOggTail);
    if (!file.seek(from))
        return std::nullopt;
    const QByteArray tail = file.read(kOggTail);
    for (qsizetype at = tail.lastIndexOf("OggS"); at >= 0; at = at > 0 ? tail.lastIndexOf("OggS", at - 1) : -1) {
        if (at + 27 > tail.size() || qFromLittleEndian<quint32>(tail.constData() + at + 14) != serial)
            continue;
        const qint64 granule = qFromLittleEndian<qint64>(tail.constData() + at + 6);
        if (granule <= 0)
            continue;
        EncoderDelay delay;
        delay.timescale = rate;
        delay.length = granule;
        return delay;
    }
    return std::nullopt;
}

// ---- MP3 ----------------------------------------------------------------------------------------

// Every MPEG audio layer III decoder's output lags the encoder's input by this many samples; the delay an
// encoder writes in its header counts only its own.
constexpr qint64 kDecoderDelay = 529;
// The most of a tag read at once for a comment.
constexpr qint64 kMaxUnsynchronisedTag = 16 * 1024 * 1024;
constexpr qint64 kMaxCommentFrame = 64 * 1024;
constexpr int kMaxLeadingTags = 4;
constexpr int kMaxFramesWalked = 4096;  // real tags hold a few dozen

using FileBytes::resynchronised;
using FileBytes::synchsafe;

// The description and text of an ID3v2 comment frame's data (encoding, language, description, text).
std::optional<std::pair<QString, QString>> commentOf(const QByteArray& data)
{
    if (data.size() < 5)
        return std::nullopt;
    const int encoding = data[0];
    const QByteArray rest = data.mid(4);
    const bool wide = encoding == 1 || encoding == 2;
    qsizetype split = -1;
    for (qsizetype i = 0; i + (wide ? 1 : 0) < rest.size(); i += wide ? 2 : 1)
        if (rest[i] == 0 && (!wide || rest[i + 1] == 0)) {
            split = i;
            break;
        }
    if (split < 0)
        return std::nullopt;
    const auto decode = [encoding](QByteArray bytes) {
        switch (encoding) {
        case 0: return QString::fromLatin1(bytes);
        case 3: return QString::fromUtf8(bytes);
        default: break;
        }
        bool bigEndian = encoding == 2;
        if (encoding == 1 && bytes.size() >= 2 && uchar(bytes[0]) + uchar(bytes[1]) == 0xFF + 0xFE) {
            bigEndian = uchar(bytes[0]) == 0xFE;
            bytes = bytes.mid(2);
        }
        QString text;
        for (qsizetype i = 0; i + 1 < bytes.size(); i += 2) {
            const char16_t unit = bigEndian ? char16_t(uchar(bytes[i]) << 8 | uchar(bytes[i + 1]))
                                            : char16_t(uchar(bytes[i + 1]) << 8 | uchar(bytes[i]));
            if (unit == 0)
                break;
            text.append(QChar(unit));
        }
        return text;
    };
    return std::make_pair(decode(rest.left(split)), decode(rest.mid(split + (wide ? 2 : 1))));
}

// The ID3v2 tag at `offset`: its length, and the text of an "iTunSMPB" comment in it.
struct Id3Tag {
    qint64 length = 0;
    std::optional<QByteArray> smpb;
};

std::optional<Id3Tag> id3TagAt(FileWindow& source, qint64 offset)
{
    unsigned char header[10];
    if (!source.read(offset, header, 10))
        return std::nullopt;
    const std::optional<qint64> length = FileBytes::id3TagLength(header);
    if (!length)
        return std::nullopt;
    const int major = header[3];
    const qint64 size = synchsafe(header + 6);
    Id3Tag tag{*length, std::nullopt};
    if (major < 2 || major > 4)
        return tag;

    // The tag's body, read as it is walked; a tag unsynchronised as a whole is read at once.
    QByteArray whole;
    const bool unsynchronised = major < 4 && (header[5] & 0x80);
    if (unsynchronised) {
        if (size > kMaxUnsynchronisedTag)
            return tag;
        whole = resynchronised(source.bytes(offset + 10, size));
    }
    const qint64 end = unsynchronised ? whole.size() : size;
    const auto bytes = [&](qint64 at, qint64 count) {
        return unsynchronised ? whole.mid(at, count) : source.bytes(offset + 10 + at, std::min(count, end - at));
    };

    qint64 pos = 0;
    if (major >= 3 && (header[5] & 0x40)) {  // an extended header
        const QByteArray extended = bytes(0, 4);
        if (extended.size() < 4)
            return tag;
        const auto* p = reinterpret_cast<const unsigned char*>(extended.constData());
        pos = major == 3 ? 4 + qint64(FileBytes::bigEndian32(p)) : qint64(synchsafe(p));
    }
    const int headerSize = major == 2 ? 6 : 10;
    for (int walked = 0; walked < kMaxFramesWalked && pos >= 0 && pos + headerSize <= end; ++walked) {
        const QByteArray frameHeader = bytes(pos, headerSize);
        if (frameHeader.size() < headerSize || frameHeader[0] == 0)
            break;  // padding
        const auto* p = reinterpret_cast<const unsigned char*>(frameHeader.constData());
        qint64 frameSize = 0;
        if (major == 2)
            frameSize = qint64(p[3]) << 16 | qint64(p[4]) << 8 | p[5];
        else if (major == 3 || ((p[4] | p[5] | p[6] | p[7]) & 0x80))
            frameSize = FileBytes::bigEndian32(p + 4);
        else
            frameSize = synchsafe(p + 4);
        const qint64 dataStart = pos + headerSize;
        if (frameSize <= 0 || frameSize > end - dataStart)
            break;
        pos = dataStart + frameSize;
        const bool comment = major == 2 ? frameHeader.startsWith("COM") : frameHeader.startsWith("COMM");
        if (!comment || frameSize > kMaxCommentFrame)
            continue;
        QByteArray data = bytes(dataStart, frameSize);
        const unsigned char flags = major == 2 ? 0 : p[9];
        if (major == 4) {
            if (flags & 0x0C)
                continue;  // compressed or encrypted
            if (flags & 0x02)
                data = resynchronised(data);
            if (flags & 0x01)
                data = data.mid(4);
        } else if (major == 3) {
            if (flags & 0xC0)
                continue;
            if (flags & 0x20)
                data = data.mid(1);  // group identifier
        }
        if (const auto text = commentOf(data); text && text->first == QLatin1String("iTunSMPB")) {
            tag.smpb = text->second.toLatin1();
            break;
        }
    }
    return tag;
}

// The delay and padding of the LAME extension of a Xing or Info header in the frame at `pos`.
struct InfoFrame {
    qint64 frames = 0;  // audio frames after this one, when the header counts them
    std::optional<std::pair<qint64, qint64>> delayAndPadding;
    bool namesLame = false;  // the encoder's name starts with "LAME"
};

// The Xing or Info header where GStreamer's parser looks for it: after the side information, whose size the
// MPEG version and the channel mode give.
std::optional<InfoFrame> infoFrameAt(FileWindow& source, qint64 pos)
{
    const QByteArray bytes = source.bytes(pos, 4 + 32 + 8 + 112 + 36);
    if (bytes.size() < 4)
        return std::nullopt;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const bool mpeg1 = ((p[1] >> 3) & 0x03) == 3;
    const bool mono = ((p[3] >> 6) & 0x03) == 3;
    const qint64 at = 4 + (mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17));
    if (bytes.size() < at + 8 || (bytes.mid(at, 4) != "Xing" && bytes.mid(at, 4) != "Info"))
        return std::nullopt;
    InfoFrame info;
    const quint32 flags = FileBytes::bigEndian32(p + at + 4);
    qint64 field = at + 8;
    if (flags & 0x01) {
        if (bytes.size() < field + 4)
            return info;
        info.frames = FileBytes::bigEndian32(p + field);
        field += 4;
    }
    field += ((flags & 0x02) ? 4 : 0) + ((flags & 0x04) ? 100 : 0) + ((flags & 0x08) ? 4 : 0);
    if (bytes.size() < field + 36)
        return info;
    const unsigned char* extension = p + field;
    const QByteArray encoder = bytes.mid(field, 9);
    info.namesLame = encoder.startsWith("LAME");
    // The extension's own check: a CRC-16 of the frame up to it.
    quint16 crc = 0;
    for (qint64 i = 0; i < field + 34; ++i) {
        crc ^= p[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? quint16((crc >> 1) ^ 0xA001) : quint16(crc >> 1);
    }
    const bool checked = crc == (quint16(extension[34]) << 8 | extension[35]);
    if (info.namesLame || encoder.startsWith("Lavc") || encoder.startsWith("Lavf") || checked) {
        const qint64 delay = qint64(extension[21]) << 4 | extension[22] >> 4;
        const qint64 padding = qint64(extension[22] & 0x0F) << 8 | extension[23];
        info.delayAndPadding = std::make_pair(delay, padding);
    }
    return info;
}

}  // namespace

std::optional<EncoderDelay> EncoderDelay::readMpeg(const RegularFile& file)
{
    FileWindow source(file);
    if (!source.isRegular() || !mayApply(source.bytes(0, 12)))
        return std::nullopt;
    qint64 start = 0;
    std::optional<QByteArray> smpb;
    for (int tags = 0; tags < kMaxLeadingTags; ++tags) {
        const auto tag = id3TagAt(source, start);
        if (!tag)
            break;
        if (!smpb)
            smpb = tag->smpb;
        start += tag->length;
    }

    // The first frame, as GStreamer's parser finds it past the tags (it reads the header there, however far the
    // frame is): a header followed by more frames of the same stream, as far as the import looks for one. The
    // import refuses a file whose stream GStreamer's type finding would not find.
    if (source.bytes(start, 4).startsWith("fLaC"))
        return std::nullopt;
    const std::optional<qint64> first = MediaFileCheck::firstFrame(source, start);
    unsigned char header[4];
    if (!first || !source.read(*first, header, 4))
        return std::nullopt;
    const MediaFileCheck::MpegFrame frame = MediaFileCheck::mpegFrame(header);
    if (frame.length == 0)
        return std::nullopt;  // an ADTS stream

    EncoderDelay delay;
    delay.timescale = frame.rate;
    const auto info = infoFrameAt(source, *first);
    if (info && info->delayAndPadding && info->frames > 0) {
        const auto [encoderDelay, padding] = *info->delayAndPadding;
        const qint64 decoded = info->frames * frame.samples;
        delay.priming = encoderDelay + kDecoderDelay;
        // The decoder's output ends where its last frame does, whatever the padding says.
        delay.length = std::max<qint64>(0, std::min(decoded - encoderDelay - padding, decoded - delay.priming));
        delay.droppedByParser = info->namesLame;
        return delay;
    }
    if (smpb && parseSmpb(*smpb)) {
        const auto [priming, length] = *parseSmpb(*smpb);
        delay.priming = priming;
        delay.length = length;
        return delay;
    }
    return std::nullopt;
}

std::optional<EncoderDelay> EncoderDelay::read(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray start = file.peek(12);
    if (!mayApply(start))
        return std::nullopt;
    if (start.startsWith("OggS"))
        return readOggVorbis(file);
    if (start.mid(4, 4) == "ftyp")
        return readMp4(file);
    file.close();
    return readMpeg(RegularFile(path));
}

bool EncoderDelay::mayApply(const QByteArray& head)
{
    if (head.size() < 12)
        return false;
    const auto* p = reinterpret_cast<const unsigned char*>(head.constData());
    // An MPEG audio frame header: sync, a known version and a layer (an ADTS stream has layer 0).
    const bool mpegFrame = p[0] == 0xFF && (p[1] & 0xE0) == 0xE0 && ((p[1] >> 3) & 0x03) != 1 && ((p[1] >> 1) & 0x03) != 0;
    return head.startsWith("OggS") || head.mid(4, 4) == "ftyp" || head.startsWith("ID3") || mpegFrame;
}

qint64 EncoderDelay::firstSample(int rate) const
{
    if (timescale <= 0 || rate <= 0)
        return 0;
    return qint64(std::llround(double(priming) * rate / double(timescale)));
}

qint64 EncoderDelay::endSample(int rate) const
{
    if (!length || timescale <= 0 || rate <= 0)
        return -1;
    // Summed as doubles: both come from the file and may each be near 2^63. An end past 64 bits is no end.
    const double end = (double(priming) + double(*length)) * rate / double(timescale);
    return end < 0x1p63 ? qint64(std::llround(end)) : -1;
}

std::optional<double> EncoderDelay::lengthSeconds() const
{
    if (!length || timescale <= 0)
        return std::nullopt;
    return double(*length) / double(timescale);
}

}  // namespace sondrel
