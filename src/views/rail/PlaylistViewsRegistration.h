#pragma once

namespace sondrel {

struct ShellViews;

// Registers the playlist rail, the playlist editors, the duration sheet, the track picker and the playlist
// file commands in the shell.
void installPlaylistViews(ShellViews& views);

}  // namespace sondrel
