#pragma once

// The metadata items of a file TagLib opened, named as each tag format names them.

#include "platform/TagReader.h"

#include <vector>

namespace TagLib {
class File;
namespace ID3v2 {
class FrameFactory;
}
}  // namespace TagLib

namespace sondrel::TagItems {

// The frame factory MPEG files are opened with: it keeps an ID3v2 genre frame's text as the file has it (TagLib
// rewrites "(17)" as "17").
TagLib::ID3v2::FrameFactory* rawGenreFrameFactory();

// Every item of the file's tags, in the file's order; pictures as their data.
std::vector<MetadataItem> itemsOf(TagLib::File* file);

}  // namespace sondrel::TagItems
