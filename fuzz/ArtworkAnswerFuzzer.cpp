// Answers of the artwork and metadata web services.

#include "FuzzInput.h"

#include "artwork/ArtworkMatching.h"

using namespace sondrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = fuzz::bytes(data, size);
    lookup::parseSearchResults(input);
    lookup::parseReleases(input);
    return 0;
}
