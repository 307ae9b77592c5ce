#pragma once

#include <QString>

#include <chrono>

#include <sys/types.h>

namespace sondrel {

// A regular file opened for reading. The open never blocks (that of a FIFO would, until a writer came); a
// path that names anything but a regular file once its links are resolved (a FIFO, socket, device or
// folder) is refused, as is one that cannot be opened.
class RegularFile {
public:
    explicit RegularFile(const QString& path);
    ~RegularFile();
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    bool isOpen() const { return m_fd >= 0; }
    int descriptor() const { return m_fd; }
    // The size when it was opened; -1 when refused.
    qint64 size() const { return m_size; }

    // Up to `count` bytes at `offset` (pread, again when a signal interrupted it): fewer at the end of the
    // file, -1 on an error.
    ssize_t readAt(void* out, size_t count, qint64 offset) const;

    // The bytes read through every RegularFile of this process so far.
    static qint64 bytesReadInProcess();

private:
    int m_fd = -1;
    qint64 m_size = -1;
};

// How long the reads of regular files on this thread may go on: while a budget is in scope, every read past
// its deadline fails (as an error would) and the budget tells that it ran out. Budgets do not nest.
class ReadingBudget {
public:
    explicit ReadingBudget(std::chrono::milliseconds allowed);
    explicit ReadingBudget(std::chrono::steady_clock::time_point deadline);
    ~ReadingBudget();
    ReadingBudget(const ReadingBudget&) = delete;
    ReadingBudget& operator=(const ReadingBudget&) = delete;

    // Whether a read on this thread was refused for lack of time.
    bool spent() const { return spentOnThisThread(); }
    static bool spentOnThisThread();
    // False, and the budget marked spent, once the deadline of this thread's budget has passed.
    static bool allowsReading();
};

}  // namespace sondrel
