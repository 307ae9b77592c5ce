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

}  // namespace sondrel::test
