#pragma once

// The boxes (atoms) of an MP4 file: the movie box found among the top-level boxes and read whole, and
// its boxes walked in memory.

#include <QByteArray>
#include <QList>

#include <functional>
#include <optional>

namespace sondrel::Mp4 {

// One box held in memory: its type and payload.
struct Box {
    QByteArray type;
    const char* data = nullptr;
    qint64 size = 0;
};

// The boxes directly inside [data, data + size); a box that runs past the end ends the list.
QList<Box> childrenOf(const char* data, qint64 size);
// The first child of that type, its first `skip` bytes (a full box's version and flags) passed over.
std::optional<Box> childOf(const Box& parent, const char* type, qint64 skip = 0);

// `count` bytes of the file at `offset`; fewer where the file ends.
using ReadAt = std::function<QByteArray(qint64 offset, qint64 count)>;
// A top-level box of the file: where it starts, its header's length, its type and its size as declared (the rest of
// the file for a size of 0); `pastEnd` when that size runs past the file's end.
struct TopLevelBox {
    qint64 offset = 0;
    qint64 headerSize = 8;
    quint64 size = 0;
    QByteArray type;
    bool pastEnd = false;
};
// Hands each top-level box to `visit`, in order, until it answers false, after a box that runs past the file's end,
// or at a header that is cut or smaller than itself.
void forEachTopLevelBox(qint64 fileSize, const ReadAt& read, const std::function<bool(const TopLevelBox&)>& visit);
// The payload of the file's top-level movie box ("moov"), read whole; nothing when the file holds none
// before its end, or one larger than 64 MB.
std::optional<QByteArray> readMovieBox(qint64 fileSize, const ReadAt& read);

}  // namespace sondrel::Mp4
