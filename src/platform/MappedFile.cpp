#include "platform/MappedFile.h"

#include "platform/RegularFile.h"

#include <QFile>

#include <sys/mman.h>
#include <unistd.h>

namespace sondrel {

size_t MappedFile::pageSize()
{
    static const size_t size = size_t(sysconf(_SC_PAGESIZE));
    return size;
}

MappedFile::MappedFile(const QString& path)
{
    if (const RegularFile file(path); file.isOpen() && file.size() > 0) {
        const size_t size = size_t(file.size());
        // An anonymous reservation one page longer than the file, with the file mapped over its start: the
        // byte after the file's end is always a readable zero, also when the file fills its last page.
        const size_t reserved = (size + pageSize() - 1) / pageSize() * pageSize() + pageSize();
        void* area = ::mmap(nullptr, reserved, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (area != MAP_FAILED) {
            if (::mmap(area, size, PROT_READ, MAP_PRIVATE | MAP_FIXED, file.descriptor(), 0) != MAP_FAILED) {
                ::madvise(area, size, MADV_SEQUENTIAL);
                m_base = static_cast<char*>(area);
                m_reserved = reserved;
                m_bytes = QByteArray::fromRawData(m_base, qsizetype(size));
                m_open = true;
            } else {
                ::munmap(area, reserved);
            }
        }
    }
    if (m_open)
        return;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        m_bytes = file.readAll();
        m_open = file.error() == QFileDevice::NoError;
        if (!m_open)
            m_bytes.clear();
    }
}

MappedFile::~MappedFile()
{
    m_bytes = QByteArray();
    if (m_base)
        ::munmap(m_base, m_reserved);
}

void MappedFile::releaseBefore(const char* position)
{
    if (!m_base || position <= m_base)
        return;
    const size_t end = size_t(position - m_base) / pageSize() * pageSize();
    // In large steps: each call makes every processor drop its view of the pages, which costs far more than the
    // pages it hands back.
    constexpr size_t kStep = 8 << 20;
    if (end < m_released + kStep)
        return;
    ::madvise(m_base + m_released, end - m_released, MADV_DONTNEED);
    m_released = end;
}

}  // namespace sondrel
