/*
 * Walks the size-prefixed boxes of an MP4 file in two ways: over memory for nested boxes, and
 * through a caller's read function for top-level ones, so large media data is stepped over without
 * being loaded. readMovieBox uses the top-level walk to fetch one payload, which childrenOf and
 * childOf can then take apart. The payload pointers those two return lead into the caller's bytes,
 * which must outlive them.
 */
#include "platform/Mp4Boxes.h"

#include <QtEndian>

namespace sondrel::Mp4 {

namespace {
constexpr qint64 kMaxMovieBox = 64 * 1024 * 1024;

quint32 be32(const char* p) { return qFromBigEndian<quint32>(p); }
quint64 be64(const char* p) { return qFromBigEndian<quint64>(p); }
}  // namespace

QList<Box> childrenOf(const char* data, qint64 size)
{
    QList<Box> boxes;
    qint64 at = 0;
    while (at + 8 <= size) {
        quint64 boxSize = be32(data + at);
        qint64 header = 8;
        // A 32-bit size of 1 means the real size is the 64-bit number after the type, which makes
        // the header 16 bytes; 0 means the box fills what is left.
        if (boxSize == 1) {
            if (at + 16 > size)
                break;
            boxSize = be64(data + at + 8);
            header = 16;
        } else if (boxSize == 0) {
            boxSize = quint64(size - at);
        }
        // A size below its own header would stall the walk or turn it back. The room left is
        // compared, rather than at + boxSize, because that sum could overflow.
        if (boxSize < quint64(header) || boxSize > quint64(size - at))
            break;
        boxes.append({QByteArray(data + at + 4, 4), data + at + header, qint64(boxSize) - header});
        at += qint64(boxSize);
    }
    return boxes;
}

std::optional<Box> childOf(const Box& parent, const char* type, qint64 skip)
{
    if (parent.size < skip)
        return std::nullopt;
    for (const Box& box : childrenOf(parent.data + skip, parent.size - skip))
        if (box.type == type)
            return box;
    return std::nullopt;
}

void forEachTopLevelBox(qint64 fileSize, const ReadAt& read, const std::function<bool(const TopLevelBox&)>& visit)
{
    qint64 at = 0;
    while (at + 8 <= fileSize) {
        const QByteArray header = read(at, 16);
        if (header.size() < 8)
            return;
        TopLevelBox box{at, 8, be32(header.constData()), header.mid(4, 4), false};
        if (box.size == 1) {
            if (header.size() < 16)
                return;
            box.size = be64(header.constData() + 8);
            box.headerSize = 16;
        } else if (box.size == 0) {
            box.size = quint64(fileSize - at);
        }
        if (box.size < quint64(box.headerSize))
            return;
        box.pastEnd = box.size > quint64(fileSize - at);
        if (!visit(box) || box.pastEnd)
            return;
        at += qint64(box.size);
    }
}

std::optional<QByteArray> readMovieBox(qint64 fileSize, const ReadAt& read)
{
    std::optional<QByteArray> movie;
    forEachTopLevelBox(fileSize, read, [&](const TopLevelBox& box) {
        // The first moov ends the walk even when it is too large or its read comes back short;
        // movie then stays empty.
        if (box.pastEnd || box.type != "moov")
            return !box.pastEnd;
        const qint64 payload = qint64(box.size) - box.headerSize;
        if (qint64(box.size) <= kMaxMovieBox) {
            QByteArray bytes = read(box.offset + box.headerSize, payload);
            if (bytes.size() == payload)
                movie = std::move(bytes);
        }
        return false;
    });
    return movie;
}

}  // namespace sondrel::Mp4
