// "smart_playlists.json": the record-by-record reader the store uses, writing back what was read, and
// evaluating every list read against the others (references between them included).

#include "FuzzInput.h"

#include "library/SmartEvaluator.h"
#include "library/SmartPlaylist.h"

using namespace sondrel;

namespace {
const QList<Track>& library()
{
    // The IDs are fixed, so a saved input meets the same tracks when it is replayed. The last UUID
    // group has room for one digit of i, which holds for i up to 9.
    static const QList<Track> tracks = [] {
        QList<Track> list;
        for (int i = 0; i < 8; ++i) {
            Track t;
            t.id = QUuid::fromString(QStringLiteral("7A000000-0000-0000-0000-00000000000%1").arg(i));
            t.title = QStringLiteral("Título %1").arg(i);
            t.artist = i % 2 ? QStringLiteral("Soda Stereo") : QStringLiteral("Charly");
            t.album = QStringLiteral("Álbum");
            t.duration = 60.0 * i;
            t.playCount = i;
            t.skipCount = 7 - i;
            // Tracks 0, 3 and 6 stay unrated; 1, 2, 4, 5 and 7 get 1, 2, 4, 5 and 1.
            if (i % 3)
                t.rating = i % 6;
            // Only odd tracks have a year, 1981 to 1987, so track 3 has a year but no rating and
            // track 6 has neither.
            if (i % 2)
                t.year = 1980 + i;
            list.append(t);
        }
        return list;
    }();
    return tracks;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto read = json::decodeListKeepingValid<SmartPlaylist>(fuzz::bytes(data, size), decodeSmartPlaylist);
    if (!read)
        return 0;
    if (const auto written = encodeSmartPlaylists(read->items))
        fuzz::require(decodeSmartPlaylists(*written) == read->items, "smart playlists read back equal");
    // The date is a constant, not the clock, so results do not depend on when an input is run.
    SmartEvaluator evaluator(library(), {}, read->items, Date{790000000.0});
    for (const SmartPlaylist& list : read->items)
        fuzz::require(evaluator.evaluate(list, library()).size() <= library().size(), "a result within the library");
    return 0;
}
