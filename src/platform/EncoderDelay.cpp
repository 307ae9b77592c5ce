#include "platform/EncoderDelay.h"

#include "platform/Mp4Boxes.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <cmath>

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

}  // namespace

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
    return readMp4(file);
}

bool EncoderDelay::mayApply(const QByteArray& head)
{
    return head.size() >= 12 && (head.startsWith("OggS") || head.mid(4, 4) == "ftyp");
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
