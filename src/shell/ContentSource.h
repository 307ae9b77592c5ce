#pragma once

// The sources the content column hands to its song list.

#include "shell/LibrarySource.h"

namespace sondrel {

inline LibrarySource libraryAllSongs() { return LibrarySource::allSongs(); }
inline LibrarySource libraryAlbum(const QString& name) { return LibrarySource::album(name); }
inline LibrarySource libraryArtist(const QString& name) { return LibrarySource::artist(name); }

}  // namespace sondrel
