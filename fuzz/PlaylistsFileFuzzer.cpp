// "playlists.json": the record-by-record reader the store uses, and writing back what was read.

#include "FuzzInput.h"

#include "library/Playlist.h"

using namespace sondrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto read = json::decodeListKeepingValid<Playlist>(fuzz::bytes(data, size), decodePlaylist);
    if (!read)
        return 0;
    if (const auto written = encodePlaylistList(read->items))
        fuzz::require(decodePlaylistList(*written) == read->items, "playlists read back equal");
    return 0;
}
