#pragma once

#include "library/Track.h"

namespace sondrel::test {

// Destroys every shared service of the application (windows of the registry, the preferences window, player, sleep timer,
// library, sync client, headphone watcher, now-playing cache, settings store), so that a test
// launches the application on fresh ones.
void resetApplicationServices();

// A library of one playable track (a tone of `seconds` in the storage folder, "tema.wav") and a playback
// session on it stored at `position`, as the application finds them at launch. Written to the files, not
// to the stores.
Track writeLibraryWithSession(double seconds = 2.0, double position = 0.5);

// The play count of the track in the library's file; -1 when the file or the track is not there.
int playCountOnDisk(const QUuid& id);

}  // namespace sondrel::test
