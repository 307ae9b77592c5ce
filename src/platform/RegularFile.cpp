/*
 * Reads regular files by position, under an optional deadline kept per thread. A ReadingBudget
 * sets that deadline in thread-local state, readAt() consults it before it reads, and the bytes
 * obtained go into a counter shared by the whole process.
 */
#include "platform/RegularFile.h"

#include <QFile>

#include <atomic>
#include <cerrno>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sondrel {

namespace {
thread_local std::optional<std::chrono::steady_clock::time_point> t_deadline;
thread_local bool t_spent = false;
std::atomic<qint64> g_bytesRead{0};
}  // namespace

ReadingBudget::ReadingBudget(std::chrono::milliseconds allowed)
    : ReadingBudget(std::chrono::steady_clock::now() + allowed)
{
}

ReadingBudget::ReadingBudget(std::chrono::steady_clock::time_point deadline)
{
    t_deadline = deadline;
    t_spent = false;
}

ReadingBudget::~ReadingBudget()
{
    t_deadline.reset();
    t_spent = false;
}

bool ReadingBudget::spentOnThisThread() { return t_spent; }

bool ReadingBudget::allowsReading()
{
    // Being spent sticks: once a check finds the deadline passed, later reads on this thread are
    // refused without asking the clock, until the budget ends or another begins. With no budget
    // there is no deadline, and reads go on.
    if (!t_spent && t_deadline && std::chrono::steady_clock::now() > *t_deadline)
        t_spent = true;
    return !t_spent;
}

RegularFile::RegularFile(const QString& path)
    : m_fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC))
{
    struct stat info {};
    // The check is made on the open descriptor, not the path, so the file judged is the one read.
    if (m_fd >= 0 && (::fstat(m_fd, &info) != 0 || !S_ISREG(info.st_mode))) {
        ::close(m_fd);
        m_fd = -1;
    }
    m_size = m_fd >= 0 ? qint64(info.st_size) : -1;
}

RegularFile::~RegularFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

ssize_t RegularFile::readAt(void* out, size_t count, qint64 offset) const
{
    if (!ReadingBudget::allowsReading()) {
        errno = ETIMEDOUT;
        return -1;
    }
    ssize_t got;
    do {
        got = ::pread(m_fd, out, count, off_t(offset));
    } while (got < 0 && errno == EINTR);
    if (got > 0)
        g_bytesRead.fetch_add(got, std::memory_order_relaxed);
    return got;
}

qint64 RegularFile::bytesReadInProcess() { return g_bytesRead.load(std::memory_order_relaxed); }

}  // namespace sondrel
