#pragma once

namespace sondrel::test {

// While it lives, the calling thread is held to file modes even when it runs as root: the capabilities that
// override them (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH) leave its effective set and come back after. Does
// nothing for a user without them.
class NoAccessOverride {
public:
    NoAccessOverride();
    ~NoAccessOverride();
    NoAccessOverride(const NoAccessOverride&) = delete;
    NoAccessOverride& operator=(const NoAccessOverride&) = delete;

private:
    bool m_dropped = false;
    unsigned m_effective[2] = {0, 0};
};

}  // namespace sondrel::test
