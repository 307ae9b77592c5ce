#include "platform/SpillFile.h"

#include "platform/Log.h"
#include "platform/MappedFile.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <mutex>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/mman.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace sondrel {

namespace {

// Each mapping's length: address space only, the pages come as they are read.
constexpr size_t kMappingBytes = 32 << 20;

size_t roundUpToPage(size_t bytes)
{
    const size_t page = MappedFile::pageSize();
    return (bytes + page - 1) / page * page;
}

// The live spill files, for copyOut(). The lock also guards each file's list of mappings and its descriptor. Never
// destroyed: spill files held by other statics end after them.
std::mutex& registryLock()
{
    static auto* lock = new std::mutex;
    return *lock;
}

std::vector<const SpillFile*>& registry()
{
    static auto* files = new std::vector<const SpillFile*>;
    return *files;
}

}  // namespace

SpillFile::SpillFile(QString folder) : m_folder(std::move(folder))
{
    const std::lock_guard lock(registryLock());
    registry().push_back(this);
}

SpillFile::~SpillFile()
{
    const std::lock_guard lock(registryLock());
    std::erase(registry(), this);
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

void SpillFile::finish() { m_failed = true; }

bool SpillFile::copyOut(const char* data, size_t size, char* out)
{
    const std::lock_guard lock(registryLock());
    for (const SpillFile* file : registry()) {
        const Chunk* chunk = file->chunkHolding(data);
        if (!chunk)
            continue;
        const size_t from = size_t(data - chunk->base);
        if (file->m_fd < 0 || size > chunk->used - from)
            return false;
        for (size_t done = 0; done < size;) {
            const ssize_t n = ::pread(file->m_fd, out + done, size - done, chunk->offset + off_t(from + done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            done += size_t(n);
        }
        return true;
    }
    return false;
}

bool SpillFile::open()
{
    const QByteArray native = QFile::encodeName(m_folder);
    struct statfs volume {};
    if (m_folder.isEmpty() || ::statfs(native.constData(), &volume) != 0) {
        fail(qt_error_string(m_folder.isEmpty() ? ENOENT : errno));
        return false;
    }
    // A file system in memory would hold the bytes in memory all the same.
    if (volume.f_type == TMPFS_MAGIC || volume.f_type == RAMFS_MAGIC) {
        m_failed = true;
        return false;
    }
    m_fd = ::open(native.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (m_fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        // A file system without unnamed files: a named one, unlinked at once.
        QByteArray name = native + "/spill-XXXXXX";
        m_fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (m_fd >= 0)
            ::unlink(name.constData());
    }
    if (m_fd < 0) {
        fail(qt_error_string(errno));
        return false;
    }
    return true;
}

void SpillFile::fail(const QString& reason)
{
    m_failed = true;
    Log::warning(QStringLiteral("No se pudo usar un archivo temporal en %1 (%2): los datos quedan en memoria.")
                     .arg(Log::escapeControl(m_folder), reason));
}

std::optional<QByteArray> SpillFile::store(QByteArrayView bytes)
{
    if (m_failed || bytes.isEmpty() || (m_fd < 0 && !open()))
        return std::nullopt;
    const size_t size = size_t(bytes.size());
    if (m_chunks.empty() || m_chunks.back().size - m_chunks.back().used < size) {
        // The bytes never straddle two mappings: a new one starts past the last, with what was left of it unused.
        const off_t offset = m_chunks.empty() ? 0 : m_chunks.back().offset + off_t(m_chunks.back().size);
        const size_t length = std::max(kMappingBytes, roundUpToPage(size));
        void* base = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, m_fd, offset);
        if (base == MAP_FAILED) {
            fail(qt_error_string(errno));
            return std::nullopt;
        }
        const std::lock_guard lock(registryLock());
        m_chunks.push_back({static_cast<char*>(base), length, 0, offset});
    }
    Chunk& chunk = m_chunks.back();
    const off_t at = chunk.offset + off_t(chunk.used);
    // The room is taken first, so that a full disk shows here and not when the written pages go to disk.
    if (::fallocate(m_fd, 0, at, off_t(size)) != 0 && errno != EOPNOTSUPP) {
        fail(qt_error_string(errno));
        return std::nullopt;
    }
    for (size_t written = 0; written < size;) {
        const ssize_t n = ::pwrite(m_fd, bytes.data() + written, size - written, at + off_t(written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            fail(qt_error_string(n < 0 ? errno : ENOSPC));
            return std::nullopt;
        }
        written += size_t(n);
    }
    const char* data = chunk.base + chunk.used;
    {
        const std::lock_guard lock(registryLock());
        chunk.used += size;
    }
    m_stored += qint64(size);
    return QByteArray::fromRawData(data, qsizetype(size));
}

const SpillFile::Chunk* SpillFile::chunkHolding(const char* data) const
{
    for (const Chunk& chunk : m_chunks) {
        if (data >= chunk.base && data < chunk.base + chunk.used)
            return &chunk;
    }
    return nullptr;
}

bool SpillFile::holds(const char* data) const { return chunkHolding(data) != nullptr; }

void SpillFile::releasePages()
{
    for (const Chunk& chunk : m_chunks)
        ::madvise(chunk.base, roundUpToPage(chunk.used), MADV_DONTNEED);
}

}  // namespace sondrel
