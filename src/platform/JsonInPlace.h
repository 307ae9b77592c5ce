#pragma once

// Parsing of one JSON value inside a large text without copying its strings (implemented in Json.cpp).

#include "platform/Json.h"

#include <cstddef>
#include <optional>

namespace sondrel::json {

// Like parseValueAt over a text that may be changed: strings are unescaped where they lie instead of being copied,
// so the document points into `text`, which must stay while the document is used.
std::optional<size_t> parseValueInPlaceAt(char* text, Document& document);
// The length of the object or array that starts at `text`, found by its brackets outside strings, without reading
// the rest; nothing when `text` starts with neither or the brackets do not close before `end`.
std::optional<size_t> compositeLengthAt(const char* text, const char* end);

}  // namespace sondrel::json
