#pragma once

// Hostile files made at test time: tag structures nested far deeper than any real file, built without
// recursion and in linear time whatever the depth.

#include <QByteArray>

namespace sondrel::test {

// An ID3v2.4 tag whose frames are `depth` chapter frames ("CHAP", or "CTOC" when `tableOfContents`), each
// inside the one before, the innermost holding a title frame.
QByteArray nestedChapterTag(int depth, bool tableOfContents = false);

// An MP4 file's atoms: "ftyp", then `depth` containers alternating "moov" and "udta", each inside the one
// before.
QByteArray nestedAtoms(int depth);

// An MP4 file of one second of one sound track (no playable audio) whose sample table lists `chunks` chunks,
// all at the file's start, each of as many one-byte samples as the file holds, up to 2^32 - 1 samples in all:
// a table that, counted sample by sample, takes billions of steps.
QByteArray mp4ChunksAllAtTheStart(int chunks);

// An MP4 file of one sound track (4 silent samples, not decodable) whose media header (version 1) gives `duration`
// at 44,100 per second, and whose edit list starts the media at its 1,024th sample.
QByteArray mp4MediaDuration(quint64 duration);

}  // namespace sondrel::test
