// Files the user imports as lists: M3U playlists and smart-playlist criteria files.

#include "FuzzInput.h"

#include "playlists/PlaylistIO.h"
#include "playlists/SmartlistFile.h"

using namespace sondrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = fuzz::bytes(data, size);
    // Built on the first input and shared by later ones. Apart from case, the first title is the
    // tail of the second, so the list holds two near-identical names by one artist.
    static const QList<Track> library = [] {
        QList<Track> tracks;
        for (const char* title : {"Música ligera", "De música ligera", "Persiana americana"}) {
            Track t;
            t.id = QUuid::createUuid();
            t.title = QString::fromUtf8(title);
            t.artist = QStringLiteral("Soda Stereo");
            tracks.append(t);
        }
        return tracks;
    }();
    // However many entries the input names, the result may hold at most three tracks, the size of
    // the library.
    if (const auto parsed = PlaylistIO::parseM3U(input, library, QStringLiteral("Lista")))
        fuzz::require(parsed->tracks.size() <= library.size(), "matched tracks come from the library");
    // The second decode is given the symbol and colour of the first result. Only its success is
    // checked, not equality.
    if (const auto smart = decodeSmartlist(input, QStringLiteral("star.fill"), QStringLiteral("#F59E0B"))) {
        if (const auto written = encodeSmartlist(*smart))
            fuzz::require(decodeSmartlist(*written, smart->symbolName, smart->colorHex).has_value(),
                          "a written criteria file reads back");
    }
    return 0;
}
