#pragma once

#include "platform/WorkerPools.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>

namespace sondrel::test {

// While it lives, the calling thread is refused what file permissions refuse, also when it runs as root
// (the permission-override capabilities leave its effective set). A thread's capabilities are its own and a
// new thread starts with those of the thread that starts it: the worker pools' threads are ended first, so
// that those the work starts meanwhile are refused the same, and ended again at the end.
class PermissionsEnforced {
public:
    PermissionsEnforced()
    {
        WorkerPools::waitForAll();
        if (syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        __user_cap_data_struct reduced[2];
        std::memcpy(reduced, m_saved, sizeof reduced);
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        m_header = {_LINUX_CAPABILITY_VERSION_3, 0};
        m_dropped = syscall(SYS_capset, &m_header, reduced) == 0;
    }
    ~PermissionsEnforced()
    {
        if (m_dropped) {
            m_header = {_LINUX_CAPABILITY_VERSION_3, 0};
            syscall(SYS_capset, &m_header, m_saved);
            WorkerPools::waitForAll();
        }
    }
    PermissionsEnforced(const PermissionsEnforced&) = delete;
    PermissionsEnforced& operator=(const PermissionsEnforced&) = delete;

private:
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2]{};
    bool m_dropped = false;
};

}  // namespace sondrel::test
