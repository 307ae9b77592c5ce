#pragma once

#include <QString>

#include <optional>

namespace sondrel::test {

// A mapping of this process as /proc/self/smaps tells it.
struct FileMapping {
    QString file;         // the mapped file's path ("… (deleted)" once it has no name)
    long residentKb = 0;  // of the whole mapping, in this process's memory now
};

// The file mapping that holds `data`; nothing when `data` lies in anonymous memory (the heap) or in no mapping.
std::optional<FileMapping> fileMappingAt(const void* data);

}  // namespace sondrel::test
