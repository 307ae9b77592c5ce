// "tracks.json": the record-by-record reader the store uses, the strict reader of the legacy data, and writing
// back what was read.

#include "FuzzInput.h"

#include "library/Track.h"

using namespace sondrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = fuzz::bytes(data, size);
    QList<Track> tracks;
    qsizetype dropped = 0;
    const bool read = decodeTrackElements(
        input, [&](Track&& track, QByteArrayView, bool) { tracks.append(std::move(track)); }, &dropped);
    const auto strict = decodeTrackList(input);
    fuzz::require(!strict || (read && dropped == 0 && strict->size() == tracks.size()), "strict reading is partial reading");
    // Every track read can be written and reads back the same.
    if (const auto written = encodeTrackList(tracks))
        fuzz::require(decodeTrackList(*written) == tracks, "tracks read back equal");
    return 0;
}
