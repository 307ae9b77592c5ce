#pragma once

#include "sync/CloudRecord.h"

#include <QByteArray>
#include <QHash>

#include <optional>

namespace sondrel {

// The stored text of a record's fields: a JSON object whose values carry their type,
//   {"title":{"s":"…"},"year":{"i":1999},"duration":{"d":211.5},"modified":{"t":757382400.123},
//    "trackSyncIDs":{"l":["…"]},"artwork":{"a":"<sha256 hex>","n":123456}}
// Numbers keep every bit of a double (dates included). Assets are kept by hash and size only.
namespace CloudFieldJson {
// Nothing when a number is not finite.
std::optional<QByteArray> encode(const QHash<QString, CloudValue>& fields);
// Nothing when the text is not such an object; values of an unknown form are left out.
std::optional<QHash<QString, CloudValue>> decode(const QByteArray& text);
}  // namespace CloudFieldJson

}  // namespace sondrel
