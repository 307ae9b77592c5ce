#pragma once

// A made-up library written into the application-support folder, for screenshots and benchmarks:
// "tracks.json" and "playlists.json" as the library store writes them, and on request a small silent
// audio file of each track's length in the music folder.

#include <QString>

namespace sondrel::demo {

struct DemoLibraryOptions {
    int trackCount = 48;
    int artworkEvery = 1;        // every n-th track carries artwork (0: none)
    int artworkBytes = 0;        // pad each artwork to about this many bytes (0: as drawn)
    int tracksPerCover = 0;      // with artwork on every track: each run of this many tracks is an album sharing one
                                 // cover of its own (0: covers as artworkEvery says)
    int playlistCount = 5;
    int historyDays = 0;         // dated plays spread over this many days before now (0: no play history)
    bool audioFiles = false;     // each track gets a stored file (8-bit mono WAV at 1 kHz, about 1 KB a second)
    bool linkedAudio = false;    // with audioFiles: tracks of the same length share one file's data (hard links),
                                 // so that a large library takes little disk
    int liveTracks = 0;          // this many tracks, spread over the library, are titled "… (en vivo)": a word a
                                 // search finds in them alone
};

// Writes the files; returns false when they could not be written.
bool writeDemoLibrary(const DemoLibraryOptions& options);

}  // namespace sondrel::demo
