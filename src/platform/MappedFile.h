#pragma once

#include <QByteArray>
#include <QString>

namespace sondrel {

// A whole file mapped read-only and followed by a zero byte, for decoding large files without holding
// a second copy of them: pages already decoded can be handed back to the system while decoding goes on.
// Falls back to reading the file into memory where it cannot be mapped.
class MappedFile {
public:
    explicit MappedFile(const QString& path);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // The system's memory page size.
    static size_t pageSize();

    // False when the file could not be opened.
    bool isOpen() const { return m_open; }
    // The file's bytes; valid while this object lives. '\0'-terminated.
    const QByteArray& bytes() const { return m_bytes; }
    // Drops the mapped pages that lie wholly before `position` from memory (they are read again from the
    // file if touched), once they make up a step of 8 MiB. Does nothing for a file read into memory.
    void releaseBefore(const char* position);

private:
    bool m_open = false;
    QByteArray m_bytes;
    char* m_base = nullptr;
    size_t m_reserved = 0;
    size_t m_released = 0;
};

}  // namespace sondrel
