// Backup files: the reader, and writing back what was read.

#include "FuzzInput.h"

#include "library/LibraryBackup.h"

using namespace sondrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto backup = decodeLibraryBackup(fuzz::bytes(data, size));
    if (!backup)
        return 0;
    // Written once, the file is read and written again to the same bytes.
    if (const auto written = encodeLibraryBackup(*backup)) {
        const auto again = decodeLibraryBackup(*written);
        fuzz::require(again && encodeLibraryBackup(*again) == written, "a written backup reads back");
    }
    return 0;
}
