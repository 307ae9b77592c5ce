#pragma once

#include <sys/resource.h>

#include <csignal>

namespace sondrel::test {

// While it lives, no file of this process can grow past `bytes` (RLIMIT_FSIZE, with SIGXFSZ ignored so that a
// write past the limit fails with EFBIG as on a full disk). The old limit and signal action come back after.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    struct rlimit m_previous {};
    struct sigaction m_previousAction {};
};

}  // namespace sondrel::test
