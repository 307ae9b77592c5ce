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
        if (boxSize == 1) {
            if (at + 16 > size)
                break;
            boxSize = be64(data + at + 8);
            header = 16;
        } else if (boxSize == 0) {
            boxSize = quint64(size - at);
        }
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

std::optional<QByteArray> readMovieBox(qint64 fileSize, const ReadAt& read)
{
    qint64 at = 0;
    while (at + 8 <= fileSize) {
        const QByteArray header = read(at, 16);
        if (header.size() < 8)
            return std::nullopt;
        quint64 size = be32(header.constData());
        qint64 headerSize = 8;
        if (size == 1 && header.size() == 16) {
            size = be64(header.constData() + 8);
            headerSize = 16;
        } else if (size == 0) {
            size = quint64(fileSize - at);
        }
        if (size < quint64(headerSize) || size > quint64(fileSize - at))
            return std::nullopt;
        if (header.mid(4, 4) == "moov") {
            if (qint64(size) > kMaxMovieBox)
                return std::nullopt;
            QByteArray movie = read(at + headerSize, qint64(size) - headerSize);
            if (movie.size() != qint64(size) - headerSize)
                return std::nullopt;
            return movie;
        }
        at += qint64(size);
    }
    return std::nullopt;
}

}  // namespace sondrel::Mp4
