/*
 * Takes the file-permission overrides out of the calling thread's effective capabilities on
 * construction and puts the saved sets back on destruction. Pid 0 in the header means the calling
 * thread, so both must happen on the same thread.
 */
#include "support/NoAccessOverride.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace sondrel::test {

namespace {
constexpr unsigned kOverrides = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);

bool capabilities(__user_cap_data_struct (&data)[2])
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(SYS_capget, &header, data) == 0;
}

bool setCapabilities(__user_cap_data_struct (&data)[2])
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(SYS_capset, &header, data) == 0;
}
}  // namespace

NoAccessOverride::NoAccessOverride()
{
    __user_cap_data_struct data[2] = {};
    if (!capabilities(data) || !(data[0].effective & kOverrides))
        return;
    m_effective[0] = data[0].effective;
    m_effective[1] = data[1].effective;
    // The permitted set keeps both bits, which is what lets the destructor raise them again.
    data[0].effective &= ~kOverrides;
    m_dropped = setCapabilities(data);
}

NoAccessOverride::~NoAccessOverride()
{
    if (!m_dropped)
        return;
    __user_cap_data_struct data[2] = {};
    if (!capabilities(data))
        return;
    data[0].effective = m_effective[0];
    data[1].effective = m_effective[1];
    setCapabilities(data);
}

}  // namespace sondrel::test
