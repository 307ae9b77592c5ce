/*
 * Draws the symbol and the colour separately, so they are independent of each other.
 */
#include "playlists/NewListLook.h"

#include "playlists/PlaylistCatalogue.h"

namespace sondrel {

NewListLook NewListLook::random()
{
    return {playlistCatalogue::randomSymbol(), playlistCatalogue::randomColorHex()};
}

}  // namespace sondrel
