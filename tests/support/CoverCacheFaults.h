#pragma once

// The covers of a loaded library lie in a spill file in the cache folder (see ArtworkPool). These make that file fail
// under them through its descriptor, as a failing disk or someone else's write would: cut short (reads come back
// short, its mapped pages raise SIGBUS when touched) or overwritten with zeros (reads succeed with other bytes).

#include "library/ArtworkPool.h"
#include "platform/SpillFile.h"

#include <QByteArray>

#include <unistd.h>

namespace sondrel::test {

struct CoverCacheFault {
    const char* name;
    bool (*apply)(int fd);
};

inline const CoverCacheFault kCoverCacheFaults[] = {
    {"cache file cut short", [](int fd) { return ::ftruncate(fd, 0) == 0; }},
    {"cache file overwritten with zeros",
     [](int fd) {
         const QByteArray zeros(4 << 20, '\0');
         return ::pwrite(fd, zeros.constData(), size_t(zeros.size()), 0) == zeros.size();
     }},
};

// Applies `fault` to the spill file that takes the pool's covers now; false when there is none or it failed.
inline bool breakCoverCache(const CoverCacheFault& fault)
{
    const SpillFile* spill = ArtworkPool::shared().spillFileForTesting();
    return spill && spill->descriptorForTesting() >= 0 && fault.apply(spill->descriptorForTesting());
}

// A cover of a realistic size, different for each seed (and from the covers other tests make: the pool is shared by
// the whole process, and equal bytes loaded later would be the view kept from an earlier load).
inline QByteArray coverBytes(char seed, int size = 30000)
{
    QByteArray bytes("\x89PNG\r\n\x1A\n", 8);
    for (int i = 0; i < size; ++i)
        bytes.append(char(seed + i * 7));
    return bytes;
}

}  // namespace sondrel::test
