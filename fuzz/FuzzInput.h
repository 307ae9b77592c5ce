#pragma once

// Shared by the fuzz targets: the input as bytes that own their data ('\0'-terminated, as the readers expect),
// and a hard stop when a property of a reader does not hold.

#include <QByteArray>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace sondrel::fuzz {

inline QByteArray bytes(const uint8_t* data, size_t size) { return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)); }

// A finding: libFuzzer keeps the input that led here.
inline void require(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "property failed: %s\n", what);
        std::abort();
    }
}

}  // namespace sondrel::fuzz
