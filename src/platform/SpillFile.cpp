#include "platform/SpillFile.h"

#include "platform/Log.h"
#include "platform/MappedFile.h"

#include <QFile>
#include <QHashFunctions>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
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

// The live spill files, for the static readers. The lock also guards each file's mappings, their values, its
// descriptor and its damage. Never destroyed: spill files held by other statics end after them.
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

std::atomic<size_t> g_damage{0};

// Under the registry lock.
std::function<void()>& damageObserver()
{
    static auto* observer = new std::function<void()>;
    return *observer;
}

// ---- mapped pages that cannot be read ----
// A page of a mapping whose file cannot give it (an I/O error, a file cut short) raises SIGBUS when touched. Within a
// spill mapping the page is replaced by one of zeros and the access goes on: nothing read through a mapping is trusted
// (see copyOut()). Any other SIGBUS goes where it went before. The handler reads only this lock-free table.

constexpr size_t kGuardedRanges = 4096;  // 128 GiB of mappings
struct GuardedRange {
    std::atomic<uintptr_t> begin{0};
    std::atomic<uintptr_t> end{0};
};
GuardedRange g_guarded[kGuardedRanges];
std::atomic<size_t> g_guardedCount{0};
std::atomic<size_t> g_mappingFaults{0};
uintptr_t g_pageSize = 0;
struct sigaction g_previousBusAction {};

void onBusError(int signal, siginfo_t* info, void* context)
{
    if (info && info->si_code > 0) {  // raised by a memory access, not sent
        const auto address = reinterpret_cast<uintptr_t>(info->si_addr);
        const size_t count = g_guardedCount.load(std::memory_order_acquire);
        for (size_t i = 0; i < count; ++i) {
            if (address < g_guarded[i].begin.load(std::memory_order_relaxed)
                || address >= g_guarded[i].end.load(std::memory_order_relaxed))
                continue;
            void* page = reinterpret_cast<void*>(address & ~(g_pageSize - 1));
            if (::mmap(page, size_t(g_pageSize), PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0)
                != MAP_FAILED) {
                g_mappingFaults.fetch_add(1, std::memory_order_relaxed);
                return;
            }
            break;
        }
    }
    if ((g_previousBusAction.sa_flags & SA_SIGINFO) && g_previousBusAction.sa_sigaction) {
        g_previousBusAction.sa_sigaction(signal, info, context);
        return;
    }
    if (g_previousBusAction.sa_handler == SIG_DFL || g_previousBusAction.sa_handler == SIG_IGN) {
        // The default action, delivered as this handler returns.
        struct sigaction fallback {};
        fallback.sa_handler = SIG_DFL;
        ::sigaction(SIGBUS, &fallback, nullptr);
        ::raise(SIGBUS);
        return;
    }
    g_previousBusAction.sa_handler(signal);
}

// Called with the registry lock held: one writer.
void guardMapping(const char* base, size_t length)
{
    static std::once_flag installed;
    std::call_once(installed, [] {
        g_pageSize = uintptr_t(MappedFile::pageSize());
        struct sigaction action {};
        action.sa_sigaction = onBusError;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGBUS, &action, &g_previousBusAction);
    });
    const size_t index = g_guardedCount.load(std::memory_order_relaxed);
    if (index == kGuardedRanges)
        return;
    g_guarded[index].begin.store(reinterpret_cast<uintptr_t>(base), std::memory_order_relaxed);
    g_guarded[index].end.store(reinterpret_cast<uintptr_t>(base) + length, std::memory_order_relaxed);
    g_guardedCount.store(index + 1, std::memory_order_release);
}

}  // namespace

size_t SpillFile::checksum(QByteArrayView bytes) { return qHash(bytes, QHashSeed::globalSeed()); }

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

bool SpillFile::damaged() const
{
    const std::lock_guard lock(registryLock());
    return m_damaged;
}

size_t SpillFile::mappingFaults() { return g_mappingFaults.load(std::memory_order_relaxed); }

size_t SpillFile::damageCount() { return g_damage.load(); }

void SpillFile::setDamageObserver(std::function<void()> observer)
{
    const std::lock_guard lock(registryLock());
    damageObserver() = std::move(observer);
}

bool SpillFile::readAt(off_t at, size_t size, char* out) const
{
    if (m_fd < 0)
        return false;
    for (size_t done = 0; done < size;) {
        const ssize_t n = ::pread(m_fd, out + done, size - done, at + off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

SpillFile::Read SpillFile::copyOut(const char* data, size_t size, char* out)
{
    std::function<void()> observer;
    {
        const std::lock_guard lock(registryLock());
        const Read read = copyOutLocked(data, size, out);
        if (read != Read::failed)
            return read;
        g_damage.fetch_add(1);
        observer = damageObserver();
    }
    if (observer)
        observer();
    return Read::failed;
}

SpillFile::Read SpillFile::copyOutLocked(const char* data, size_t size, char* out)
{
    for (const SpillFile* file : registry()) {
        const Chunk* chunk = file->chunkHolding(data);
        if (!chunk)
            continue;
        const Value* value = valueHolding(*chunk, data);
        if (!value)
            return Read::failed;
        const size_t from = size_t(data - chunk->base) - value->from;
        if (size > value->size - from)
            return Read::failed;
        const off_t at = chunk->offset + off_t(value->from);
        bool ok = false;
        if (from == 0 && size == value->size) {
            ok = file->readAt(at, size, out) && checksum(QByteArrayView(out, qsizetype(size))) == value->sum;
        } else {
            // A part of a value: the whole value is read, to be checked.
            const auto whole = std::make_unique_for_overwrite<char[]>(value->size);
            ok = file->readAt(at, value->size, whole.get())
                && checksum(QByteArrayView(whole.get(), qsizetype(value->size))) == value->sum;
            if (ok)
                std::memcpy(out, whole.get() + from, size);
        }
        if (!ok)
            file->m_damaged = true;
        return ok ? Read::done : Read::failed;
    }
    return Read::notHeld;
}

std::optional<QByteArray> SpillFile::readBack(const QByteArray& bytes)
{
    if (!isView(bytes))
        return bytes;
    QByteArray copy(bytes.size(), Qt::Uninitialized);
    switch (copyOut(bytes.constData(), size_t(bytes.size()), copy.data())) {
    case Read::notHeld:
        return bytes;
    case Read::done:
        return copy;
    case Read::failed:
        break;
    }
    return std::nullopt;
}

std::optional<size_t> SpillFile::storedChecksum(const char* data, size_t size)
{
    const std::lock_guard lock(registryLock());
    for (const SpillFile* file : registry()) {
        const Chunk* chunk = file->chunkHolding(data);
        if (!chunk)
            continue;
        const Value* value = valueHolding(*chunk, data);
        if (value && chunk->base + value->from == data && value->size == size)
            return value->sum;
        return std::nullopt;
    }
    return std::nullopt;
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

std::optional<QByteArray> SpillFile::store(QByteArrayView bytes, size_t sum)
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
        guardMapping(static_cast<const char*>(base), length);
        m_chunks.push_back({static_cast<char*>(base), length, 0, offset, {}});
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
        chunk.values.push_back({chunk.used, size, sum});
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

const SpillFile::Value* SpillFile::valueHolding(const Chunk& chunk, const char* data)
{
    const size_t at = size_t(data - chunk.base);
    // The last value that begins at or before `at`.
    const auto after = std::upper_bound(chunk.values.begin(), chunk.values.end(), at,
                                        [](size_t position, const Value& value) { return position < value.from; });
    if (after == chunk.values.begin())
        return nullptr;
    const Value& value = *std::prev(after);
    return at < value.from + value.size ? &value : nullptr;
}

bool SpillFile::holds(const char* data) const { return chunkHolding(data) != nullptr; }

void SpillFile::releasePages()
{
    for (const Chunk& chunk : m_chunks)
        ::madvise(chunk.base, roundUpToPage(chunk.used), MADV_DONTNEED);
}

}  // namespace sondrel
