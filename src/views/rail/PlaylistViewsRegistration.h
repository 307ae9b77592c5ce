#pragma once

namespace sondrel {

struct ShellViews;

// Registers the playlist rail, the playlist and smart-playlist editors and the track picker in the shell.
void installPlaylistViews(ShellViews& views);

}  // namespace sondrel
