#pragma once

// Reading the headers of a regular file through a small window, so that hopping from header to header costs
// few system calls; with the byte-order helpers and the chunk walk that the header checks share.

#include "platform/RegularFile.h"

#include <QByteArray>

#include <algorithm>
#include <cstring>
#include <optional>

namespace sondrel {

class FileWindow {
public:
    explicit FileWindow(const RegularFile& file) : m_file(file) {}

    bool isRegular() const { return m_file.isOpen(); }
    qint64 size() const { return m_file.size(); }

    // `count` bytes at `offset`, or false when the file ends before.
    bool read(qint64 offset, void* out, qint64 count)
    {
        if (offset < 0 || count < 0 || offset > size() || count > size() - offset)
            return false;
        if (count > kWindow) {
            auto* bytes = static_cast<char*>(out);
            for (qint64 done = 0; done < count;) {
                const ssize_t got = m_file.readAt(bytes + done, size_t(count - done), offset + done);
                if (got <= 0)
                    return false;
                done += got;
            }
            return true;
        }
        if (offset < m_windowStart || offset + count > m_windowStart + m_window.size()) {
            m_window.resize(kWindow);
            const ssize_t got = m_file.readAt(m_window.data(), size_t(kWindow), offset);
            if (got < count) {
                m_window.clear();
                return false;
            }
            m_window.resize(got);
            m_windowStart = offset;
        }
        std::memcpy(out, m_window.constData() + (offset - m_windowStart), size_t(count));
        return true;
    }
    // Up to `count` bytes at `offset` (fewer where the file ends); empty when they cannot be read.
    QByteArray bytes(qint64 offset, qint64 count)
    {
        count = std::clamp<qint64>(count, 0, std::max<qint64>(0, size() - offset));
        QByteArray out(count, Qt::Uninitialized);
        return read(offset, out.data(), count) ? out : QByteArray();
    }

private:
    static constexpr qint64 kWindow = 64 * 1024;
    const RegularFile& m_file;
    QByteArray m_window;
    qint64 m_windowStart = 0;
};

namespace FileBytes {

inline quint32 bigEndian32(const unsigned char* p) { return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3]; }
inline quint32 littleEndian32(const unsigned char* p) { return quint32(p[3]) << 24 | quint32(p[2]) << 16 | quint32(p[1]) << 8 | p[0]; }
inline quint64 littleEndian64(const unsigned char* p) { return quint64(littleEndian32(p + 4)) << 32 | littleEndian32(p); }
// An ID3v2 size: 7 bits in each of four bytes.
inline quint32 synchsafe(const unsigned char* p)
{
    return quint32(p[0] & 0x7F) << 21 | quint32(p[1] & 0x7F) << 14 | quint32(p[2] & 0x7F) << 7 | (p[3] & 0x7F);
}

// The length of a valid ID3v2 tag (header, body and footer) starting with the 10-byte `header`, or nothing.
inline std::optional<qint64> id3TagLength(const unsigned char* header)
{
    if (std::memcmp(header, "ID3", 3) != 0 || header[3] == 0xFF || header[4] == 0xFF)
        return std::nullopt;
    for (int i = 6; i < 10; ++i) {
        if (header[i] & 0x80)
            return std::nullopt;
    }
    return 10 + qint64(synchsafe(header + 6)) + ((header[5] & 0x10) ? 10 : 0);
}

// Removes the zero byte that ID3v2 unsynchronisation puts after every 0xFF.
inline QByteArray resynchronised(const QByteArray& data)
{
    QByteArray out;
    out.reserve(data.size());
    for (qsizetype i = 0; i < data.size(); ++i) {
        out.append(data[i]);
        if (uchar(data[i]) == 0xFF && i + 1 < data.size() && data[i + 1] == 0)
            ++i;
    }
    return out;
}

// Walks the top-level chunks of a WAV or AIFF file (an identifier, a size in the file's byte order, the body padded
// to an even length): `visit(header, pos)` is called with each chunk's 8-byte header and where it starts, and ends
// the walk with its verdict, or returns nothing to go on. `atEnd` is the verdict when the chunks run out.
template <typename Visit>
bool walkChunks(FileWindow& source, bool bigEndian, bool atEnd, Visit visit)
{
    qint64 pos = 12;
    unsigned char header[8];
    while (source.read(pos, header, 8)) {
        if (const std::optional<bool> verdict = visit(header, pos))
            return *verdict;
        const qint64 size = bigEndian ? bigEndian32(header + 4) : littleEndian32(header + 4);
        pos += 8 + size + (size & 1);
    }
    return atEnd;
}

}  // namespace FileBytes

}  // namespace sondrel
