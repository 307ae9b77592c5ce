#pragma once

// Cheap looks at an audio file before a library reads it in earnest: whether the path names a regular
// file (a FIFO, socket or device would block or never end), whether the structures that TagLib parses
// recursively nest no deeper than any real file does, and whether a FLAC or Ogg file holds audio after
// its headers. Each reads only headers, iteratively, and never blocks on a special file.

#include <QByteArray>
#include <QString>

namespace sondrel::MediaFileCheck {

// Deeper nesting than this of MP4 container atoms, or of ID3v2 chapter and table-of-contents frames
// inside each other, is refused. Real files stay below 12.
constexpr int kMaxNesting = 64;

// Whether `path`, its links resolved, is a regular file.
bool isRegularFile(const QString& path);

// Whether `path` is a regular file whose MP4 atoms and ID3v2 embedded frames nest at most kMaxNesting
// deep. Structures that do not parse are left to the reader; only their depth is judged here.
bool nestingWithinLimits(const QString& path);

// Both checks and the first bytes, from one opening of the file.
struct Screening {
    bool regular = false;              // the other fields are false and empty when not
    bool nestingWithinLimits = false;
    // False for a FLAC or Ogg stream whose headers are whole but which holds no complete first audio frame
    // or page (a file cut after its headers); true for anything else.
    bool holdsAudio = false;
    QByteArray head;                   // the first 12 bytes, fewer for a shorter file
};
Screening screen(const QString& path);

}  // namespace sondrel::MediaFileCheck
