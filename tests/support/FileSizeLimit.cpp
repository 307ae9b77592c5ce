#include "support/FileSizeLimit.h"

#include <gtest/gtest.h>

namespace sondrel::test {

FileSizeLimit::FileSizeLimit(rlim_t bytes)
{
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    EXPECT_EQ(::sigaction(SIGXFSZ, &ignore, &m_previousAction), 0);
    EXPECT_EQ(::getrlimit(RLIMIT_FSIZE, &m_previous), 0);
    struct rlimit limit = m_previous;
    limit.rlim_cur = bytes;  // the hard limit stays, so that the old one can be restored
    EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
}

FileSizeLimit::~FileSizeLimit()
{
    ::setrlimit(RLIMIT_FSIZE, &m_previous);
    ::sigaction(SIGXFSZ, &m_previousAction, nullptr);
}

}  // namespace sondrel::test
